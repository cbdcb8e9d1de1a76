/*
 * Feeds a processor a sine in blocks, ticks a graph view or a histogram by hand and checks the
 * activity, paths and pixels that result. SpectrumSource owns the FFTProcessor and the views get
 * its address, so a source is declared before the view that reads it and outlives it. Ticks take
 * the processor's own lastActivity, or that plus an offset, so no test waits for a real clock.
 * Where a curve or its fading is checked, the order is size, feed, tick, snapshot, then read the
 * path or trail.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "controls/FFTGraphView.h"
#include "controls/FFTHistogram.h"
#include "effect/FFTProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** An analyser prepared at 44.1 kHz that a 1 kHz sine reaches in blocks,
    as the filter feeds it. */
struct SpectrumSource
{
    SpectrumSource()
    {
        ensureStyleSheetIsDefault();
        fft.prepareToPlay (44100.0, 512);
    }

    // Works in whole blocks, so the count is rounded up: 513 samples feed 1024.
    void feed (int samples)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);

        for (int done = 0; done < samples; done += 512)
        {
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (phase + i) / 44100.0));

            // Carried over between calls, so a later feed continues the sine without a jump that
            // would spread energy into other bins.
            phase += 512;
            fft.process (block, midi);
        }
    }

    /** A frame of sine, then activity ticks at the time of the last block
        until the curve is at full strength. */
    void makeActive (FFTGraphView& view)
    {
        feed (fft.getFftSize());

        // Passing the last block's own time makes its age 0 ms, so each tick adds 10 and ten of
        // them lift a new view from 0 to 100.
        for (int i = 0; i < 10; ++i)
            view.tick (fft.lastActivity.load());
    }

    FFTProcessor fft;
    int phase = 0;
};

int largestAlpha (const juce::Image& image)
{
    int largest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            largest = juce::jmax (largest, (int) image.getPixelAt (x, y).getAlpha());

    return largest;
}

int countElements (const juce::Path& path, juce::Path::Iterator::PathElementType type)
{
    int count = 0;

    // The iterator starts before the first element, so next() has to run before elementType is
    // read.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == type)
            ++count;

    return count;
}
} // namespace

TEST (FFTGraphView, TheActivityRisesByTenWhileBlocksArriveAndFallsByFiveAfter)
{
    struct Case
    {
        float level;
        juce::uint32 now, last;
        bool active;
        float next;
    };

    // Ages are unsigned differences in milliseconds. In the last row 0xffffffe0 lies 32 before the
    // wrap, so 40 - 0xffffffe0 gives 72: within 100 ms, and the level rises from 20 to 30.
    const Case cases[] = {
        { 0.0f, 1000, 1000, true, 10.0f },
        { 95.0f, 1000, 900, true, 100.0f }, // 100 ms ago still counts, and the top is 100
        { 100.0f, 1000, 950, true, 100.0f },
        { 100.0f, 1000, 899, false, 95.0f }, // 101 ms ago does not
        { 3.0f, 5000, 1000, false, 0.0f },
        { 0.0f, 5000, 1000, false, 0.0f },
        { 20.0f, 40, 0xffffffe0u, true, 30.0f }, // across the counter's wrap
    };

    for (const auto& c : cases)
    {
        const auto next = FFTGraphView::nextActivity (c.level, 100.0f, c.now, c.last);
        EXPECT_EQ (next.signalActive, c.active) << c.level << " at " << c.now << " after " << c.last;
        EXPECT_EQ (next.level, c.next) << c.level << " at " << c.now << " after " << c.last;
    }

    // A view starts dark.
    ensureStyleSheetIsDefault();
    FFTGraphView view (nullptr);
    EXPECT_EQ (view.getActivity(), 0.0f);
}

TEST (FFTGraphView, TheNumberOfBandsFollowsTheWidth)
{
    struct Case
    {
        int width, bands;
    };

    // Both sides of each limit: 300 and 640 are the last widths of their band counts, and one
    // pixel more doubles the bands.
    for (const auto c : { Case { 300, 128 }, Case { 301, 256 }, Case { 640, 256 }, Case { 641, 512 } })
    {
        EXPECT_EQ (FFTGraphView::bandCountForWidth (c.width), c.bands) << c.width;

        SpectrumSource source;
        FFTGraphView view (&source.fft);
        view.setSize (c.width, 200);
        source.makeActive (view);
        // The picture is dropped; the snapshot is taken for the paint it causes, before the path
        // is read.
        snapshotOf (view);

        // The two bound points, a line per band and the closing line.
        const auto& path = view.getSpectrumPath();
        EXPECT_EQ (countElements (path, juce::Path::Iterator::startNewSubPath), 2) << c.width;
        // At width 300 this is 128 band lines and the closing one, 129.
        EXPECT_EQ (countElements (path, juce::Path::Iterator::lineTo), c.bands + 1) << c.width;
    }
}

