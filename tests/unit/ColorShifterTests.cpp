/*
 * Tests the colour panel against the default look, which the whole process shares. The panel's
 * controls start from the current scheme, and moving a slider writes a new scheme back to the
 * look, where the tests read it again. The test class therefore saves seed, saturation and
 * contrast before each test and sets them again afterwards. The panel can delete itself, on Escape
 * or on a press outside it, so the closing tests hold it by a SafePointer and pump messages. Tests
 * of keyboard focus use real windows.
 */
#include "editor/ColorShifter.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** The default look, with its scheme put back as it was after each test. */
class ColorShifterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureStyleSheetIsDefault();
        look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        ASSERT_NE (look, nullptr);

        savedSeed = look->findColour (StyleSheet::seedColourId);
        savedSat = look->sat;
        savedContrast = look->contrast;
    }

    void TearDown() override
    {
        // These three values are enough to set the scheme again, so the single colours need not be
        // saved.
        look->setColourScheme (savedSeed, savedSat, savedContrast);
    }

    std::map<int, juce::Colour> schemeColours() const
    {
        std::map<int, juce::Colour> colours;

        for (int id = 10000; id <= 10034; ++id)
            if (look->isColourSpecified (id))
                colours[id] = look->findColour (id);

        return colours;
    }

    /** Opens the panel the way the top bar does: the current seed, over a
        parent, at 150 x 150. */
    ColorShifter* open (juce::Component& parent)
    {
        // A parent component does not own its children. The caller has to delete the panel, unless
        // the panel closes itself first.
        auto* panel = new ColorShifter (look->findColour (StyleSheet::tintColourId));
        parent.addAndMakeVisible (panel);
        // In a parent 400 wide the panel covers x 125 to 275 and y 0 to 150.
        panel->setBounds (parent.getWidth() / 2 - 75, 0, 150, 150);
        return panel;
    }

    StyleSheet* look = nullptr;
    juce::Colour savedSeed;
    float savedSat = 0.0f, savedContrast = 0.0f;
};

/** A top-level window of its own. The editor's window leaves keyboard focus
    to its contents; another window may take it itself. */
struct Window : juce::Component
{
    Window (juce::Rectangle<int> bounds, bool wantsFocus)
    {
        setBounds (bounds);
        setWantsKeyboardFocus (wantsFocus);
        addToDesktop (0);
        setVisible (true);
    }

    ~Window() override { removeFromDesktop(); }
};

/** Gives the component keyboard focus, asking again until its window is on
    the display and the display has handed the focus over. */
bool focus (juce::Component::SafePointer<juce::Component> component)
{
    // Pumping messages can delete the component between two looks, so the pointer is checked each
    // time. A child with the focus, such as a slider of the panel, counts as well, and focus is
    // asked for only while it is missing.
    return testsupport::pumpUntil ([&]
                                   {
                                       if (component == nullptr)
                                           return false;

                                       if (! component->hasKeyboardFocus (true))
                                           component->grabKeyboardFocus();

                                       return component->hasKeyboardFocus (true); });
}
} // namespace

//==============================================================================
TEST_F (ColorShifterTest, SlidersStartFromTheSeed)
{
    const auto seed = juce::Colour::fromHSV (0.6f, 0.9f, 0.4f, 1.0f);
    ColorShifter panel (seed);

    EXPECT_NEAR (panel.getHueSlider().getValue(), seed.getHue(), 1.0e-6);
    // The slider ends at 0.33, below the seed's saturation of 0.9, so it stands at its end.
    EXPECT_DOUBLE_EQ (panel.getSaturationSlider().getValue(), 0.33);
    EXPECT_NEAR (panel.getBrightnessSlider().getValue(), seed.getBrightness(), 1.0e-6);
    EXPECT_DOUBLE_EQ (panel.getSaturationSlider().getMaximum(), 0.33);

    // Brightness 0.25 sits at the middle of its track.
    EXPECT_NEAR (panel.getBrightnessSlider().valueToProportionOfLength (0.25), 0.5, 1.0e-6);
}

