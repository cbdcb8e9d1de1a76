/*
 * Sets a load on an idle processor, paints the CPU monitor into an image and compares that image
 * with one drawn from the expected values. The shown load moves on when the monitor is painted, so
 * the number and order of snapshots decide what a test reads afterwards. Monitor ties processor
 * and component together: paintWithLoad() gives the actual picture and expected() the one to
 * match. Single pixels check the bar's end and colour, and the full comparison also covers text
 * and outline.
 */
#include "EditorSketch.h"
#include "TestSupport.h"
#include "core/InternalPlugin.h"
#include "editor/CPU_Monitor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class IdleProcessor final : public InternalPlugin
{
public:
    IdleProcessor() { finishConstruction(); }

    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }
};

constexpr int width = 100;
constexpr int height = 20;

struct Monitor
{
    Monitor()
    {
        ensureStyleSheetIsDefault();
        monitor.setSize (width, height);
    }

    juce::Image paintWithLoad (float load)
    {
        processor.cpuLoad = load;
        return snapshotOf (monitor);
    }

    /** The monitor as it must look: background, a bar of the shown load in
        its colour and alpha, the text and the outline. */
    juce::Image expected (float shown, juce::Colour bar, juce::Colour text, const juce::String& label)
    {
        // The drawing order counts: the translucent bar blends with the background, the text lies
        // over both, and the outline comes last so that it covers the bar's edge.
        EditorSketch sketch (monitor.getLocalBounds(), [&] (juce::Graphics& g, juce::Component& c)
                             {
                                 g.fillAll (c.findColour (StyleSheet::deepBackgroundColourId));
                                 // The bar's opacity grows with its length: a shown load of 0.8
                                 // gives alpha 204, and 0.765 gives 195.
                                 g.setColour (bar.withAlpha ((juce::uint8) juce::roundToInt (shown * 255.0f)));
                                 g.fillRect (0.0f, 0.0f, (float) width * shown, (float) height);
                                 g.setColour (text);
                                 g.drawText (label, c.getLocalBounds(), juce::Justification::centred, true);
                                 g.setColour (c.findColour (StyleSheet::raisedPanelColourId));
                                 g.drawRect (c.getLocalBounds(), 1); });
        // The lambda looks its colours up on the sketch's own component, so both ids it uses have
        // to be taken over from the monitor.
        sketch.withColoursOf (monitor, { StyleSheet::deepBackgroundColourId, StyleSheet::raisedPanelColourId });
        return sketch.render();
    }

    juce::Colour background() const { return monitor.findColour (StyleSheet::deepBackgroundColourId); }

    // Declared before the monitor, which holds a pointer to it: the processor is built first and
    // destroyed last.
    IdleProcessor processor;
    CPU_Monitor monitor { &processor };
};

const juce::Colour green (0xff008000);
const juce::Colour red (0xffff0000);

// The largest difference in any one of red, green and blue, from 0 to 255; alpha is left out.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

// The text darkens as the load rises: brightness 0.2 at 0.8, and black at 1.0. A light scheme
// takes it down further, from 0.2 to 0.06.
juce::Colour textFor (juce::Colour bar, float shown)
{
    const auto text = bar.withBrightness (1.0f - shown);
    return isLightScheme() ? text.withMultipliedBrightness (0.3f) : text;
}
} // namespace

