// The current preset's meta data: the catalogue merge, the dirty and owned
// flags, live mode and the processor's listener callbacks.

#include "InternalPlugin.h"

#include "PresetFiles.h"
#include "PresetKeys.h"

namespace
{
/** Keys that the store's replies carry but a catalogue entry never keeps. */
const juce::StringArray& droppedKeys()
{
    static const juce::StringArray keys { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                                          "grovmart_asset_id", "grovemart_producer_name" };
    return keys;
}

float versionOf (const juce::ValueTree& tree)
{
    return (float) (double) tree.getProperty (PresetKeys::productVersion, 0.0);
}

bool is (const juce::Identifier& key, const char* name)
{
    return key.toString().equalsIgnoreCase (name);
}
} // namespace

//==============================================================================
void InternalPlugin::applyPresetMeta (juce::ValueTree incoming)
{
    // Never waits: a job holding the lock may be waiting for this thread.
    const juce::ScopedTryLock tl (lock);

    if (! tl.isLocked())
        return;

    const auto name = incoming[PresetKeys::name].toString();

    if (name.isEmpty() || incoming[PresetKeys::productName].toString() != getName() || ! incoming.hasProperty (PresetKeys::id))
        return;

    auto entry = findOrCreatePresetNode (name);

    if (entry == incoming)
        return;

    const auto entryId = (int) entry.getProperty (PresetKeys::id, -1);
    const auto incomingId = (int) incoming.getProperty (PresetKeys::id, -1);

    // The entry belongs to another store item: replaced only when it is the
    // same preset of the same pack.
    if (entryId != -1 && entryId != incomingId)
    {
        if (entry[PresetKeys::name].toString().equalsIgnoreCase (incoming[PresetKeys::name].toString())
            && entry[PresetKeys::pack].toString().equalsIgnoreCase (incoming[PresetKeys::pack].toString()))
            entry.copyPropertiesAndChildrenFrom (incoming, nullptr);

        return;
    }

    if (incoming.getType().toString().equalsIgnoreCase ("asset"))
        return;

    const auto entryVersion = versionOf (entry);
    const auto incomingVersion = versionOf (incoming);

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

        if (is (key, "id"))
        {
            if (! entry.hasProperty (key))
                entry.setProperty (key, value, nullptr);

            continue;
        }

        if (is (key, "owned"))
        {
            if (! (bool) entry.getProperty (key, false) && (bool) value)
                entry.setProperty (key, true, nullptr);

            continue;
        }

        if (key == PresetKeys::downloadLink && value.toString().endsWith ("fx"))
            continue;

        if (entry[key].toString() != value.toString())
            entry.setProperty (key, value, nullptr);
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

    const auto assetOwned = (bool) getMetaAsset().getProperty (PresetKeys::owned, false);

    // Whether the media library owns the clip comes with the media library;
    // until then the library knows of no clip.
    const auto libraryOwned = false;

    if (! assetOwned && ! libraryOwned)
        return false;

    if (! assetOwned)
        updatePackOwned (true);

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
                processor->setLibraryPresets (libraryTree);
        });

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
    {
        const auto& range = enabledParam->getNormalisableRange();
        enabledParam->setValueInternal (range.convertTo0to1 (range.snapToLegalValue (1.0f)), true, 0.0);
    }

    liveParam->setValueFromReal (live ? 1.0 : 0.0);
    enabledParam->buttonMode = live ? 2 : 1;
    enabledParam->postChangeMessage();
}

//==============================================================================
void InternalPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    noteTreeChange (tree);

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
    if (tree == metaTree)
        presetDirty.store ((bool) metaTree.getProperty (PresetKeys::dirty, true));

    sendChangeMessage();
}

void InternalPlugin::noteTreeChange (const juce::ValueTree& tree)
{
    if (tree == metaTree || tree.isAChildOf (metaTree))
        refreshMetaSnapshot();
}
