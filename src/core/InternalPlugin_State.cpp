// The processor's state as one value tree: the host's blob, a preset's state
// and a member processor's part of its owner's tree.
//
// The state tree, as buildStateTree makes it, in this order:
//   type                the processor's name reduced to letters, digits and '_'
//   properties          a copy of every property of "meta"
//   first children      deep copies of the children of "meta" (its "asset")
//   "session"           only in the host's blob: saveSessionState's data
//   parameter children  "intPlugEnabled", then the parameter array in order
//                       (save mode 0 always, save mode 1 only with "session")
//   gain stage          "Volume", "Pan", "Mute", "Solo"
//   extra state         whatever saveExtraState adds (a member processor's
//                       tree goes in as the first child)
//
// The host's blob is that tree in the framework's binary value-tree stream
// form; the framework's XML block ("VC2!", a length, the XML text) is also
// accepted on load.

#include "InternalPlugin.h"

#include "PresetKeys.h"
#include "SafeXml.h"
#include "ZemblaVersion.h"
#include "shared/SafeFiles.h"

#include <optional>

namespace
{
/** No state of this program comes anywhere near this; anything larger is refused unread. */
constexpr size_t maxStateBytes = 16 * 1024 * 1024;

/** The deepest nesting a state tree may have (the program's own stay below ten levels). */
constexpr int maxStateDepth = 64;

constexpr juce::uint32 xmlBlockMagic = 0x21324356; // "VC2!"

constexpr int stopWaitMs = 5000;

/** The text of an XML block, up to its first NUL. */
std::unique_ptr<juce::XmlElement> xmlFromBlock (const juce::uint8* bytes, int size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    auto textLength = (size_t) juce::jmin (length, size - 8);
    const auto* text = bytes + 8;

    if (const auto* nul = static_cast<const juce::uint8*> (std::memchr (text, 0, textLength)))
        textLength = (size_t) (nul - text);

    return SafeXml::parse (text, textLength);
}
} // namespace

const juce::Identifier InternalPlugin::sessionType { "session" };

//==============================================================================
void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    // A host state still being applied is handed back as it came: the
    // parameters may be half loaded.
    auto tree = getAcceptedState();

    if (! tree.getChildWithName (sessionType).isValid())
        tree = buildStateTree (true);

    juce::MemoryOutputStream out (destData, false);
    tree.writeToStream (out);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    decodeState (data, sizeInBytes, true);
}

void InternalPlugin::decodeState (const void* data, int sizeInBytes, bool fromHost)
{
    stateApplied = true;

    if (data == nullptr || sizeInBytes <= 0 || (size_t) sizeInBytes > maxStateBytes)
        return;

    if (auto xml = xmlFromBlock (static_cast<const juce::uint8*> (data), sizeInBytes))
    {
        applyStateXml (xml.get(), fromHost);
        return;
    }

    // Checked before the framework's reader sees it: that reader trusts every
    // count in the data and recurses without limit.
    if (const auto tree = SafeFiles::readValueTree (data, (size_t) sizeInBytes, maxStateDepth); tree.isValid())
        applyStateTree (tree, fromHost);
}

juce::Identifier InternalPlugin::getStateIdentifier() const
{
    const auto name = getName().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return name.isEmpty() ? juce::Identifier ("invalid") : juce::Identifier (name);
}

juce::ValueTree InternalPlugin::buildStateTree (bool includeSession)
{
    juce::ValueTree root (getStateIdentifier());
    const auto meta = getMetaForReading();

    for (int i = 0; i < meta.getNumProperties(); ++i)
    {
        const auto key = meta.getPropertyName (i);
        root.setProperty (key, meta[key], nullptr);
    }

    // The flag itself, not the snapshot's copy of it, which the message
    // thread renews only a moment after a change made on another thread.
    root.setProperty (PresetKeys::dirty, isPresetDirty(), nullptr);

    for (const auto& child : meta)
        root.appendChild (child.createCopy(), nullptr);

    if (includeSession)
        saveSessionState (root.getOrCreateChildWithName (sessionType, nullptr));

    enabledParam->saveState (root);

    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);

        if (param != nullptr && (param->saveMode == MidiParam::SaveMode::always || (param->saveMode == MidiParam::SaveMode::withSession && includeSession)))
            param->saveState (root);
    }

    node.saveState (root);
    saveExtraState (root);
    return root;
}

