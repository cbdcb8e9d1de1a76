/*
 * Drives ZM_Slider through its mouse handlers, caption editor and parameter binding, and checks
 * the resulting value, the gesture counts and the caption. Most tests call the handlers directly
 * on a slider without a window; typing and repaint tests put it in a TestWindow, because an editor
 * and paint calls need a component on screen. SliderFixture supplies the parameter, reads its real
 * value and counts gesture begins and ends. Effects that arrive through the message loop, such as
 * caption text and enabled state, are awaited with pumpUntil, while mouse actions are checked at
 * once.
 */
#include "SliderFixture.h"
#include "controls/NameAndValueLabel.h"
#include "parameters/ParameterAutomator.h"

#include <gtest/gtest.h>

using testsupport::mouseEventOn;

namespace
{
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys leftWithShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys leftWithCtrl { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// Presses and releases at one point with no drag between. The handlers are called directly, so the
// slider needs neither a window nor to be visible.
void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = left)
{
    c.mouseDown (mouseEventOn (c, at, at, mods));
    c.mouseUp (mouseEventOn (c, at, at, mods));
}

/** A slider in a window on the test display, where its caption can take typing. */
struct OnScreenSlider
{
    explicit OnScreenSlider (MidiParam* param)
        : slider (param)
    {
        slider.setSize (40, 40);
        window.addAndMakeVisible (slider);
    }

    /** Opens the caption's editor with a Ctrl-click; null when it did not open. */
    juce::TextEditor* openTyping()
    {
        slider.mouseDown (mouseEventOn (slider, { 5.0f, 5.0f }, { 5.0f, 5.0f }, leftWithCtrl));
        return slider.getNameLabel()->getCurrentTextEditor();
    }

    /** Replaces the editor's text and ends the edit with the key. */
    bool finishTyping (juce::TextEditor& editor, const juce::String& text, int keyCode)
    {
        // Setting the text sends no change message; the key decides whether the edit is kept or
        // dropped. The editor closes through the message loop, hence the wait, and the result is
        // false if it is still open when the wait runs out. Don't use the editor reference
        // afterwards.
        editor.setText (text, false);
        testsupport::pressKey (editor, keyCode);
        return testsupport::pumpUntil ([this]
                                       { return ! slider.getNameLabel()->isBeingEdited(); });
    }

    // Declared before the slider, so the slider is destroyed first and leaves a window that still
    // exists.
    TestWindow window;
    ZM_Slider slider;
};

// One press, any number of drags, and a release at the last point. The press value is checked
// separately because a bar jumps to the pointer on the press, whereas a knob stays put until the
// pointer moves.
struct DragCase
{
    const char* what;
    int width, height;
    int style;
    bool forceRotary;
    float startValue;
    std::vector<juce::Point<float>> points;
    juce::ModifierKeys mods;
    float pressValue; // after the press, before any movement
    float endValue;
};
} // namespace

