#include "SliderFixture.h"
#include "controls/ZM_Button.h"
#include "editor/StyleSheet.h"
#include "parameters/ParameterAutomator.h"

#include <gtest/gtest.h>

using testsupport::mouseEventOn;

namespace
{
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

void press (juce::Component& c, juce::ModifierKeys mods = left)
{
    c.mouseDown (mouseEventOn (c, { 5.0f, 5.0f }, { 5.0f, 5.0f }, mods));
}

void release (juce::Component& c, juce::ModifierKeys mods = left)
{
    c.mouseUp (mouseEventOn (c, { 5.0f, 5.0f }, { 5.0f, 5.0f }, mods));
}

juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The pixels in which two renderings of the same size differ. */
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> bounds;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

juce::Path squareIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    return p;
}

juce::Path crossIcon()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (10.0f, 10.0f);
    p.startNewSubPath (10.0f, 0.0f);
    p.lineTo (0.0f, 10.0f);
    return p;
}
} // namespace

TEST (ZM_Button, TakesTheParametersNameAndColour)
{
    SliderFixture f;
    f.param->getValueObject()->setColour (juce::Colour (0xff336699));
    ZM_Button button (f.param);

    EXPECT_EQ (button.getMidiParam(), f.param);
    EXPECT_EQ (button.getName(), "Drive");
    EXPECT_EQ (button.findColour (StyleSheet::raisedPanelColourId), juce::Colour (0xff336699));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff336699));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x80336699));
}

TEST (ZM_Button, WithoutParameterKeepsAPrivateOneNamedButton)
{
    ensureStyleSheetIsDefault();
    ZM_Button button (nullptr);

    ASSERT_NE (button.getMidiParam(), nullptr);
    EXPECT_EQ (button.getMidiParam()->getName (100), "button");
    EXPECT_EQ (button.getMidiParam(), button.getMidiParam());

    press (button);
    release (button);
    EXPECT_EQ (button.getMidiParam()->getValueObject()->getValue(), 1.0f);
}

TEST (ZM_Button, ToggleSwitchesBetweenZeroAndOneWithOneGesture)
{
    struct Case
    {
        float start, afterPress;
    };

    for (const auto c : { Case { 0.0f, 1.0f }, Case { 0.3f, 0.0f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.start);
        SliderFixture f;
        f.setReal (c.start);
        ZM_Button button (f.param);

        press (button);
        EXPECT_EQ (f.getReal(), c.afterPress);
        EXPECT_EQ (f.gestures.begins, 1);
        EXPECT_EQ (f.gestures.ends, 0);

        release (button);
        EXPECT_EQ (f.getReal(), c.afterPress);
        EXPECT_EQ (f.gestures.begins, 1);
        EXPECT_EQ (f.gestures.ends, 1);
    }
}

TEST (ZM_Button, MomentaryIsOnWhileHeld)
{
    SliderFixture f;
    f.param->buttonMode = MidiParam::ButtonMode::momentary;
    ZM_Button button (f.param);

    press (button);
    EXPECT_EQ (f.getReal(), 1.0f);
    EXPECT_EQ (f.gestures.begins, 1);
    EXPECT_EQ (f.gestures.ends, 0);

    release (button);
    EXPECT_EQ (f.getReal(), 0.0f);
    EXPECT_EQ (f.gestures.begins, 1);
    EXPECT_EQ (f.gestures.ends, 1);
    EXPECT_FALSE (f.param->isInGesture());
}

TEST (ZM_Button, MomentaryPressWhileMidiHoldsItOnSwitchesOffAndTheReleaseEndsTheGesture)
{
    SliderFixture f;
    f.param->buttonMode = MidiParam::ButtonMode::momentary;
    f.setReal (1.0f);
    ZM_Button button (f.param);

    press (button);
    EXPECT_EQ (f.getReal(), 0.0f);

    release (button);
    EXPECT_EQ (f.getReal(), 0.0f);
    EXPECT_EQ (f.gestures.begins, 1);
    EXPECT_EQ (f.gestures.ends, 1);
    EXPECT_FALSE (f.param->isInGesture());
}

TEST (ZM_Button, RightPressShowsTheLearnMenuAndChangesNothing)
{
    for (const auto mode : { MidiParam::ButtonMode::continuous, MidiParam::ButtonMode::momentary })
    {
        for (const auto start : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String ((int) mode) + " at " + juce::String (start));
            SliderFixture f;
            f.param->buttonMode = mode;
            f.setReal (start);
            TestWindow window;
            ZM_Button button (f.param);
            button.setBounds (10, 10, 40, 40);
            window.addAndMakeVisible (button);

            {
                const ScopedCurrentModifiers held (right);
                press (button, right);
            }

            // The release comes with the button already up.
            release (button, right);

            EXPECT_EQ (f.getReal(), start);
            EXPECT_EQ (f.gestures.begins, 0);
            EXPECT_EQ (f.gestures.ends, 0);
            EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
            testsupport::pumpMessages (20);
            EXPECT_EQ (f.getReal(), start);
        }
    }
}