void InternalPlugin::applyStateXml (const juce::XmlElement* xml, bool fromHost)
{
    if (xml == nullptr)
        return;

    if (auto tree = SafeXml::toValueTree (*xml); tree.isValid())
        applyStateTree (tree, fromHost);
}

void InternalPlugin::applyStateTree (juce::ValueTree tree, bool fromHost)
{
    if (! tree.isValid())
        return;

    // A job still running (a save, a settings load) ends or finishes first.
    if (! isLoaderThread())
        loader->makeWayForNewState (stopWaitMs);

    if (! fromHost)
        tree.removeChild (tree.getChildWithName (sessionType), nullptr);

    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    int serial = 0;

    {
        const juce::ScopedLock sl (stateApplyLock);

        // Another thread asking for the state meanwhile gets this one back,
        // not half-loaded parameters.
        acceptState (tree.createCopy());
        serial = acceptedSerial.load();

        // A tree without children holds no values: it changes only the trees.
        if (tree.getNumChildren() > 0)
        {
            stateGeneration.fetch_add (1);
            waitForAudioBlocksToEnd();

            {
                // A host reads every value itself once the state is set, and
                // must not hear them back as edits; a preset's values do
                // reach it.
                std::optional<MidiParam::ScopedHostSilence> silence;

                if (fromHost)
                    silence.emplace();

                applyStateValues (tree);
            }

            // A host's project keeps the flag it was saved with, so that
            // saving it again gives the same state; a preset just loaded is
            // clean.
            setPresetDirty (fromHost && (bool) tree.getProperty (PresetKeys::dirty, false));

            // A preset's values reach the host afterwards and must not mark
            // the preset dirty when they come back.
            if (! fromHost)
            {
                finishedJobs |= finishedState;
                postMessageThreadWork();
            }

            stateGeneration.fetch_add (1);
        }

        acceptState ({});
    }

    if (onMessageThread)
    {
        takeStateTrees (tree, serial);
        return;
    }

    // The trees belong to the message thread: it takes them from a copy
    // nobody else holds, unless a newer state has come meanwhile.
    ++treesPending;
    postToMessageThread ([copy = tree.createCopy(), serial] (InternalPlugin& processor)
                         {
        processor.takeStateTrees (copy, serial);
        --processor.treesPending; });
}

void InternalPlugin::applyStateValues (const juce::ValueTree& state)
{
    const auto session = state.getChildWithName (sessionType);

    if (! mainInstance)
        enabledParam->loadState (state);

    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);

        if (param != nullptr && (param->saveMode == MidiParam::SaveMode::always || (param->saveMode == MidiParam::SaveMode::withSession && session.isValid())))
            param->loadState (state);
    }

    node.loadState (state);

    if (session.isValid())
        loadSessionState (session);

    loadExtraState (state);
}

