#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZM_Slider;

/** The parts of a parameter that its value text is made from. */
struct ParameterValueText
{
    float value = 0.0f;              // the real value, in the parameter's units
    juce::String tag;                // "1/" and "1:" note lengths, ":1" ratios
    juce::String units;              // "meas", "ms", "Hz", "semis", ...
    int beatIndex = 0;               // the beat quantisation index (6: whole numbers)
    juce::Range<float> currentRange; // the active mode's current range
};

/** The display text of a parameter value: note lengths ("1/8 ", "1/4 trip",
    "1/4 dot"), ratios ("4.0:1 "), thousands ("1.5 s", "12 kHz"), note names
    for pitch parameters over the MIDI note range ("C4") and plain numbers with
    a precision that falls with their size. The framework's one place where a
    value becomes text. */
juce::String formatParameterValue (const ParameterValueText& input);

/** The caption of a ZM_Slider: it shows the parameter's name, switches for one
    second to the value text whenever the value changes, and is the field in
    which a value is typed (the slider opens its editor). Clicks pass through
    to the slider. Message thread only. */
class NameAndValueLabel : public juce::Label,
                          private juce::Timer
{
public:
    NameAndValueLabel (ZM_Slider* owner, const juce::String& name, const juce::String& text);
    ~NameAndValueLabel() override;

    /** Makes the text the name shown when no value is showing (and the component name). */
    void setName (const juce::String& newName) override;

    /** Shows the parameter's value text for one second. */
    void showValue();

    /** Listens to the slider's current parameter and shows its value. */
    void attachToParameter();

    /** A value is showing; the name comes back when the second is over. */
    bool isShowingValue() const { return isTimerRunning(); }

    const juce::String& getIdleText() const noexcept { return idleText; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    ZM_Slider* slider;
    juce::String idleText;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};
