/*
 * Renders components into images through the default StyleSheet look and compares the pixels,
 * either with another rendering or with colours and positions worked out from the drawing's
 * formulas. A call to look(), made directly or by Button, SliderCanvas and renderHeader, puts the
 * look in place before anything is drawn, since components without a look of their own paint with
 * the process-wide default. render() then gives an image at one pixel per unit, and the helpers
 * reduce it to a yes or no, a span or a bounding box. The look outlives each test, so checks on
 * scheme colours read them from the look instead of assuming values.
 */
#include "editor/PasswordLabels.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Installs the look if needed and returns the default as a StyleSheet. The cast is to a reference,
// so a default of another type throws std::bad_cast instead of giving a null to test for.
StyleSheet& look()
{
    ensureStyleSheetIsDefault();
    return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
}

// The scale of 1.0 makes image coordinates equal component coordinates, which the pixel positions
// in the tests rely on. A component that is not opaque gets an image with alpha, so whatever it
// leaves undrawn reads as alpha 0.
juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The bounds are compared first, and a mismatch ends the test there, so the difference is only
// taken over an area both images have. No tolerance is given: one channel off by one makes the
// images differ.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && testsupport::largestDifference (a, b, a.getBounds()) == 0;
}

// Only alpha counts, and the first pixel with any ends the search. An image without pixels is
// blank too.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** The columns holding ink (any pixel with some alpha) on one row. */
juce::Range<int> inkOnRow (const juce::Image& image, int y)
{
    // An empty range means that no ink was met yet. The first pixel must replace it, because a
    // union with the initial 0 to 0 would stretch the result back to column 0. The end is
    // exclusive and gaps are included: ink at columns 3 and 7 gives 3 to 8, a length of 5.
    juce::Range<int> ink;

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            ink = ink.isEmpty() ? juce::Range<int> (x, x + 1) : ink.getUnionWith (juce::Range<int> (x, x + 1));

    return ink;
}

/** The bounds of every pixel that differs from the background colour. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background)
{
    // Grows by one 1 x 1 square for each differing pixel, so the right and bottom edges are
    // exclusive: a lone pixel at (3, 4) gives a right edge of 4 and a bottom of 5. It stays empty
    // when the whole image is background.
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink;
}

/** A text button with fixed, opaque scheme colours so that its pixels
    follow from the drawing's formulas. */
struct Button : juce::TextButton
{
    // The on and off colours are the same, so a difference between the two states comes from how
    // the look treats a lit button, not from the colours it was given.
    Button (int width, int height, const juce::String& caption = {})
        : juce::TextButton (caption)
    {
        look();
        setSize (width, height);
        setColour (juce::TextButton::buttonColourId, juce::Colour (0xff406080));
        setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff406080));
        setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }
};

/** The colour drawButtonShape gives a button's face at its top-left corner. */
juce::Colour expectedFace (juce::Colour c, bool lit, bool enabled)
{
    // The limits come before the state's changes, so a strong colour still leaves room for the lit
    // state to stand out. For 0xff406080, brightness 0.502, saturation 0.5 and alpha 1 become 0.5,
    // 0.3 and 0.6. Enabled and lit, that ends at 0.9, 0.7 and 0.6; enabled and unlit, at 0.525,
    // 0.3 and 0.3. The hue is kept.
    auto b = juce::jlimit (0.0f, 0.5f, c.getBrightness());
    auto s = juce::jlimit (0.0f, 0.3f, c.getSaturation());
    auto a = juce::jlimit (0.0f, 0.6f, c.getFloatAlpha());

    b += enabled ? 0.2f : 0.0f;

    if (lit)
    {
        s += 0.4f;
        b += 0.2f;
    }
    else
    {
        a *= 0.5f;
        b *= 0.75f;
    }

    return c.withBrightness (juce::jmin (b, 1.0f)).withSaturation (juce::jmin (s, 0.7f)).withAlpha ((juce::uint8) juce::roundToInt (a * 255.0f));
}

// Each channel is checked by itself, alpha included, and a failure prints both whole colours.
// Translucent pixels need the tolerance because images store colours multiplied by alpha: at an
// alpha near 76, one stored step is worth over 3 in the colour read back.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toString() << " vs " << expected.toString();
}
} // namespace

