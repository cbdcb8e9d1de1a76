/*
 * Drives a parameter's automator block by block and checks how far, how fast and around which
 * value it moves the parameter. Each test builds its own fixture: a parameter, the automator
 * obtained from it, and a play head handed to process(). The tempo is kept both in the shared
 * object and in that play head, so a test that changes it sets both before the next block. The
 * rest covers change messages, saved state and the process-wide answer to whether any automator is
 * enabled, which an automator left enabled elsewhere would upset.
 */
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"
#include "shared/MySharedData.h"

#include "TestPlayHead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture
{
    Fixture()
    {
        shared->sampleRate = 48000.0;
        shared->playHead.setBpm (120.0f);
        // Set after the automator exists, which is why a fresh automator's base still reads 0 and
        // not 0.5.
        param.setValueInternal (0.5f, false, 0.0);
        playHead.position->setBpm (120.0);
    }

    /** Runs blocks for the given seconds; returns the lowest and highest normalised value seen. */
    std::pair<float, float> run (double seconds)
    {
        // Starting at the opposite ends lets the first sample replace both. The value is read once
        // per block, and the block count is cut down: 2.5 s gives 468.75, so 468 blocks.
        auto lowest = 1.0f, highest = 0.0f;

        for (int n = 0; n < (int) (seconds * 48000.0 / 256.0); ++n)
        {
            automator.process (256, &playHead);
            const auto v = param.getNormalisedValue();
            lowest = juce::jmin (lowest, v);
            highest = juce::jmax (highest, v);
        }

        return { lowest, highest };
    }

    // Declared first, so it is held before the parameter is made and released after it is gone.
    // The automator reference is initialised from the parameter, so it has to follow it.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    MidiParam param { "Target", juce::NormalisableRange<float> (0.0f, 1.0f) };
    ParameterAutomator& automator = param.getOrCreateAutomator();
    testsupport::TestPlayHead playHead;
};
} // namespace

TEST (ParameterAutomator, FreshAutomatorDefaults)
{
    Fixture f;
    auto& a = f.automator;

    EXPECT_FALSE (a.isEnabled());
    EXPECT_FALSE (f.param.isAutomationEnabled());
    EXPECT_EQ (a.target, &f.param);
    EXPECT_FLOAT_EQ (a.baseValue.load(), 0.0f); // the value when it was created
    EXPECT_EQ (a.rangeValue->getValue(), 50.0f);
    EXPECT_EQ (a.rangeValue->units, "%");
    EXPECT_EQ (a.freqValue->getValue(), 1.0f);
    EXPECT_EQ (a.freqValue->units, "meas");
    EXPECT_TRUE (a.freqValue->isBeatMode());
    EXPECT_EQ (a.freqValue->QIndex.load(), 5);
    EXPECT_EQ (a.freqValue->unquantisedRecord.currentRange.start, 0.1f);
    EXPECT_NEAR (a.freqValue->beatRecord.fullRange.convertFrom0to1 (0.5f), 0.5f, 1.0e-4f);
    EXPECT_EQ (a.skewValue->getFullRange().start, -100.0f);
    EXPECT_EQ (a.phaseValue->getFullRange().end, 180.0f);
    EXPECT_EQ (a.oscillator.getWaveType(), (int) BlepOscillator::sine);
}

TEST (ParameterAutomator, SwingsAroundTheBaseByTheDepth)
{
    struct Case
    {
        float base, range, low, high;
    };

    // The depth is the whole swing in percent, half of it to each side: 50 gives 0.25 either way,
    // and 100 gives 0.5, which takes 0.9 down to 0.4 but up only to the limit.
    const Case cases[] = {
        { 0.5f, 0.0f, 0.5f, 0.5f },    // no depth: stays at the base
        { 0.5f, 50.0f, 0.25f, 0.75f }, // +-0.25 around 0.5
        { 0.9f, 100.0f, 0.4f, 1.0f },  // the top of the swing is cut at 1
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.automator.setEnabled (true);
        f.automator.setBaseValue (c.base);
        f.automator.rangeValue->setValue (c.range);

        const auto [lowest, highest] = f.run (2.5); // more than one cycle (2 s at 120 bpm)
        EXPECT_NEAR (lowest, c.low, 0.01f) << c.base << " " << c.range;
        EXPECT_NEAR (highest, c.high, 0.01f) << c.base << " " << c.range;
        // Sampling once per block may miss the exact peak, hence the 0.01 above, but going past
        // the limits is allowed only for rounding.
        EXPECT_GE (lowest, c.low - 1.0e-4f);
        EXPECT_LE (highest, c.high + 1.0e-4f);
    }
}

TEST (ParameterAutomator, EditsMoveOnlyTheBaseWhileAutomated)
{
    Fixture f;
    f.automator.setEnabled (true);
    const auto real = f.param.getRawValue();

    // While automated, an edit goes to the base: the raw value stays where the automator left it,
    // and both getters report the base.
    f.param.setValueInternal (0.8f, true, 0.0);
    EXPECT_FLOAT_EQ (f.automator.baseValue.load(), 0.8f);
    EXPECT_EQ (f.param.getRawValue(), real);
    EXPECT_FLOAT_EQ (f.param.getValue(), 0.8f);
    EXPECT_FLOAT_EQ (f.param.getAutomatedValue(), 0.8f);
}

