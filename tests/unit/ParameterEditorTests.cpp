/*
 * Exercises the panel that edits one parameter's range and MIDI mappings: its layout, the slider
 * with two thumbs, the learn button and the mapping list. The range follows the thumbs only while
 * a mouse button is down over the panel, so those tests put the editor in a window and send
 * presses through it. The others use a bare editor and call a child's handler directly or pump
 * messages after a click. What an edit did is read back from the parameter.
 */
#include "SliderFixture.h"
#include "controls/ParameterEditor.h"
#include "editor/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
/** A parameter editor in a window on the test display, so that presses can
    go through the window and hold the mouse button as a user would. */
struct OnScreenEditor
{
    explicit OnScreenEditor (MidiParam* param)
        : editor (param)
    {
        // Larger than the editor's 420 x 400, which leaves room for a press that misses the panel.
        window.setSize (600, 500);
        window.addAndMakeVisible (editor);
    }

    /** Holds the left button over a point of a component for its lifetime. */
    struct HeldButton
    {
        HeldButton (juce::Component& c, juce::Point<int> at)
            : component (c)
            , where (at)
        {
            testsupport::sendMouseThroughPeer (component, where, juce::ModifierKeys::leftButtonModifier);
        }

        // The same position without any button is the release, so the mouse is up again at the end
        // of the block, even when an assertion leaves it early.
        ~HeldButton() { testsupport::sendMouseThroughPeer (component, where, juce::ModifierKeys()); }

        juce::Component& component;
        juce::Point<int> where;
    };

    /** Moves the thumbs (in the parameter's units) as a drag would report it. */
    void setThumbs (double low, double high)
    {
        // Synchronous, so the editor hears of the change before this returns, while the button is
        // still held.
        editor.getRangeSlider().setMinAndMaxValues (low, high, juce::sendNotificationSync);
    }

    TestWindow window;
    ParameterEditor editor;
};

juce::Range<float> currentRangeOf (MidiParam& param)
{
    const auto& r = param.getValueObject()->getCurrentRange();
    return { r.start, r.end };
}
} // namespace

TEST (ParameterEditor, LaysItsChildrenOut)
{
    SliderFixture f;
    ParameterEditor editor (f.param);
    EXPECT_EQ (editor.getWidth(), 420);
    EXPECT_EQ (editor.getHeight(), 400);

    struct Case
    {
        int width;
        juce::Rectangle<int> monitor, mapList;
    };

    // The monitor and the map list share the width: the list starts at half of it and each is 8
    // narrower than half, so 501 gives 250 and 242. The slider and the button must stay where they
    // are.
    for (const auto c : { Case { 420, { 4, 120, 202, 200 }, { 210, 120, 202, 200 } },
                          Case { 501, { 4, 120, 242, 200 }, { 250, 120, 242, 200 } } })
    {
        SCOPED_TRACE (c.width);
        editor.setSize (c.width, 400);
        EXPECT_EQ (editor.getRangeSlider().getBounds(), juce::Rectangle<int> (10, 10, 100, 20));
        EXPECT_EQ (editor.getLearnButton().getBounds(), juce::Rectangle<int> (10, 100, 60, 20));
        EXPECT_EQ (editor.getMonitor().getBounds(), c.monitor);
        EXPECT_EQ (editor.getMapList().getBounds(), c.mapList);
    }

    EXPECT_EQ (editor.getLearnButton().getButtonText(), "learn");
    EXPECT_EQ (editor.getRangeSlider().getSliderStyle(), juce::Slider::TwoValueHorizontal);
}

TEST (ParameterEditor, RangeSliderShowsTheFullAndCurrentRanges)
{
    SliderFixture f (10.0f, 20.0f);
    // Narrowed before the editor is made, so the thumbs have to be read from the parameter, while
    // the slider's limits stay at the full range.
    f.param->setRange (12.0f, 16.0f);
    ParameterEditor editor (f.param);

    EXPECT_EQ (editor.getRangeSlider().getMinimum(), 10.0);
    EXPECT_EQ (editor.getRangeSlider().getMaximum(), 20.0);
    EXPECT_EQ (editor.getRangeSlider().getMinValue(), 12.0);
    EXPECT_EQ (editor.getRangeSlider().getMaxValue(), 16.0);
}

TEST (ParameterEditor, RangeChangesOnlyWhileAButtonIsHeldOverThePanel)
{
    SliderFixture f (10.0f, 20.0f);
    OnScreenEditor s (f.param);

    // Set by code: nothing happens.
    s.setThumbs (12.0, 18.0);
    EXPECT_EQ (currentRangeOf (*f.param), juce::Range<float> (10.0f, 20.0f));

    // A button held elsewhere in the window does not count either.
    {
        // Inside the 600 x 500 window but outside the panel.
        OnScreenEditor::HeldButton held (s.window, { 590, 490 });
        s.setThumbs (13.0, 17.0);
    }
    EXPECT_EQ (currentRangeOf (*f.param), juce::Range<float> (10.0f, 20.0f));

    // Held over the panel, or one of its children: the thumbs are the range.
    {
        // Bare panel, clear of the slider and the learn button.
        OnScreenEditor::HeldButton held (s.editor, { 300, 50 });
        s.setThumbs (12.0, 18.0);
    }
    EXPECT_EQ (currentRangeOf (*f.param), juce::Range<float> (12.0f, 18.0f));

    {
        // The position is relative to the map list, so the press lands on a child and not on the
        // panel itself.
        OnScreenEditor::HeldButton held (s.editor.getMapList(), { 100, 150 });
        s.setThumbs (11.0, 19.0);
    }
    EXPECT_EQ (currentRangeOf (*f.param), juce::Range<float> (11.0f, 19.0f));
}

