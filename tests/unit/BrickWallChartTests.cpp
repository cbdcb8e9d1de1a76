/*
 * Tests the filter chart together with a real AutoFilterProcessor: the mapping between filter
 * types and selector icons, dragging the handle, the drawn curve and the fading of the selector.
 * ChartFixture builds both and lays the chart out. Mouse events are passed straight to the chart's
 * handlers and their effect is read from the filter's parameters. Changes that travel as messages,
 * and fades, need the message loop to run before they can be checked.
 */
#include "EditorSketch.h"
#include "SliderFixture.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "controls/BrickWallChart.h"
#include "controls/FFTGraphView.h"
#include "effect/AutoFilterProcessor.h"

#include <gtest/gtest.h>

using testsupport::mouseEventOn;

namespace
{
/** A filter and its chart, laid out. */
struct ChartFixture
{
    explicit ChartFixture (int width = 206, int height = 108)
    {
        ensureStyleSheetIsDefault();
        chart = std::make_unique<BrickWallChart> (filter);
        chart->setSize (width, height);
    }

    // The chart refers to the filter, so it has to be destroyed first. The order of the members
    // below gives the same result, and it should stay that way.
    ~ChartFixture() { chart.reset(); }

    MidiParam& param (int index) { return *filter.getParam (index); }

    /** Delivers the pending change messages. */
    static void settle() { testsupport::pumpMessages (100); }

    AutoFilterProcessor filter;
    std::unique_ptr<BrickWallChart> chart;
};

// Builds a mouse event at a position together with the point where the button went down, which a
// drag or release keeps from its press.
juce::MouseEvent at (juce::Component& c, float x, float y, juce::Point<float> down)
{
    return mouseEventOn (c, { x, y }, down);
}
} // namespace

TEST (BrickWallChart, TheTypeMappingRunsBothWays)
{
    struct Case
    {
        int index, type;
    };

    // Selector to filter: the band-pass with constant skirt gain (3) and the
    // all-pass (9) cannot be chosen.
    for (const auto c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 4 }, Case { 3, 5 }, Case { 4, 6 }, Case { 5, 7 }, Case { 6, 8 } })
        EXPECT_EQ (BrickWallChart::filterTypeForIndex (c.index), c.type) << c.index;

    // Filter to selector: type 3 shows the high-pass icon, type 9 index 7
    // (no icon), and a type below 1 leaves the selection alone.
    for (const auto c : { Case { 0, 1 }, Case { 1, 2 }, Case { 1, 3 }, Case { 2, 4 }, Case { 3, 5 }, Case { 6, 8 }, Case { 7, 9 }, Case { -1, 0 }, Case { -1, -4 } })
        EXPECT_EQ (BrickWallChart::indexForFilterType (c.type), c.index) << c.type;
}

TEST (BrickWallChart, TheSelectorFollowsTheFilterWithoutWritingTheTypeBack)
{
    ChartFixture f;
    // The selector is hidden until this call.
    f.chart->showTypeSelector();
    auto& selector = f.chart->getTypeSelector();
    EXPECT_TRUE (selector.isVisible());
    EXPECT_EQ (selector.getNumIcons(), 7);

    struct Case
    {
        int type, shown;
    };

    // A stored type that the selector shows with another type's icon stays
    // as it is, and no type gets a new design from being shown.
    for (const auto c : { Case { 3, 1 }, Case { 9, 7 }, Case { 5, 3 }, Case { 1, 0 } })
    {
        f.filter.setFilterType (c.type);
        // The selector hears of the new type through a message, so the queue has to run before its
        // index is read.
        ChartFixture::settle();
        EXPECT_EQ (selector.getSelectedIndex(), c.shown) << c.type;
        // Guards against a feedback loop. Type 3 is shown with icon 1, and icon 1 stands for type
        // 2, so if the selector wrote its selection back, merely showing the filter would turn 3
        // into 2.
        EXPECT_EQ (f.filter.filterType.load(), c.type);
    }

    // A user's choice applies.
    selector.setSelectedIndex (2);
    // Here the change does go to the filter: index 2 maps to type 4.
    ChartFixture::settle();
    EXPECT_EQ (f.filter.filterType.load(), 4);
}