TEST (ParameterAutomator, UndoesTheSkewOfTheTargetRange)
{
    Fixture f;
    f.param.setSkew (0.5);
    f.automator.setEnabled (true);
    // Without depth the output is the base alone, so a single block shows how it is written to the
    // parameter.
    f.automator.rangeValue->setValue (0.0f);
    f.automator.setBaseValue (0.25f);
    f.automator.process (256, &f.playHead);

    // 0.25 ^ (1 / 0.5), written linearly over the range 0..1
    EXPECT_FLOAT_EQ (f.param.getRawValue(), 0.0625f);
}

TEST (ParameterAutomator, RateFollowsMeasuresAndTempo)
{
    Fixture f;
    f.automator.setEnabled (true);

    // One measure at 120 bpm in 4/4: 0.5 Hz.
    const auto expected120 = (float) (0.5 * juce::MathConstants<double>::twoPi / 48000.0);
    // The increment is in radians per sample and is already right before any block has run.
    EXPECT_NEAR (f.automator.oscillator.getIncrement(), expected120, 1.0e-9f);

    // A tempo change is picked up at the next block.
    f.shared->playHead.setBpm (60.0f);
    f.playHead.position->setBpm (60.0);
    f.automator.process (256, &f.playHead);
    EXPECT_NEAR (f.automator.oscillator.getIncrement(), expected120 * 0.5f, 1.0e-9f);

    // Units do not change the meaning of the value: 2 is two measures per cycle.
    f.automator.freqValue->setBeatQuantization (0);
    // At 60 bpm two measures last 8 s, so 0.125 Hz, a quarter of the first rate. It applies at
    // once, without another block.
    f.automator.freqValue->setValue (2.0f);
    EXPECT_NEAR (f.automator.oscillator.getIncrement(), expected120 * 0.25f, 1.0e-9f);
}

TEST (ParameterAutomator, EnablingTwiceSendsOneChangeMessage)
{
    struct Counter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    Fixture f;
    Counter counter;
    f.automator.addChangeListener (&counter);
    f.automator.setEnabled (true);
    // Change messages are asynchronous and pending ones merge, so without pumping between the two
    // calls a second message would go unnoticed.
    testsupport::pumpMessages (30);
    f.automator.setEnabled (true);
    testsupport::pumpMessages (30);
    EXPECT_EQ (counter.count, 1);
    f.automator.removeChangeListener (&counter);
}

TEST (ParameterAutomator, SaveAndLoad)
{
    Fixture f;
    f.automator.setEnabled (true);
    f.automator.setBaseValue (0.3f);
    f.automator.phaseValue->setValue (45.0f);
    f.automator.skewValue->setValue (-20.0f);
    f.automator.rangeValue->setValue (80.0f);

    juce::ValueTree stored ("Automator");
    f.automator.saveState (stored);
    EXPECT_EQ (stored.getPropertyName (0).toString(), "baseValue");
    EXPECT_EQ (stored.getPropertyName (1).toString(), "enabled");
    EXPECT_EQ (stored.getPropertyName (2).toString(), "phase");
    EXPECT_EQ (stored.getPropertyName (3).toString(), "skew");
    EXPECT_DOUBLE_EQ ((double) stored["skew"], -20.0);

    Fixture g;
    g.automator.loadState (stored);
    EXPECT_TRUE (g.automator.isEnabled());
    EXPECT_FLOAT_EQ (g.automator.baseValue.load(), 0.3f);
    EXPECT_FLOAT_EQ (g.automator.phaseValue->getValue(), 45.0f);
    EXPECT_FLOAT_EQ (g.automator.skewValue->getValue(), -20.0f);
    // The saved skew is in percent; the oscillator takes a hundredth of it.
    EXPECT_FLOAT_EQ (g.automator.oscillator.getSkew(), -0.2f);
    EXPECT_FLOAT_EQ (g.automator.rangeValue->getValue(), 50.0f); // not saved: the loader's own

    Fixture h;
    h.automator.setEnabled (true);
    // Loading a tree without properties is not a no-op: it switches automation off.
    h.automator.loadState (juce::ValueTree ("Automator"));
    EXPECT_FALSE (h.automator.isEnabled());
    EXPECT_FLOAT_EQ (h.automator.baseValue.load(), 0.5f);
    EXPECT_EQ (h.automator.phaseValue->getValue(), 0.0f);
    EXPECT_EQ (h.automator.skewValue->getValue(), 0.0f);
    EXPECT_EQ (h.automator.oscillator.getWaveType(), (int) BlepOscillator::sine);
}

TEST (ParameterAutomator, TheProcessKnowsWhetherAnyAutomatorIsEnabled)
{
    // Other tests' automators are gone by now: none is enabled.
    ASSERT_FALSE (ParameterAutomator::anyEnabled());

    {
        Fixture f, g;
        EXPECT_FALSE (ParameterAutomator::anyEnabled());
        f.automator.setEnabled (true);
        g.automator.setEnabled (true);
        // A repeated call must not count twice, or g would still seem enabled after being switched
        // off once.
        g.automator.setEnabled (true);
        EXPECT_TRUE (ParameterAutomator::anyEnabled());
        f.automator.setEnabled (false);
        EXPECT_TRUE (ParameterAutomator::anyEnabled()) << "one is still on";
        g.automator.setEnabled (false);
        // Nor may switching off twice count down twice, or enabling f next could go unnoticed.
        g.automator.setEnabled (false);
        EXPECT_FALSE (ParameterAutomator::anyEnabled());
        f.automator.setEnabled (true);
        EXPECT_TRUE (ParameterAutomator::anyEnabled());
    }

    EXPECT_FALSE (ParameterAutomator::anyEnabled()) << "an enabled automator that is destroyed no longer counts";
}