// On a knob, 300 pixels of travel cover the full range, with rightward and upward movement added
// together: 150 right plus 150 up takes 0 to 1. Shift divides the change by ten, giving 0.1, and a
// drag of 300 from 0.5 stops at 1. The forced knob of 200 x 20 moves by 30 / 300, from 0.2 to 0.3.
TEST (ZM_Slider, DragsAndClicksFollowTheShapeRule)
{
    // Bars and faders take the value from the position: x = 50 of 200 gives 0.25, and y = 25 of
    // 100 gives 0.75 because vertical ones count from the bottom. With Shift the press goes a
    // tenth of the way, from 0.5 towards 0.75, so 0.525. Style 1 follows the position even on a
    // square with forceRotary set, and a 40 x 60 slider does so without any fader style.
    const std::vector<DragCase> cases {
        { "rotary 150 px right and up", 40, 40, 7, false, 0.0f, { { 20, 20 }, { 100, -20 }, { 170, -130 } }, left, 0.0f, 1.0f },
        { "rotary with Shift", 40, 40, 7, false, 0.0f, { { 20, 20 }, { 170, -130 } }, leftWithShift, 0.0f, 0.1f },
        { "rotary past the end", 40, 40, 7, false, 0.5f, { { 20, 20 }, { 320, 20 } }, left, 0.5f, 1.0f },
        { "horizontal bar", 200, 20, 7, false, 0.9f, { { 50, 10 }, { 150, 10 } }, left, 0.25f, 0.75f },
        { "horizontal bar with Shift", 200, 20, 7, false, 0.5f, { { 150, 10 } }, leftWithShift, 0.525f, 0.525f },
        { "vertical bar", 20, 100, 7, false, 0.0f, { { 10, 25 }, { 10, 90 } }, left, 0.75f, 0.1f },
        { "style 1 on a square", 40, 40, 1, false, 0.0f, { { 20, 10 } }, left, 0.75f, 0.75f },
        { "style 1 forced rotary", 40, 40, 1, true, 0.0f, { { 20, 10 } }, left, 0.75f, 0.75f },
        { "height 1.5 x width", 40, 60, 7, false, 0.0f, { { 20, 15 } }, left, 0.75f, 0.75f },
        { "forced rotary bar shape", 200, 20, 7, true, 0.2f, { { 50, 10 }, { 80, 10 } }, left, 0.2f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SliderFixture f;
        f.setReal (c.startValue);
        ZM_Slider slider (f.param);
        slider.setSize (c.width, c.height);
        slider.style = c.style;
        slider.forceRotary = c.forceRotary;

        const auto start = c.points.front();
        slider.mouseDown (mouseEventOn (slider, start, start, c.mods));
        EXPECT_NEAR (f.getReal(), c.pressValue, 1.0e-5f);

        // Each drag event keeps the original press point as its start, as JUCE does. Cases with a
        // single point skip the loop and test the press alone.
        for (size_t i = 1; i < c.points.size(); ++i)
            slider.mouseDrag (mouseEventOn (slider, c.points[i], start, c.mods));

        slider.mouseUp (mouseEventOn (slider, c.points.back(), start, c.mods));
        EXPECT_NEAR (f.getReal(), c.endValue, 1.0e-5f);
        // However many drags there were, a host must see one gesture around them all.
        EXPECT_EQ (f.gestures.begins, 1);
        EXPECT_EQ (f.gestures.ends, 1);
    }
}

TEST (ZM_Slider, GesturesOpenOnLeftClicksOnlyAndAlwaysClose)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    slider.setSize (40, 40);

    click (slider, { 20, 20 });
    EXPECT_EQ (f.gestures.begins, 1);
    EXPECT_EQ (f.gestures.ends, 1);

    click (slider, { 20, 20 }, right);
    // A drag with the right button, after its click is over, must not open a gesture either.
    slider.mouseDrag (mouseEventOn (slider, { 200, 20 }, { 20, 20 }, right));
    EXPECT_EQ (f.gestures.begins, 1) << "a right click opens no gesture";
    EXPECT_EQ (f.gestures.ends, 1);
    // The call returns true if a menu was open, and it also closes it, so the menu doesn't linger
    // into the following steps.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a right click opens the menu";

    // A double click: JUCE's order of calls.
    slider.mouseDown (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 1));
    slider.mouseUp (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 1));
    slider.mouseDown (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 2));
    slider.mouseDoubleClick (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 2));
    slider.mouseUp (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 2));
    // The number of gestures in a double click is left open; what matters is that each begin has
    // its end, even though the double-click call falls between a press and its release.
    EXPECT_EQ (f.gestures.begins, f.gestures.ends);
    EXPECT_FALSE (f.param->isInGesture());

    slider.mouseDown (mouseEventOn (slider, { 20, 20 }, { 20, 20 }));
    EXPECT_TRUE (f.param->isInGesture());
    // No mouseUp follows this press. Losing the focus has to close the gesture, or the parameter
    // would stay in it.
    slider.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (f.param->isInGesture());
    EXPECT_EQ (f.gestures.begins, f.gestures.ends);
}

TEST (ZM_Slider, DoubleClickRestoresTheDefaultInEitherOrientation)
{
    for (const auto inverted : { false, true })
    {
        SCOPED_TRACE (inverted ? "inverted" : "upright");
        SliderFixture f (-80.0f, 0.0f);
        f.param->setInverted (inverted);
        ZM_Slider slider (f.param);
        slider.setSize (40, 40);
        // The default is given as a real value, -20 in the range -80 to 0. It must come back as
        // -20 in both orientations, so the inversion may not be applied once too often on the way
        // in or out.
        setSliderDefaultFromReal (&slider, -20.0);
        f.setReal (-60.0f);

        // Called without the surrounding presses, so the one gesture counted below is the double
        // click's own.
        slider.mouseDoubleClick (mouseEventOn (slider, { 20, 20 }, { 20, 20 }, left, 2));
        EXPECT_NEAR (f.getReal(), -20.0f, 1.0e-4f);
        EXPECT_EQ (f.gestures.begins, 1);
        EXPECT_EQ (f.gestures.ends, 1);
    }
}

