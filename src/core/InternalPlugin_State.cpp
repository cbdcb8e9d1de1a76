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
#include "shared/SafeFiles.h"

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

    for (const auto& child : meta)
        root.appendChild (child.createCopy(), nullptr);

    if (includeSession)
        saveSessionState (root.getOrCreateChildWithName (sessionType, nullptr));

    enabledParam->saveState (root);

    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);

        if (param != nullptr && (param->saveMode == 0 || (param->saveMode == 1 && includeSession)))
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

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The trees belong to the message thread: the state is taken there,
        // from a copy nobody else holds. Until then the host reads it back.
        auto copy = tree.createCopy();

        if (! fromHost)
            copy.removeChild (copy.getChildWithName (sessionType), nullptr);

        acceptState (copy);

        juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this), copy, fromHost]
        {
            if (auto* processor = weak.get())
                processor->applyStateTree (copy, fromHost);
        });

        return;
    }

    loader->makeWayForNewState (stopWaitMs);

    applyPresetMeta (tree);

    if (const auto asset = tree.getChildWithName (PresetKeys::asset); asset.hasProperty (PresetKeys::id))
        applyPresetAsset (asset);

    if (! fromHost)
        tree.removeChild (tree.getChildWithName (sessionType), nullptr);

    acceptState (tree.createCopy());
    stateTree = tree;

    if (mainInstance && PresetKeys::versionOf (tree) != 8.27f)
        requestPresetInfo (false);

    loadRequests.sendChangeMessage();
}

void InternalPlugin::copyStateTreeLocked (juce::ValueTree parent)
{
    // Gives up waiting when this thread is asked to stop (a job being cleared
    // out of the way); the tree is then built without the lock, from the
    // meta data's snapshot.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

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
    if (! isLoaderThread())
        loader->makeWayForNewState (stopWaitMs);

    const auto child = parent.getChildWithName (getStateIdentifier());

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        takeStateFromParent (child);
        return;
    }

    // Usually the owner's load/save thread: the owner's tree is its own copy,
    // this processor's trees belong to the message thread.
    auto copy = child.createCopy();

    if (copy.isValid())
        acceptState (copy);

    juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this), copy]
    {
        if (auto* processor = weak.get())
            processor->takeStateFromParent (copy);
    });
}

void InternalPlugin::takeStateFromParent (juce::ValueTree child)
{
    resetMetaAndState();
    applyPresetMeta (child);
    applyPresetAsset (child.getChildWithName (PresetKeys::asset));

    if (child.isValid())
        applyStateTree (child, false);
}

void InternalPlugin::resetMetaAndState()
{
    metaTree = juce::ValueTree ("meta");
    stateTree = juce::ValueTree ("state");
}

//==============================================================================
void InternalPlugin::acceptState (const juce::ValueTree& tree)
{
    auto previous = tree;

    {
        const juce::SpinLock::ScopedLockType sl (acceptedStateLock);
        std::swap (acceptedState, previous);
        ++acceptedSerial;
    }
}

bool InternalPlugin::isStateWorkPending() const
{
    return getAcceptedState().isValid() || finishedJobs.load() != 0 || ! loader->isIdle();
}

juce::ValueTree InternalPlugin::getAcceptedState() const
{
    const juce::SpinLock::ScopedLockType sl (acceptedStateLock);
    return acceptedState;
}

void InternalPlugin::takeAcceptedStateIfUnchanged (int serial)
{
    juce::ValueTree previous;

    {
        const juce::SpinLock::ScopedLockType sl (acceptedStateLock);

        if (acceptedSerial.load() == serial)
            std::swap (acceptedState, previous);
    }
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
