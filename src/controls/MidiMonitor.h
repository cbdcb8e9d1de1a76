#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

/** The last MIDI messages the plug-in received, read from the shared
    monitor ring, so that a user who maps MIDI to a parameter can see what
    arrives and pick one message. Under 26 pixels high it shows the newest
    message only; from 26 pixels on, the ten newest as a list, newest first.
    A press on a row picks that message; the rows that came from the same
    source (the same controller, or the same key, on the same channel) are
    highlighted.

    Message thread only; the ring is written by the audio thread without a
    lock, and the monitor copies single messages out of it. */
class MidiMonitor : public juce::Component,
                    private juce::Timer
{
public:
    MidiMonitor();
    ~MidiMonitor() override;

    /** Entry k of the ring, 0 the newest, going back in time; the default
        message for a k outside the ring. */
    juce::MidiMessage getEntry (int k) const;

    /** Both are controllers of one number, or notes (on or off) of one key,
        on the same channel. */
    static bool isSameSource (const juce::MidiMessage& a, const juce::MidiMessage& b);

    /** The message the user picked last: the framework's default message
        (F0 F7) until then. */
    juce::MidiMessage selectedMessage;

    /** The height from which the list is shown. */
    static constexpr int listHeight = 26;

    /** The pitch of the rows, also for presses. */
    static constexpr int rowPitch = 20;

    static constexpr int numRows = 10;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    int getNumMessages() const;
    int getRingSlot (int k, int writeIndex) const;
    juce::MidiMessage getEntry (int k, int writeIndex) const;
    void drawPlaceholder (juce::Graphics& g);

    std::shared_ptr<MySharedData> sharedData;

    // What the last paint showed of the ring, so that the timer repaints only
    // when a message came in.
    int shownIndex = -1;
    juce::MidiMessage shownNewest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