TEST (BrickWallChart, PressesAndDragsBeyondTheEdgesGiveClampedValues)
{
    // At 200 x 100 the expected values can be read off the coordinates: x / 200 is the frequency
    // and 1 - y / 100 the resonance. A drag to (50, 160) gives 0.25 and, below the bottom edge, 0.
    ChartFixture f (200, 100);
    auto& freq = f.param (AutoFilterProcessor::freqIndex);
    auto& res = f.param (AutoFilterProcessor::resIndex);
    auto& c = *f.chart;

    struct Case
    {
        juce::Point<float> press, drag;
        float freqAfterPress, resAfterPress, freqAfterDrag, resAfterDrag;
    };

    const Case cases[] = {
        { { -40.0f, 50.0f }, { 260.0f, 50.0f }, 0.0f, 0.5f, 1.0f, 0.5f },    // left, then past the right edge
        { { 250.0f, 25.0f }, { -10.0f, 75.0f }, 1.0f, 0.75f, 0.0f, 0.25f },  // right, then past the left edge
        { { 100.0f, -30.0f }, { 50.0f, 160.0f }, 0.5f, 1.0f, 0.25f, 0.0f },  // above, then below
        { { 150.0f, 140.0f }, { 100.0f, -90.0f }, 0.75f, 0.0f, 0.5f, 1.0f }, // below, then above
    };

    for (const auto& k : cases)
    {
        c.mouseDown (at (c, k.press.x, k.press.y, k.press));
        EXPECT_NEAR (freq.getNormalisedValue(), k.freqAfterPress, 0.01f) << k.press.toString();
        EXPECT_NEAR (res.getNormalisedValue(), k.resAfterPress, 0.01f) << k.press.toString();
        // Both gestures stay open from press to release, so that a host sees the whole drag as one
        // change.
        EXPECT_TRUE (freq.isInGesture());
        EXPECT_TRUE (res.isInGesture());

        c.mouseDrag (at (c, k.drag.x, k.drag.y, k.press));
        EXPECT_NEAR (freq.getNormalisedValue(), k.freqAfterDrag, 0.01f) << k.drag.toString();
        EXPECT_NEAR (res.getNormalisedValue(), k.resAfterDrag, 0.01f) << k.drag.toString();

        c.mouseUp (at (c, k.drag.x, k.drag.y, k.press));
        EXPECT_FALSE (freq.isInGesture());
        EXPECT_FALSE (res.isInGesture());
    }
}

TEST (BrickWallChart, WithoutItsParametersTheChartWritesNothingAndDrawsNoHandle)
{
    ChartFixture f (200, 100);
    auto& freq = f.param (AutoFilterProcessor::freqIndex);
    auto& res = f.param (AutoFilterProcessor::resIndex);
    const auto freqBefore = freq.getRawValue();
    const auto resBefore = res.getRawValue();
    // The reference picture, with both parameters present and the handle drawn.
    const auto withHandle = snapshotOf (*f.chart);

    struct Case
    {
        bool withFreq, withRes;
    };

    for (const auto k : { Case { false, false }, Case { true, false }, Case { false, true } })
    {
        // Passing null takes a parameter away. The chart must go on working with one of them or
        // with neither.
        f.chart->setParameters (k.withFreq ? &freq : nullptr, k.withRes ? &res : nullptr);
        auto& c = *f.chart;
        c.mouseDown (at (c, 20.0f, 80.0f, { 20.0f, 80.0f }));
        c.mouseDrag (at (c, 30.0f, 90.0f, { 20.0f, 80.0f }));
        // Only the parameter that is present may open a gesture. The same split is expected of the
        // values after the release.
        EXPECT_EQ (freq.isInGesture(), k.withFreq);
        EXPECT_EQ (res.isInGesture(), k.withRes);
        c.mouseUp (at (c, 30.0f, 90.0f, { 20.0f, 80.0f }));
        // Losing the focus after the release must not reopen a gesture or touch a missing
        // parameter.
        c.focusLost (juce::Component::focusChangedDirectly);

        EXPECT_EQ (freq.getRawValue() != freqBefore, k.withFreq);
        EXPECT_EQ (res.getRawValue() != resBefore, k.withRes);
        EXPECT_FALSE (freq.isInGesture());
        EXPECT_FALSE (res.isInGesture());

        // Puts the values back before the snapshot, so that the curve is the same as in the
        // reference and the missing handle is what makes the difference. It also gives the next
        // case the same start.
        freq.getValueObject()->setValue (freqBefore);
        res.getValueObject()->setValue (resBefore);

        // No handle: the picture differs from the one with both parameters.
        const auto without = snapshotOf (c);
        EXPECT_GT (testsupport::largestDifference (withHandle, without, c.getLocalBounds()), 0);
    }
}

