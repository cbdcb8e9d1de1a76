/*
 * Turns incoming notes and controllers into parameter values and keeps the list of mappings that
 * decides which of them count. processMidi either puts the event that ends learn mode into a small
 * queue, or looks it up with matchInTable and hands the result to handleMidiValue. On the message
 * thread takeLearnedEntries empties that queue through addMapEntry. Changes to the list are made
 * under entriesLock and end in rebuildMatchTableLocked, because matching looks at the published
 * table and the queue, not at the list.
 */
#include "MidiLearner.h"

#include "shared/MessageThreadHub.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

namespace
{
const juce::Identifier midiMapType { "midiMap" };
const juce::Identifier controllerNumberKey { "controllerNumber" };
const juce::Identifier numberKey { "number" };
const juce::Identifier fineKey { "fine" };

// Masking off the channel leaves the kind of message: 0x93 becomes 0x90, a note-on. Pitch wheel
// and program change are turned away, so processMidi neither learns nor matches them.
bool isNoteOrController (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes != 3)
        return false;

    const auto kind = data[0] & 0xf0;
    return kind == 0x80 || kind == 0x90 || kind == 0xb0;
}
} // namespace

//==============================================================================
/** The mappings as the audio thread matches them: plain bytes, never changed
    once published. Only lastValue is written, by whichever thread matches. */
struct MidiLearner::MatchTable
{
    // Slot i mirrors entries[i]; getMapEntry relies on the two sharing an index.
    struct Slot
    {
        std::array<juce::uint8, 3> bytes {};
        int numBytes = 0;
        bool fine = false;
        juce::String device;
        std::atomic<float> lastValue { -1.0f };
    };

    // An empty list still allocates one slot, but size stays 0, so the loops over the table never
    // look at it.
    explicit MatchTable (const juce::OwnedArray<MidiMapEntry>& source)
        : size (source.size())
        , slots (new Slot[(size_t) juce::jmax (1, source.size())])
    {
        for (int i = 0; i < size; ++i)
        {
            const auto& entry = *source.getUnchecked (i);
            auto& slot = slots[(size_t) i];
            // The slot holds three bytes, so a longer message is cut to fit.
            slot.numBytes = juce::jmin (3, entry.message.getRawDataSize());
            std::copy_n (entry.message.getRawData(), slot.numBytes, slot.bytes.begin());
            slot.fine = entry.fine;
            slot.device = entry.device;
            slot.lastValue = entry.lastValue;
        }
    }

    const int size;
    std::unique_ptr<Slot[]> slots;
};

//==============================================================================
const juce::String MidiLearner::waitingNotice { " Waiting for Midi " };
const juce::String MidiLearner::mappedNoticePrefix { "Mapped " };

// The sink is built on first use and returned by reference, so assigning to the result replaces
// it. An empty function silences the notices, since callers test it first.
std::function<void (const juce::String&)>& MidiLearner::noticeSink()
{
    static std::function<void (const juce::String&)> sink = [] (const juce::String& text)
    { postNotification (text); };

    return sink;
}

MidiLearner::MidiLearner()
    : sharedData (MySharedData::getInstance())
    , messageThreadWork ([this]
                         { handleMessageThreadWork(); })
{
    // No lock is needed yet, as no other thread can know the object. From here on liveTable points
    // to a table, if only an empty one.
    rebuildMatchTableLocked();
}

// Work is stopped before any member goes. An override of handleMessageThreadWork is already out of
// reach here, so a derived class whose override uses its own members must detach in its own
// destructor. Clearing the weak references makes a menu callback that arrives later find null.
MidiLearner::~MidiLearner()
{
    detachFromMessageThread();
    masterReference.clear();
}

void MidiLearner::detachFromMessageThread()
{
    // Waits for a call in progress; nothing posted runs afterwards.
    messageThreadWork.stop();
}

void MidiLearner::handleMidiValue (float, double) {}

int MidiLearner::getMidiValue()
{
    return 0;
}

void MidiLearner::requestMessageThreadWork() noexcept
{
    messageThreadWork.postFromAnyThread();
}

// A shared_ptr<void> made from a typed one keeps the deleter of the real type, so any kind of
// object can be retired this way.
void MidiLearner::retireLater (std::shared_ptr<void> object)
{
    MessageThreadHub::getInstance()->retireOnMessageThreadLater (std::move (object));
}

void MidiLearner::handleMessageThreadWork()
{
    takeLearnedEntries();
}