TEST_F (ColorShifterTest, ContrastStartsFromTheScheme)
{
    struct Case
    {
        float contrast, expected;
    };

    // The slider runs from 0 to 0.25: 0.3 is held at 0.25 and -0.1 at 0.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.2f, 0.2f }, Case { 0.3f, 0.25f }, Case { -0.1f, 0.0f } })
    {
        SCOPED_TRACE (c.contrast);
        look->setColourScheme (juce::Colour::fromHSV (0.3f, 0.5f, 0.3f, 1.0f), 0.2f, c.contrast);

        ColorShifter panel (look->findColour (StyleSheet::tintColourId));
        EXPECT_FLOAT_EQ ((float) panel.getContrastSlider().getValue(), c.expected);
    }

    // Touching a slider keeps the scheme's contrast.
    look->setColourScheme (juce::Colour::fromHSV (0.3f, 0.5f, 0.3f, 1.0f), 0.2f, 0.2f);
    juce::Component parent;
    parent.setSize (400, 200);
    // Declared after its parent, so the panel goes first.
    std::unique_ptr<ColorShifter> panel (open (parent));
    panel->getHueSlider().setValue (0.7);
    // Moving one slider sets the whole scheme again, contrast included. Had the contrast slider
    // not started from 0.2, turning the hue would have changed the contrast too.
    EXPECT_FLOAT_EQ (look->contrast, 0.2f);
}

TEST_F (ColorShifterTest, ThemeButtonTellsLightFromDark)
{
    struct Case
    {
        float brightness;
        const char* text;
        bool on;
    };

    // The change from dark to light lies between 0.45 and 0.5, and the button is on for light.
    for (const auto& c : { Case { 0.1f, "Dark", false }, Case { 0.45f, "Dark", false }, Case { 0.5f, "Light", true }, Case { 0.8f, "Light", true } })
    {
        SCOPED_TRACE (c.brightness);
        look->setColourScheme (juce::Colour::fromHSV (0.55f, 0.4f, c.brightness, 1.0f), 0.2f, 0.0f);

        ColorShifter panel (look->findColour (StyleSheet::tintColourId));
        EXPECT_EQ (panel.getThemeButton().getButtonText(), juce::String (c.text));
        EXPECT_EQ (panel.getThemeButton().getToggleState(), c.on);
    }
}

TEST_F (ColorShifterTest, OpeningAndClosingLeavesTheSchemeAlone)
{
    look->setColourScheme (juce::Colour::fromHSV (0.1f, 0.6f, 0.35f, 1.0f), 0.15f, 0.1f);
    const auto before = schemeColours();
    const auto sat = look->sat, contrast = look->contrast;

    juce::Component parent;
    parent.setSize (400, 200);
    // Deleting the panel also takes it out of its parent.
    delete open (parent);

    // The comparison is exact: nothing was moved, so not even a rounding difference may appear.
    EXPECT_EQ (schemeColours(), before);
    EXPECT_EQ (look->sat, sat);
    EXPECT_EQ (look->contrast, contrast);
}

TEST_F (ColorShifterTest, DraggingASliderReseedsTheLook)
{
    struct Top : juce::Component
    {
        // The look's change is passed down the component tree, so the count shows that the panel's
        // top-level parent was told.
        void lookAndFeelChanged() override { ++changes; }
        int changes = 0;
    };

    Top top;
    top.setSize (400, 200);
    std::unique_ptr<ColorShifter> panel (open (top));
    // Drops whatever was counted while the panel was being opened.
    top.changes = 0;

    auto& hue = panel->getHueSlider();
    const auto y = (float) hue.getHeight() / 2.0f;
    // Presses near the left end and drags to 70 percent of the width, with the events handed
    // straight to the slider.
    hue.mouseDown (testsupport::mouseEventAt (hue, { 10.0f, y }, juce::ModifierKeys::leftButtonModifier));
    hue.mouseDrag (testsupport::mouseEventAt (hue, { (float) hue.getWidth() * 0.7f, y }, juce::ModifierKeys::leftButtonModifier));
    hue.mouseUp (testsupport::mouseEventAt (hue, { (float) hue.getWidth() * 0.7f, y }, juce::ModifierKeys()));

    EXPECT_GT (hue.getValue(), 0.5);
    // The seed is stored at full saturation. The saturation slider's value goes to the look's sat
    // instead, which the next check reads.
    EXPECT_EQ (look->findColour (StyleSheet::seedColourId),
               juce::Colour::fromHSV ((float) hue.getValue(), 1.0f, (float) panel->getBrightnessSlider().getValue(), 1.0f));
    EXPECT_FLOAT_EQ (look->sat, (float) panel->getSaturationSlider().getValue());
    EXPECT_GT (top.changes, 0);
}

