/*
 * Checks the waveform graph, first on its own and then inside the LFO's editor. GraphFixture
 * writes values to an oscillator's display FIFO; taking a snapshot paints the graph, which drains
 * the FIFO into a trace image that the tests measure. Mouse handlers are called directly to move a
 * handle standing for two parameters, horizontally for rate and vertically for amount. Wave
 * choices and gesture notes are checked after messages have been pumped. The last two tests look
 * at how WaveGenProcessor wires its graph and sliders together.
 */
#include "EditorSketch.h"
#include "ParameterTestProcessor.h"
#include "SliderFixture.h"
#include "TestSupport.h"
#include "controls/LFOUI.h"
#include "controls/WaveGeneratorGraph.h"
#include "controls/ZM_Slider.h"
#include "editor/StyleSheet.h"
#include "effect/BlepOscillator.h"
#include "effect/WaveGenProcessor.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::mouseEventOn;

namespace
{
/** A graph of 200 x 100 on an oscillator of its own, with two registered
    0..1 parameters for its handle. */
struct GraphFixture
{
    GraphFixture()
    {
        ensureStyleSheetIsDefault();
        // The order of adding gives the indices: rate becomes parameter 0 and amount 1, the
        // numbers that appear in the gesture list. Both must be added before registerParameters.
        rate = &processor.addParam (std::make_unique<MidiParam> ("Rate", juce::NormalisableRange<float> (0.0f, 1.0f)));
        amount = &processor.addParam (std::make_unique<MidiParam> ("Amount", juce::NormalisableRange<float> (0.0f, 1.0f)));
        processor.registerParameters();
        graph.setParameters (rate, amount);
        // This size makes the handle easy to work out: rate is x / 200 and amount is 1 - y / 100.
        graph.setSize (200, 100);
    }

    /** Hands n values of a sine of the given peak to the graph's FIFO. */
    void feed (int n, float peak = 1.0f)
    {
        std::vector<float> values ((size_t) n);

        // At 0.2 radians per value a cycle takes about 31 values, so even 100 values contain
        // several full peaks.
        for (int i = 0; i < n; ++i)
            values[(size_t) i] = peak * std::sin ((float) i * 0.2f);

        // The write must take all n values, or later counts of what is ready would be off. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ (oscillator.getDisplayFifo().write (values.data(), n), n);
    }

    /** The rows of the trace image holding anything but the deep background
        in the columns from x on. */
    juce::Rectangle<int> traceInk (int fromX)
    {
        const auto& image = graph.getTraceImage();
        const auto deep = graph.findColour (StyleSheet::deepBackgroundColourId);
        // The strip starts at row 0, so rows found in it are rows of the full image, while its
        // columns count from fromX.
        const auto strip = image.getClippedImage ({ fromX, 0, image.getWidth() - fromX, image.getHeight() });
        // Pixels within 0.1 of the background's brightness do not count, which keeps faint edges
        // out of the bounds.
        return testsupport::inkBounds (strip, [deep] (juce::Colour c)
                                       { return std::abs (c.getBrightness() - deep.getBrightness()) > 0.1f; });
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    ParameterTestProcessor processor;
    MidiParam* rate = nullptr;
    MidiParam* amount = nullptr;
    BlepOscillator oscillator;
    // Declared last and so destroyed first: the graph holds pointers to the oscillator and to the
    // processor's parameters.
    WaveGeneratorGraph graph { &oscillator };
};

void press (juce::Component& c, juce::Point<float> at) { c.mouseDown (mouseEventOn (c, at, at)); }
// mouseEventOn takes the current position first and the press position second, the reverse of the
// order of from and to here.
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to) { c.mouseDrag (mouseEventOn (c, to, from)); }
void release (juce::Component& c, juce::Point<float> from, juce::Point<float> to) { c.mouseUp (mouseEventOn (c, to, from)); }
} // namespace