TEST (ZM_Button, LeftPressDoesNotOpenTheMenu)
{
    SliderFixture f;
    TestWindow window;
    ZM_Button button (f.param);
    button.setBounds (10, 10, 40, 40);
    window.addAndMakeVisible (button);

    const ScopedCurrentModifiers held (left);
    press (button);
    release (button);

    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (f.getReal(), 1.0f);
}

TEST (ZM_Button, DeletedWhileHeldClosesItsGesture)
{
    SliderFixture f;
    f.param->buttonMode = MidiParam::ButtonMode::momentary;

    {
        ZM_Button button (f.param);
        press (button);
        EXPECT_TRUE (f.param->isInGesture());
    }

    EXPECT_FALSE (f.param->isInGesture());
    EXPECT_EQ (f.gestures.ends, 1);
}

TEST (ZM_Button, WithoutIconDrawsTheNameInsideTheHalfMargin)
{
    SliderFixture f;
    f.param->getValueObject()->setColour (juce::Colours::transparentBlack);
    ZM_Button button (f.param);
    button.setSize (60, 30);

    const auto named = snapshot (button);
    f.param->setStateIdentifier (" ");
    const auto unnamed = snapshot (button);
    f.param->setStateIdentifier ("Drive");

    // m = min (60 / 5, 30 / 5) = 6: the name lies in (3, 3, 54, 24).
    const auto text = differenceBounds (named, unnamed);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (3, 3, 54, 24).contains (text)) << text.toString();

    // Nothing is written on a button of 9 pixels.
    button.setSize (60, 9);
    const auto small = snapshot (button);
    f.param->setStateIdentifier (" ");
    EXPECT_TRUE (differenceBounds (small, snapshot (button)).isEmpty());
}

TEST (ZM_Button, IconFitsInsideTheMarginAndTheOnIconReplacesItWhenOn)
{
    SliderFixture f;
    auto* object = f.param->getValueObject();
    ZM_Button button (f.param);
    button.setSize (50, 40);

    f.setReal (0.0f);
    const auto plain = snapshot (button);
    object->icon = squareIcon();
    const auto withIcon = snapshot (button);

    // m = min (10, 8) = 8: the icon lies in (8, 8, 34, 24).
    const auto drawn = differenceBounds (plain, withIcon);
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (7, 7, 36, 26).contains (drawn)) << drawn.toString();
    EXPECT_GE (drawn.getHeight(), 22);

    // On without an on icon: the off icon stays. With one: it is replaced.
    f.setReal (1.0f);
    const auto onWithOffIcon = snapshot (button);
    object->alternateIcon = crossIcon();
    const auto onWithOnIcon = snapshot (button);
    const auto changed = differenceBounds (onWithOffIcon, onWithOnIcon);
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (7, 7, 36, 26).contains (changed)) << changed.toString();

    // Off again, the off icon is back.
    f.setReal (0.0f);
    EXPECT_TRUE (differenceBounds (snapshot (button), withIcon).isEmpty());
}

TEST (ZM_Button, GlowsWhileLearningOrAutomated)
{
    SliderFixture f;
    f.param->getValueObject()->setColour (juce::Colours::transparentBlack);
    const ScopedNoticeCapture notices;
    ZM_Button button (f.param);
    button.setSize (60, 30);
    button.setColour (StyleSheet::accentColourId, juce::Colour (0xff808080));

    // The strongest lean of the glow over the idle rendering, per channel.
    const auto idle = snapshot (button);
    const auto lean = [&]
    {
        button.refreshFromParameter();
        const auto image = snapshot (button);
        std::array<int, 3> most {};

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = idle.getPixelAt (x, y);
                most[0] = juce::jmax (most[0], (int) a.getRed() - (int) b.getRed());
                most[1] = juce::jmax (most[1], (int) a.getGreen() - (int) b.getGreen());
                most[2] = juce::jmax (most[2], (int) a.getBlue() - (int) b.getBlue());
            }
        }

        return most;
    };

    f.param->startLearning();
    const auto unmapped = lean();
    EXPECT_GT (unmapped[1], unmapped[0] + 10) << "green";
    EXPECT_GT (unmapped[1], unmapped[2] + 10);

    f.param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0), {}));
    f.param->startLearning();
    const auto mapped = lean();
    EXPECT_GT (mapped[0], mapped[2] + 10) << "orange";

    f.param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 0), {}));
    ASSERT_FALSE (f.param->isLearning());
    EXPECT_EQ (lean(), (std::array<int, 3> {})) << "no glow";

    auto& automator = f.param->getOrCreateAutomator();
    automator.setEnabled (true);
    ASSERT_TRUE (f.param->isAutomationEnabled());
    const auto automated = lean();
    EXPECT_GT (automated[2], automated[0] + 10) << "grey towards blue";

    automator.setEnabled (false);
    testsupport::pumpMessages (50);
}

TEST (ZM_Button, KeysAreNotHandled)
{
    SliderFixture f;
    ZM_Button button (f.param);
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &button));
    EXPECT_FALSE (button.keyStateChanged (true, &button));
}