void InternalPlugin::takeStateTrees (juce::ValueTree tree, int serial)
{
    if (serial != acceptedSerial.load())
        return;

    applyPresetMeta (tree);

    if (const auto asset = tree.getChildWithName (PresetKeys::asset); asset.hasProperty (PresetKeys::id))
        applyPresetAsset (asset);

    stateTree = tree;

    // Written into the trees now that they are the ones just taken.
    writeDirtyIntoTrees();

    if (mainInstance && PresetKeys::versionOf (tree) != ZemblaVersion::number)
        requestPresetInfo (false);

    if (tree.getNumChildren() == 0)
        return;

    if (getCurrentPresetName() == defaultPresetName)
        setPresetOwned (true);

    sendChangeMessage();
    updateHostDisplay (ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
}

void InternalPlugin::copyStateTreeLocked (juce::ValueTree parent)
{
    // No message-manager lock: the tree is built from what any thread may
    // read (the meta data's snapshot, the flag, the values), as the owner's
    // own tree is. A host asks for the state on a thread of its choosing,
    // maybe one that its message thread is waiting for, or while the
    // plug-in's message thread is not running at all: waiting for that
    // thread here would never end.
    auto tree = getAcceptedState();

    if (tree.isValid())
    {
        tree = tree.createCopy();
        tree.removeChild (tree.getChildWithName (sessionType), nullptr);
    }
    else
    {
        tree = buildStateTree (false);
    }

    if (parent.isValid())
        parent.addChild (tree, 0, nullptr);
}

void InternalPlugin::applyStateFromParent (juce::ValueTree parent)
{
    const auto child = parent.getChildWithName (getStateIdentifier());

    // The trees start afresh on the message thread; the values below are in
    // force at once. Posted calls run in order, so the reset comes before the
    // trees of the child. The fresh "meta" leaves the dirty flag as the state
    // gives it below (on this thread, maybe long before), rather than reading
    // as dirty; the trees of the child take the flag.
    const auto restart = [] (InternalPlugin& processor, const juce::ValueTree& tree)
    {
        {
            const juce::ScopedValueSetter<bool> following (processor.followingDirtyFlag, true);
            processor.resetMetaAndState();
        }

        processor.applyPresetMeta (tree);
        processor.applyPresetAsset (tree.getChildWithName (PresetKeys::asset));
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        restart (*this, child);
    }
    else
    {
        ++treesPending;
        postToMessageThread ([copy = child.createCopy(), restart] (InternalPlugin& processor)
                             {
            restart (processor, copy);
            --processor.treesPending; });
    }

    if (child.isValid())
    {
        applyStateTree (child.createCopy(), false);

        // Part of its owner's state, it keeps the flag saved with it.
        setPresetDirty ((bool) child.getProperty (PresetKeys::dirty, false));
    }
    else if (! isLoaderThread())
    {
        loader->makeWayForNewState (stopWaitMs);
    }
}

void InternalPlugin::postToMessageThread (std::function<void (InternalPlugin&)> call)
{
    juce::MessageManager::callAsync ([guard = messageThreadGuard, processor = this, call = std::move (call)]
                                     {
        const juce::ScopedLock sl (guard->lock);

        if (guard->alive)
            call (*processor); });
}

void InternalPlugin::stopMessageThreadWork()
{
    {
        const juce::ScopedLock sl (messageThreadGuard->lock);
        messageThreadGuard->alive = false;
    }

    for (auto* parameter : getParameters())
        if (auto* param = dynamic_cast<MidiParam*> (parameter))
            param->detachFromMessageThread();

    for (auto* param : { enabledParam.get(), mixParam.get(), liveParam.get() })
        param->detachFromMessageThread();
}

void InternalPlugin::resetMetaAndState()
{
    metaTree = juce::ValueTree ("meta");
    stateTree = juce::ValueTree ("state");
}

//==============================================================================
void InternalPlugin::acceptState (const juce::ValueTree& tree)
{
    // The tree let go of here is released outside the spin lock.
    auto previous = tree;

    {
        const juce::SpinLock::ScopedLockType sl (acceptedStateLock);
        std::swap (acceptedState, previous);

        if (acceptedState.isValid())
            ++acceptedSerial;
    }
}

bool InternalPlugin::isStateWorkPending() const
{
    return getAcceptedState().isValid() || treesPending.load() != 0 || finishedJobs.load() != 0 || ! loader->isIdle();
}

juce::ValueTree InternalPlugin::getAcceptedState() const
{
    const juce::SpinLock::ScopedLockType sl (acceptedStateLock);
    return acceptedState;
}

void InternalPlugin::refreshMetaSnapshot()
{
    auto copy = metaTree.createCopy();

    {
        const juce::SpinLock::ScopedLockType sl (metaSnapshotLock);
        std::swap (metaSnapshot, copy);
    }
}

juce::ValueTree InternalPlugin::getMetaForReading() const
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return metaTree;

    const juce::SpinLock::ScopedLockType sl (metaSnapshotLock);
    return metaSnapshot;
}
