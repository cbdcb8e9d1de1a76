/*
 * Renders sliders off screen into images and compares sampled pixels, so drawing can be checked
 * without a window or stored reference pictures. A test prepares the parameter through
 * SliderFixture, hands it to a Painted slider and calls render() after each change of value,
 * modulation or learning state. The sample points are worked out from the slider's size and value,
 * so a change of geometry in the painting code usually means new coordinates here. The fixture is
 * declared before the slider, which keeps the parameter alive until the slider is gone.
 */
#include "SliderFixture.h"
#include "editor/StyleSheet.h"
#include "parameters/ParameterAutomator.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The rectangle around the pixels that match the predicate is empty when no pixel matches, so a
// single faintly visible pixel is enough to return false.
bool isTransparent (const juce::Image& image)
{
    return testsupport::inkBounds (image, [] (juce::Colour c)
                                   { return c.getAlpha() != 0; })
        .isEmpty();
}

// Alpha must match within 1, but the colour channels get more room: JUCE keeps ARGB pixels
// multiplied by alpha, and reading a translucent pixel back loses some precision.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 1);
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
}

/** A slider made without a parent (so with the look's colours) and without a caption. */
struct Painted
{
    explicit Painted (MidiParam* param, int width, int height)
        : slider (param)
    {
        slider.setSize (width, height);
    }

    juce::Image render() { return snapshot (slider); }

    ZM_Slider slider;
};
} // namespace

TEST (ZM_SliderPainting, KnobTooNarrowOrTooLowDrawsNothing)
{
    SliderFixture f;
    f.setReal (0.6f);

    // Each size breaks one limit and meets the other: 11 is a pixel short of the minimum width of
    // 12, 19 a pixel short of the minimum height of 20.
    for (const auto size : { juce::Point<int> (11, 40), juce::Point<int> (30, 19) })
    {
        SCOPED_TRACE (size.toString());
        Painted p (f.param, size.x, size.y);
        p.slider.forceRotary = true;
        EXPECT_TRUE (isTransparent (p.render()));
    }

    // One pixel more each way and the knob is there.
    Painted p (f.param, 12, 20);
    // 12 x 20 is taller than one and a half widths, so without this flag the slider would be drawn
    // as a bar and the knob's limits would not be tested.
    p.slider.forceRotary = true;
    EXPECT_FALSE (isTransparent (p.render()));
}

TEST (ZM_SliderPainting, WithoutValueObjectATranslucentRectangleInsetByTwo)
{
    SliderFixture f;
    Painted p (f.param, 40, 40);
    // Holds on to the value object while the parameter is without it, so the same one can be put
    // back at the end.
    ParameterValueObject::Ptr kept (f.param->getValueObject());
    f.param->setValueObject (nullptr);

    const auto image = p.render();
    const auto expected = p.slider.findColour (StyleSheet::deepBackgroundColourId).withAlpha ((juce::uint8) 128);

    // An inset of 2 in a 40-pixel square leaves pixels 2 to 37. The two corners of that area must
    // be filled, and the points at 1 and 38 just beyond it must be empty.
    for (const auto inside : { juce::Point<int> (2, 2), juce::Point<int> (20, 20), juce::Point<int> (37, 37) })
        expectColourNear (image.getPixelAt (inside.x, inside.y), expected);

    for (const auto outside : { juce::Point<int> (1, 1), juce::Point<int> (38, 20), juce::Point<int> (20, 38), juce::Point<int> (0, 0) })
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0) << outside.toString();

    f.param->setValueObject (kept.get());
}