TEST (FFTGraphView, ACurveLeavesATrailThatFadesDriftsAndGreysWhenTheSignalStops)
{
    SpectrumSource source;
    FFTGraphView view (&source.fft);
    view.setSize (300, 300);
    source.makeActive (view);

    auto shown = snapshotOf (view);
    EXPECT_FALSE (testsupport::inkBounds (shown, [] (juce::Colour c)
                                          { return c.getAlpha() > 0; })
                      .isEmpty());
    const auto strongest = largestAlpha (view.getTrailImage());
    // The fade below is measured against this value, so it has to be above zero for the comparison
    // to mean anything.
    ASSERT_GT (strongest, 0);

    // The signal flag goes off while blocks still arrive: no new curve, but
    // the old one keeps fading, in colour.
    source.fft.hasSignal = false;
    // The same block time again keeps the activity at 100, so only the signal flag differs from
    // the ticks before.
    view.tick (source.fft.lastActivity.load());
    snapshotOf (view);

    EXPECT_EQ (countElements (view.getSpectrumPath(), juce::Path::Iterator::lineTo), 0);
    // Only the two bound points are left, at the top and bottom of the left edge, which give a box
    // of no width and the view's full height.
    EXPECT_EQ (view.getSpectrumPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 300.0f));
    const auto faded = largestAlpha (view.getTrailImage());
    EXPECT_GT (faded, 0);
    // One paint keeps at most 85% of the alpha, with a step spare for rounding: from 255 the limit
    // is 217 + 1 = 218.
    EXPECT_LE (faded, (int) std::ceil ((float) strongest * 0.85f) + 1);

    // No block for longer than 100 ms: the activity falls and the trail turns grey.
    const auto later = source.fft.lastActivity.load() + 500u;
    view.tick (later);
    EXPECT_FALSE (view.isSignalActive());
    // One fall of 5 from the full 100, which also shows that the tick with the flag off did not
    // lower it.
    EXPECT_EQ (view.getActivity(), 95.0f);
    snapshotOf (view);

    const auto& trail = view.getTrailImage();

    for (int y = 0; y < trail.getHeight(); y += 3)
    {
        for (int x = 0; x < trail.getWidth(); x += 3)
        {
            const auto p = trail.getPixelAt (x, y);
            // Grey means equal channels; a difference of one step is left for rounding.
            ASSERT_TRUE (std::abs (p.getRed() - p.getGreen()) <= 1 && std::abs (p.getGreen() - p.getBlue()) <= 1)
                << x << ", " << y << ": " << p.toDisplayString (true);
        }
    }
}

TEST (FFTGraphView, TooSmallAViewDrawsNothingAndATinyResizeKeepsThePicture)
{
    SpectrumSource source;
    FFTGraphView view (&source.fft);
    view.setSize (49, 300);
    // The activity is brought to full strength, so the empty picture comes from the width of 49
    // and not from a dark curve.
    source.makeActive (view);

    const auto shown = snapshotOf (view);
    EXPECT_TRUE (testsupport::inkBounds (shown, [] (juce::Colour c)
                                         { return c.getAlpha() > 0; })
                     .isEmpty());

    view.setSize (300, 250);
    // Sets the size that the tiny resize below must leave alone.
    ASSERT_EQ (view.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 300, 250));

    view.setSize (20, 20);
    EXPECT_EQ (view.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 300, 250));
}

TEST (FFTGraphView, TheProcessorsEditorIsTheViewAndLetsTheMouseThrough)
{
    SpectrumSource source;
    // The caller owns the component createUI returns. Declared after the source, it is deleted
    // before the processor it reads.
    std::unique_ptr<juce::Component> ui (source.fft.createUI());
    auto* view = dynamic_cast<FFTGraphView*> (ui.get());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
    EXPECT_FALSE (view->getWantsKeyboardFocus());

    // Both start as true, so a false afterwards must have been written by the view.
    bool self = true, children = true;
    view->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

//==============================================================================
TEST (FFTHistogram, ARowShowsEachColumnsLoudestBinAndScrollsUp)
{
    SpectrumSource source;
    FFTHistogram histogram (&source.fft);
    histogram.setSize (256, 100);

    // 512 bins up to the Nyquist frequency: two per column, column x showing
    // the louder of bins 2x - 2 and 2x - 1.
    juce::Array<float> spectrum;
    spectrum.insertMultiple (0, 0.0f, 1024);
    // Bin 100 is the first of column 51's pair (2 * 51 - 2), and bin 201 below is the second of
    // column 101's (2 * 101 - 1), so both places in a pair are tried.
    spectrum.set (100, 1000.0f); // 60 dB: full brightness
    spectrum.set (201, 10.0f);   // 20 dB: half
    histogram.drawRow (spectrum);

    const auto& image = histogram.getImage();
    const auto bottom = image.getHeight() - 1;
    // For column 0 the formula gives bins -2 and -1, so the pixel stays transparent, unlike the
    // opaque black of a silent column.
    EXPECT_EQ (image.getPixelAt (0, bottom).getAlpha(), 0) << "the first column has no bins before it";
    EXPECT_NEAR (image.getPixelAt (51, bottom).getBrightness(), 1.0f, 0.01f);
    EXPECT_NEAR (image.getPixelAt (101, bottom).getBrightness(), 0.5f, 0.01f);
    EXPECT_EQ (image.getPixelAt (30, bottom), juce::Colours::black) << "silence is dark";

    // The colour is copied now because the tick below moves the rows; the same pixel is then
    // expected one row higher.
    const auto before = image.getPixelAt (51, bottom);
    // A full frame of sine gives the tick a new spectrum to draw under the made-up row.
    source.feed (source.fft.getFftSize());
    histogram.tick (source.fft.lastActivity.load());
    EXPECT_EQ (histogram.getImage().getPixelAt (51, bottom - 1), before);
    EXPECT_TRUE (histogram.isSignalActive());
}
