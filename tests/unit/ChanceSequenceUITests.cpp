/*
 * Tests the step grid inside the effect's panel: how mouse positions become chances, how bars and
 * cursor are coloured, and which parts are repainted. GridFixture builds the effect, its panel and
 * a reference to the grid, then hands mouse events straight to the grid's handlers. These write to
 * the effect's chance sequence, which painting reads again. The cursor instead follows the play
 * head in the shared data, so the fixture clears that position when it ends. Colours are read from
 * snapshots; only the repaint test opens a window.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/ChanceSequenceUI.h"
#include "controls/ZemblaUI.h"
#include "effect/ZozeruProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
ZemblaUI* makePanel (ZozeruProcessor& effect)
{
    ensureStyleSheetIsDefault();
    // The caller takes ownership of the panel. The result is null if the effect's editor is of
    // another type.
    return dynamic_cast<ZemblaUI*> (effect.createUI());
}

/** The grid as the effect's panel holds it, at its size in a 720 x 300 panel
    and with fixed colours: blue bars, a red accent. */
struct GridFixture
{
    GridFixture()
    {
        // Sizing the panel lays out the grid, which becomes 421 x 150.
        ui->setSize (720, 300);
        grid.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff2040c0));
        grid.setColour (StyleSheet::complementColourId, juce::Colour (0xffff0000));

        // Half-high bars leave the top free for reading the cursor, and 0.5 shows whether a press
        // changed a step.
        for (int s = 0; s < 16; ++s)
            effect.chanceSequence.setStep (s, 0.5f);
    }

    ~GridFixture()
    {
        // The shared data can outlive this fixture, so a position left behind would draw a cursor
        // in a later test. The grid reference is dead once the panel is reset.
        shared->playHead.setPosition ({});
        ui.reset();
    }

    void press (juce::Point<float> p)
    {
        grid.mouseDown (testsupport::mouseEventOn (grid, p, p));
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        // The event takes the current position first and the place of the press second.
        grid.mouseDrag (testsupport::mouseEventOn (grid, to, from));
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    ZozeruProcessor effect;
    std::unique_ptr<ZemblaUI> ui { makePanel (effect) };
    // The order of these members matters: the panel is made from the effect, and the grid belongs
    // to the panel.
    ChanceSequenceUI& grid = ui->getChanceSequenceUI();
};

/** The hue of the colour, or -1 for a grey. */
float hueOf (juce::Colour c)
{
    // A near-grey has no meaningful hue. Real hues run from 0 to 1, so -1 cannot be taken for red,
    // which is 0.
    return c.getSaturation() < 0.2f ? -1.0f : c.getHue();
}
} // namespace

