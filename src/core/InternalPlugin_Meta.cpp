// The current preset's meta data: the catalogue merge, the dirty and owned
// flags, live mode and the processor's listener callbacks.

#include "InternalPlugin.h"

#include "PresetFiles.h"
#include "PresetKeys.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

namespace
{
/** Keys that the store's replies carry but a catalogue entry never keeps. */
const juce::StringArray& droppedKeys()
{
    static const juce::StringArray keys { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion", "grovmart_asset_id", "grovemart_producer_name" };
    return keys;
}

bool is (const juce::Identifier& key, const char* name)
{
    return key.toString().equalsIgnoreCase (name);
}

/** The tree's own name for a property, matched ignoring case ("Pack" and
    "pack" are one key); the name itself when the tree has no such property. */
juce::Identifier keyIn (const juce::ValueTree& tree, const juce::Identifier& key)
{
    if (tree.hasProperty (key))
        return key;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (is (tree.getPropertyName (i), key.toString().toRawUTF8()))
            return tree.getPropertyName (i);

    return key;
}

juce::var valueIn (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return tree[keyIn (tree, key)];
}
} // namespace

//==============================================================================
void InternalPlugin::applyPresetMeta (juce::ValueTree incoming)
{
    // Never waits: a job holding the lock may be waiting for this thread.
    const juce::ScopedTryLock tl (lock);

    if (! tl.isLocked())
        return;

    const auto name = valueIn (incoming, PresetKeys::name).toString();

    if (name.isEmpty() || valueIn (incoming, PresetKeys::productName).toString() != getName()
        || ! incoming.hasProperty (keyIn (incoming, PresetKeys::id)))
        return;

    auto entry = findOrCreatePresetNode (name);

    if (entry == incoming)
        return;

    const auto idOf = [] (const juce::ValueTree& tree)
    { return (int) tree.getProperty (keyIn (tree, PresetKeys::id), -1); };
    const auto entryId = idOf (entry);
    const auto incomingId = idOf (incoming);

    // The entry belongs to another store item: replaced only when it is the
    // same preset of the same pack.
    if (entryId != -1 && entryId != incomingId)
    {
        if (valueIn (entry, PresetKeys::name).toString().equalsIgnoreCase (name)
            && valueIn (entry, PresetKeys::pack).toString().equalsIgnoreCase (valueIn (incoming, PresetKeys::pack).toString()))
            entry.copyPropertiesAndChildrenFrom (incoming, nullptr);

        return;
    }

    if (incoming.getType().toString().equalsIgnoreCase ("asset"))
        return;

    const auto entryVersion = PresetKeys::versionOf (entry);
    const auto incomingVersion = PresetKeys::versionOf (incoming);

    if (entryVersion > incomingVersion && entryVersion > 1.0f)
        return;

    if (incomingVersion > entryVersion && entryVersion > 1.0f)
    {
        // The local file is outdated.
        if (const auto file = getPresetFile (name); file.existsAsFile())
            PresetFiles::deleteFileInside (file, getPresetFolder());

        requestPresetDownload (name);
    }

    for (int i = 0; i < incoming.getNumProperties(); ++i)
    {
        const auto key = incoming.getPropertyName (i);
        const auto& value = incoming[key];

        if (is (key, "state") || is (key, "dirty"))
            continue;

        if ((is (key, "name") || is (key, "preset_name")) && value.toString().isEmpty())
            continue;

        // Keys are matched ignoring case and keep the entry's own spelling;
        // only "download_link" must match exactly.
        const auto entryKey = key == PresetKeys::downloadLink ? key : keyIn (entry, key);

        if (is (key, "id"))
        {
            if (! entry.hasProperty (entryKey))
                entry.setProperty (entryKey, value, nullptr);

            continue;
        }

        if (is (key, "owned"))
        {
            if (! (bool) entry.getProperty (entryKey, false) && (bool) value)
                entry.setProperty (entryKey, true, nullptr);

            continue;
        }

        if (key == PresetKeys::downloadLink && value.toString().endsWith ("fx"))
            continue;

        if (entry[entryKey].toString() != value.toString())
            entry.setProperty (entryKey, value, nullptr);
    }

    for (int i = entry.getNumProperties(); --i >= 0;)
        if (const auto key = entry.getPropertyName (i); droppedKeys().contains (key.toString(), true))
            entry.removeProperty (key, nullptr);

    sendChangeMessage();
}

void InternalPlugin::setPresetOwned (bool owned)
{
    if ((bool) metaTree.getProperty (PresetKeys::owned, false) != owned)
        metaTree.setProperty (PresetKeys::owned, owned, nullptr);
}

void InternalPlugin::updatePackOwned (bool owned)
{
    auto asset = getMetaAsset();

    if ((bool) asset.getProperty (PresetKeys::owned, false) != owned)
        asset.setProperty (PresetKeys::owned, owned, nullptr);
}

bool InternalPlugin::updatePresetOwned()
{
    const auto id = getCurrentAssetId();

    if (id == -1)
        return true;

    auto* library = sharedData->getLibraryManager();
    const auto assetOwned = (bool) getMetaAsset().getProperty (PresetKeys::owned, false);
    const auto libraryOwned = library->isClipOwned (id);

    if (! assetOwned && ! libraryOwned)
        return false;

    if (! assetOwned)
        updatePackOwned (true);

    if (! libraryOwned)
        library->getClip (id).setProperty (PresetKeys::owned, true, nullptr);

    return true;
}

void InternalPlugin::setLibraryPresets (juce::ValueTree libraryTree)
{
    // Called on the preset searcher's thread; the catalogue is the message
    // thread's, so the tree is handed over there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this), libraryTree]
                                         {
            if (auto* processor = weak.get())
                processor->setLibraryPresets (libraryTree); });

