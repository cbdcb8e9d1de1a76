#pragma once

#include "MidiMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiParam;

/** The panel that edits one parameter beyond what its control offers: the
    part of its range that the control and the host use (a two-thumb slider
    over the full range), and its MIDI map: a monitor of the last messages
    received, a "learn" button that maps the message picked there, and the
    list of mappings, where a press toggles a mapping's fine mode.

    It keeps a plain pointer to the parameter; the window that shows it goes
    with the parameter's processor. Message thread only. */
class ParameterEditor : public juce::Component
{
public:
    explicit ParameterEditor (MidiParam* parameter);
    ~ParameterEditor() override;

    /** The parameter's MIDI mappings, one row each, fine ones in green. */
    class MidiMapUI : public juce::Component
    {
    public:
        explicit MidiMapUI (MidiParam* parameter);

        /** The pitch of the rows, also for presses. */
        static constexpr int rowPitch = 22;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        MidiParam* param;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapUI)
    };

    juce::Slider& getRangeSlider() noexcept { return rangeSlider; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    MidiMonitor& getMonitor() noexcept { return monitor; }
    MidiMapUI& getMapList() noexcept { return mapList; }

    void resized() override;

private:
    void rangeChanged();
    void learnSelectedMessage();
    bool isButtonHeldOverPanel() const;

    MidiParam* param;
    juce::Slider rangeSlider;
    juce::TextButton learnButton { "learn" };
    MidiMonitor monitor;
    MidiMapUI mapList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterEditor)
};