TEST (WaveGeneratorGraph, LayoutSizesTheTraceAndPlacesTheSelector)
{
    GraphFixture f;
    EXPECT_EQ (f.graph.getTraceImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    // The selector is 40 x 20 and sits 2 pixels in from the top right corner: 200 - 40 - 2 = 158.
    EXPECT_EQ (f.graph.getWaveSelector().getBounds(), juce::Rectangle<int> (158, 2, 40, 20));
    EXPECT_EQ (f.graph.getWaveSelector().getSelectedIndex(), f.oscillator.getWaveType());
    EXPECT_FALSE (f.graph.getWaveSelector().isVisible());

    // Below 11 x 11 the picture and the selector stay as they were.
    f.graph.setSize (10, 60);
    EXPECT_EQ (f.graph.getTraceImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (f.graph.getWaveSelector().getBounds(), juce::Rectangle<int> (158, 2, 40, 20));

    // The other dimension: a graph that is wide enough but only 10 high is left alone too.
    f.graph.setSize (60, 10);
    EXPECT_EQ (f.graph.getTraceImage().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
}

TEST (WaveGeneratorGraph, TenOrFewerNewValuesLeaveThePictureAlone)
{
    GraphFixture f;
    // Full amount makes the trace tall, so a change in it shows up clearly in the pixels.
    f.amount->setValueInternal (1.0f, true, 0.0);

    f.feed (200);
    const auto first = snapshotOf (f.graph);
    EXPECT_EQ (f.oscillator.getDisplayFifo().getNumReady(), 0);
    // juce::Image shares its pixels between copies, so without createCopy this would change along
    // with the graph's own image and the comparisons below could never fail.
    const auto before = f.graph.getTraceImage().createCopy();
    EXPECT_FALSE (f.traceInk (0).isEmpty());

    f.feed (10);
    const auto shown = snapshotOf (f.graph);
    EXPECT_EQ (testsupport::largestDifference (before, f.graph.getTraceImage(), before.getBounds()), 0);
    // The ten values stay queued instead of being dropped, and count towards the next update.
    EXPECT_EQ (f.oscillator.getDisplayFifo().getNumReady(), 10);

    // The old picture is still what the graph shows.
    EXPECT_EQ (testsupport::largestDifference (first, shown, first.getBounds()), 0);

    // One more makes eleven waiting values, the first count above ten, and the picture is redrawn.
    f.feed (1);
    snapshotOf (f.graph);
    EXPECT_GT (testsupport::largestDifference (before, f.graph.getTraceImage(), before.getBounds()), 0);
}

TEST (WaveGeneratorGraph, TraceScalesWithTheAmount)
{
    struct Case
    {
        float amount;
        int minRows, maxRows;
    };

    // The sine fed in peaks at 1 in both cases, so only the amount differs: at 0 the trace shrinks
    // to a line of one to three rows, at 1 it spans about half of the 100 rows.
    for (const auto& c : { Case { 0.0f, 1, 3 }, Case { 1.0f, 40, 56 } })
    {
        GraphFixture f;
        f.amount->setValueInternal (c.amount, true, 0.0);
        f.feed (256);
        snapshotOf (f.graph);

        // 256 values take the right half of the picture.
        const auto ink = f.traceInk (101);
        EXPECT_GE (ink.getHeight(), c.minRows) << c.amount;
        EXPECT_LE (ink.getHeight(), c.maxRows) << c.amount;

        if (c.amount == 0.0f)
            EXPECT_NEAR (ink.getCentreY(), 50, 1); // a flat line on the centre row
        else
            EXPECT_NEAR (ink.getCentreY(), 50, 3); // the middle half of the picture
    }
}

TEST (WaveGeneratorGraph, PressSetsTheHandleAndDraggingClampsIt)
{
    GraphFixture f;
    press (f.graph, { 50.0f, 25.0f });
    // 50 / 200 gives a rate of 0.25. Rows count downwards, so the amount is 1 - 25 / 100 = 0.75.
    EXPECT_FLOAT_EQ (f.rate->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (f.amount->getValue(), 0.75f);
    EXPECT_TRUE (f.rate->isInGesture());
    EXPECT_TRUE (f.amount->isInGesture());

    // Both positions leave the component. This one would give 1.3 for each parameter and is held
    // at 1; the next would give -0.1 and -0.3 and is held at 0.
    drag (f.graph, { 50.0f, 25.0f }, { 260.0f, -30.0f });
    EXPECT_FLOAT_EQ (f.rate->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (f.amount->getValue(), 1.0f);

    drag (f.graph, { 50.0f, 25.0f }, { -20.0f, 130.0f });
    EXPECT_FLOAT_EQ (f.rate->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (f.amount->getValue(), 0.0f);

    release (f.graph, { 50.0f, 25.0f }, { -20.0f, 130.0f });
    EXPECT_FALSE (f.rate->isInGesture());
    EXPECT_FALSE (f.amount->isInGesture());
    // Gives queued notifications time to arrive before the recorded list is compared.
    testsupport::pumpMessages (50);
    // One begin and one end per parameter: the two drags in between belong to the gesture opened
    // by the press and must not open others.
    EXPECT_EQ (f.processor.gestures, juce::StringArray ({ "begin 0", "begin 1", "end 0", "end 1" }));
}

TEST (WaveGeneratorGraph, AMissingParameterIsNeitherWrittenNorDrawn)
{
    // Pixels of the handle's colour (its outline), within a small tolerance.
    const auto handlePixels = [] (const juce::Image& image, juce::Colour handle)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (std::abs (c.getRed() - handle.getRed()) < 12 && std::abs (c.getGreen() - handle.getGreen()) < 12
                    && std::abs (c.getBlue() - handle.getBlue()) < 12)
                    ++n;
            }

        return n;
    };

    {
        // The control case: with both parameters bound the handle's colour is found, so a count of
        // zero further down means that no handle was drawn, not that the colour is wrong.
        GraphFixture f;
        f.rate->setValueInternal (0.5f, true, 0.0);
        f.amount->setValueInternal (0.5f, true, 0.0);
        EXPECT_GT (handlePixels (snapshotOf (f.graph), f.graph.findColour (StyleSheet::complementColourId)), 0);
    }

    for (const auto withRate : { true, false })
    {
        GraphFixture f;
        f.rate->setValueInternal (0.5f, true, 0.0);
        f.amount->setValueInternal (0.5f, true, 0.0);
        // Exactly one of the two is null on each pass. The handle needs both coordinates, so
        // either gap is enough to leave it out.
        f.graph.setParameters (withRate ? f.rate : nullptr, withRate ? nullptr : f.amount);

        f.feed (100);
        EXPECT_EQ (handlePixels (snapshotOf (f.graph), f.graph.findColour (StyleSheet::complementColourId)), 0) << withRate;

        press (f.graph, { 150.0f, 10.0f });
        drag (f.graph, { 150.0f, 10.0f }, { 180.0f, 20.0f });
        release (f.graph, { 150.0f, 10.0f }, { 180.0f, 20.0f });

        // The drag ends at (180, 20), which means a rate of 180 / 200 = 0.9 and an amount of 1 -
        // 20 / 100 = 0.8. Only the bound parameter takes its value; the other stays at 0.5.
        EXPECT_FLOAT_EQ (f.rate->getValue(), withRate ? 0.9f : 0.5f);
        EXPECT_FLOAT_EQ (f.amount->getValue(), withRate ? 0.5f : 0.8f);
        EXPECT_FALSE (f.rate->isInGesture());
        EXPECT_FALSE (f.amount->isInGesture());
    }
}

TEST (WaveGeneratorGraph, ChosenWaveReachesTheOscillator)
{
    GraphFixture f;
    f.graph.getWaveSelector().setSelectedIndex (2);
    // The choice may reach the oscillator through the message loop, so the test pumps until it has
    // arrived instead of checking at once.
    EXPECT_TRUE (testsupport::pumpUntil ([&f]
                                         { return f.oscillator.getWaveType() == 2; },
                                         2000));

    // Popup results count from 1, because JUCE returns 0 for a dismissed menu; result 6 therefore
    // selects wave 5.
    f.graph.getWaveSelector().handlePopupResult (6);
    EXPECT_TRUE (testsupport::pumpUntil ([&f]
                                         { return f.oscillator.getWaveType() == 5; },
                                         2000));

    // A graph re-bound to another oscillator shows that one's wave.
    BlepOscillator other;
    other.setWaveType (BlepOscillator::triangle);
    f.graph.setOscillator (&other);
    EXPECT_EQ (f.graph.getWaveSelector().getSelectedIndex(), BlepOscillator::triangle);
    // Pumping lets any late notification from the selector arrive. Showing the new oscillator's
    // wave must not write to the old one, which keeps 5, nor alter the new one.
    testsupport::pumpMessages (50);
    EXPECT_EQ (f.oscillator.getWaveType(), 5);
    EXPECT_EQ (other.getWaveType(), BlepOscillator::triangle);
}

TEST (WaveGeneratorGraph, SelectorFadesWithThePointer)
{
    GraphFixture f;
    TestWindow window;
    window.addAndMakeVisible (f.graph);
    auto& selector = f.graph.getWaveSelector();
    // A graph on its own starts with the selector hidden, so it is shown by hand to give the exit
    // something to hide.
    selector.setVisible (true);

    const auto outside = mouseEventOn (f.graph, { 250.0f, 150.0f }, { 250.0f, 150.0f }, {});
    f.graph.mouseExit (outside);
    EXPECT_FALSE (selector.isVisible());
    // Waits over a second to make sure that nothing pending brings the selector back.
    testsupport::pumpMessages (1100);
    EXPECT_FALSE (selector.isVisible());

    f.graph.mouseEnter (mouseEventOn (f.graph, { 50.0f, 50.0f }, { 50.0f, 50.0f }, {}));
    EXPECT_TRUE (selector.isVisible());
    // Visible at once but not yet opaque: the fade has only started, and the pump below waits for
    // it to finish.
    EXPECT_LT (selector.getAlpha(), 1.0f);
    EXPECT_TRUE (testsupport::pumpUntil ([&selector]
                                         { return selector.getAlpha() == 1.0f; },
                                         2000));

    // Dragging hides it and releasing brings it back.
    press (f.graph, { 50.0f, 50.0f });
    EXPECT_FALSE (selector.isVisible());
    release (f.graph, { 50.0f, 50.0f }, { 50.0f, 50.0f });
    EXPECT_TRUE (selector.isVisible());
    EXPECT_TRUE (testsupport::pumpUntil ([&selector]
                                         { return selector.getAlpha() == 1.0f; },
                                         2000));

    // The window does not own the graph, which is a member of the fixture, so it is taken out
    // before the window is destroyed.
    window.removeChildComponent (&f.graph);
}

TEST (WaveGeneratorGraph, WithoutAnOscillatorItShowsTheDeepBackground)
{
    ensureStyleSheetIsDefault();
    // Holding the pointer keeps the shared instance alive for as long as the graph exists.
    auto shared = MySharedData::getInstance();
    WaveGeneratorGraph graph (nullptr);
    graph.setSize (120, 60);
    const auto image = snapshotOf (graph);
    EXPECT_EQ (image.getPixelAt (60, 30), graph.findColour (StyleSheet::deepBackgroundColourId));
}

TEST (LFOUI, GraphOnTopAndOneSliderPerParameterBelow)
{
    ensureStyleSheetIsDefault();
    WaveGenProcessor lfo;
    // createUI hands over ownership. The editor is declared after the processor and is therefore
    // destroyed before it.
    std::unique_ptr<juce::Component> made (lfo.createUI());
    auto* ui = dynamic_cast<LFOUI*> (made.get());
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    ASSERT_EQ (lfo.getParameters().size(), 7);
    ASSERT_EQ (ui->getNumSliders(), 7);

    // Seven columns share 300 pixels, 42.857 each, and every left edge is rounded down: the third
    // slider starts at 85.7, so at 85. Widths are cut to 42, which leaves gaps of up to one pixel.
    const int xs[] { 0, 42, 85, 128, 171, 214, 257 };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (ui->getSlider (i)->getBounds(), juce::Rectangle<int> (xs[i], 100, 42, 100)) << i;
        EXPECT_EQ (ui->getSlider (i)->getMidiParam(), lfo.getParam (i));
    }

    auto& graph = ui->getGraph();
    // The graph starts 5 pixels down and is 100 high, so it reaches 5 rows into the sliders, which
    // begin at row 100.
    EXPECT_EQ (graph.getBounds(), juce::Rectangle<int> (0, 5, 300, 100));
    EXPECT_EQ (graph.getOscillator(), &lfo.oscillator);
    EXPECT_EQ (graph.getRateParameter(), lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (graph.getAmountParameter(), lfo.getParam (WaveGenProcessor::ampIndex));
    // Unlike a graph on its own, the one in the editor starts with its selector showing, and
    // auto-hiding is switched on.
    EXPECT_TRUE (graph.getWaveSelector().isVisible());
    EXPECT_EQ (graph.getWaveSelector().getSelectedIndex(), lfo.oscillator.getWaveType());
    EXPECT_TRUE (graph.isAutoHidingSelector());
}

TEST (LFOUI, GraphFactoryBindsTheOscillatorAndTheFirstTwoParameters)
{
    ensureStyleSheetIsDefault();
    WaveGenProcessor lfo;
    // The factory returns a raw pointer that the caller owns. The graph points into the processor,
    // so it must not outlive it.
    std::unique_ptr<WaveGeneratorGraph> graph (lfo.createGraph());
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getOscillator(), &lfo.oscillator);
    EXPECT_EQ (graph->getRateParameter(), lfo.getParam (0));
    EXPECT_EQ (graph->getAmountParameter(), lfo.getParam (1));
}
