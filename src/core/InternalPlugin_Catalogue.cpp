// The processor's preset catalogue: the names of its preset files, the pack
// folders with their presets, and the media library's preset tree, which the
// library scan ("Preset Searching") keeps in line with the files on disk.

#include "InternalPlugin.h"

#include "InternalPlugin_PresetSearcher.h"
#include "PresetFiles.h"
#include "PresetKeys.h"
#include "Utf8.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

void InternalPlugin::rescanPresetFiles (bool skipSearcher)
{
    // The catalogue and the library belong to the message thread.
    if (! MessageThreadHub::isMessageThread())
    {
        postToMessageThread ([skipSearcher] (InternalPlugin& processor)
                             { processor.rescanPresetFiles (skipSearcher); });
        return;
    }

    auto libraryTree = sharedData->getLibraryManager()->getPresetPack (getName());

    if (! skipSearcher)
        presetSearcher->start (libraryTree);

    // Entries made before the first rescan move into the library's tree (the
    // current preset's meta data may be one of them), unless it has its own.
    if (presetsTree != libraryTree)
    {
        while (presetsTree.getNumChildren() > 0)
        {
            const auto entry = presetsTree.getChild (0);
            presetsTree.removeChild (0, nullptr);

            if (! libraryTree.getChildWithProperty (PresetKeys::name, entry[PresetKeys::name]).isValid())
                libraryTree.appendChild (entry, nullptr);
        }

        presetsTree = libraryTree;
    }

    PresetSearcher::ensurePresetsFolder();

    // Names are only ever added: a preset whose file went stays in the list
    // for the life of the processor.
    for (const auto& file : PresetFiles::findPresetFiles (getPresetFolder(), true))
        if (const auto name = PresetFiles::presetNameOf (file); name.isNotEmpty() && ! presetNames.contains (name, true))
            presetNames.add (name);

    presetNames.sort (true);

    if (libraryPresetNames.isEmpty())
        libraryPresetNames.addArray (presetNames);

    sendChangeMessage();
}

juce::ValueTree InternalPlugin::buildPresetsTree()
{
    const auto name = getName();

    if (! packsTree.isValid() || packsTree.getNumChildren() == 0)
        packsTree = sharedData->getLibraryManager()->getPack (name);

    const auto folder = getPresetFolder();

    if (! folder.isDirectory())
        return packsTree;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        const auto packFolder = entry.getFile();
        const auto packName = packFolder.getFileName();

        // A folder name becomes the type of a tree: it must be text.
        if (packName.isEmpty() || ! Utf8::isWellFormed (packName))
            continue;

        auto pack = packsTree.getOrCreateChildWithName (packName, nullptr);
        pack.setProperty (PresetKeys::name, packName, nullptr);
        auto presets = pack.getOrCreateChildWithName ("presets", nullptr);

        for (const auto& file : PresetFiles::findPresetFiles (packFolder, false))
            presets.appendChild (juce::ValueTree ("preset", { { PresetKeys::name, PresetFiles::presetNameOf (file) } }), nullptr);
    }

    return packsTree;
}

namespace
{
/** The preset whose download was asked for last, by any processor of the
    process: asking for it again right away sends nothing. Message thread. */
juce::String& lastRequestedPresetDownload()
{
    static juce::String name;
    return name;
}
} // namespace

void InternalPlugin::requestPresetDownload (const juce::String& presetName)
{
    // An empty name names no preset: its download would be the file ".fx".
    if (presetName.isEmpty())
        return;

    auto& last = lastRequestedPresetDownload();

    if (presetName == last)
        return;

    last = presetName;
    apiAdaptor.downloadPresetFor (presetName, this);
}

int InternalPlugin::getCurrentAssetId()
{
    return (int) getMetaAsset().getProperty ("id", -1);
}