//==============================================================================
bool MidiLearner::matchInTable (const juce::uint8* bytes, int numBytes, const juce::String& device, bool includeFine, float value) noexcept
{
    // A fine mapping answers only when includeFine is set; an ordinary one answers either way. An
    // empty incoming device matches slots of every device, while a named one must equal the
    // slot's.
    const auto accepts = [&] (bool fine, const juce::String& slotDevice, const juce::uint8* stored, int storedSize)
    {
        if (fine && ! includeFine)
            return false;

        if (device.isNotEmpty() && device != slotDevice)
            return false;

        return MidiMapEntry::bytesMatch (stored, storedSize, bytes, numBytes);
    };

    // Pending learned mappings first look at the consumer's position: if it
    // has moved on, the table loaded below already holds what it took.
    const auto taken = learnedTaken.load (std::memory_order_acquire);
    // Pairs with the release store in processMidi: the slots before this position are completely
    // filled.
    const auto written = learnedWritten.load (std::memory_order_acquire);

    if (auto* table = liveTable.load (std::memory_order_acquire))
    {
        for (int i = 0; i < table->size; ++i)
        {
            auto& slot = table->slots[(size_t) i];

            if (accepts (slot.fine, slot.device, slot.bytes.data(), slot.numBytes))
            {
                slot.lastValue.store (value);
                return true;
            }
        }
    }

    // The counters run on and may wrap, hence != rather than <. The capacity of 8 divides the
    // 32-bit range, so the slot order survives the wrap; position 9 is slot 1.
    for (auto i = taken; i != written; ++i)
    {
        auto& slot = learnedSlots[i % (juce::uint32) learnedCapacity];

        // The device of a mapping still waiting here is not compared: the
        // message thread may be taking it right now.
        if (accepts (false, device, slot.bytes.data(), slot.numBytes))
        {
            slot.lastValue.store (value);
            return true;
        }
    }

    return false;
}

bool MidiLearner::matchMessage (const juce::MidiMessage& message, const juce::String& device, bool includeFine)
{
    return matchInTable (message.getRawData(), message.getRawDataSize(), device, includeFine, midiMessageToValue (message));
}

bool MidiLearner::processMidi (juce::MidiBuffer& in, juce::MidiBuffer&, const juce::String& device, float currentValue)
{
    current.store (currentValue);

    if (! learning.load() && ! hasMidiMap())
        return false;

    constexpr auto step = 1.0f / 127.0f;

    for (const auto metadata : in)
    {
        if (! isNoteOrController (metadata.data, metadata.numBytes))
            continue;

        // At most three bytes: the message keeps them inline, no allocation.
        const juce::MidiMessage message (metadata.data, metadata.numBytes, metadata.samplePosition);

        if (learning.load())
        {
            // Cleared before anything else, so one request learns one event. Later events of the
            // block are matched, the new mapping included.
            learning.store (false);
            // Relaxed is enough, because this thread is the only one that writes the counter.
            const auto written = learnedWritten.load (std::memory_order_relaxed);

            // The unsigned difference is the number of waiting slots, even across a wrap. With 10
            // written and 2 taken all 8 are in use, and the event is not stored.
            if (written - learnedTaken.load (std::memory_order_acquire) < (juce::uint32) learnedCapacity)
            {
                auto& slot = learnedSlots[written % (juce::uint32) learnedCapacity];
                std::copy_n (metadata.data, 3, slot.bytes.begin());
                slot.numBytes = 3;
                slot.device = device;
                // -1 lies outside the values a match records and means that none has been recorded
                // yet.
                slot.lastValue.store (-1.0f);
                // Must come after the slot is filled: this store is what lets the other threads
                // read it.
                learnedWritten.store (written + 1, std::memory_order_release);
                requestMessageThreadWork();
            }

            // The learned event only makes the mapping; it does not move the parameter.
            continue;
        }

        const auto value = midiMessageToValue (message);
        float x = 0.0f;

        // Ordinary mappings are tried first. The second pass admits fine ones too, so a message
        // with both kinds of mapping acts as coarse.
        if (matchInTable (metadata.data, metadata.numBytes, device, false, value))
        {
            // Kept so that fine events later in the block build on this position.
            current.store (value);
            x = value;
        }
        else if (matchInTable (metadata.data, metadata.numBytes, device, true, value))
        {
            const auto coarse = current.load();
            // The coarse value is cut down to a multiple of 1/127 and the fine value fills the
            // step above it. From 0.5 the base is 63/127, about 0.496; a fine value of 1 adds a
            // whole step and gives 64/127, about 0.504. current stays as it was, so fine events
            // replace each other instead of adding up.
            x = coarse - std::fmod (coarse, step) + value / 127.0f;
        }
        else
        {
            continue;
        }

        handleMidiValue (x, (double) metadata.samplePosition);
    }

    return false;
}