TEST (ZM_Slider, InvertedParameterIsNotMirroredByAClick)
{
    SliderFixture f;
    f.param->setInverted (true);
    // An inverted real value of 0.3 shows as 0.7. A handler that read one form and wrote the other
    // would flip the value on each click.
    f.setReal (0.3f);

    ZM_Slider knob (f.param);
    knob.setSize (40, 40);
    click (knob, { 20, 20 });
    EXPECT_NEAR (f.getReal(), 0.3f, 1.0e-6f) << "a click on a knob leaves the value in place";

    // 30 pixels to the right add 30 / 300 = 0.1 to the shown 0.7. The real value moves the
    // opposite way, to 0.2.
    dragThrough (knob, { { 20, 20 }, { 50, 20 } });
    EXPECT_NEAR (f.param->getValue(), 0.8f, 1.0e-5f) << "dragging right raises what the knob shows";

    ZM_Slider bar (f.param);
    bar.setSize (200, 20);
    click (bar, { 50, 10 });
    EXPECT_NEAR (f.param->getValue(), 0.25f, 1.0e-6f) << "the bar shows what was clicked";
}

TEST (ZM_Slider, NullParameterWorksOnAPrivateOneNamedNone)
{
    ensureStyleSheetIsDefault();
    ZM_Slider slider (nullptr);
    slider.setSize (200, 20);

    ASSERT_NE (slider.getMidiParam(), nullptr);
    EXPECT_EQ (slider.getName(), "none");
    EXPECT_EQ (slider.getMidiParam()->getName (8), "none");
    EXPECT_TRUE (slider.isEnabled());

    // The private parameter is a working one: a click at 150 of 200 stores 0.75 in its value
    // object.
    click (slider, { 150, 10 });
    EXPECT_FLOAT_EQ (slider.getMidiParam()->getValueObject()->getValue(), 0.75f);
}

TEST (ZM_Slider, WithoutValueObjectEveryMouseActionIsIgnored)
{
    SliderFixture f;
    f.setReal (0.4f);
    ZM_Slider slider (f.param);
    slider.setSize (200, 20);
    ParameterValueObject::Ptr kept (f.param->getValueObject());
    f.param->setValueObject (nullptr);

    // On a bar this click would normally set 0.75. Without a value object there is nothing to
    // write to, and no gesture may be opened for a change that can't happen.
    click (slider, { 150, 10 });
    slider.mouseDoubleClick (mouseEventOn (slider, { 150, 10 }, { 150, 10 }, left, 2));
    EXPECT_EQ (f.gestures.begins, 0);

    f.param->setValueObject (kept.get());
    EXPECT_FLOAT_EQ (f.getReal(), 0.4f);
}

TEST (ZM_Slider, DisabledParentBlocksClicksButOwnFlagDoesNot)
{
    SliderFixture f;
    // Declared before the slider so that it outlives its child.
    juce::Component parent;
    ZM_Slider slider (f.param);
    parent.addChildComponent (slider);
    slider.setSize (200, 20);

    // The slider's own flag doesn't hold back the click, which sets 50 / 200 = 0.25, and
    // afterwards the slider reports itself enabled again, in line with its parameter.
    slider.setEnabled (false);
    click (slider, { 50, 10 });
    EXPECT_FLOAT_EQ (f.getReal(), 0.25f);
    EXPECT_TRUE (slider.isEnabled());

    parent.setEnabled (false);
    // This click would give 0.75 if it got through. A JUCE component counts as disabled while its
    // parent is, whatever its own flag says.
    click (slider, { 150, 10 });
    EXPECT_FLOAT_EQ (f.getReal(), 0.25f);
}

TEST (ZM_Slider, EnabledStateFollowsTheParameter)
{
    SliderFixture f;
    ZM_Slider slider (f.param);

    // A plain field is written and nobody is called, so the slider can notice the change only
    // while messages are being pumped.
    f.param->getValueObject()->enabledValue = false;
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! slider.isEnabled(); }));

    f.param->getValueObject()->enabledValue = true;
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return slider.isEnabled(); }));
}