TEST (ZM_SliderPainting, BarsShowTheBandBetweenBaseAndModulatedValue)
{
    // Sample points for a bar of length 200, where 0.2 and 0.8 fall 40 and 160 pixels from the low
    // end. The points stand for 0.5 (in the band), 0.9 (beyond it) and 0.1 (below the base). The
    // vertical bar grows upwards, so 0.9 is at y = 20 and 0.1 at y = 180.
    struct Case
    {
        int width, height;
        juce::Point<int> inBand, beyondBand, belowBase;
    };

    // Base 0.2, modulated 0.8.
    const Case cases[] {
        { 200, 20, { 100, 10 }, { 180, 10 }, { 20, 10 } },
        { 20, 200, { 10, 100 }, { 10, 20 }, { 10, 180 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        SliderFixture f;
        f.setReal (0.2f);
        Painted p (f.param, c.width, c.height);
        const auto still = p.render();
        // With the value at 0.2, both points lie in the unfilled part, so they must have the same
        // colour until modulation starts.
        EXPECT_EQ (still.getPixelAt (c.inBand.x, c.inBand.y), still.getPixelAt (c.beyondBand.x, c.beyondBand.y))
            << "no band without modulation";

        // With the automator on, getValue() reports the base of 0.2 while the value object carries
        // the modulated 0.8. The two assertions make sure of this state first, since the band is
        // the gap between those two numbers.
        auto& automator = f.param->getOrCreateAutomator();
        automator.setEnabled (true);
        automator.setBaseValue (0.2f);
        f.setReal (0.8f);
        ASSERT_TRUE (f.param->isAutomationEnabled());
        ASSERT_FLOAT_EQ (f.param->getValue(), 0.2f);

        const auto moving = p.render();
        EXPECT_NE (moving.getPixelAt (c.inBand.x, c.inBand.y), moving.getPixelAt (c.beyondBand.x, c.beyondBand.y));
        EXPECT_EQ (moving.getPixelAt (c.beyondBand.x, c.beyondBand.y), still.getPixelAt (c.beyondBand.x, c.beyondBand.y));
        EXPECT_EQ (moving.getPixelAt (c.belowBase.x, c.belowBase.y), still.getPixelAt (c.belowBase.x, c.belowBase.y))
            << "the value itself is drawn at the base";

        automator.setEnabled (false);
    }
}

TEST (ZM_SliderPainting, InvertedParameterPaintsAsItsMirrorWithoutABand)
{
    for (const auto size : { juce::Point<int> (200, 20), juce::Point<int> (20, 200), juce::Point<int> (60, 60) })
    {
        SCOPED_TRACE (size.toString());
        SliderFixture inverted, upright;
        // A real value of 0.2 on the inverted parameter shows as 0.8. Painting has to compare like
        // with like: setting the raw 0.2 against the shown 0.8 would draw a band although nothing
        // modulates, and the images would differ.
        inverted.param->setInverted (true);
        inverted.setReal (0.2f);
        upright.setReal (0.8f);

        Painted a (inverted.param, size.x, size.y);
        Painted b (upright.param, size.x, size.y);
        const auto imageA = a.render();
        const auto imageB = b.render();

        // ASSERT rather than EXPECT, so the first differing pixel ends the test instead of
        // printing a failure for each one.
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                ASSERT_EQ (imageA.getPixelAt (x, y), imageB.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (ZM_SliderPainting, HeightOfOneAndAHalfWidthsPaintsAKnob)
{
    SliderFixture f;
    f.setReal (0.5f);

    // The bars fill their whole area; a knob leaves its corners empty.
    Painted knob (f.param, 40, 60);
    EXPECT_EQ (knob.render().getPixelAt (2, 2).getAlpha(), 0);

    // 60 is exactly 1.5 times 40 and still gives a knob; one more pixel of height tips the shape
    // over to a bar.
    Painted bar (f.param, 40, 61);
    EXPECT_EQ (bar.render().getPixelAt (2, 2).getAlpha(), 255);
}

TEST (ZM_SliderPainting, FaderStyleFollowsTheAspectWhateverForceRotarySays)
{
    SliderFixture f;
    f.setReal (0.0f);

    for (const auto forceRotary : { false, true })
    {
        // A vertical fader at 0: the thumb sits at the bottom, the slot runs through the middle.
        Painted vertical (f.param, 20, 100);
        vertical.slider.style = 1;
        vertical.slider.forceRotary = forceRotary;
        const auto v = vertical.render();
        // At y = 93 the thumb covers both x = 10 and x = 3. At y = 40 there is just the narrow
        // slot, so x = 10 is painted and x = 3 is empty.
        EXPECT_GT (v.getPixelAt (10, 93).getAlpha(), 0);
        EXPECT_GT (v.getPixelAt (10, 40).getAlpha(), 0);
        EXPECT_EQ (v.getPixelAt (3, 40).getAlpha(), 0);
        EXPECT_GT (v.getPixelAt (3, 93).getAlpha(), 0);

        // A horizontal one: the thumb at the left end.
        Painted horizontal (f.param, 100, 20);
        horizontal.slider.style = 3;
        horizontal.slider.forceRotary = forceRotary;
        const auto h = horizontal.render();
        EXPECT_GT (h.getPixelAt (5, 2).getAlpha(), 0);
        EXPECT_EQ (h.getPixelAt (60, 2).getAlpha(), 0);
        EXPECT_GT (h.getPixelAt (60, 10).getAlpha(), 0);
    }
}

TEST (ZM_SliderPainting, LearningLeansTheColours)
{
    SliderFixture f;
    f.setReal (1.0f);
    juce::StringArray notices;
    auto previous = MidiLearner::noticeSink();
    // The sink captures the local array by reference, so it has to be replaced by the previous one
    // before this function returns.
    MidiLearner::noticeSink() = [&] (const juce::String& text)
    { notices.add (text); };

    Painted p (f.param, 200, 20);
    // At a value of 1 the whole bar is filled, so the middle pixel shows the fill colour in all
    // three renders.
    const auto idle = p.render().getPixelAt (100, 10);

    f.param->startLearning();
    const auto unmapped = p.render().getPixelAt (100, 10);
    // The channel differences are compared, not exact colours: a parameter without a map entry
    // leans towards green, one with an entry towards red and away from blue.
    EXPECT_GT (unmapped.getGreen() - unmapped.getRed(), idle.getGreen() - idle.getRed());

    f.param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    f.param->startLearning();
    ASSERT_GT (f.param->getNumMapEntries(), 0);
    const auto mapped = p.render().getPixelAt (100, 10);
    EXPECT_GT (mapped.getRed(), idle.getRed());
    EXPECT_GT (mapped.getRed() - mapped.getBlue(), idle.getRed() - idle.getBlue());

    // Lets queued messages run while the sink and its array still exist.
    testsupport::pumpMessages (50);
    MidiLearner::noticeSink() = previous;
}

TEST (ZM_SliderPainting, KnobsOfEverySizeDrawWithinTheirBounds)
{
    SliderFixture f;

    for (const auto value : { 0.0f, 0.37f, 1.0f })
    {
        f.setReal (value);

        for (const auto size : { juce::Point<int> (20, 20), juce::Point<int> (40, 40), juce::Point<int> (80, 80), juce::Point<int> (52, 84) })
        {
            SCOPED_TRACE (size.toString() + " at " + juce::String (value));
            Painted p (f.param, size.x, size.y);
            p.slider.forceRotary = true;
            p.slider.setVisible (true);
            const auto image = p.render();
            // Six pixels below the centre, for instance (26, 48) on the 52 x 84 slider. That size
            // is taller than 1.5 widths and is a knob just because of forceRotary.
            EXPECT_GT (image.getPixelAt (size.x / 2, size.y / 2 + 6).getAlpha(), 0) << "the knob's face";
        }
    }
}