TEST (CPU_Monitor, RisesAtOnceAndFallsSlowly)
{
    // One monitor serves both steps, because the second shown value is worked out from the first.
    Monitor m;

    struct Step
    {
        float load;
        float shown;
        juce::Colour bar;
        const char* text;
    };

    // 0.8 is above half load: green blended towards red by (0.8 - 0.5) x 2.
    // Then 0.8 x 0.95 + 0.1 x 0.05 = 0.765, drawn as "76%", green again
    // because the colour follows the load of the moment.
    const Step steps[] = { { 0.8f, 0.8f, green.interpolatedWith (red, 0.6f), "80%" },
                           { 0.1f, 0.765f, green, "76%" } };

    for (const auto& step : steps)
    {
        const auto image = m.paintWithLoad (step.load);
        SCOPED_TRACE (step.text);
        EXPECT_NEAR (m.monitor.getShownLoad(), step.shown, 1.0e-6);

        // The bar ends at the shown fraction of the width; the row under the
        // outline holds no text.
        const auto end = (float) width * step.shown;
        // For 0.765 the bar ends at 76.5, so pixels 74 and 78 are read, clear of the half-covered
        // column. The bar is translucent, hence the blend with the background and the tolerance of
        // 1 for rounding.
        const auto barPixel = m.background().overlaidWith (step.bar.withAlpha ((juce::uint8) juce::roundToInt (step.shown * 255.0f)));
        EXPECT_LE (colourDistance (image.getPixelAt ((int) end - 2, 1), barPixel), 1);
        EXPECT_EQ (image.getPixelAt ((int) end + 2, 1), m.background());
        EXPECT_EQ (image.getPixelAt (0, 0), m.monitor.findColour (StyleSheet::raisedPanelColourId));

        const auto expected = m.expected (step.shown, step.bar, textFor (step.bar, step.shown), step.text);
        EXPECT_EQ (testsupport::largestDifference (image, expected, image.getBounds()), 0);
    }

    // The comparison tells one figure from the next.
    const auto other = m.expected (0.765f, green, textFor (green, 0.765f), "77%");
    EXPECT_GT (testsupport::largestDifference (m.paintWithLoad (0.1f), other, other.getBounds()), 64);
}

TEST (CPU_Monitor, ALoadAboveOneIsAFullRedBar)
{
    Monitor m;
    const auto image = m.paintWithLoad (2.0f);

    EXPECT_EQ (m.monitor.getShownLoad(), 1.0f);
    // At full load the alpha is 255, so the red must match exactly. The two pixels sit near
    // opposite corners, just inside the outline.
    EXPECT_EQ (image.getPixelAt (width - 3, 1), red);
    EXPECT_EQ (image.getPixelAt (2, height - 2), red);

    const auto expected = m.expected (1.0f, red, textFor (red, 1.0f), "100%");
    EXPECT_EQ (testsupport::largestDifference (image, expected, image.getBounds()), 0);
}

TEST (CPU_Monitor, ALoadThatIsNotANumberPaintsOnlyTheBackground)
{
    // The first round starts with a fresh monitor, whose shown load stays 0; the second paints 0.5
    // first, and that value must survive the NaN.
    for (const auto load : { std::nanf (""), 0.5f })
    {
        Monitor m;

        if (! std::isnan (load))
            m.paintWithLoad (load); // an earlier reading is kept, not shown

        const auto image = m.paintWithLoad (std::nanf (""));
        EditorSketch background (m.monitor.getLocalBounds(), [] (juce::Graphics& g, juce::Component& c)
                                 { g.fillAll (c.findColour (StyleSheet::deepBackgroundColourId)); });
        background.withColoursOf (m.monitor, { StyleSheet::deepBackgroundColourId });

        EXPECT_EQ (testsupport::largestDifference (image, background.render(), image.getBounds()), 0);
        EXPECT_EQ (m.monitor.getShownLoad(), std::isnan (load) ? 0.0f : 0.5f);
    }
}

TEST (CPU_Monitor, WithoutAProcessorOnlyTheBackground)
{
    // The Monitor struct is not used here, since it passes a processor, so its style sheet set-up
    // is repeated.
    ensureStyleSheetIsDefault();
    CPU_Monitor monitor (nullptr);
    monitor.setSize (width, height);

    const auto image = snapshotOf (monitor);
    EXPECT_FALSE (hasInk (image, image.getBounds(), monitor.findColour (StyleSheet::deepBackgroundColourId)));
}