TEST (ZM_Slider, CaptionSitsAccordingToShapeAndStyle)
{
    struct Case
    {
        int width, height, style;
        bool forceRotary;
        juce::Rectangle<int> slider, caption;
    };

    // Knobs have a 12-pixel caption a little below the top, and on bars the caption covers the
    // whole slider. A bar of height 10 is raised to 14, caption included. With style 1 the slider
    // keeps its height of 10 and the 12-pixel caption at the top reaches beyond it.
    const Case cases[] {
        { 40, 40, 7, false, { 0, 0, 40, 40 }, { 0, 5, 40, 12 } },
        { 52, 84, 7, true, { 0, 0, 52, 84 }, { 0, 13, 52, 12 } },
        { 200, 20, 7, false, { 0, 0, 200, 20 }, { 0, 0, 200, 20 } },
        { 20, 100, 7, false, { 0, 0, 20, 100 }, { 0, 0, 20, 100 } },
        { 200, 10, 7, false, { 0, 0, 200, 14 }, { 0, 0, 200, 14 } },
        { 200, 10, 1, false, { 0, 0, 200, 10 }, { 0, 0, 200, 12 } },
        { 40, 40, 1, false, { 0, 0, 40, 40 }, { 0, 0, 40, 12 } },
    };

    SliderFixture f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider.toString());
        ZM_Slider slider (f.param);
        // Style and forceRotary are set before the size and visibility, so the layout works from
        // the final shape.
        slider.style = c.style;
        slider.forceRotary = c.forceRotary;
        slider.setSize (c.width, c.height);
        slider.setVisible (true);

        ASSERT_NE (slider.getNameLabel(), nullptr);
        EXPECT_EQ (slider.getBounds(), c.slider);
        EXPECT_EQ (slider.getNameLabel()->getBounds(), c.caption);
        EXPECT_TRUE (slider.getNameLabel()->isVisible());
    }
}

TEST (ZM_Slider, HidingHidesTheCaptionAndRenamingRefreshesIt)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    slider.setSize (40, 40);
    slider.setVisible (true);
    auto* caption = slider.getNameLabel();
    EXPECT_EQ (caption->getIdleText(), "Drive");
    // Both start as true, so the check below fails unless the caption really reports false for
    // each.
    bool clicksOnCaption = true, clicksOnChildren = true;
    caption->getInterceptsMouseClicks (clicksOnCaption, clicksOnChildren);
    EXPECT_FALSE (clicksOnCaption || clicksOnChildren) << "clicks reach the slider";
    EXPECT_FALSE (caption->getWantsKeyboardFocus());

    slider.setVisible (false);
    EXPECT_FALSE (caption->isVisible());

    slider.setName ("Thru");
    // The refresh shows the caption again although the slider is still hidden: isVisible() reports
    // the caption's own flag and ignores the parent's.
    slider.updateNameLabel();
    EXPECT_EQ (slider.getNameLabel(), caption) << "one caption for the slider's lifetime";
    EXPECT_EQ (caption->getIdleText(), "Thru");
    EXPECT_TRUE (caption->isVisible());
}

