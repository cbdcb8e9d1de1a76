#pragma once

#include "MidiMapEntry.h"
#include "shared/MessageThreadHub.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class MySharedData;

/** The MIDI side of a parameter: its learned mappings, the learn mode that
    turns the next note or controller into a mapping, the matching of
    incoming MIDI on the audio thread, and the "midiMap" child of the
    processor's settings tree that keeps the mappings.

    Threads. processMidi runs on the host's audio thread and neither locks nor
    allocates: it matches against an immutable table of the mappings that the
    other threads publish through an atomic pointer (a replaced table is
    released on the message thread a few seconds later, long after any block
    that could still read it). A mapping learned on the audio thread goes into
    a small fixed-capacity queue that later events of the same block already
    match; the message thread takes it from there, writes the tree, publishes
    a new table and shows the "Mapped " notice. Everything else (the list of
    entries, the tree, the menus) belongs to the message thread, or to the
    load thread while it loads the settings, and is guarded by entriesLock,
    which the audio thread never takes. */
class MidiLearner : public juce::ChangeBroadcaster
{
public:
    MidiLearner();
    ~MidiLearner() override;

    /** Learns from or matches every note and controller event of a block.
        Audio thread. Always returns false; out is not written. */
    bool processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out, const juce::String& device, float current);

    /** Finds the first mapping that answers to the message and records the
        message's value in it. Lock-free; any thread. */
    bool matchMessage (const juce::MidiMessage& message, const juce::String& device, bool includeFine);

    /** Called with the value of a matched message; the parameter overrides it. */
    virtual void handleMidiValue (float value, double time);
    virtual int getMidiValue();

    void startLearning();
    void clearMidiMap();
    void addMapEntry (const MidiMapEntry& entry);
    void loadMidiMap (juce::ValueTree tree);
    void setFine (const juce::MidiMessage& message, bool shouldBeFine);

    /** Appends the learn items and, under "Mapped:", one item per mapping,
        newest first, with the id mappedIdBase + the mapping's index. */
    void addLearnMenuItems (juce::PopupMenu& menu, int mappedIdBase = 3);
    bool showLearnMenu (juce::Component* target);
    void handleLearnMenuResult (int id);

    bool isLearning() const noexcept { return learning.load(); }
    bool hasMidiMap() const noexcept;
    bool hasEntryAtFull() const noexcept;

    int getNumMapEntries() const;
    MidiMapEntry getMapEntry (int index) const;

    void setInverted (bool shouldBeInverted) noexcept { inverted.store (shouldBeInverted); }
    bool isInverted() const noexcept { return inverted.load(); }

    /** The display name, "none" when empty. */
    juce::String getName() const;

    /** Sets the display name and, while it is still "none", the state
        identifier derived from it (letters, digits and '_'). */
    void setStateIdentifier (const juce::String& newName);

    juce::Identifier getStateIdentifier() const { return identifier; }
    juce::ValueTree getSettingsTree() const { return settings; }

    /** Menu ids of the learn items. */
    enum MenuIds
    {
        learnItemId = 221,
        clearItemId = 222
    };

    /** Texts of the learn notices. */
    static const juce::String waitingNotice;
    static const juce::String mappedNoticePrefix;

    /** Where the learn notices go; by default the editor's notification
        display. Tests and headless hosts may redirect them. Message thread. */
    static std::function<void (const juce::String&)>& noticeSink();

protected:
    /** Work that other threads leave for the message thread runs here, on
        the message thread, shortly after requestMessageThreadWork. Overrides
        call the base. */
    virtual void handleMessageThreadWork();

    /** Asks for handleMessageThreadWork; any thread, lock-free. */
    void requestMessageThreadWork() noexcept;

public:
    /** Ends the work left for the message thread: what is pending is dropped,
        a call in progress is waited for, and nothing runs afterwards. Called
        before the owner goes, on whatever thread deletes it. */
    void detachFromMessageThread();

protected:
    /** Releases an object that another thread may still be reading a few
        seconds from now, on the message thread. */
    void retireLater (std::shared_ptr<void> object);

    std::shared_ptr<MySharedData> sharedData;

    // The parameter's normalised value as the block began, updated by coarse
    // matches. Written and read on the audio thread; atomic for readers elsewhere.
    std::atomic<float> current { -1.0f };

    juce::Identifier identifier { "none" };
    juce::String name { "none" };

    // Written by menus and settings loading, read by the audio thread.
    std::atomic<bool> inverted { false };

private:
    struct MatchTable;

    /** One mapping learned on the audio thread, waiting for the message thread. */
    struct LearnedSlot
    {
        std::array<juce::uint8, 3> bytes {};
        int numBytes = 0;
        juce::String device; // emptied again by the message thread once taken
        std::atomic<float> lastValue { -1.0f };
    };

    static constexpr int learnedCapacity = 8;

    void fillLearnMenu (juce::PopupMenu& menu, std::optional<juce::Colour> mappedColour, int mappedIdBase);
    void rebuildMatchTableLocked();
    void takeLearnedEntries();
    juce::ValueTree getMapTreeLocked();
    bool matchInTable (const juce::uint8* bytes, int numBytes, const juce::String& device, bool includeFine, float value) noexcept;

    std::atomic<bool> learning { false };

    // Message and load threads only, under entriesLock.
    juce::CriticalSection entriesLock;
    juce::OwnedArray<MidiMapEntry> entries;
    juce::ValueTree settings { "settings" };
    std::unique_ptr<MatchTable> ownedTable;

    // The table the audio thread matches against (published with release,
    // read with acquire).
    std::atomic<MatchTable*> liveTable { nullptr };

    // Single producer (audio thread), single consumer (message thread).
    std::array<LearnedSlot, learnedCapacity> learnedSlots;
    std::atomic<juce::uint32> learnedWritten { 0 }, learnedTaken { 0 };

    // Last, so that it goes first; stopped by detachFromMessageThread.
    MessageThreadHub::Work messageThreadWork;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearner)
};
