// Preset files: <user presets>/<processor name>/<pack>/<preset name>.fx, XML
// with root "Preset" whose attributes are the preset's meta data, the
// processor's host blob as hex text in "state", and an "asset" child.

#include "InternalPlugin.h"

#include "PresetFiles.h"
#include "PresetKeys.h"
#include "SafeXml.h"
#include "SharedHeader.h"
#include "Utf8.h"
#include "ZemblaVersion.h"
#include "shared/MySharedData.h"

namespace
{
const juce::String productVersionText { ZemblaVersion::decimalText };
// These are the fallbacks when no usable pack name is given: "User" for imports and ordinary
// saves, "Core" for an administrator's saves.
const juce::String userPack { "User" }, corePack { "Core" };
} // namespace

// Returns an empty File when the processor's name leaves no usable file name. Callers test for
// that: an empty child name would resolve to userPresetsFolder itself, and the deletions and moves
// below would then reach other processors' presets.
juce::File InternalPlugin::getPresetFolder() const
{
    const auto component = PresetFiles::fileNameComponent (getName());
    return component.isEmpty() ? juce::File() : userPresetsFolder.getChildFile (component);
}

//==============================================================================
void InternalPlugin::savePreset()
{
    // A save during a load would store a half-applied state, so it is dropped, not queued.
    if (isLoading())
        return;

    // The message thread only tries the lock: a job holding it may be waiting
    // for the message thread. The save then runs as a job of its own.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! isLoaderThread())
    {
        // The lock is re-entrant, so this also succeeds when the message thread already holds it,
        // as when makeWayForNewState runs a waiting save.
        const juce::ScopedTryLock tl (lock);

        if (tl.isLocked())
            writePresetFile();
        else
            loader->request (PlugLoadSave::Job::savePreset, {});

        return;
    }

    // On the loader thread run() already holds this lock, and taking it again simply nests. Any
    // other thread waits here for the running job to end.
    const juce::ScopedLock sl (lock);
    writePresetFile();
}