TEST_F (ColorShifterTest, PaintsItsRainbowAndFrame)
{
    juce::Component parent;
    parent.setSize (400, 200);
    std::unique_ptr<ColorShifter> panel (open (parent));

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), false, 1.0f);
    const auto& hue = panel->getHueSlider();
    // Twelve pixels above the slider's lower edge lies within the strip; the x positions below are
    // its left end and the middle of the panel.
    const auto stripY = hue.getBottom() - 12;

    // Red at both ends of the strip, cyan half-way.
    const auto left = image.getPixelAt (hue.getX() + 11, stripY);
    const auto middle = image.getPixelAt (panel->getWidth() / 2, stripY);
    EXPECT_GT (left.getRed(), 200);
    EXPECT_LT (left.getBlue(), 60);
    EXPECT_NEAR (middle.getHue(), 0.5f, 0.05f);

    // Between the strip and the captions, the panel colour.
    EXPECT_EQ (image.getPixelAt (2, 75), panel->findColour (StyleSheet::panelColourId));
}

//==============================================================================
// Keyboard focus needs real windows: these run under the virtual display.
TEST_F (ColorShifterTest, StaysWhileFocusGoesElsewhereAndClosesOnAPressOutsideIt)
{
    EXPECT_EQ (ColorShifter::closeCheckIntervalMs, 100);

    // The window does not want the focus itself, so it can go to the panel inside it.
    Window editor ({ 50, 50, 400, 200 }, false);
    juce::Component::SafePointer<ColorShifter> panel (open (editor));
    ASSERT_TRUE (focus (panel.getComponent()));

    // A host's window taking the keyboard focus back does not close it.
    Window other ({ 500, 50, 200, 200 }, true);
    ASSERT_TRUE (focus (&other));
    // With a check every 100 ms, 350 ms leave room for about three, enough for a wrong close to
    // show.
    testsupport::pumpMessages (350);
    ASSERT_NE (panel.getComponent(), nullptr);

    // A press on the editor outside the panel does.
    const juce::Point<int> outside (20, 180);
    testsupport::sendMouseThroughPeer (editor, outside, juce::ModifierKeys::leftButtonModifier);
    testsupport::sendMouseThroughPeer (editor, outside, juce::ModifierKeys());

    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return panel == nullptr; },
                                         2000));
    // The closed panel must also have left its parent's list of children.
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (ColorShifterTest, EscapeClosesIt)
{
    juce::Component parent;
    parent.setSize (400, 200);
    juce::Component::SafePointer<ColorShifter> panel (open (parent));

    // A key the panel has no use for returns false, so that it can pass on to other components.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    testsupport::pumpMessages (250);
    ASSERT_NE (panel.getComponent(), nullptr);

    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The key is taken at once, but the panel may go only after its handler has returned, so the
    // check waits.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return panel == nullptr; },
                                         2000));
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (ColorShifterTest, PressingOneOfItsSlidersKeepsItOpen)
{
    Window editor ({ 50, 50, 400, 200 }, false);
    juce::Component::SafePointer<ColorShifter> panel (open (editor));
    ASSERT_TRUE (focus (panel.getComponent()));

    auto& brightness = panel->getBrightnessSlider();
    const auto before = brightness.getValue();
    // Near the right end of the track, so that the press moves the value; the last checks depend
    // on a change.
    const auto where = brightness.getLocalBounds().getCentre().withX (brightness.getWidth() - 8);
    ASSERT_NE (brightness.getPeer(), nullptr);
    testsupport::sendMouseThroughPeer (brightness, where, juce::ModifierKeys::leftButtonModifier);
    testsupport::pumpMessages (50);
    testsupport::sendMouseThroughPeer (brightness, where, juce::ModifierKeys());

    testsupport::pumpMessages (350);

    ASSERT_NE (panel.getComponent(), nullptr);
    // The focus may sit on the slider just pressed, which still counts as the panel's.
    EXPECT_TRUE (panel->hasKeyboardFocus (true));
    EXPECT_NE (brightness.getValue(), before);
    // A colour keeps eight bits per channel, so its brightness is rounded. Sending the slider's
    // value through a colour rounds it the same way, where a direct comparison could fail.
    EXPECT_EQ (look->findColour (StyleSheet::seedColourId).getBrightness(),
               juce::Colour::fromHSV (0.0f, 1.0f, (float) brightness.getValue(), 1.0f).getBrightness());

    // The panel is still open and the editor does not own it, so the test deletes it.
    delete panel.getComponent();
}