bool MidiLearner::hasMidiMap() const noexcept
{
    // Mappings still in the queue count, because matchInTable already answers to them.
    if (learnedWritten.load() != learnedTaken.load())
        return true;

    auto* table = liveTable.load (std::memory_order_acquire);
    return table != nullptr && table->size > 0;
}

// Plain equality works because 127 / 127 is exactly 1; a controller at 126 gives about 0.992 and
// does not count.
bool MidiLearner::hasEntryAtFull() const noexcept
{
    if (auto* table = liveTable.load (std::memory_order_acquire))
        for (int i = 0; i < table->size; ++i)
            if (table->slots[(size_t) i].lastValue.load() == 1.0f)
                return true;

    for (auto i = learnedTaken.load(); i != learnedWritten.load(); ++i)
        if (learnedSlots[i % (juce::uint32) learnedCapacity].lastValue.load() == 1.0f)
            return true;

    return false;
}

//==============================================================================
void MidiLearner::takeLearnedEntries()
{
    // Notices are collected under the lock and shown after it is released, so the sink never runs
    // while this method holds it.
    juce::StringArray notices;

    {
        const juce::ScopedLock sl (entriesLock);
        const auto taken = learnedTaken.load (std::memory_order_relaxed);
        const auto written = learnedWritten.load (std::memory_order_acquire);

        if (taken == written)
            return;

        for (auto i = taken; i != written; ++i)
        {
            auto& slot = learnedSlots[i % (juce::uint32) learnedCapacity];
            const juce::MidiMessage message (slot.bytes.data(), slot.numBytes);
            MidiMapEntry entry (message, slot.device);
            // The slot may have been matched while it waited, so its value is carried over.
            entry.lastValue = slot.lastValue.load();

            // Takes entriesLock a second time, which works because juce::CriticalSection is
            // re-entrant.
            addMapEntry (entry);
            notices.add (mappedNoticePrefix + slot.device + message.getDescription());
            // Emptied before learnedTaken moves on, since after that the audio thread may fill the
            // slot again.
            slot.device = {};
        }

        // The table that holds the new mappings is published before the
        // audio thread is told they have been taken.
        learnedTaken.store (written, std::memory_order_release);
    }

    for (const auto& notice : notices)
        if (auto& sink = noticeSink())
            sink (notice);
}

// A ValueTree is a handle to shared data, so what callers change here changes the tree given to
// loadMidiMap. Call with entriesLock held.
juce::ValueTree MidiLearner::getMapTreeLocked()
{
    auto own = settings.getOrCreateChildWithName (identifier, nullptr);
    return own.getOrCreateChildWithName (midiMapType, nullptr);
}

// Readers see either the old table or the new one, complete. The old one is retired only after the
// pointer has moved, because a block in progress may still be reading it. Apart from the
// constructor, callers hold entriesLock.
void MidiLearner::rebuildMatchTableLocked()
{
    auto fresh = std::make_unique<MatchTable> (entries);
    liveTable.store (fresh.get(), std::memory_order_release);

    if (ownedTable != nullptr)
        retireLater (std::shared_ptr<MatchTable> (ownedTable.release()));

    ownedTable = std::move (fresh);
}

void MidiLearner::startLearning()
{
    learning.store (true);

    if (auto& sink = noticeSink())
        sink (waitingNotice);

    sendChangeMessage();
}

void MidiLearner::clearMidiMap()
{
    const juce::ScopedLock sl (entriesLock);

    // Mappings learned but not yet taken are dropped with the rest.
    for (auto i = learnedTaken.load(); i != learnedWritten.load(); ++i)
        learnedSlots[i % (juce::uint32) learnedCapacity].device = {};

    learnedTaken.store (learnedWritten.load(), std::memory_order_release);

    entries.clear();
    // The stored children go too, or the mappings would return with the next load.
    getMapTreeLocked().removeAllChildren (nullptr);
    learning.store (false);
    rebuildMatchTableLocked();
}