TEST (ChanceSequenceUI, TheRightEdgeSetsTheLastStepAndBeyondItNothing)
{
    GridFixture f;
    const auto w = (float) f.grid.getWidth();
    ASSERT_EQ (f.grid.getWidth(), 421);

    // At x 421 of 421 the plain sum 16 * x / w gives 16, one past the last step, so it has to be
    // held at 15.
    f.press ({ w, 0.0f });
    EXPECT_FLOAT_EQ (f.effect.chanceSequence.getStep (15), 1.0f);

    f.effect.chanceSequence.setStep (15, 0.5f);
    f.press ({ w + 1.0f, 0.0f });
    f.press ({ -1.0f, 0.0f });

    for (int s = 0; s < 16; ++s)
        EXPECT_FLOAT_EQ (f.effect.chanceSequence.getStep (s), 0.5f) << s;

    // The left edge is step 0; a step covers a sixteenth of the width.
    f.press ({ 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (f.effect.chanceSequence.getStep (0), 1.0f);
    // 421 * 5.5 / 16 is about 144.7, the middle of step 5.
    f.press ({ w * 5.5f / 16.0f, 0.0f });
    EXPECT_FLOAT_EQ (f.effect.chanceSequence.getStep (5), 1.0f);
}

TEST (ChanceSequenceUI, HeightGivesTheChanceClampedAboveAndBelow)
{
    GridFixture f;
    const auto h = (float) f.grid.getHeight();
    ASSERT_EQ (f.grid.getHeight(), 150);
    // A step is about 26 pixels wide, so x 30 lies in step 1.
    const juce::Point<float> start (30.0f, h / 2.0f);

    struct Case
    {
        float y;
        float chance;
    };

    // The chance is 1 - y / h: y 30 of 150 gives 0.8. A drag may leave the grid, and the values
    // beyond its edges are held at 1 and 0.
    for (const auto c : { Case { -40.0f, 1.0f }, Case { h + 40.0f, 0.0f }, Case { 0.0f, 1.0f }, Case { h, 0.0f }, Case { 30.0f, 0.8f } })
    {
        f.drag (start, { 30.0f, c.y });
        EXPECT_NEAR (f.effect.chanceSequence.getStep (1), c.chance, 1.0e-6f) << "y " << c.y;
    }
}

TEST (ChanceSequenceUI, ANarrowGridIsTransparent)
{
    GridFixture f;
    EXPECT_TRUE (f.grid.isOpaque());

    // 80 pixels is the smallest width that is drawn. An opaque component promises to fill its
    // bounds, so the flag has to change together with the painting.
    f.grid.setSize (79, 150);
    EXPECT_FALSE (f.grid.isOpaque());

    // The image starts fully transparent, so a single painted pixel would show in its alpha.
    juce::Image image (juce::Image::ARGB, 79, 150, true);
    {
        juce::Graphics g (image);
        f.grid.paintEntireComponent (g, false);
    }

    EXPECT_TRUE (testsupport::inkBounds (image, [] (juce::Colour c)
                                         { return c.getAlpha() != 0; })
                     .isEmpty());

    f.grid.setSize (80, 150);
    EXPECT_TRUE (f.grid.isOpaque());
}

TEST (ChanceSequenceUI, OnlyTheRepeatingStepTakesTheAccent)
{
    GridFixture f;
    const auto accentHue = juce::Colour (0xffff0000).getHue();
    const auto barHue = juce::Colour (0xff2040c0).getHue();
    const auto w = f.grid.getWidth();
    const auto h = f.grid.getHeight();
    // The bars lie between margins of 4 pixels: (421 - 8) / 16 is about 25.8 each.
    const auto stepWidth = (float) (w - 8) / 16.0f;

    // The middle of each bar, well below its top (the bars are half high).
    auto barHues = [&]
    {
        const auto image = snapshotOf (f.grid);
        std::array<float, 16> hues {};

        // For step 0 this is x 16, and y is 112, inside a bar whose top is near the middle of the
        // grid.
        for (int m = 0; m < 16; ++m)
            hues[(size_t) m] = hueOf (image.getPixelAt ((int) (stepWidth * ((float) m + 0.5f) + 4.0f), h * 3 / 4));

        return hues;
    };

    // -1 stands for no step playing, so all the bars keep their own colour.
    for (const auto current : { -1, 0, 7, 15 })
    {
        f.effect.chanceSequence.setCurrentStep (current);
        const auto hues = barHues();

        for (int m = 0; m < 16; ++m)
            EXPECT_NEAR (hues[(size_t) m], m == current ? accentHue : barHue, 0.02f) << "current " << current << ", step " << m;
    }

    f.effect.chanceSequence.setCurrentStep (-1);
}

TEST (ChanceSequenceUI, TheCursorFollowsTheBarAndSurvivesANumeratorOfZero)
{
    struct Case
    {
        double ppq;
        int numerator;
        double phase;
    };

    // The phase is the fraction of ppq / numerator: 6 / 4 is 1.5 and gives 0.5, and -1 / 4 wraps
    // round to 0.75. A numerator of 0 or below counts as 4, so 2 gives 0.5; a position that is not
    // finite gives 0.
    for (const auto c : { Case { 1.0, 4, 0.25 }, Case { 6.0, 4, 0.5 }, Case { 1.5, 3, 0.5 }, Case { 2.0, 0, 0.5 }, Case { 2.0, -3, 0.5 }, Case { -1.0, 4, 0.75 }, Case { std::nan (""), 4, 0.0 }, Case { INFINITY, 4, 0.0 } })
        EXPECT_NEAR (ChanceSequenceUI::barPhaseOf (c.ppq, c.numerator), c.phase, 1.0e-12) << c.ppq << " / " << c.numerator;

    // Drawn where the transport is: half way through the bar.
    GridFixture f;
    juce::AudioPlayHead::PositionInfo position;
    position.setPpqPosition (2.0);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    f.shared->playHead.setPosition (position);

    const auto image = snapshotOf (f.grid);
    const auto x = f.grid.getWidth() / 2;
    // y 10 is well above the half-high bars, so the accent's red at x 210 can only be the cursor.
    // Three pixels on it must be gone.
    EXPECT_NEAR (hueOf (image.getPixelAt (x, 10)), 0.0f, 0.02f);
    EXPECT_NE (hueOf (image.getPixelAt (x + 3, 10)), 0.0f);
}

TEST (ChanceSequenceUI, OddStoredChancesAreDrawnWithinTheGrid)
{
    EXPECT_EQ (ChanceSequenceUI::drawnChance (std::nanf ("")), 0.0f);
    EXPECT_EQ (ChanceSequenceUI::drawnChance (-2.0f), 0.0f);
    EXPECT_EQ (ChanceSequenceUI::drawnChance (7.0f), 1.0f);
    EXPECT_EQ (ChanceSequenceUI::drawnChance (0.25f), 0.25f);

    // A preset's odd values reach the steps limited, and the bars stay
    // inside the grid.
    GridFixture f;
    juce::ValueTree state ("Zembla");
    state.setProperty (ChanceSequence::keyFor (0), std::nan (""), nullptr);
    state.setProperty (ChanceSequence::keyFor (1), 40.0, nullptr);
    state.setProperty (ChanceSequence::keyFor (2), -3.0, nullptr);
    f.effect.chanceSequence.loadFromTree (state);

    EXPECT_EQ (f.effect.chanceSequence.getStep (0), 0.0f);
    EXPECT_EQ (f.effect.chanceSequence.getStep (1), 1.0f);
    EXPECT_EQ (f.effect.chanceSequence.getStep (2), 0.0f);
    EXPECT_TRUE (snapshotOf (f.grid).isValid());
}

TEST (ChanceSequenceUI, OnScreenAMovingCursorRepaintsItsColumnsAndNotTheGrid)
{
    GridFixture f;

    const auto moveTo = [&f] (double ppq)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setPpqPosition (ppq);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        f.shared->playHead.setPosition (position);
    };

    /** The panel in a window of its own, noting which parts of the grid the
        window's paints reach. */
    struct Window final : juce::Component
    {
        void paintOverChildren (juce::Graphics& g) override
        {
            // Runs after the children are painted, with the clip of the same paint, so the clip
            // shows what was repainted. An overlap of any size counts.
            paintedWhole = paintedWhole || g.clipRegionIntersects (getLocalBounds().reduced (20));

            if (! probing)
                return;

            reachedMiddle = reachedMiddle || g.clipRegionIntersects (middle);
            reachedCursor = reachedCursor || g.clipRegionIntersects (cursor);
        }

        // Nothing is noted for the two regions until probing is set, which keeps the first full
        // paints out of the result.
        bool paintedWhole = false, probing = false, reachedMiddle = false, reachedCursor = false;
        juce::Rectangle<int> middle, cursor;
    };

    // A tenth of the bar, then a fifth: the cursor moves from x 42 to 84.
    moveTo (0.4);
    Window window;
    window.setBounds (200, 200, 720, 300);
    window.addAndMakeVisible (*f.ui);
    const auto grid = f.grid.getBounds();
    // Lies to the right of both cursor positions, so only a repaint wider than the cursor's
    // columns can reach it.
    window.middle = { grid.getX() + 100, grid.getY() + 10, 100, grid.getHeight() - 20 };
    window.cursor = { grid.getX() + 84, grid.getY() + 10, 1, grid.getHeight() - 20 };
    window.addToDesktop (0);
    window.setVisible (true);

    // The first paint of the window, and the grid's first look after it.
    ASSERT_TRUE (testsupport::pumpUntil ([&window]
                                         { return window.paintedWhole; }));
    // Lets the repaints that follow the opening finish before probing starts.
    testsupport::pumpMessages (400);

    window.probing = true;
    moveTo (0.8);
    EXPECT_TRUE (testsupport::pumpUntil ([&window]
                                         { return window.reachedCursor; },
                                         3000));
    // Leaves time for a wider repaint that might follow the cursor's own.
    testsupport::pumpMessages (250);
    EXPECT_FALSE (window.reachedMiddle);

    window.removeFromDesktop();
    // The fixture owns the panel, so it is taken out of the window and not deleted with it.
    window.removeChildComponent (f.ui.get());
}
