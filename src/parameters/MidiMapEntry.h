#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The value an incoming message carries: controller value / 127, note-on
    velocity / 127, the program number (0..127), the 14-bit pitch-wheel
    position / 16129 (so the top of the wheel is slightly above 1); 0 for
    anything else, note-offs included. */
float midiMessageToValue (const juce::MidiMessage& message) noexcept;

/** One learned MIDI mapping of a parameter: the message it answers to, the
    input it came from and how it moves the parameter. Stored as a "mapEntry"
    child of the parameter's "midiMap". */
class MidiMapEntry
{
public:
    /** An entry with the framework's default message, which matches no note
        or controller. */
    MidiMapEntry() = default;

    /** An entry learned from a message of a device; the value is the
        controller value (0..127), the note-on velocity / 127, the program
        number or the pitch-wheel position / 16129. */
    MidiMapEntry (const juce::MidiMessage& learned, const juce::String& deviceName);

    /** The same, for entries made by hand: a controller value of 3 or less
        counts as 0. */
    explicit MidiMapEntry (const juce::MidiMessage& learned);

    /** Note on and off of the same key and channel match each other; other
        messages match on their status byte and first data byte. */
    bool matches (const juce::MidiMessage& other) const noexcept;

    /** The matching rule on raw bytes, for callers that keep messages as bytes. */
    static bool bytesMatch (const juce::uint8* stored, int storedSize, const juce::uint8* incoming, int incomingSize) noexcept;

    /** Matches other's message, with this entry's device empty or equal to other's. */
    bool isDuplicateOf (const MidiMapEntry& other) const;

    /** "NoteOn", "Control", "Program", "PitchWheel", or empty. */
    static juce::String getTypeName (const juce::MidiMessage& message);

    /** The "mapEntry" tree of this entry, keys in their stored order. */
    juce::ValueTree toTree() const;

    /** Rebuilds an entry from a "mapEntry" tree; unknown types keep the default message. */
    static MidiMapEntry fromTree (const juce::ValueTree& tree);

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float value = 0.0f;
    float lastValue = -1.0f;
    bool fine = false;

private:
    static float learnedValueOf (const juce::MidiMessage& message) noexcept;

    JUCE_LEAK_DETECTOR (MidiMapEntry)
};