//==============================================================================
TEST (StyleSheetDrawing, ButtonBodyAndTextNeedRoom)
{
    // The cases sit on both sides of two limits. A shorter side of 9 draws nothing, whichever side
    // it is, and 10 is enough for the body. Text is still left out at a height of 11 and appears
    // at 12.
    struct Case
    {
        int width, height;
        bool body, text;
    };

    for (const auto& c : { Case { 40, 9, false, false },
                           Case { 9, 40, false, false },
                           Case { 40, 10, true, false },
                           Case { 40, 11, true, false },
                           Case { 12, 12, true, true },
                           Case { 60, 24, true, true } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));

        // The two buttons differ in their caption alone, so any difference between their images is
        // the text.
        Button blank (c.width, c.height);
        Button withText (c.width, c.height, "W");

        const auto withoutTextImage = render (blank);
        EXPECT_EQ (! isBlank (withoutTextImage), c.body);
        EXPECT_EQ (! sameImage (withoutTextImage, render (withText)), c.text);
    }
}

TEST (StyleSheetDrawing, ButtonFaceFollowsItsColourAndState)
{
    // A square body: its inside at (2, 2) is the face, just past the radial
    // gradient's centre (the tolerance covers the translucent face's rounding).
    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");

        Button button (40, 400);
        button.getProperties().set ("square", true);
        button.setToggleState (on, juce::dontSendNotification);

        // The colour is the one the Button constructor sets, and a new button is enabled. The
        // expected alpha is 153 when on and about 76 when off, so the two passes cannot be
        // mistaken for each other within a tolerance of 5.
        const auto expected = expectedFace (juce::Colour (0xff406080), on, true);
        expectNear (render (button).getPixelAt (2, 2), expected, 5);
    }
}

TEST (StyleSheetDrawing, AlwaysOnButtonsAreLitWhileOff)
{
    Button off (60, 30), on (60, 30), alwaysOn (60, 30);
    on.setToggleState (true, juce::dontSendNotification);
    // The value is 0 on purpose: having the property is what lights the button, whatever it holds.
    // The "square" property differs, as there a false value counts as not set.
    alwaysOn.getProperties().set ("alwaysOn", 0);

    ASSERT_FALSE (alwaysOn.getToggleState());
    EXPECT_TRUE (sameImage (render (alwaysOn), render (on)));
    // Shows that lit and unlit buttons look different at this size. Without it, the match above
    // could also come from a look that ignores the state.
    EXPECT_FALSE (sameImage (render (alwaysOn), render (off)));
}

