/*
 * Renders a two-channel level meter into images and checks its bars by counting inked pixels and
 * its markers by the level they show. The tests write levels into two atomics that the meter reads
 * through pointers, then render, because painting is what moves a marker. Levels are placed on a
 * decibel range, -80 to 0 until a volume parameter brings its own. The later tests cover the fader
 * made for that parameter, and ranges and levels that could lead to a division by zero or a NaN.
 */
#include "SliderFixture.h"
#include "controls/AudioLevelIndicator.h"
#include "controls/NameAndValueLabel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Meter
{
    explicit Meter (int width = 20, int height = 100)
    {
        // Reset first, so the colours checked in the images do not depend on an earlier test.
        ensureStyleSheetIsDefault();
        meter.setSize (width, height);
    }

    void set (float left, float right)
    {
        levels[0] = left;
        levels[1] = right;
    }

    // At scale 1 an image pixel is a component pixel: in the default 20 px width, x = 5 lies in
    // the left bar and x = 15 in the right.
    juce::Image render() { return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f); }

    // Declared before the meter, which holds pointers to both elements: they are built before it
    // and destroyed after it.
    std::array<std::atomic<float>, 2> levels {};
    AudioLevelIndicator meter { &levels[0], &levels[1] };
};

/** The rows of a column that hold any ink. */
int inkedRows (const juce::Image& image, int x)
{
    // Even the faintest alpha counts as ink, which is why some checks below allow a row or more
    // for a marker.
    int rows = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            ++rows;

    return rows;
}
} // namespace

TEST (AudioLevelIndicator, SilenceIsAnEmptyBarAndFullScaleAFullOne)
{
    Meter m;
    EXPECT_EQ (m.meter.getName(), "Volume");

    // The second level of each pair is out of range: -1 must read as silence and 4 as full scale.
    m.set (0.0f, -1.0f);
    auto image = m.render();
    EXPECT_EQ (inkedRows (image, 5), 0);
    EXPECT_EQ (inkedRows (image, 15), 0);

    m.set (1.0f, 4.0f);
    image = m.render();
    EXPECT_GE (inkedRows (image, 5), 95);
    EXPECT_GE (inkedRows (image, 15), 95);

    const auto top = image.getPixelAt (5, 1);
    EXPECT_GT (top.getAlpha(), 200);
    EXPECT_GT (top.getRed(), 150);
    EXPECT_LT (top.getGreen(), 80);

    // Left only: the right half stays empty.
    m.set (1.0f, 0.0f);
    // Each paint leaves the right marker 0.9 of its height, so after 100 paints about 0.00003 of
    // the full bar remains, far less than a pixel.
    for (int i = 0; i < 100; ++i)
        image = m.render();
    EXPECT_LE (inkedRows (image, 15), 1) << "at most the faded marker at the bottom";
}

