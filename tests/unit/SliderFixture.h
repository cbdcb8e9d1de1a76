#pragma once

#include "ParameterTestProcessor.h"
#include "controls/ZM_Slider.h"
#include "parameters/MidiParam.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

/** Counts the host gestures of a parameter as a host's listener sees them. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    int begins = 0;
    int ends = 0;
};

/** One parameter registered with a processor, so that its gestures reach the
    host side, and a gesture counter on it. Sliders made in a test live
    shorter than the fixture. */
struct SliderFixture
{
    explicit SliderFixture (float start = 0.0f, float end = 1.0f)
    {
        ensureStyleSheetIsDefault();
        param = &processor.addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (start, end)));
        processor.registerParameters();
        param->addListener (&gestures);
    }

    ~SliderFixture() { param->removeListener (&gestures); }

    /** Sets the real value without telling anybody. */
    void setReal (float real) { param->getValueObject()->setValue (real); }
    float getReal() const { return param->getValueObject()->getValue(); }

    ParameterTestProcessor processor;
    MidiParam* param = nullptr;
    GestureCounter gestures;
};

/** A window on the test display, for what needs to be on screen (keyboard
    focus, painting); it counts how often it is painted. */
struct TestWindow final : juce::Component
{
    TestWindow()
    {
        setBounds (100, 100, 300, 300);
        addToDesktop (0);
        setVisible (true);
    }

    ~TestWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

/** Keeps the learn notices from the display while it lives. */
struct ScopedNoticeCapture
{
    ScopedNoticeCapture()
        : previous (MidiLearner::noticeSink())
    {
        MidiLearner::noticeSink() = [this] (const juce::String& text)
        { notices.add (text); };
    }

    ~ScopedNoticeCapture() { MidiLearner::noticeSink() = previous; }

    juce::StringArray notices;
    std::function<void (const juce::String&)> previous;
};

/** Sets the modifier state the framework reports as current, as a real
    press would (the learn menus read it rather than the event), and puts it
    back on leaving. */
struct ScopedCurrentModifiers
{
    explicit ScopedCurrentModifiers (juce::ModifierKeys mods)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }

    ~ScopedCurrentModifiers() { juce::ModifierKeys::currentModifiers = saved; }

    juce::ModifierKeys saved;
};

/** Presses at the point, drags to each further point and releases there. */
inline void dragThrough (juce::Component& c, std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto start = *points.begin();
    c.mouseDown (testsupport::mouseEventOn (c, start, start, mods));

    for (auto it = points.begin() + 1; it != points.end(); ++it)
        c.mouseDrag (testsupport::mouseEventOn (c, *it, start, mods));

    const auto last = *(points.end() - 1);
    c.mouseUp (testsupport::mouseEventOn (c, last, start, mods));
}