        return;
    }

    presetsTree = libraryTree;

    for (const auto& child : libraryTree)
        libraryPresetNames.addIfNotAlreadyThere (child[PresetKeys::presetName].toString());

    libraryPresetNames.sort (true);
    sendChangeMessage();
}

void InternalPlugin::importPresetByName (const juce::String& name)
{
    if (const auto file = getPresetFile (name); file.existsAsFile())
    {
        importPresetFile (file);
        sendChangeMessage();
    }
}

void InternalPlugin::setLiveMode (bool live)
{
    auto* enabledObject = enabledParam->getValueObject();

    if (enabledObject != nullptr)
        enabledObject->setColour (live ? juce::Colour (0xffadd8e6) : juce::Colours::gold);

    const auto leaving = ! live && liveParam->getValueObject() != nullptr && liveParam->getRawValue() != 0.0f;

    if (leaving && (enabledObject == nullptr || enabledParam->getRawValue() != 1.0f))
        enabledParam->setThroughRange (1.0f);

    liveParam->setValueFromReal (live ? 1.0 : 0.0);
    enabledParam->buttonMode = live ? MidiParam::ButtonMode::momentary : MidiParam::ButtonMode::toggle;
    enabledParam->postChangeMessage();
}

//==============================================================================
void InternalPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    noteTreeChange (tree);

    // The trees following the flag tell it nothing new.
    if (followingDirtyFlag)
        return;

    // The flag read at once on any thread follows the "dirty" of "meta".
    if (tree == metaTree && property == PresetKeys::dirty)
        presetDirty.store ((bool) metaTree.getProperty (PresetKeys::dirty, true));

    if (isPresetDirty() || isLoading() || isSaving())
        return;

    if (is (property, "dirty") && (bool) tree.getProperty (property))
        setPresetDirty (true);
}

void InternalPlugin::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    noteTreeChange (parent);
    sendChangeMessage();
}

void InternalPlugin::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    noteTreeChange (parent);
}

void InternalPlugin::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    noteTreeChange (parent);
}

void InternalPlugin::valueTreeParentChanged (juce::ValueTree& tree)
{
    noteTreeChange (tree);
    sendChangeMessage();
}

void InternalPlugin::valueTreeRedirected (juce::ValueTree& tree)
{
    noteTreeChange (tree);

    // A new "meta" brings its own flag; one without the key reads as dirty.
    if (tree == metaTree && ! followingDirtyFlag)
        presetDirty.store ((bool) metaTree.getProperty (PresetKeys::dirty, true));

    sendChangeMessage();
}

void InternalPlugin::noteTreeChange (const juce::ValueTree& tree)
{
    if (tree == metaTree || tree.isAChildOf (metaTree))
        refreshMetaSnapshot();
}