TEST (AudioLevelIndicator, MarkerFallsByATenthOfTheDistanceEveryPaint)
{
    Meter m;
    m.set (1.0f, 0.5f);
    m.render();
    // A rising level is taken over in one paint; only the fall is gradual.
    EXPECT_FLOAT_EQ (m.meter.getShownLevel (0), 1.0f);

    // -6 dB of an 80 dB range.
    const auto half = (20.0f * std::log10 (0.5f) + 80.0f) / 80.0f;
    // 0.5 is about -6.02 dB, so the expected value is 73.98 / 80, or about 0.925.
    EXPECT_NEAR (m.meter.getShownLevel (1), half, 1.0e-6f);

    m.set (0.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
        m.render();

    // With silence as the target, each paint keeps 0.9 of the level, which makes 0.9 to the power
    // of 10 after ten paints.
    EXPECT_NEAR (m.meter.getShownLevel (0), std::pow (0.9, 10.0), 1.0e-5);
    EXPECT_NEAR (m.meter.getShownLevel (0), 0.349, 0.001);
}

TEST (AudioLevelIndicator, DisabledMeterShowsEmptyBarsAndFrozenMarkers)
{
    Meter m;
    m.set (1.0f, 1.0f);
    m.render();

    m.meter.setEnabled (false);
    m.set (0.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        m.render();

    // Five paints of an enabled meter would have brought the marker down to about 0.59.
    EXPECT_FLOAT_EQ (m.meter.getShownLevel (0), 1.0f);
    EXPECT_LE (inkedRows (m.render(), 5), 3) << "only the marker at the top";
}

TEST (AudioLevelIndicator, GainFaderTakesRangeAndDefaultFromItsParameter)
{
    // Both parameters outlive the meter whose faders hold them.
    SliderFixture f (-60.0f, 6.0f);
    SliderFixture g (-80.0f, 0.0f);
    Meter m;
    m.meter.setVolumeParam (f.param);

    auto* slider = m.meter.getVolumeSlider();
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getParentComponent(), &m.meter);
    EXPECT_EQ (slider->style, 1);
    EXPECT_EQ (slider->getName(), "Volume");
    EXPECT_EQ (slider->getBounds(), m.meter.getLocalBounds());
    ASSERT_NE (slider->getNameLabel(), nullptr);
    EXPECT_EQ (slider->getNameLabel()->getBounds(), juce::Rectangle<int> (0, 0, 20, 12));
    EXPECT_FLOAT_EQ (m.meter.getMinDb(), -60.0f);
    EXPECT_FLOAT_EQ (m.meter.getMaxDb(), 6.0f);
    // The default is 0 dB, which lies 60 dB up a range of 66 dB.
    EXPECT_NEAR (f.param->getDefaultValue(), 60.0f / 66.0f, 1.0e-6f);

    // 0 dB now sits below the top.
    m.set (1.0f, 1.0f);
    m.render();
    EXPECT_NEAR (m.meter.getShownLevel (0), 60.0f / 66.0f, 1.0e-5f);

    // A second parameter replaces the fader.
    m.meter.setVolumeParam (g.param);
    // One child left means that the first fader was removed, so the slider pointer from above must
    // not be used any more.
    EXPECT_EQ (m.meter.getNumChildComponents(), 1);
    EXPECT_EQ (m.meter.getVolumeSlider()->getMidiParam(), g.param);
    EXPECT_FLOAT_EQ (m.meter.getMinDb(), -80.0f);
}

TEST (AudioLevelIndicator, FaderShowsOnlyOnAMeterOfMoreThanTenByThirty)
{
    struct Case
    {
        int width, height;
        bool shown;
    };

    // Both limits are exclusive: the first two sizes each miss on one side only, and 11 x 31 is
    // the smallest that passes.
    const Case cases[] { { 10, 100, false }, { 100, 30, false }, { 11, 31, true }, { 40, 200, true } };
    SliderFixture f (-80.0f, 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        Meter m (c.width, c.height);
        m.meter.setVolumeParam (f.param);
        EXPECT_EQ (m.meter.getVolumeSlider()->isVisible(), c.shown);
    }

    Meter m (40, 200);
    m.meter.setVolumeParam (f.param);
    m.meter.showSlider = false;
    // The flag is a plain field, so the layout is run by hand to apply it.
    m.meter.resized();
    EXPECT_FALSE (m.meter.getVolumeSlider()->isVisible());
}

TEST (AudioLevelIndicator, EmptyRangeShowsFullOrNothingAndNeverANumberThatIsNot)
{
    SliderFixture f (-80.0f, 0.0f);
    // Changed before setVolumeParam, which is where the meter takes over the range.
    auto& range = f.param->getValueObject()->getActiveRecord().currentRange;
    range.start = -6.0f;
    range.end = -6.0f;

    Meter m;
    m.meter.setVolumeParam (f.param);
    EXPECT_FLOAT_EQ (m.meter.getMinDb(), -6.0f);
    EXPECT_FLOAT_EQ (m.meter.getMaxDb(), -6.0f);

    struct Case
    {
        float level;
        float expected;
    };

    // With both ends at -6 dB, a level shows full from -6 dB up and nothing below: 0.6 is about
    // -4.4 dB and gives 1, while 0.5 is about -6.02 dB and gives 0.
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 0.1f, 0.0f }, Case { std::nanf (""), 0.0f }, Case { 0.6f, 1.0f }, Case { 0.5f, 0.0f } })
    {
        // A new meter for each case, since a marker still falling from the case before would spoil
        // the value.
        Meter n;
        n.meter.setVolumeParam (f.param);
        n.set (c.level, c.level);
        n.render();
        EXPECT_EQ (n.meter.getShownLevel (0), c.expected) << c.level;
    }

    // A start above the end: the meter's range collapses onto the end.
    range.start = 3.0f;
    range.end = -3.0f;
    m.meter.setVolumeParam (f.param);
    EXPECT_FLOAT_EQ (m.meter.getMinDb(), -3.0f);
    EXPECT_FLOAT_EQ (m.meter.getMaxDb(), -3.0f);
}

TEST (AudioLevelIndicator, NotANumberLevelReadsAsSilence)
{
    Meter m;
    m.set (std::nanf (""), std::numeric_limits<float>::infinity());
    m.render();
    // A NaN equals nothing, not even itself, so this comparison would also fail if one got
    // through.
    EXPECT_EQ (m.meter.getShownLevel (0), 0.0f);
    EXPECT_EQ (m.meter.getShownLevel (1), 1.0f);
}