TEST (ZM_Slider, TypedValuesApplyOnlyWhenTheyAreNumbersThatChanged)
{
    // A ratio r is stored as 1 - 1 / r, so 4 gives 0.75. Typing the unchanged text "0.25" must not
    // be taken as a ratio, which would give 1 - 4 = -3. "0" would divide by zero, and "1e3" is
    // refused because of its letter; these leave the 0.25 in place, as do Escape and text without
    // digits.
    struct Case
    {
        const char* typed;
        int key;
        float expected;
    };

    // A ":1" ratio parameter holding 0.25: typing 2 means 2:1, that is 0.5.
    const Case cases[] {
        { "2", juce::KeyPress::returnKey, 0.5f },
        { "4", juce::KeyPress::returnKey, 0.75f },
        { "2", juce::KeyPress::escapeKey, 0.25f },
        { "0.25", juce::KeyPress::returnKey, 0.25f },
        { "", juce::KeyPress::returnKey, 0.25f },
        { "-", juce::KeyPress::returnKey, 0.25f },
        { ".", juce::KeyPress::returnKey, 0.25f },
        { "abc", juce::KeyPress::returnKey, 0.25f },
        { "1e3", juce::KeyPress::returnKey, 0.25f },
        { "0", juce::KeyPress::returnKey, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.key == juce::KeyPress::escapeKey ? " + Escape" : " + Return"));
        SliderFixture f;
        f.param->setTag (":1");
        f.setReal (0.25f);
        OnScreenSlider s (f.param);

        auto* editor = s.openTyping();
        ASSERT_NE (editor, nullptr);
        // The editor opens with the stored value, not with the ratio, although typed text is read
        // as a ratio.
        EXPECT_EQ (editor->getText(), "0.25");
        EXPECT_EQ (f.gestures.begins, 0) << "typing opens no gesture";

        ASSERT_TRUE (s.finishTyping (*editor, c.typed, c.key));
        EXPECT_FLOAT_EQ (f.getReal(), c.expected);
    }

    // Without a tag the typed text is the real value itself.
    SliderFixture f (-80.0f, 0.0f);
    OnScreenSlider s (f.param);
    auto* editor = s.openTyping();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (s.finishTyping (*editor, "-12.5", juce::KeyPress::returnKey));
    EXPECT_NEAR (f.getReal(), -12.5f, 1.0e-4f);
}

TEST (ZM_Slider, CtrlClickWithoutAShowingCaptionFallsThroughToTheClick)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    // The slider has never been made visible, so there is no caption on show to open for typing.
    slider.setSize (200, 20);

    // Ctrl also makes the movement fine: a tenth of the way from 0 to 0.25.
    click (slider, { 50, 10 }, leftWithCtrl);
    EXPECT_FLOAT_EQ (f.getReal(), 0.025f);

    // A caption that is not on screen takes no typing either.
    slider.setVisible (true);
    // Visible but in no window, so JUCE doesn't count the caption as showing. The click goes a
    // tenth of the way from 0.025 towards 0.75 and ends at 0.0975.
    click (slider, { 150, 10 }, leftWithCtrl);
    EXPECT_FALSE (slider.getNameLabel()->isBeingEdited());
    EXPECT_NEAR (f.getReal(), 0.025f + (0.75f - 0.025f) / 10.0f, 1.0e-6f);
}

TEST (ZM_Slider, RebindingMovesBothAttachmentsToTheNewParameter)
{
    SliderFixture f;
    auto& other = f.processor.addParam (std::make_unique<MidiParam> ("Other", juce::NormalisableRange<float> (0.0f, 1.0f)));
    f.processor.registerParameters();
    other.setUnits ("Hz");

    ZM_Slider slider (f.param);
    slider.setSize (40, 40);
    slider.setVisible (true);
    // Kept across the rebinding: the same caption has to switch to the new parameter's values and
    // units.
    auto* caption = slider.getNameLabel();

    // Binding the parameter that is already bound must leave the slider attached to it.
    slider.setMidiParam (f.param);
    EXPECT_EQ (slider.getMidiParam(), f.param);

    slider.setMidiParam (&other);
    EXPECT_EQ (slider.getMidiParam(), &other);
    EXPECT_TRUE (slider.isEnabled());

    other.setValueInternal (0.5f, true, 0.0);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return caption->getText() == "0.50 Hz"; }));

    f.param->setValueInternal (0.3f, true, 0.0);
    // The absence of an update can't be waited for, so messages run for a fixed time in which a
    // leftover attachment would have changed the text.
    testsupport::pumpMessages (100);
    EXPECT_EQ (caption->getText(), "0.50 Hz") << "the old parameter no longer reaches the caption";

    // The slider now drives the new parameter.
    click (slider, { 20, 20 });
    EXPECT_FALSE (other.isInGesture());
    // A click leaves a knob's value as it is, so the slider is turned into a bar, where the click
    // at 50 writes 0.25 and shows which parameter receives it.
    slider.setSize (200, 20);
    click (slider, { 50, 10 });
    EXPECT_FLOAT_EQ (other.getValueObject()->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (f.getReal(), 0.3f);

    slider.setMidiParam (nullptr);
    EXPECT_EQ (slider.getMidiParam()->getName (8), "none");
}

