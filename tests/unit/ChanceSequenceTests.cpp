/*
 * Checks a store of sixteen step chances: writing and reading steps, saving them to a ValueTree
 * and loading them back, and drawing at random against them. Each test builds a sequence of its
 * own, so no state passes from one to the next.
 */
#include "effect/ChanceSequence.h"

#include <gtest/gtest.h>

TEST (ChanceSequence, StartsSilentAndIdle)
{
    ChanceSequence sequence;
    EXPECT_EQ (sequence.getNumSteps(), 16);
    EXPECT_EQ (sequence.getCurrentStep(), -1);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sequence.getStep (i), 0.0f);

    // Visits each step at least 62 times; a chance of 0 must never fire.
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE (sequence.draw (i % 16));
}

TEST (ChanceSequence, SavesExactlySixteenDoubles)
{
    ChanceSequence sequence;
    sequence.setStep (3, 1.0f);
    sequence.setStep (7, 0.25f);

    juce::ValueTree tree ("Zembla");
    sequence.saveToTree (tree);

    ASSERT_EQ (tree.getNumProperties(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& value = tree["prob" + juce::String (i)];
        // The steps are floats, but the stored type has to be double as well as the number being
        // right.
        EXPECT_TRUE (value.isDouble()) << i;
    }

    EXPECT_EQ ((double) tree["prob3"], 1.0);
    EXPECT_EQ ((double) tree["prob7"], 0.25);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "prob0");
    EXPECT_EQ (tree.getPropertyName (15).toString(), "prob15");
}

TEST (ChanceSequence, LoadReadsMissingKeysAsZeroAndIgnoresExtraOnes)
{
    ChanceSequence sequence;

    for (int i = 0; i < 16; ++i)
        sequence.setStep (i, 0.5f);

    juce::ValueTree tree ("Zembla");
    tree.setProperty ("prob2", 0.25, nullptr);
    tree.setProperty ("prob16", 1.0, nullptr);
    tree.setProperty ("prob20", 1.0, nullptr);
    sequence.loadFromTree (tree);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sequence.getStep (i), i == 2 ? 0.25f : 0.0f) << i;

    // The tree holds 1.0 under prob16, yet a step outside the sixteen reads as 0.
    EXPECT_EQ (sequence.getStep (16), 0.0f);
}

TEST (ChanceSequence, DrawFiresByProbability)
{
    ChanceSequence sequence;
    sequence.setStep (3, 1.0f);
    sequence.setStep (5, 0.25f);
    // A fixed seed gives the same count in every run. The tolerance of 300 below is nearly five
    // standard deviations.
    sequence.getRandom().setSeed (1234);

    int fired5 = 0;

    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_TRUE (sequence.draw (3));
        ASSERT_FALSE (sequence.draw (4));
        ASSERT_FALSE (sequence.draw (-1));
        ASSERT_FALSE (sequence.draw (16));
        fired5 += sequence.draw (5) ? 1 : 0;
    }

    // Binomial(20000, 0.25): mean 5000, standard deviation about 61.
    EXPECT_NEAR (fired5, 5000, 300);
}

TEST (ChanceSequence, EditorWritesAreLimitedToZeroToOne)
{
    ChanceSequence sequence;
    sequence.setStep (0, 1.5f);
    sequence.setStep (1, -0.5f);
    sequence.setStep (99, 1.0f);
    EXPECT_EQ (sequence.getStep (0), 1.0f);
    EXPECT_EQ (sequence.getStep (1), 0.0f);
}