TEST (ParameterEditor, RangeKeepsItsLimitsInProportions)
{
    struct Case
    {
        double low, high;
        float start, end;
    };

    // In a range of 10..20, 19.95 is the proportion 0.995, cut to 0.99, and 10.5 is 0.05, raised
    // to 0.1. Equal thumbs at 0.5 put the upper one at 0.51. In the last case the lower drops to
    // 0.99 while the upper stays at 0.995.
    for (const auto c : { Case { 19.95, 20.0, 19.9f, 20.0f },     // lower at most 0.99
                          Case { 10.0, 10.5, 10.0f, 11.0f },      // upper at least 0.1
                          Case { 15.0, 15.0, 15.0f, 15.1f },      // at least 0.01 apart
                          Case { 19.95, 19.95, 19.9f, 19.95f } }) // the lower clamp makes room
    {
        SCOPED_TRACE (juce::String (c.low) + ".." + juce::String (c.high));
        SliderFixture f (10.0f, 20.0f);
        OnScreenEditor s (f.param);

        {
            // Without the held button the thumbs would be ignored and the full range would remain.
            OnScreenEditor::HeldButton held (s.editor, { 300, 50 });
            s.setThumbs (c.low, c.high);
        }

        const auto range = currentRangeOf (*f.param);
        EXPECT_NEAR (range.getStart(), c.start, 1.0e-4f);
        EXPECT_NEAR (range.getEnd(), c.end, 1.0e-4f);
    }
}

TEST (ParameterEditor, LearnMapsOnlyNotesAndControllers)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage picked;
        int entries;
    };

    const std::vector<Case> cases {
        { "nothing picked (F0 F7)", juce::MidiMessage(), 0 },
        { "program change", juce::MidiMessage::programChange (1, 5), 0 },
        { "pitch wheel", juce::MidiMessage::pitchWheel (1, 9000), 0 },
        { "aftertouch", juce::MidiMessage::aftertouchChange (1, 60, 30), 0 },
        { "controller", juce::MidiMessage::controllerEvent (2, 7, 100), 1 },
        { "note on", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1 },
        { "note off", juce::MidiMessage::noteOff (1, 61), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SliderFixture f;
        ParameterEditor editor (f.param);
        // The learn button takes its message from this field, so setting it replaces picking a
        // line in the monitor.
        editor.getMonitor().selectedMessage = c.picked;

        editor.getLearnButton().triggerClick();
        // The click is only posted, so it has to be pumped before the entries are counted.
        testsupport::pumpMessages (20);
        EXPECT_EQ (f.param->getNumMapEntries(), c.entries);
    }

    // The same controller twice gives two mappings.
    SliderFixture f;
    ParameterEditor editor (f.param);
    editor.getMonitor().selectedMessage = juce::MidiMessage::controllerEvent (1, 74, 2);
    // Learning does not look for an existing mapping, and the two posted clicks are handled one by
    // one.
    editor.getLearnButton().triggerClick();
    editor.getLearnButton().triggerClick();
    testsupport::pumpMessages (20);
    ASSERT_EQ (f.param->getNumMapEntries(), 2);
    EXPECT_EQ (f.param->getMapEntry (1).message.getControllerNumber(), 74);
    EXPECT_EQ (f.param->getMapEntry (1).value, 0.0f); // made by hand: a value of 3 or less is 0
}

TEST (ParameterEditor, MapListPressTogglesFineOfItsRowDrawnGreen)
{
    SliderFixture f;
    f.param->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 100)));
    ParameterEditor editor (f.param);
    auto& list = editor.getMapList();
    // On black the green and white tests below cannot mistake the background for text.
    list.setColour (StyleSheet::deepBackgroundColourId, juce::Colours::black);

    const auto green = [] (juce::Colour c)
    { return c.getGreen() > 40 && c.getRed() < 20 && c.getBlue() < 20; };
    const auto white = [] (juce::Colour c)
    { return c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() > 100; };
    const auto row0 = juce::Rectangle<int> (0, 2, list.getWidth(), 20);
    const auto inkOf = [&] (const std::function<bool (juce::Colour)>& isInk)
    {
        // Paints anew on each call, so it shows the state after the latest press.
        return testsupport::inkBounds (list.createComponentSnapshot (row0, true, 1.0f), isInk);
    };

    EXPECT_FALSE (inkOf (white).isEmpty());
    EXPECT_TRUE (inkOf (green).isEmpty());

    // The row is drawn from y = 2 to 21, but a press at 0 already counts for it, as does one at 21
    // below.
    list.mouseDown (testsupport::mouseEventAt (list, { 30.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (f.param->getMapEntry (0).fine);
    EXPECT_FALSE (inkOf (green).isEmpty());
    EXPECT_TRUE (inkOf (white).isEmpty());

    list.mouseDown (testsupport::mouseEventAt (list, { 30.0f, 21.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (f.param->getMapEntry (0).fine);

    // Below the last row: nothing.
    list.mouseDown (testsupport::mouseEventAt (list, { 30.0f, 22.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (f.param->getMapEntry (0).fine);
}