TEST (StyleSheetDrawing, OnlyATrueSquarePropertySquaresTheCorners)
{
    struct Case
    {
        juce::var square;
        bool squareCorners;
    };

    // A 60 x 30 body has a corner radius of 30 / 3 - 2 = 8: (2, 2) is outside
    // a rounded body and inside a square one.
    for (const auto& c : { Case { juce::var(), false }, Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (c.square.toString());

        Button button (60, 30);

        // A void value stands for a button that never had the property, which is a different case
        // from one holding false.
        if (! c.square.isVoid())
            button.getProperties().set ("square", c.square);

        const auto image = render (button);
        // The limit of 0x20 separates the face, whose alpha is about 76 while off, from faint
        // pixels near a rounded corner.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha() > 0x20, c.squareCorners);
        // The middle must be drawn in every case, or a button that painted nothing would pass as
        // having rounded corners.
        EXPECT_GT (image.getPixelAt (30, 15).getAlpha(), 0);
    }
}

TEST (StyleSheetDrawing, ToggleIsAFramedCaptionThatTurnsGold)
{
    look();
    juce::ToggleButton toggle ("Loop");
    toggle.setSize (80, 24);
    // The red of this text colour is 0x80 while gold has 0xff, so the red channel alone tells the
    // two frame states apart.
    toggle.setColour (StyleSheet::textColourId, juce::Colour (0xff8080ff));

    // Renders the toggle anew on each call, so it shows the state at that moment. The point (1,
    // 12) lies on the left edge at half height, clear of the corners.
    const auto frameAt = [&]
    { return render (toggle).getPixelAt (1, 12); };

    const auto offFrame = frameAt();
    EXPECT_GT (offFrame.getAlpha(), 0);
    EXPECT_NE (offFrame.getRed(), 0xff);

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto onFrame = frameAt();
    EXPECT_GT (onFrame.getAlpha(), 0x40);
    // The frame may be translucent, so its alpha is set to full and only the colour is compared.
    // The alpha check just above keeps this meaningful, since a very faint pixel reads back too
    // coarsely for a tolerance of 2.
    expectNear (onFrame.withAlpha ((juce::uint8) 0xff), juce::Colour (0xffffd700), 2);

    // No tick box: the left of the inside stays empty, the text sits in the middle.
    const auto image = render (toggle);
    EXPECT_EQ (image.getPixelAt (10, 12).getAlpha(), 0);
    // The span includes gaps, so more than 70 of the 80 columns means that the left and right
    // sides of the frame are both there.
    EXPECT_GT (inkOnRow (image, 12).getLength(), 70);
}

//==============================================================================
TEST (StyleSheetDrawing, PasswordLabelsAreMaskedByState)
{
    // How the text got into the label: set over a hint, shown as the hint itself, or left in place
    // by an editor opened on the hint.
    enum class State
    {
        typed,
        placeholder,
        editedAfterPlaceholder
    };

    // In the typed state the hint is shown first and then replaced by the text. In the other two
    // states the text is itself the hint and the hint field is not read.
    struct Case
    {
        const char* name;
        const char* hint;
        const char* text;
        State state;
        const char* drawn;
    };

    // A masked text has one star per character, so "mypassword1" gives 11. The component's name
    // decides: the names with "password" in them, in either case of the first letter, are masked,
    // while "pass" and "word" are not, even for a text that contains "password".
    const Case cases[] = {
        { "password", "password", "mypassword1", State::typed, "***********" },
        { "password", "password", "secret", State::typed, "******" },
        { "Password2", "password (confirm)", "PASSWORD", State::typed, "********" },
        { "password", "password", "password", State::placeholder, "password" },
        { "password2", "password (confirm)", "password (confirm)", State::placeholder, "password (confirm)" },
        { "password", "password", "password", State::editedAfterPlaceholder, "********" },
        { "pass", "", "secret", State::typed, "secret" },
        { "word", "", "mypassword1", State::typed, "mypassword1" },
        { "email", "email", "email", State::placeholder, "email" },
    };

    // The labels need a visible window on the desktop because a label's editor takes the keyboard
    // focus when it opens, which requires a component that is showing. Each pair of labels leaves
    // the window when it is destroyed at the end of its pass.
    juce::Component window;
    window.setSize (300, 40);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ": " + c.text);

        // The reference has no name, so it is never masked and draws the expected string as it
        // stands. Bounds, colour and parent are the same for both, which allows an exact
        // comparison of the images.
        juce::Label label (c.name), reference;

        for (auto* each : { &label, &reference })
        {
            look();
            each->setBounds (0, 0, 300, 40);
            each->setColour (juce::Label::textColourId, juce::Colours::white);
            window.addAndMakeVisible (*each);
        }

        reference.setText (c.drawn, juce::dontSendNotification);

        if (c.state == State::typed)
        {
            showPlaceholder (label, c.hint);
            label.setText (c.text, juce::sendNotificationSync);
        }
        else
        {
            showPlaceholder (label, c.text);
        }

        if (c.state == State::editedAfterPlaceholder)
        {
            // The user opens the editor and leaves the hint's words in place.
            label.setEditable (true);
            label.showEditor();
            // Passing false keeps the editor's contents. The words do not change, but they now
            // count as typed, so the same "password" goes from readable to eight stars.
            label.hideEditor (false);
        }

        // The first check covers the string chosen for drawing, the second that the look really
        // paints that string.
        EXPECT_EQ (getDrawnText (label), juce::String (c.drawn));
        EXPECT_TRUE (sameImage (render (label), render (reference)));
    }
}

TEST (StyleSheetDrawing, PlaceholderIsOnlyTheHintThePanelSet)
{
    juce::Label label ("password");
    // The text equals the usual hint, but no hint was set, so it is masked. Comparing the words
    // alone could not tell a hint from a password that happens to match it.
    label.setText ("password", juce::dontSendNotification);
    EXPECT_FALSE (isShowingPlaceholder (label));
    EXPECT_EQ (getDrawnText (label), "********");

    showPlaceholder (label, "password");
    EXPECT_TRUE (isShowingPlaceholder (label));

    // Replacing the text ends the placeholder state even when no notification is sent, so the
    // state cannot depend on a listener being told.
    label.setText ("hunter2", juce::dontSendNotification);
    EXPECT_FALSE (isShowingPlaceholder (label));
    EXPECT_EQ (getDrawnText (label), "*******");
}

//==============================================================================
namespace
{
// The single column fills the header, and the size is fixed, so the images of two names can be
// compared pixel by pixel. The column id must not be 0, which the framework reserves for no
// column.
juce::Image renderHeader (const juce::String& columnName)
{
    look();
    juce::TableHeaderComponent header;
    header.addColumn (columnName, 1, 200);
    header.setSize (200, 24);
    return render (header);
}
} // namespace