// List, tree and table change under one lock, so their indices agree for other callers. Duplicates
// are not checked here as they are in loadMidiMap. Listeners are told after the lock is released.
void MidiLearner::addMapEntry (const MidiMapEntry& entry)
{
    {
        const juce::ScopedLock sl (entriesLock);
        entries.add (new MidiMapEntry (entry));
        learning.store (false);
        getMapTreeLocked().appendChild (entry.toTree().createCopy(), nullptr);
        rebuildMatchTableLocked();
    }

    sendChangeMessage();
}

// Entries already listed stay and take part in the duplicate test, so reading the same tree twice
// adds nothing.
void MidiLearner::loadMidiMap (juce::ValueTree tree)
{
    static const juce::String allowed ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
    const auto id = identifier.toString();

    // The identifier names the child that holds the mappings; an unsuitable one returns before
    // anything has changed.
    if (id.isEmpty() || ! id.containsOnly (allowed))
        return;

    const juce::ScopedLock sl (entriesLock);
    settings = tree;
    const auto map = getMapTreeLocked();

    for (const auto& child : map)
    {
        auto entry = std::make_unique<MidiMapEntry> (MidiMapEntry::fromTree (child));
        bool duplicate = false;

        // The listed mapping is the one asked: without a device it covers the same message from
        // any device, but one with a device does not cover a mapping that has none.
        for (auto* listed : entries)
            duplicate = duplicate || listed->isDuplicateOf (*entry);

        // A stored duplicate is left out, and the mappings after it are
        // still read.
        if (! duplicate)
            entries.add (entry.release());
    }

    rebuildMatchTableLocked();
}

void MidiLearner::setFine (const juce::MidiMessage& message, bool shouldBeFine)
{
    const juce::ScopedLock sl (entriesLock);
    auto map = getMapTreeLocked();

    const auto markFirstChild = [&map, shouldBeFine] (const juce::Identifier& key, int number)
    {
        for (auto child : map)
        {
            // The default of -1 keeps children without the key from matching, as real numbers run
            // from 0 to 127.
            if ((int) child.getProperty (key, -1) == number)
            {
                child.setProperty (fineKey, shouldBeFine, nullptr);
                return;
            }
        }
    };

    // The channel is not compared: controller 7 on channel 1 also marks a mapping of controller 7
    // on channel 2.
    for (auto* entry : entries)
    {
        if (message.isController() && entry->message.isController()
            && entry->message.getControllerNumber() == message.getControllerNumber())
        {
            entry->fine = shouldBeFine;
            markFirstChild (controllerNumberKey, message.getControllerNumber());
        }
        else if (message.isNoteOnOrOff() && entry->message.isNoteOnOrOff()
                 && entry->message.getNoteNumber() == message.getNoteNumber())
        {
            entry->fine = shouldBeFine;
            markFirstChild (numberKey, message.getNoteNumber());
        }
    }

    // The table holds its own copies of the fine flags, so the change takes effect only through a
    // new one.
    rebuildMatchTableLocked();
}

int MidiLearner::getNumMapEntries() const
{
    const juce::ScopedLock sl (entriesLock);
    return entries.size();
}

MidiMapEntry MidiLearner::getMapEntry (int index) const
{
    const juce::ScopedLock sl (entriesLock);

    // An index out of range yields null from OwnedArray, and the caller gets a default entry.
    if (auto* entry = entries[index])
    {
        auto copy = *entry;

        // Matches record their value in the table and not in the entry, so the newer value is read
        // from there.
        if (auto* table = liveTable.load(); table != nullptr && index < table->size)
            copy.lastValue = table->slots[(size_t) index].lastValue.load();

        return copy;
    }

    return {};
}

//==============================================================================
void MidiLearner::handleLearnMenuResult (int id)
{
    // Other results, such as 0 for a dismissed menu or the id of a mapping, do nothing.
    if (id == learnItemId)
        startLearning();
    else if (id == clearItemId)
        clearMidiMap();
}

//==============================================================================
juce::String MidiLearner::getName() const
{
    return name.isEmpty() ? juce::String ("none") : name;
}

void MidiLearner::setStateIdentifier (const juce::String& newName)
{
    name = newName;
    const auto cut = newName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

    // Set once, because the mappings are stored under this name; "Cutoff 1" becomes "Cutoff1". A
    // name with no usable character leaves "none" in place for a later call.
    if (cut.isNotEmpty() && identifier == juce::Identifier ("none"))
        identifier = cut;
}