TEST (ZM_Slider, SetValueObjectBindsTheParameterOrNamesTheSliderNone)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    slider.setVisible (true);

    // The slider passes the object on to its parameter, which then uses this very instance rather
    // than a copy.
    ParameterValueObject::Ptr shared (new ParameterValueObject());
    shared->setValue (0.7f);
    slider.setValueObject (shared.get());
    EXPECT_EQ (f.param->getValueObject(), shared.get());
    EXPECT_TRUE (slider.isEnabled());

    slider.setValueObject (nullptr);
    EXPECT_EQ (slider.getName(), "none");
    EXPECT_EQ (slider.getNameLabel()->getIdleText(), "none");
}

TEST (ZM_Slider, LinkTargetKeepsTheNameOfTheParameter)
{
    SliderFixture f;
    ZM_Slider slider (f.param);
    slider.setName ("Custom");
    slider.refreshFromParameter();
    EXPECT_EQ (slider.getName(), "Custom");

    // With a link target set, a refresh replaces the custom name by the parameter's; without one,
    // the custom name stayed.
    slider.linkTarget = &f.processor;
    slider.refreshFromParameter();
    EXPECT_EQ (slider.getName(), "Drive");
    ASSERT_NE (slider.getNameLabel(), nullptr);
    EXPECT_EQ (slider.getNameLabel()->getIdleText(), "Drive");
    EXPECT_EQ (slider.linkName, "noname");
}

TEST (ZM_Slider, ClickWhileLearningReArmsLearningWithoutAGesture)
{
    SliderFixture f;
    juce::StringArray notices;
    auto previous = MidiLearner::noticeSink();
    MidiLearner::noticeSink() = [&] (const juce::String& text)
    { notices.add (text); };

    f.setReal (0.1f);
    ZM_Slider slider (f.param);
    slider.setSize (200, 20);
    f.param->startLearning();
    click (slider, { 50, 10 });

    EXPECT_TRUE (f.param->isLearning());
    EXPECT_EQ (f.gestures.begins, 0);
    EXPECT_FLOAT_EQ (f.getReal(), 0.1f);
    // One notice comes from startLearning() above and one from the click, which starts learning
    // again instead of moving the value to 0.25.
    EXPECT_EQ (notices.size(), 2);

    // Queued messages run while the sink is in place, and the previous sink returns before the
    // array it captured is gone.
    testsupport::pumpMessages (50);
    MidiLearner::noticeSink() = previous;
}

TEST (ZM_Slider, SkewUnitsTagAndRangeEnd)
{
    SliderFixture f (0.0f, 20.0f);
    f.param->setUnits ("ms");
    f.param->setTag ("1/");
    ZM_Slider slider (f.param);

    EXPECT_EQ (slider.getUnits(), "ms");
    EXPECT_EQ (slider.getTag(), "1/");
    EXPECT_FLOAT_EQ (slider.getRangeEnd(), 20.0f);

    // The skew is written to the range in the value object, so it affects whatever else uses that
    // object.
    slider.setSkew (0.5);
    EXPECT_FLOAT_EQ (f.param->getValueObject()->getCurrentRange().skew, 0.5f);
}

TEST (ZM_Slider, DefaultFromRealIsThePositionInTheCurrentRange)
{
    SliderFixture f (-60.0f, 6.0f);
    ZM_Slider slider (f.param);

    setSliderDefaultFromReal (&slider, 0.0);
    // The default is stored as a proportion of the range: 0 lies 60 above the start of a range 66
    // wide, about 0.909.
    EXPECT_NEAR (f.param->getDefaultValue(), 60.0f / 66.0f, 1.0e-6f);

    // An empty range leaves the default.
    auto& range = f.param->getValueObject()->getActiveRecord().currentRange;
    // The reference reaches the live range. With start equal to end, the proportion would divide
    // by zero, so the previous default has to stay.
    range.start = range.end;
    setSliderDefaultFromReal (&slider, -10.0);
    EXPECT_NEAR (f.param->getDefaultValue(), 60.0f / 66.0f, 1.0e-6f);

    // A null slider is accepted and ignored; the test passes if the call returns.
    setSliderDefaultFromReal (nullptr, 0.0);
}

