/*
 * Describes one mapping: the learned message, its device and its fine flag, with conversions to
 * and from the settings tree. bytesMatch decides whether two messages mean the same control, and
 * both matches and the table lookup of the audio thread rest on it. toTree and fromTree need to
 * keep only what that comparison looks at, plus the value, so a message read back answers to the
 * same input even where its other bytes differ.
 */
#include "MidiMapEntry.h"

namespace
{
const juce::Identifier mapEntryType { "mapEntry" };
const juce::Identifier deviceKey { "device" };
const juce::Identifier typeKey { "type" };
const juce::Identifier channelKey { "channel" };
const juce::Identifier numberKey { "number" };
const juce::Identifier valueKey { "midiValueNormalized" };
const juce::Identifier deviceModeKey { "deviceMode" };
const juce::Identifier fineKey { "fine" };
const juce::Identifier controllerNumberKey { "controllerNumber" };
const juce::Identifier controllerValueKey { "controllerValue" };

// The third byte holds the high seven bits and the second the low seven. A centred wheel, 0x40 and
// 0x00, gives 8192 / 16129, about 0.508.
float pitchWheelValue (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    return (float) ((data[2] << 7) | data[1]) / 16129.0f;
}
} // namespace

// Controllers and velocities are scaled to 0..1, but a program number is returned as it is:
// program 5 gives 5.0. Note-offs, and note-ons with velocity 0, give 0.
float midiMessageToValue (const juce::MidiMessage& message) noexcept
{
    if (message.isController())
        return (float) message.getControllerValue() / 127.0f;

    if (message.isNoteOn (false))
        return (float) message.getVelocity() / 127.0f;

    if (message.isProgramChange())
        return (float) message.getProgramChangeNumber();

    if (message.isPitchWheel())
        return pitchWheelValue (message);

    return 0.0f;
}

// A controller keeps its raw position here, so 64 stays 64 where midiMessageToValue would give
// about 0.504.
float MidiMapEntry::learnedValueOf (const juce::MidiMessage& learned) noexcept
{
    if (learned.isController())
        return (float) learned.getControllerValue();

    return midiMessageToValue (learned);
}

MidiMapEntry::MidiMapEntry (const juce::MidiMessage& learned, const juce::String& deviceName)
    : device (deviceName)
    , message (learned)
    , value (learnedValueOf (learned))
{
}

MidiMapEntry::MidiMapEntry (const juce::MidiMessage& learned)
    : message (learned)
    , value (learnedValueOf (learned))
{
    // Without a device name, controller positions 0 to 3 are stored as 0; 4 stays 4.
    if (learned.isController() && learned.getControllerValue() <= 3)
        value = 0.0f;
}

// Velocity and controller value are ignored, so a mapping answers to every position of its
// control. The size test also ensures that both messages have the second byte read below.
bool MidiMapEntry::bytesMatch (const juce::uint8* mine, int mySize, const juce::uint8* theirs, int theirSize) noexcept
{
    if (mySize != theirSize || theirSize < 2)
        return false;

    // Covers note-off and note-on on all sixteen channels. A mapping learned from 0x90 60
    // therefore answers to 0x80 60 as well, but not to 0x91 60.
    const auto isNote = [] (juce::uint8 status)
    { return status >= 0x80 && status <= 0x9f; };

    if (isNote (mine[0]) && isNote (theirs[0]))
        return (mine[0] & 0x0f) == (theirs[0] & 0x0f) && mine[1] == theirs[1];

    return mine[0] == theirs[0] && mine[1] == theirs[1];
}

bool MidiMapEntry::matches (const juce::MidiMessage& other) const noexcept
{
    return bytesMatch (message.getRawData(), message.getRawDataSize(), other.getRawData(), other.getRawDataSize());
}

// Not symmetric: an entry without a device covers the other whatever its device, but not the other
// way round.
bool MidiMapEntry::isDuplicateOf (const MidiMapEntry& other) const
{
    return matches (other.message) && (device.isEmpty() || device == other.device);
}

juce::String MidiMapEntry::getTypeName (const juce::MidiMessage& m)
{
    // Note-offs are saved as note-ons too, which changes nothing for matching because bytesMatch
    // treats them alike.
    if (m.isNoteOnOrOff())
        return "NoteOn";

    if (m.isController())
        return "Control";

    if (m.isProgramChange())
        return "Program";

    if (m.isPitchWheel())
        return "PitchWheel";

    return {};
}

juce::ValueTree MidiMapEntry::toTree() const
{
    juce::ValueTree tree (mapEntryType);
    const auto numBytes = message.getRawDataSize();
    const auto* data = message.getRawData();

    tree.setProperty (deviceKey, device, nullptr);
    tree.setProperty (typeKey, getTypeName (message), nullptr);
    tree.setProperty (channelKey, message.getChannel(), nullptr);
    // The second byte is the note, controller or program number, or the low byte of the wheel: the
    // byte that bytesMatch compares.
    tree.setProperty (numberKey, numBytes > 1 ? (int) data[1] : 0, nullptr);
    tree.setProperty (valueKey, (double) value, nullptr);
    tree.setProperty (deviceModeKey, deviceMode, nullptr);
    tree.setProperty (fineKey, fine, nullptr);

    if (message.isController())
    {
        tree.setProperty (controllerNumberKey, message.getControllerNumber(), nullptr);
        tree.setProperty (controllerValueKey, message.getControllerValue(), nullptr);
    }

    return tree;
}

MidiMapEntry MidiMapEntry::fromTree (const juce::ValueTree& tree)
{
    MidiMapEntry entry;
    entry.device = tree.getProperty (deviceKey, juce::String()).toString();
    entry.deviceMode = (int) tree.getProperty (deviceModeKey, 0);
    entry.value = (float) (double) tree.getProperty (valueKey, 0.0);

    // Forces the channel into 1..16, as the message factories need: a missing channel becomes 1
    // and 20 becomes 16.
    const auto channel = juce::jlimit (0, 15, (int) tree.getProperty (channelKey, 0) - 1) + 1;
    // Data bytes have seven bits, so a stored 200 is read as 72.
    const auto number = (int) tree.getProperty (numberKey, 0) & 0x7f;
    const auto controllerValue = (int) tree.getProperty (controllerValueKey, 0) & 0x7f;
    const auto type = tree.getProperty (typeKey).toString();

    // The velocity is rebuilt from the normalised value, about 0.787 giving 100. An unknown type
    // leaves the default message in place.
    if (type == "NoteOn")
        entry.message = juce::MidiMessage::noteOn (channel, number, (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (entry.value * 127.0f)));
    else if (type == "Control")
        entry.message = juce::MidiMessage::controllerEvent (channel, number, controllerValue);
    else if (type == "Program")
        entry.message = juce::MidiMessage::programChange (channel, number);
    else if (type == "PitchWheel")
        // The stored number is the low byte of the wheel position and the
        // value its normalised position; the low byte alone decides matching.
        entry.message = juce::MidiMessage::pitchWheel (channel, (juce::jlimit (0, 127, juce::roundToInt (entry.value * 16129.0f) >> 7) << 7) | number);

    entry.fine = (bool) tree.getProperty (fineKey, false);
    return entry;
}