TEST (StyleSheetDrawing, TableHeaderShowsUserForTheUserNameColumn)
{
    EXPECT_TRUE (sameImage (renderHeader ("user_Name"), renderHeader ("User")));
    EXPECT_TRUE (sameImage (renderHeader ("name"), renderHeader ("Name")));
    EXPECT_FALSE (sameImage (renderHeader ("USER_NAME"), renderHeader ("User")));

    // "USER_NAME" is drawn as it is: its ink is as wide as the whole name.
    const auto plain = renderHeader ("");
    const auto image = renderHeader ("USER_NAME");
    // Collects the pixels where the named header differs from the same header with an empty name.
    // Background and lines are equal in both and cancel out, which leaves the text.
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < 190; ++x)
            if (image.getPixelAt (x, y) != plain.getPixelAt (x, y))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), 4);
    // The tolerance allows for the space a font leaves beside its first and last letters, which
    // counts in the string's width but holds no ink.
    EXPECT_NEAR (ink.getWidth(), juce::Font (13.0f).getStringWidthFloat ("USER_NAME"), 3.0);
}

TEST (StyleSheetDrawing, TabButtonBestWidth)
{
    auto& styleSheet = look();
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("ab", juce::Colours::grey, -1);
    bar.addTab (juce::String::repeatedString ("a very long tab name ", 10), juce::Colours::grey, -1);

    // Two letters fall below the range and 210 characters far above it, so the results are its
    // limits, 60 and 180, and do not depend on the font's measurements.
    EXPECT_EQ (styleSheet.getTabButtonBestWidth (*bar.getTabButton (0), 20), 60);
    EXPECT_EQ (styleSheet.getTabButtonBestWidth (*bar.getTabButton (1), 20), 180);
}

TEST (StyleSheetDrawing, ScrollbarIsTenPixelsWide)
{
    EXPECT_EQ (look().getDefaultScrollbarWidth(), 10);
}

//==============================================================================
namespace
{
/** A slider whose thumb or track the look draws straight into it, with fixed
    scheme colours. */
struct SliderCanvas : juce::Component
{
    // The slider is not a child of the canvas. It only supplies the state and colours handed to
    // the look, so nothing of the slider's own painting gets into the image.
    SliderCanvas (juce::Slider::SliderStyle styleToDraw, float position)
        : style (styleToDraw)
        , sliderPos (position)
    {
        look();
        slider.setSliderStyle (style);
        slider.setRange (0.0, 1.0);
        slider.setSize (100, 40);
        setSize (100, 40);

        slider.setColour (StyleSheet::backgroundColourId, juce::Colour (0xff203040));
        slider.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff405060));
        slider.setColour (StyleSheet::panelColourId, juce::Colour (0xff304050));
        slider.setColour (StyleSheet::textColourId, juce::Colour (0xffe0e0e0));
    }

    void paint (juce::Graphics& g) override
    {
        // The position comes from the canvas, not from the slider's value, so a test can set the
        // two apart. The minimum and maximum positions are passed as 0.
        look().drawLinearSliderThumb (g, 0, 0, getWidth(), getHeight(), sliderPos, 0.0f, 0.0f, style, slider);
    }

    juce::Slider slider;
    juce::Slider::SliderStyle style;
    float sliderPos;
};
} // namespace

TEST (StyleSheetDrawing, HorizontalFaderCapStaysInsideTheSlider)
{
    struct Case
    {
        float position, centre;
    };

    // The cap is half the height wide (20, and a little for its anti-aliased
    // outline) and never leaves the slider.
    for (const auto& c : { Case { 0.0f, 10.0f }, Case { 50.0f, 50.0f }, Case { 100.0f, 90.0f } })
    {
        SCOPED_TRACE (c.position);

        SliderCanvas canvas (juce::Slider::LinearHorizontal, c.position);
        const auto ink = inkOnRow (render (canvas), 20);

        EXPECT_NEAR (ink.getLength(), 20, 2);
        // The end of the span is exclusive, so half of start plus end is the centre: columns 0 to
        // 20 give 10, the nearest a cap 20 wide can get to the left edge.
        EXPECT_NEAR ((float) (ink.getStart() + ink.getEnd()) / 2.0f, c.centre, 1.0f);
    }
}

TEST (StyleSheetDrawing, VerticalFaderCapSitsOnTheValue)
{
    // The position of 0 disagrees with the value of 0.25 set below. The cap is expected at the
    // value's place, so a vertical cap that followed the position would end up at the top and
    // fail.
    SliderCanvas canvas (juce::Slider::LinearVertical, 0.0f);
    // Both need the new size: the canvas passes its own width and height to the look, and the
    // slider goes along as an argument.
    canvas.slider.setSize (40, 100);
    canvas.setSize (40, 100);
    canvas.slider.setValue (0.25, juce::dontSendNotification);

    // b = min (40, 35) = 35, q = 8: the cap spans 8 pixels each side of
    // v = (1 - 0.25) * 100 = 75, from x = 20 - 17 = 3.
    const auto ink = inkBounds (render (canvas), juce::Colour());
    EXPECT_NEAR (ink.getY(), 67, 1);
    EXPECT_NEAR (ink.getBottom(), 83, 1);
    EXPECT_NEAR (ink.getX(), 3, 1);
    EXPECT_NEAR (ink.getRight(), 38, 1);
}