TEST (ZM_Slider, RepaintsOnItsOwnOnlyWhileAutomationRuns)
{
    SliderFixture f;
    TestWindow window;
    ZM_Slider slider (f.param);
    slider.setBounds (10, 10, 60, 60);
    window.addAndMakeVisible (slider);

    // Quiet: some 300 ms pass without a paint (a loaded machine may deliver
    // the last paints of the window's start late, so a few tries).
    const auto becomesQuiet = [&]
    {
        // Up to ten windows of 300 ms, each with a fresh count. One window without a paint is
        // enough, while a slider that keeps repainting fails all ten.
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            window.paints = 0;
            testsupport::pumpMessages (300);

            if (window.paints == 0)
                return true;
        }

        return false;
    };

    // The caption shows the value for its first second; wait for the name.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return window.paints > 0 && slider.getNameLabel()->getText() == "Drive"; }));
    EXPECT_TRUE (becomesQuiet()) << "nothing moves, nothing is painted";

    f.param->getOrCreateAutomator().setEnabled (true);
    // Reset after the automator is switched on, so the five paints counted come from running
    // automation. Waiting for several rules out a single repaint caused by the switch itself.
    window.paints = 0;
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return window.paints >= 5; }));

    f.param->getAutomator()->setEnabled (false);
    EXPECT_TRUE (becomesQuiet());
}

TEST (ZM_Slider, AfterATypedValueTheKnobDrawsAsAnUntouchedOne)
{
    // Typed as a user does: a Ctrl-click through the window, the text, Return,
    // and the pointer leaving. The knob and its caption then look exactly as
    // a new knob at the same place with the same value: no dimmed colours, no
    // remains of the editor.
    const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
    const juce::Rectangle<int> bounds (100, 100, 52, 84);

    // "1.50" repeats the value already there and "3" changes it, so both ways of ending an edit
    // are covered.
    for (const auto* typed : { "1.50", "3" })
    {
        SCOPED_TRACE (typed);
        SliderFixture f (0.0f, 4.0f);
        f.setReal (1.5f);
        TestWindow window;

        const auto render = [] (ZM_Slider& s)
        { return s.createComponentSnapshot (s.getLocalBounds(), true, 1.0f); };

        // Declared outside the block below, so the picture and text survive the first slider,
        // which has to leave the window before the second takes its place.
        juce::Image typedOnce;
        juce::String typedCaption;

        {
            ZM_Slider slider (f.param);
            slider.forceRotary = true;
            slider.setBounds (bounds);
            window.addAndMakeVisible (slider);

            {
                // Real input goes through the window here, so the current modifier state must
                // agree with the event. It is held for the press alone and given up before the
                // release.
                const ScopedCurrentModifiers held (leftWithCtrl);
                testsupport::sendMouseThroughPeer (slider, { 26, 50 }, leftWithCtrl);
            }

            // Ctrl without a mouse button at the same point: this is the release that completes
            // the click.
            testsupport::sendMouseThroughPeer (slider, { 26, 50 }, ctrl);
            auto* editor = slider.getNameLabel()->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);

            editor->setText (typed, false);
            testsupport::pressKey (*editor, juce::KeyPress::returnKey);
            ASSERT_TRUE (testsupport::pumpUntil ([&]
                                                 { return ! slider.getNameLabel()->isBeingEdited(); }));
            // Moves the pointer off the slider, so a highlight from hovering can't account for a
            // difference between the pictures.
            testsupport::sendMouseThroughPeer (window, { 5, 5 }, {});
            testsupport::pumpMessages (50);

            EXPECT_FLOAT_EQ (f.getReal(), juce::String (typed).getFloatValue());
            EXPECT_TRUE (slider.isEnabled());
            // The slider's one child is its caption, and the caption has none, so the editor has
            // been removed and not merely hidden.
            EXPECT_EQ (slider.getNumChildComponents(), 1);
            EXPECT_EQ (slider.getNameLabel()->getNumChildComponents(), 0);
            typedOnce = render (slider);
            typedCaption = slider.getNameLabel()->getText();
        }

        ZM_Slider untouched (f.param);
        untouched.forceRotary = true;
        untouched.setBounds (bounds);
        window.addAndMakeVisible (untouched);
        testsupport::pumpMessages (50);

        // Both captions show the value, as they do for a second after a change.
        EXPECT_EQ (untouched.getNameLabel()->getText(), typedCaption);
        // Channels may differ by up to 2 out of 255, enough for rounding but too little to hide
        // dimmed colours or a leftover editor.
        EXPECT_LE (testsupport::largestDifference (typedOnce, render (untouched), typedOnce.getBounds()), 2);
    }
}
