/*
 * Lists the newest messages of a shared MIDI ring, or just the latest one when the view is too low
 * for the list. Rows count back from the ring's write index, and getRingSlot turns a row into a
 * slot for both painting and clicking. A click picks a message, and paint then highlights the rows
 * from the same source. Paint also records the index and newest message it drew, which the timer
 * compares with the ring to decide on a repaint.
 */
#include "MidiMonitor.h"

#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <cstring>

namespace
{
constexpr int refreshMs = 100;
constexpr int rowHeight = 22;

bool isNote (const juce::MidiMessage& m)
{
    return m.getRawDataSize() >= 2 && m.isNoteOnOrOff();
}

// The sizes are compared first, so memcmp never reads past the shorter message.
bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    return a.getRawDataSize() == b.getRawDataSize()
           && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
}
} // namespace

MidiMonitor::MidiMonitor()
    : sharedData (MySharedData::getInstance())
{
    startTimer (refreshMs);
}

MidiMonitor::~MidiMonitor()
{
    stopTimer();
}

int MidiMonitor::getNumMessages() const
{
    return sharedData->midiMonitorMessages.size();
}

int MidiMonitor::getRingSlot (int k, int writeIndex) const
{
    // Only the ring's own entries: the newest is the one before the write index.
    if (! juce::isPositiveAndBelow (k, MySharedData::MidiMonitorRing::numEntries))
        return -1;

    const auto n = MySharedData::MidiMonitorRing::numEntries;
    // The remainder of a negative number is negative in C++, hence the added n: with 20 entries, a
    // write index of 0 and k = 0, -1 becomes 19. A slot not yet filled then gives -1.
    const auto slot = ((writeIndex - 1 - k) % n + n) % n;
    return slot < getNumMessages() ? slot : -1;
}

// A row without an entry gives a default message, which is neither a note nor a controller and so
// is never highlighted.
juce::MidiMessage MidiMonitor::getEntry (int k, int writeIndex) const
{
    const auto slot = getRingSlot (k, writeIndex);
    return slot >= 0 ? sharedData->midiMonitorMessages.getMessage (slot) : juce::MidiMessage();
}

juce::MidiMessage MidiMonitor::getEntry (int k) const
{
    return getEntry (k, sharedData->midiMonitorMessages.getIndex());
}

// Controllers match by number whatever their value, and a note-on matches the note-off of the same
// note. Both need the same channel, and a controller never matches a note.
bool MidiMonitor::isSameSource (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    if (a.getRawDataSize() < 2 || b.getRawDataSize() < 2 || a.getChannel() != b.getChannel())
        return false;

    if (a.isController() && b.isController())
        return a.getControllerNumber() == b.getControllerNumber();

    return isNote (a) && isNote (b) && a.getNoteNumber() == b.getNoteNumber();
}

//==============================================================================
void MidiMonitor::mouseDown (const juce::MouseEvent& e)
{
    if (getNumMessages() < 1)
        return;

    // Integer division rounds toward zero, so without the check below a y just above the view
    // would count as row 0.
    const auto y = e.getPosition().y;

    // A row outside the ring (above the first, or beyond the twentieth)
    // picks nothing.
    if (y < 0)
        return;

    const auto slot = getRingSlot (y / rowPitch, sharedData->midiMonitorMessages.getIndex());

    if (slot < 0)
        return;

    selectedMessage = sharedData->midiMonitorMessages.getMessage (slot);
    repaint();
}

void MidiMonitor::drawPlaceholder (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("last message received", getLocalBounds(), juce::Justification::centred, true);
}

void MidiMonitor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    // One write index for the whole paint, so that a message coming in
    // meanwhile does not shift half of the rows.
    shownIndex = sharedData->midiMonitorMessages.getIndex();
    // Stored before the branches so that the placeholder and the single-line view update it too;
    // otherwise the timer could keep finding a difference and repaint on each tick.
    shownNewest = getEntry (0, shownIndex);

    if (getNumMessages() < 1)
    {
        drawPlaceholder (g);
    }
    else if (getHeight() < listHeight)
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText (shownNewest.getDescription(), getLocalBounds(), juce::Justification::centred, true);
    }
    else
    {
        const auto text = findColour (StyleSheet::textColourId);
        const auto highlight = findColour (StyleSheet::complementColourId);

        for (int m = 0; m < numRows; ++m)
        {
            const auto message = getEntry (m, shownIndex);
            g.setColour (isSameSource (message, selectedMessage) ? highlight : text);
            g.drawText (message.getDescription(), 4, rowPitch * m, getWidth() - 8, rowHeight, juce::Justification::centredLeft, true);
        }
    }

    g.setColour (findColour (StyleSheet::raisedPanelColourId));
    g.drawRect (getLocalBounds(), 2);
}

void MidiMonitor::visibilityChanged()
{
    if (isVisible())
        startTimer (refreshMs);
    else
        stopTimer();
}

// The bytes are compared as well as the index, so a changed newest entry under an unchanged index
// still repaints.
void MidiMonitor::timerCallback()
{
    // The timer stops only when this component itself is hidden; a hidden parent leaves it
    // running, and this check covers that case.
    if (! isShowing())
        return;

    // New messages show within a tick; a still ring costs no painting.
    if (sharedData->midiMonitorMessages.getIndex() != shownIndex || ! sameBytes (getEntry (0), shownNewest))
        repaint();
}