TEST (StyleSheetDrawing, RotarySlidersAreLeftToThemselves)
{
    look();
    // There is no text box, because its text would be ink in an image that has to stay blank.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (60, 60);
    knob.setValue (0.5);
    EXPECT_TRUE (isBlank (render (knob)));
}

TEST (StyleSheetDrawing, TwoValueSliderFillsItsRange)
{
    look();
    juce::Slider range (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    range.setRange (0.0, 1.0);
    range.setSize (200, 40);
    range.setMinAndMaxValues (0.25, 0.75, juce::dontSendNotification);

    const auto image = render (range);
    // The values 0.25 and 0.75 lie near columns 50 and 150 of 200, so column 100 is between them
    // and column 20 is outside.
    const auto inRange = image.getPixelAt (100, 20);
    const auto outside = image.getPixelAt (20, 20);
    EXPECT_GT (inRange.getAlpha(), outside.getAlpha());
    EXPECT_EQ (image.getPixelAt (100, 3).getAlpha(), 0); // above the groove, between the two lines
}

//==============================================================================
TEST (StyleSheetDrawing, DrawableButtonIconContrastsWithTheBackground)
{
    auto& styleSheet = look();
    juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
    button.setSize (40, 40);
    // The button makes its own copy of the icon, so the colours it gets while drawing do not reach
    // the look's icon.
    button.setImages (&styleSheet.getIcon (48));
    button.setClickingTogglesState (true);

    // Moves the background's brightness on by a third and wraps it at 1, so the result stays clear
    // of the background at either end: 0.10 becomes 0.43, and 0.90 becomes 0.23.
    const auto ground = std::fmod (styleSheet.findColour (StyleSheet::backgroundColourId).getBrightness() + 0.33f, 1.0f);

    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        button.setToggleState (on, juce::dontSendNotification);
        // The picture is dropped. Painting runs the look's drawing code, so the icon's colours are
        // read only afterwards, once for each state.
        render (button);

        auto* icon = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
        ASSERT_NE (icon, nullptr);

        const auto outline = on ? ground * 0.6f + 0.4f : ground * 0.8f + 0.2f;
        // With a ground of 0.43 the outline is 0.544 when off and 0.658 when on. The fill is half
        // a turn away: for 0.544, the wrapped 0.044 gives 0.235. The tolerance of 0.01 covers the
        // 8-bit channels, whose step is about 0.004.
        EXPECT_NEAR (icon->getStrokeFill().colour.getBrightness(), outline, 0.01f);
        EXPECT_NEAR (icon->getFill().colour.getBrightness(), std::fmod (outline + 0.5f, 1.0f) * 0.8f + 0.2f, 0.01f);
        EXPECT_FLOAT_EQ (icon->getStrokeType().getStrokeThickness(), 1.5f);
        // The hue stays the icon's own light blue.
        EXPECT_NEAR (icon->getStrokeFill().colour.getHue(), juce::Colour (0xffadd8e6).getHue(), 0.01f);
    }

    // The look's own icon is never touched.
    EXPECT_EQ (styleSheet.getIcon (48).getStrokeFill().colour, juce::Colour (0xffadd8e6));
}

TEST (StyleSheetDrawing, ResizableFrameOutlinesTheContent)
{
    struct Frame : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            look().drawResizableFrame (g, getWidth(), getHeight(), border);
        }

        juce::BorderSize<int> border;
    };

    Frame frame;
    frame.setSize (50, 40);
    // The border starts with no thickness, and the look then draws nothing at all.
    EXPECT_TRUE (isBlank (render (frame)));

    frame.border = juce::BorderSize<int> (4);
    const auto image = render (frame);
    // A border of 4 in a width of 50 leaves the content columns 4 to 45. The line runs just
    // outside them, at 3 and 46, and both the content and the outer part of the border stay empty.
    EXPECT_EQ (image.getPixelAt (3, 20), look().findColour (StyleSheet::backgroundColourId));
    EXPECT_EQ (image.getPixelAt (46, 20), look().findColour (StyleSheet::backgroundColourId));
    EXPECT_EQ (image.getPixelAt (25, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 20).getAlpha(), 0);
}
