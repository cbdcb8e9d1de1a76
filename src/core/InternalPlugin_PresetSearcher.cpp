#include "InternalPlugin_PresetSearcher.h"

#include "PresetFiles.h"
#include "PresetKeys.h"
#include "SafeXml.h"
#include "SharedHeader.h"
#include "shared/LibraryManager.h"
#include "shared/MySharedData.h"

namespace
{
constexpr int ownStopTimeoutMs = 1000;
const juce::Identifier pathKey { "path" };

bool fileIsMissing (const juce::String& path)
{
    // A path that is not absolute names no file (and the framework refuses it).
    return ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile();
}
} // namespace

InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& owner)
    : juce::Thread ("Preset Searching")
    , processor (&owner)
    , sharedData (MySharedData::getInstance())
{
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    stop (ownStopTimeoutMs);
}

bool InternalPlugin::PresetSearcher::start (const juce::ValueTree& libraryTree)
{
    // Held until the thread has started: a stop on another thread either
    // comes first, and no scan starts, or waits for this one.
    const juce::ScopedLock sl (startStopLock);

    if (stopped || isThreadRunning())
        return false;

    auto* owner = processor.get();

    if (owner == nullptr)
        return false;

    processorName = owner->getName();
    folder = owner->getPresetFolder();
    catalogueCopy = libraryTree.createCopy();
    return startThread (juce::Thread::Priority::background);
}

void InternalPlugin::PresetSearcher::stop (int timeoutMs)
{
    {
        // A stopped searcher starts no scan again: a start would clear the
        // request to exit, and its walk would go on while the processor goes.
        const juce::ScopedLock sl (startStopLock);
        stopped = true;
    }

    signalThreadShouldExit();

    // Never killed: a thread killed in the middle of a file operation or an
    // allocation could leave the process's locks held.
    if (! waitForThreadToExit (timeoutMs))
        waitForThreadToExit (-1);

    handOver.stop();

    const juce::ScopedLock sl (findingsLock);
    findings.reset();
}

void InternalPlugin::PresetSearcher::run()
{
    if (threadShouldExit())
        return;

    ensurePresetsFolder();
    Findings found;

    for (int i = catalogueCopy.getNumChildren(); --i >= 0;)
    {
        if (threadShouldExit())
            return;

        const auto entry = catalogueCopy.getChild (i);

        if (entry.hasProperty (pathKey) && fileIsMissing (entry[pathKey].toString()))
            found.missingPaths.addIfNotAlreadyThere (entry[pathKey].toString());
    }

    for (const auto& file : PresetFiles::findPresetFiles (folder, true))
    {
        if (threadShouldExit())
            return;

        if (onScanFile != nullptr)
            onScanFile (file);

        if (! file.existsAsFile())
            continue;

        const auto xml = SafeXml::parseFile (file);

        // A file that does not parse is no preset; only plain files of the
        // processor's own folder are ever deleted.
        if (xml == nullptr)
        {
            PresetFiles::deleteFileInside (file, folder);
            continue;
        }

        auto tree = SafeXml::toValueTree (*xml);
        tree.removeProperty (PresetKeys::state, nullptr);

        // A file lying directly in the processor's folder belongs to no pack
        // folder: its pack is the processor.
        const auto parent = file.getParentDirectory();
        const auto pack = parent.getFullPathName().equalsIgnoreCase (folder.getFullPathName()) ? processorName : parent.getFileName();

        found.files.push_back ({ file.getFullPathName(), PresetFiles::presetNameOf (file), pack, tree });
    }

    if (threadShouldExit())
        return;

    {
        const juce::ScopedLock sl (findingsLock);
        findings = std::move (found);
    }

    handOver.postFromAnyThread();
}

void InternalPlugin::PresetSearcher::handOverFindings()
{
    std::optional<Findings> taken;

    {
        const juce::ScopedLock sl (findingsLock);
        taken.swap (findings);
    }

    auto* owner = processor.get();

    if (! taken.has_value() || owner == nullptr)
        return;

    // The library's tree as it is now: whatever changed in it since the copy
    // was taken stays.
    auto tree = sharedData->getLibraryManager()->getPresetPack (processorName);
    applyFindings (tree, *taken, processorName);
    owner->setLibraryPresets (tree);
}

void InternalPlugin::PresetSearcher::applyFindings (juce::ValueTree tree, const Findings& found, const juce::String& ownerName)
{
    // Cleaning, from the last entry to the first: of several entries with one
    // name and pack the last is kept.
    juce::StringArray seenKeys;

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto entry = tree.getChild (i);
        const auto name = entry[PresetKeys::name].toString();

        if (name.isEmpty())
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        entry.removeProperty (PresetKeys::state, nullptr);

        const auto key = name + entry[PresetKeys::pack].toString();
        const auto hasPath = entry.hasProperty (pathKey);
        const auto stale = (! entry.hasProperty (PresetKeys::id) && ! hasPath)
                           || (hasPath && found.missingPaths.contains (entry[pathKey].toString()));

        if (stale || seenKeys.contains (key))
            tree.removeChild (i, nullptr);

        seenKeys.addIfNotAlreadyThere (key);
    }

    for (const auto& file : found.files)
    {
        auto entry = tree.getChildWithProperty (PresetKeys::name, file.name);

        if (! entry.isValid())
        {
            entry = juce::ValueTree (PresetKeys::preset);
            tree.appendChild (entry, nullptr);
        }

        if (entry[PresetKeys::name].toString().isEmpty() || entry[PresetKeys::presetName].toString().isEmpty())
        {
            entry.setProperty (PresetKeys::name, file.name, nullptr);
            entry.setProperty (PresetKeys::presetName, file.name, nullptr);
            entry.setProperty (pathKey, file.path, nullptr);
        }

        entry.setProperty (PresetKeys::pack, file.pack.isNotEmpty() ? file.pack : ownerName, nullptr);
        entry.removeProperty (PresetKeys::state, nullptr);

        for (int i = 0; i < file.tree.getNumProperties(); ++i)
        {
            const auto key = file.tree.getPropertyName (i);

            if (key != PresetKeys::state && ! entry.hasProperty (key))
                entry.setProperty (key, file.tree[key].toString(), nullptr);
        }

        if (const auto asset = file.tree.getChildWithName (PresetKeys::asset); asset.isValid())
            entry.getOrCreateChildWithName (PresetKeys::asset, nullptr).copyPropertiesFrom (asset, nullptr);
    }
}

void InternalPlugin::PresetSearcher::ensurePresetsFolder()
{
    if (userPresetsFolder.exists() && ! userPresetsFolder.isDirectory())
        userPresetsFolder.deleteFile();

    if (! userPresetsFolder.isDirectory())
        userPresetsFolder.createDirectory();
}