TEST (BrickWallChart, AnAllPassDrawsAFlatCurveAtMidHeight)
{
    ChartFixture f (206, 108);
    f.filter.setFilterType (9);
    // The path is read after the chart has been painted; taking a snapshot forces that without a
    // window.
    snapshotOf (*f.chart);

    const auto& path = f.chart->getResponsePath();
    int points = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::lineTo)
        {
            // An all-pass has a gain of 1 at each frequency, which is 0 dB. The chart draws that
            // at half its height, 108 / 2 = 54.
            EXPECT_NEAR (it.y1, 54.0f, 0.01f) << "at x " << it.x1;
            ++points;
        }
    }

    // Only lineTo elements are counted. The first of the 200 points opens the sub-path and is
    // therefore missing from the count.
    EXPECT_EQ (points, 200 - 1);
    EXPECT_NEAR (path.getBounds().getX(), 4.0f, 0.01f);
    EXPECT_NEAR (path.getBounds().getRight(), 202.0f, 0.01f);
}

TEST (BrickWallChart, TheSelectorFadesOutWhenTheMouseLeavesAndInWhenItEnters)
{
    ChartFixture f;
    TestWindow window;
    window.addAndMakeVisible (*f.chart);
    f.chart->showTypeSelector();
    auto& selector = f.chart->getTypeSelector();
    auto& c = *f.chart;
    const auto children = c.getNumChildComponents();

    // Leaving: the selector goes at once and a stand-in of it fades away.
    c.mouseExit (at (c, -5.0f, -5.0f, { -5.0f, -5.0f }));
    EXPECT_FALSE (selector.isVisible());
    EXPECT_EQ (c.getNumChildComponents(), children + 1);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return c.getNumChildComponents() == children; },
                                         3000));

    // Entering: it is back at once, transparent, and fades in.
    c.mouseEnter (at (c, 20.0f, 20.0f, { 20.0f, 20.0f }));
    EXPECT_TRUE (selector.isVisible());
    EXPECT_LT (selector.getAlpha(), 1.0f);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return selector.getAlpha() == 1.0f; },
                                         3000));
    EXPECT_TRUE (selector.isVisible());

    // The fixture owns the chart, and the window, declared later, is destroyed first. The chart is
    // taken out before that happens.
    window.removeChildComponent (f.chart.get());
}

TEST (BrickWallChart, TheCurveFollowsTheAppliedCutOffWhileTheFilterRuns)
{
    // Declared before the fixture so that it outlives the filter that points to it.
    testsupport::TestPlayHead transport;
    transport.position->setBpm (120.0);

    ChartFixture f;
    f.filter.sharedData->sampleRate = 48000.0;
    f.filter.setPlayHead (&transport);
    f.filter.setRateAndBufferSizeDetails (48000.0, 64);
    f.filter.prepareToPlay (48000.0, 64);
    f.param (AutoFilterProcessor::lfoFreqIndex).setValueFromReal (10.0);

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    // 6400 samples, about 133 ms, give the modulation time to move the cut-off away from the
    // "Freq" parameter.
    for (int i = 0; i < 100; ++i)
    {
        block.clear();
        f.filter.processBlock (block, midi);
    }

    const auto applied = (double) f.filter.appliedCutoff.load();
    const auto freq = (double) f.param (AutoFilterProcessor::freqIndex).getRawValue();
    ASSERT_GT (applied, 0.0);
    // If both values were equal, the next check could not tell which of them the chart draws.
    ASSERT_GT (std::abs (applied - freq), 1.0);
    EXPECT_EQ (f.chart->getDrawnCutoff(), applied);

    // A filter that is no longer processed is drawn at "Freq".
    f.filter.analyser.lastActivity = juce::Time::getMillisecondCounter() - 1000u;
    EXPECT_EQ (f.chart->getDrawnCutoff(), freq);

    // The play head is local to this test, so the filter must let go of it, and the shared sample
    // rate is set to 44100.
    f.filter.setPlayHead (nullptr);
    f.filter.sharedData->sampleRate = 44100.0;
}

TEST (BrickWallChart, TheSpectrumViewLiesOverTheChartAndTheSelectorInTheCorner)
{
    ChartFixture f (300, 200);
    auto* spectrum = dynamic_cast<FFTGraphView*> (f.chart->getSpectrumView());
    ASSERT_NE (spectrum, nullptr);
    EXPECT_EQ (spectrum->getParentComponent(), f.chart.get());
    // The view is inset by 3 pixels on each side: 300 - 6 = 294 and 200 - 6 = 194.
    EXPECT_EQ (spectrum->getBounds(), juce::Rectangle<int> (3, 3, 294, 194));
    // The selector sits 2 pixels from the top and the right edge: 258 + 40 = 298 of 300.
    EXPECT_EQ (f.chart->getTypeSelector().getBounds(), juce::Rectangle<int> (258, 2, 40, 20));
    EXPECT_FALSE (f.chart->getTypeSelector().isVisible());
    // An opaque component promises to fill its whole area, since JUCE then does not paint what
    // lies behind it.
    EXPECT_TRUE (f.chart->isOpaque());
}