// Expects the processor's lock to be held. Builds the whole preset in memory first, then leaves
// the disk work to runFileWork and waits for it. Each early return below ends the save before any
// file is touched.
void InternalPlugin::writePresetFile()
{
    const auto processorName = getName();

    // "meta" belongs to the message thread: elsewhere the two keys go into the
    // file at once and reach "meta" shortly after.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        metaTree.setProperty (PresetKeys::productName, processorName, nullptr);
        metaTree.setProperty (PresetKeys::productVersion, productVersionText, nullptr);
    }
    else
    {
        // The processor may be gone by the time the message thread gets to this, hence the weak
        // reference and the copied name.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this), processorName]
                                         {
            if (auto* processor = weak.get())
            {
                processor->metaTree.setProperty (PresetKeys::productName, processorName, nullptr);
                processor->metaTree.setProperty (PresetKeys::productVersion, productVersionText, nullptr);
            } });
    }

    juce::MemoryBlock blob;
    getStateInformation (blob);
    const auto hex = PresetFiles::toHex (blob);

    const auto meta = getMetaForReading();
    juce::ValueTree root (PresetKeys::preset);
    // A tree node has one parent only, so the asset is copied; "meta" keeps its own child.
    root.appendChild (meta.getChildWithName (PresetKeys::asset).isValid() ? meta.getChildWithName (PresetKeys::asset).createCopy()
                                                                          : juce::ValueTree (PresetKeys::asset),
                      nullptr);

    for (int i = 0; i < meta.getNumProperties(); ++i)
    {
        const auto key = meta.getPropertyName (i);
        root.setProperty (key, meta[key], nullptr);
    }

    // Set again after the copy above: off the message thread "meta" may not have the two keys yet,
    // or may still carry those of an earlier save.
    root.setProperty (PresetKeys::productName, processorName, nullptr);
    root.setProperty (PresetKeys::productVersion, productVersionText, nullptr);

    // A file without state is useless: loadPreset would delete it.
    if (hex.isEmpty())
        return;

    root.setProperty (PresetKeys::state, hex, nullptr);
    // "name" comes first, "presetName" is the fallback; a preset with neither is not saved.
    auto name = root[PresetKeys::name].toString();

    if (name.isEmpty())
        name = root[PresetKeys::presetName].toString();

    if (name.isEmpty())
        return;

    root.setProperty (PresetKeys::presetName, name, nullptr);

    const auto folder = getPresetFolder();
    const auto fileName = PresetFiles::fileNameComponent (name);

    if (folder == juce::File() || fileName.isEmpty())
        return;

    auto pack = userPack;

    // An ordinary user's save goes to "User" whatever pack the meta data names, so saving a "Core"
    // preset puts the file into "User". An administrator's save stays in the pack named by the
    // meta data. If that name is present but gives no usable folder name, the fallback below picks
    // "Core".
    if (sharedData->isAdministrator())
        pack = root.hasProperty (PresetKeys::pack) ? root[PresetKeys::pack].toString() : corePack;

    auto packFolderName = PresetFiles::fileNameComponent (pack);

    if (packFolderName.isEmpty())
        packFolderName = sharedData->isAdministrator() ? corePack : userPack;

    const auto file = folder.getChildFile (packFolderName).getChildFile (fileName + PresetFiles::extension);

    // Both path parts come from editable text, so the finished path is checked once more before
    // anything is written or deleted.
    if (! PresetFiles::isInside (file, folder))
        return;

    // Shared and const, because the work's thread may still be reading it after this method has
    // stopped waiting.
    const std::shared_ptr<const juce::XmlElement> xml = root.createXml();

    if (xml == nullptr)
        return;

    // The disk work holds only its own copies: a load/save job that is asked
    // to stop (the processor is closing) stops waiting for a stalled write.
    const auto written = std::make_shared<std::atomic<bool>> (false);
    const auto finished = PlugLoadSave::runFileWork ([xml, file, folder, fileName, packFolderName, written]
                                                     {
        // The new file is in place before any old copy goes, so a failed
        // write loses nothing.
        if (! PresetFiles::writeXmlFile (file, *xml))
            return;

        written->store (true);

        for (const auto& other : PresetFiles::findPresetFiles (folder, true))
        {
            // One preset name keeps one file within the processor's folder. After saving "Pad" to
            // User/Pad.fx, a Core/Pad.fx goes, and so does a Pad.fx lying directly in the preset
            // folder.
            const auto elsewhere = other.getParentDirectory().getFileName() != packFolderName
                                   || other.getParentDirectory() == folder;

            if (other != file && PresetFiles::hasPresetName (other, fileName)
                && (elsewhere || other.getParentDirectory() == file.getParentDirectory()))
                PresetFiles::deleteFileInside (other, folder);
        } });

    // Both tests are needed: the work can finish with a failed write, and a wait that was given up
    // says nothing about the result.
    if (finished && written->load())
        sendChangeMessage();
}

//==============================================================================
void InternalPlugin::loadPreset (const juce::String& name)
{
    // This lookup also removes older duplicates of the preset, even if the method then returns
    // early.
    const auto file = getPresetFile (name);

    if (name == pendingDownloadName || name == getCurrentPresetName())
        return;

    pendingDownloadName = name;

    if (file != juce::File() && apiAdaptor.isDownloading (file.getFullPathName()))
        return;

    if (! file.existsAsFile())
    {
        requestPresetDownload (name);
        return;
    }

    // This is the catalogue's own node, not a copy: later changes to metaTree also show in
    // presetsTree.
    metaTree = findOrCreatePresetNode (name);
    stateTree = juce::ValueTree ("state");

    auto tree = readXmlFileToTree (file);

    if (! tree.isValid())
        return;

    const auto version = PresetKeys::versionOf (tree, -1.0);

    // The margin of 0.1 tolerates small version steps. If the product were at 2.0, a file at 1.8
    // would ask for fresh info (1.9 is below 2.0), one at 1.95 would not.
    if (version == -1.0f || (double) version + 0.1 < (double) ZemblaVersion::number)
        requestPresetInfo (false);

    const auto known = PresetKeys::versionOf (metaTree);

    // metaTree is the catalogue's entry, so this compares the catalogue's version with the file's.
    // A newer one is requested, while the local file is still loaded below. The test for 0 matters
    // when the file gave -1: 0 is greater than -1, yet asks for no download.
    if (known > version && known != 0.0f)
        requestPresetDownload (name);

    const auto blob = PresetFiles::fromHex (tree[PresetKeys::state].toString());

    if (blob.isEmpty())
    {
        PresetFiles::deleteFileInside (file, getPresetFolder());
        return;
    }

    decodeState (blob.getData(), (int) blob.getSize(), false);

    // The blob is decoded by now; its hex text must not end up in the meta data.
    tree.removeProperty (PresetKeys::state, nullptr);
    applyPresetMeta (tree);

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
}

// Returns an invalid tree for a file that does not parse or has no attributes, and deletes that
// file if it belongs to the processor's folder.
juce::ValueTree InternalPlugin::readXmlFileToTree (const juce::File& file)
{
    const auto xml = SafeXml::parseFile (file);

    if (xml == nullptr || xml->getNumAttributes() == 0)
    {
        PresetFiles::deleteFileInside (file, getPresetFolder());
        return {};
    }

    return SafeXml::toValueTree (*xml);
}

void InternalPlugin::importPresetFile (const juce::File& file)
{
    const auto folder = getPresetFolder();
    const auto xml = SafeXml::parseFile (file);

    // Only files of the processor's own preset folder are ever deleted: an
    // import may be offered any file.
    if (xml == nullptr)
    {
        // With nothing readable inside, the file's name is the only link to its catalogue entry.
        const auto entry = presetsTree.getChildWithProperty (PresetKeys::name, file.getFileNameWithoutExtension());

        if (entry.isValid())
            presetsTree.removeChild (entry, nullptr);

        PresetFiles::deleteFileInside (file, folder);
        return;
    }

    // Unlike readXmlFileToTree, this leaves a file that parses but has no attributes on disk.
    if (xml->getNumAttributes() == 0)
        return;

    const auto tree = SafeXml::toValueTree (*xml);

    if (! tree.isValid() || tree.getNumProperties() == 0)
    {
        PresetFiles::deleteFileInside (file, folder);
        return;
    }

    // Replaces everything the entry held, its children included, with the file's content.
    findOrCreatePresetNode (tree[PresetKeys::name].toString()).copyPropertiesAndChildrenFrom (tree, nullptr);

    // Only a file lying directly in the processor's folder is sorted into a pack folder. One
    // already in a pack, or imported from elsewhere, stays where it is.
    if (folder != juce::File() && file.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
    {
        auto pack = PresetFiles::fileNameComponent (tree.hasProperty (PresetKeys::pack) ? tree[PresetKeys::pack].toString() : userPack);

        if (pack.isEmpty())
            pack = userPack;

        const auto packFolder = folder.getChildFile (pack);
        const auto target = packFolder.getChildFile (file.getFileName());

        // The move replaces a file of the same name in the pack; a folder standing at the target
        // prevents it.
        if (PresetFiles::isInside (target, folder) && packFolder.createDirectory().wasOk() && ! target.isDirectory())
            file.moveFileTo (target);
    }

    rescanPresetFiles (false);
}

// Not a pure lookup: of several copies the most recently modified is returned and the others are
// deleted.
juce::File InternalPlugin::getPresetFile (const juce::String& name)
{
    const auto fileName = PresetFiles::fileNameComponent (name);
    const auto folder = getPresetFolder();

    if (fileName.isEmpty() || folder == juce::File())
        return {};

    // Listed as "*.fx" and compared as names: a name is never a pattern.
    juce::Array<juce::File> copies;

    for (const auto& file : PresetFiles::findPresetFiles (folder, true))
        if (PresetFiles::hasPresetName (file, fileName))
            copies.add (file);

    if (copies.isEmpty())
        return {};

    auto chosen = copies.getFirst();

    // With equal times the earlier find stays: times of 10, 30 and 30 choose the second copy.
    for (const auto& copy : copies)
        if (copy.getLastModificationTime() > chosen.getLastModificationTime())
            chosen = copy;

    for (const auto& copy : copies)
        if (copy != chosen)
            PresetFiles::deleteFileInside (copy, folder);

    return chosen;
}

juce::StringArray InternalPlugin::listPresetFiles (const juce::String& pack)
{
    auto folder = getPresetFolder();

    if (pack.isNotEmpty())
    {
        const auto packFolderName = PresetFiles::fileNameComponent (pack);

        // Going on with an empty name would list the preset folder itself as if it were the pack.
        if (packFolderName.isEmpty())
            return {};

        folder = folder.getChildFile (packFolderName);
    }

    juce::StringArray names;

    for (const auto& file : PresetFiles::findPresetFiles (folder, false))
        names.add (file.getFileNameWithoutExtension());

    names.sortNatural();
    return names;
}

juce::StringArray InternalPlugin::listPacks()
{
    const auto folder = getPresetFolder();
    juce::StringArray packs;

    if (folder.isDirectory())
    {
        // A folder of that name was left behind by older versions.
        if (const auto stale = folder.getChildFile ("pack"); stale.isDirectory() && ! stale.isSymbolicLink())
            stale.deleteRecursively (false);

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
            if (const auto packName = entry.getFile().getFileName(); Utf8::isWellFormed (packName))
                packs.add (packName);
    }

    // Packs known only to the catalogue are added, and those that also have a folder are not
    // listed twice.
    for (const auto& pack : packsTree)
        packs.addIfNotAlreadyThere (pack[PresetKeys::name].toString());

    packs.sortNatural();
    return packs;
}

//==============================================================================
// Program changes and the preset menu step through the catalogue; a host
// that never opens the editor has it scanned on the first step.
void InternalPlugin::selectNextPreset()
{
    const auto names = getPresetNames();

    if (names.isEmpty())
        return;

    const auto n = names.size();
    const auto i = names.indexOf (getCurrentPresetName(), true);
    // A current preset that is not in the list gives i = -1, so the step lands on index 0; the
    // last entry wraps to 0 as well.
    loadPresetByIndex ((i + 1) % n);
}

void InternalPlugin::selectPreviousPreset()
{
    const auto names = getPresetNames();

    if (names.isEmpty())
        return;

    const auto n = names.size();
    const auto i = names.indexOf (getCurrentPresetName(), true);
    // n is added because % keeps a negative sign in C++: from the first of 5 presets, (5 + 0 - 1)
    // % 5 gives 4, the last.
    loadPresetByIndex ((n + i - 1) % n);
}

void InternalPlugin::loadPresetByIndex (int index)
{
    const auto names = getPresetNames();

    if (juce::isPositiveAndBelow (index, names.size()))
        loadPreset (names[index]);
}

juce::ValueTree InternalPlugin::getPresetMeta()
{
    return metaTree;
}

juce::StringArray InternalPlugin::getPresetNames()
{
    if (! presetsScanned)
    {
        // Set before the scans, so a call that comes back here during one returns the names so far
        // and starts no second scan.
        presetsScanned = true;
        rescanPresetFiles (true);
        rescanPresetFiles (false);
    }

    return presetNames;
}

// On the message thread the result is the live child, created if absent, and changes to it reach
// "meta". On other threads changes to the result are lost.
juce::ValueTree InternalPlugin::getMetaAsset()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return metaTree.getOrCreateChildWithName (PresetKeys::asset, nullptr);

    // Elsewhere a copy: "meta" is the message thread's to change.
    const auto asset = getMetaForReading().getChildWithName (PresetKeys::asset);
    return asset.isValid() ? asset.createCopy() : juce::ValueTree (PresetKeys::asset);
}

juce::ValueTree InternalPlugin::findOrCreatePresetNode (juce::String name)
{
    const auto current = getCurrentPresetName();

    // The current preset's spelling wins: with "Pad" loaded, "pad" finds or creates "Pad". For
    // other names the match below is case-sensitive.
    if (name.equalsIgnoreCase (current) && name != current)
        name = current;

    // A missing name reads as empty text, so hasProperty keeps an empty name from matching an
    // entry that has none.
    for (auto child : presetsTree)
        if (child[PresetKeys::name].toString() == name && child.hasProperty (PresetKeys::name))
            return child;

    juce::ValueTree entry (PresetKeys::preset);
    entry.setProperty (PresetKeys::name, name, nullptr);
    presetsTree.appendChild (entry, nullptr);
    return entry;
}

// Asking for an unknown preset's asset adds both the preset and an empty asset to the catalogue.
juce::ValueTree InternalPlugin::getPresetAsset (juce::String name)
{
    return findOrCreatePresetNode (name).getOrCreateChildWithName (PresetKeys::asset, nullptr);
}
