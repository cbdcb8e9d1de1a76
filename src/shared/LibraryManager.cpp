/*
 * Keeps a library of audio files, presets and pack records as one value tree that the message
 * thread alone changes. Worker results enter through deliver, wait in a locked queue and are
 * merged or stored by applyDeliveries on the message thread, while calls made there store their
 * item at once. Construction queues or runs a one-time setup, which starts the first scan.
 * Destruction closes the channel, ends the workers, applies what is still queued and only then
 * writes the files. File items are matched by type and path, so adding the same file again updates
 * its existing item.
 */
#include "LibraryManager.h"

#include "AudioScanner.h"
#include "LibraryReader.h"
#include "SafeFiles.h"
#include "core/SharedHeader.h"
#include "formats/ZemblaClientConfig.h"
#include "online/WebServiceSettings.h"

namespace
{
const juce::Identifier sampleType { "Sample" };
const juce::Identifier trackType { "Track" };
const juce::Identifier directoriesType { "directories" };

/** The properties that every add writes; the others are written only when
    the item lacks them. */
const juce::StringArray& alwaysWritten (const juce::Identifier& type)
{
    static const juce::StringArray sample { "title", "filename", "path", "source", "originalFile", "artist" };
    static const juce::StringArray track { "path", "originalFile", "artist" };
    return type == sampleType ? sample : track;
}

/** Whether a child read from a file stands for the same thing as one in
    memory: the same file for items, the same key for the children of the
    keyed sections. */
juce::ValueTree sameChildIn (const juce::ValueTree& section, const juce::ValueTree& loaded, bool keyedByType)
{
    // In these sections the child's type name is itself the key, so at most one match is expected
    // and no property is compared.
    if (keyedByType)
        return section.getChildWithName (loaded.getType());

    // Two absent properties compare equal, so without this test a loaded child with no path would
    // match the first child of its type that has none either.
    if (! loaded.hasProperty ("path"))
        return {};

    for (const auto& child : section)
        if (child.getType() == loaded.getType() && child["path"] == loaded["path"])
            return child;

    return {};
}

bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

//==============================================================================
const juce::StringArray LibraryManager::sectionNames { "Samples", "Tracks", "Presets", "Packs" };
const juce::String LibraryManager::skippedFolderName { "Quintaro" };

juce::File LibraryManager::getSectionFile (const juce::String& sectionName)
{
    return libraryFolder.getChildFile (sectionName);
}

juce::File LibraryManager::getSettingsFile()
{
    return libraryFolder.getChildFile ("Settings");
}

juce::File LibraryManager::getSamplesFolder()
{
    return userDataFolder.getChildFile ("Samples");
}

juce::File LibraryManager::getSampleDownloadsFolder()
{
    return getSamplesFolder().getChildFile ("Downloads");
}

//==============================================================================
LibraryManager::WorkerTurn::WorkerTurn (LibraryManager& owner, juce::Thread& worker)
    : lock (owner.lock)
{
    // The exit flag is looked at only after a failed attempt: a worker that finds the lock free
    // takes it even when it was already asked to stop. The wait is on the worker's own event, so a
    // notification ends it before the 5 ms are over.
    while (! lock.tryEnter())
    {
        worker.wait (5);

        if (worker.threadShouldExit())
            return;
    }

    held = true;
}

LibraryManager::WorkerTurn::~WorkerTurn()
{
    // A turn that was given up never entered the lock, and leaving a critical section the thread
    // does not hold is undefined.
    if (held)
        lock.exit();
}

//==============================================================================
LibraryManager::LibraryManager()
    : thumbnailCache (std::make_unique<juce::AudioThumbnailCache> (40))
{
    // Both folders must exist before the setup runs, because addDirectory drops folders that are
    // not there from the scan.
    getSamplesFolder().createDirectory();
    getSampleDownloadsFolder().createDirectory();

    // Each section goes in at index 0, so the order ends up reversed: Packs, Presets, Samples,
    // Tracks. The members and the library's children are the same shared nodes, which is why a
    // look-up by name reaches the members too.
    library.addChild (tracks, 0, nullptr);
    library.addChild (samples, 0, nullptr);
    library.addChild (presets, 0, nullptr);
    library.addChild (packs, 0, nullptr);

    // The numbers start afresh in every process, whatever the files hold.
    nextUID = samples.getProperty ("UID", firstUID);

    // Before any thread starts: the threads open files with it.
    formatManager.registerBasicFormats();

    reader = std::make_unique<LibraryReader> (*this);

    loadSettings (SafeFiles::readValueTreeFile (getSettingsFile()));

    // A worker may make the library while the message thread waits for it:
    // nothing here may wait for the message thread.
    setupPending = true;

    // The flag is raised before either branch because runMessageThreadSetup returns at once while
    // it is false; a callback that came earlier would skip the setup.
    if (isOnMessageThread())
        runMessageThreadSetup();
    else
        messageThreadWork.postFromAnyThread();
}

LibraryManager::~LibraryManager()
{
    // Nothing posted runs from here on, and nothing is announced any more.
    messageThreadWork.stop();
    listeningToApi = false;
    announcing = false;

    // Both workers have to be gone before the queue is emptied below, or a result delivered after
    // that would never reach a section.
    reader.reset();
    scanner.reset();

    if (isOnMessageThread())
        api.removeChangeListener (this);

    // What the workers finished goes into the sections before they are
    // written, or it would be lost (or, for a section read but not yet
    // filled, its file wiped).
    applyDeliveries();
    writeFiles();
}

void LibraryManager::runMessageThreadSetup()
{
    // Every hub callback comes through here, also those posted for deliveries; the exchange lets
    // only the first one go on.
    if (! setupPending.exchange (false))
        return;

    // Raised before the request below goes out, since change messages of the client are ignored
    // while it is false.
    listeningToApi = true;
    api.addChangeListener (this);
    api.listPresetPacks (ZemblaClientConfig::productName);
    addDirectory (getSampleDownloadsFolder());
}

//==============================================================================
void LibraryManager::deliver (Delivery delivery)
{
    {
        const juce::ScopedLock sl (deliveriesLock);
        deliveries.push_back (std::move (delivery));
    }

    // Posted after the push, so the callback finds the result. One callback may take several
    // results, and a later one then finds the queue empty and does nothing.
    messageThreadWork.postFromAnyThread();
}

void LibraryManager::applyDeliveries()
{
    std::vector<Delivery> pending;

    {
        const juce::ScopedLock sl (deliveriesLock);
        // Swapping the whole queue out keeps the lock short: workers can go on delivering while
        // the results are applied, in the order they were queued.
        pending.swap (deliveries);
    }

    for (const auto& delivery : pending)
        apply (delivery);
}

void LibraryManager::apply (const Delivery& delivery)
{
    switch (delivery.kind)
    {
        case Delivery::Kind::section:
            if (delivery.tree.isValid())
                mergeLoadedSection (delivery.name, delivery.tree);

            // Marked even when there was no tree to merge, because writeFiles leaves the file of
            // an unmarked section alone.
            sectionsReached.addIfNotAlreadyThere (delivery.name);
            break;

        case Delivery::Kind::sectionsRead:
            // Merging a section sends no change message itself, so the whole load is announced
            // once, here.
            if (announcing)
                sendChangeMessage();

            break;

        case Delivery::Kind::item:
            storeItem (delivery.tree);
            break;
    }
}

void LibraryManager::mergeLoadedSection (const juce::String& name, const juce::ValueTree& loaded)
{
    auto section = library.getChildWithName (name);

    if (! section.isValid())
        return;

    // Trees compare by shared node, not by content, so this asks whether it is that very section.
    const auto keyedByType = section == packs || section == presets;
    // This replaces the section's whole property set, the saved "UID" included. Numbering is not
    // affected, as it runs on nextUID.
    section.copyPropertiesFrom (loaded, nullptr);

    // What was saved comes first. A child made in memory before the load
    // landed stays: users may hold it (a processor keeps its presets tree),
    // and it is newer than the file.
    int insertAt = 0;

    for (const auto& child : loaded)
    {
        // With M in memory and A, M, B in the file, A goes to 0, M is matched and takes no index,
        // and B goes to 1. The result is A, B, M.
        auto existing = sameChildIn (section, child, keyedByType);

        if (! existing.isValid())
        {
            // A node can have only one parent, so adding the loaded child itself would take it out
            // of the tree being walked.
            section.addChild (child.createCopy(), insertAt++, nullptr);
            continue;
        }

        // For samples and tracks the item in memory wins whole; nothing is taken from the saved
        // one.
        if (! keyedByType)
            continue;

        // For a keyed child the two are combined: a property present in memory keeps its value,
        // and only absent ones come from the file.
        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto key = child.getPropertyName (i);

            if (! existing.hasProperty (key))
                existing.setProperty (key, child[key], nullptr);
        }

        // Saved children go in front, in their saved order: a and b loaded over x in memory give
        // a, b, x.
        for (int i = 0; i < child.getNumChildren(); ++i)
            existing.addChild (child.getChild (i).createCopy(), i, nullptr);
    }
}

//==============================================================================
juce::ValueTree LibraryManager::getPack (const juce::String& key)
{
    // The key becomes the child's type, so it must be usable as a juce::Identifier. A child made
    // here before the load lands is later filled in place, so a caller's handle stays valid.
    return packs.getOrCreateChildWithName (key, nullptr);
}

juce::ValueTree LibraryManager::getPresetPack (const juce::String& product)
{
    return presets.getOrCreateChildWithName (product, nullptr);
}

void LibraryManager::addDirectory (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto directories = library.getOrCreateChildWithName (directoriesType, nullptr);
    const auto path = folder.getFullPathName();

    // "directories" is not among sectionNames, so writeFiles does not save this list; the folders
    // that outlast the process are those in searchPath.
    if (! directories.getChildWithProperty ("path", path).isValid())
        directories.appendChild (juce::ValueTree ("dir", { { "path", path } }), nullptr);

    juce::StringArray folders;

    for (const auto& dir : directories)
    {
        const auto text = dir["path"].toString();

        // The absolute-path test comes first because juce::File expects a full path and asserts on
        // a relative one.
        if (juce::File::isAbsolutePath (text) && juce::File (text).exists())
            folders.add (text);
    }

    if (downloadsFolder.exists())
        folders.add (downloadsFolder.getFullPathName());

    startScan (folders);
}

void LibraryManager::setSearchPath (const juce::FileSearchPath& path)
{
    JUCE_ASSERT_MESSAGE_THREAD

    searchPath = path;
    samples.removeAllChildren (nullptr);
    tracks.removeAllChildren (nullptr);

    auto directories = library.getOrCreateChildWithName (directoriesType, nullptr);
    juce::StringArray folders;

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
    {
        const auto text = searchPath[i].getFullPathName();
        folders.addIfNotAlreadyThere (text);

        // Registered as well, so that a later addDirectory, which scans every registered folder,
        // covers these too.
        if (! directories.getChildWithProperty ("path", text).isValid())
            directories.appendChild (juce::ValueTree ("dir", { { "path", text } }), nullptr);
    }

    startScan (folders);
}

bool LibraryManager::isBusy() const
{
    // The threads are checked before the queue on purpose. A worker queues its last result before
    // it ends, so one seen as stopped has left its results where the second check finds them; in
    // the other order a result could slip between the two.
    if (setupPending || (reader != nullptr && reader->isThreadRunning()) || (scanner != nullptr && scanner->isThreadRunning()))
        return true;

    const juce::ScopedLock sl (deliveriesLock);
    return ! deliveries.empty();
}

void LibraryManager::startScan (const juce::StringArray& folders)
{
    // The running scan stops before the next begins; the wait lasts at most
    // the file it is reading.
    scanner.reset();
    scanner = std::make_unique<AudioScanner> (*this, folders);
    scanner->startThread();
}

//==============================================================================
juce::String LibraryManager::baseNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::ValueTree LibraryManager::addAudioFile (const juce::File& file)
{
    return storeOrDeliver (makeAudioFileItem (file));
}

juce::ValueTree LibraryManager::addSample (const juce::File& file)
{
    return storeOrDeliver (makeSampleItem (file));
}

juce::ValueTree LibraryManager::addTrack (const juce::File& file)
{
    return storeOrDeliver (makeTrackItem (file));
}

juce::ValueTree LibraryManager::storeOrDeliver (const juce::ValueTree& finished)
{
    if (! finished.isValid())
        return {};

    if (isOnMessageThread())
        return storeItem (finished);

    // A ValueTree is a handle to a shared node. Without the copy, the caller's tree on this thread
    // and the queued one on the message thread would be the same node.
    deliver ({ Delivery::Kind::item, {}, finished.createCopy() });
    return finished;
}

// The name and length tests apply only on this route; addSample and addTrack go straight to their
// own makers. A file named "kick_p.wav" is turned away before it is opened.
juce::ValueTree LibraryManager::makeAudioFileItem (const juce::File& file)
{
    // Previews of store clips are not the user's samples.
    if (baseNameOf (file).endsWith ("_p"))
        return {};

    const std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (file));

    if (audio == nullptr || audio->sampleRate <= 0.0)
        return {};

    // The fraction is cut off, not rounded: at 44100 Hz, 2645999 samples give 59 and make a
    // sample, while 2646000 give 60 and make a track.
    const auto wholeSeconds = (juce::int64) ((double) audio->lengthInSamples / audio->sampleRate);
    return wholeSeconds >= trackSeconds ? makeTrackItem (file) : makeSampleItem (file);
}

juce::ValueTree LibraryManager::makeSampleItem (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto path = file.getFullPathName();
    const auto title = juce::File::createLegalFileName (baseNameOf (file));

    juce::ValueTree item (sampleType);
    item.setProperty ("title", title, nullptr);
    item.setProperty ("filename", title, nullptr);
    item.setProperty ("path", path, nullptr);
    item.setProperty ("source", path, nullptr);
    item.setProperty ("originalFile", path, nullptr);
    item.setProperty ("artist", file.getParentDirectory().getFileName(), nullptr);
    // Runs after the properties above so that it only fills gaps: "Kick #1.wav" keeps the cleaned
    // title "Kick 1" but gets the raw "Kick #1" as its "name". If the file cannot be read as
    // audio, the item is still returned, without name or length.
    readAudioFileInfo (item);
    return item;
}

juce::ValueTree LibraryManager::makeTrackItem (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Opened only as a test and closed again at once. Unlike a sample, a track is refused when no
    // reader can be made.
    if (std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (file)) == nullptr)
        return {};

    const auto path = file.getFullPathName();

    juce::ValueTree item (trackType);
    item.setProperty ("path", path, nullptr);
    item.setProperty ("originalFile", path, nullptr);
    readAudioFileInfo (item);
    item.setProperty ("artist", file.getParentDirectory().getFileName(), nullptr);
    return item;
}

// The parameter is a handle passed by value, so the properties set here land in the caller's own
// tree.
void LibraryManager::readAudioFileInfo (juce::ValueTree item)
{
    const auto path = normalisePath (item["path"].toString());

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    if (! file.existsAsFile())
        return;

    const std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (file));

    if (audio == nullptr || audio->sampleRate <= 0.0)
        return;

    const auto setIfMissing = [&item] (const juce::Identifier& key, const juce::var& value)
    {
        if (! item.hasProperty (key))
            item.setProperty (key, value, nullptr);
    };

    const auto baseName = baseNameOf (file);
    // The division is in single precision, so very long files are approximate: 16777217 samples
    // count as 16777216. The choice between sample and track is made in double precision and does
    // not use this value.
    const auto seconds = (double) ((float) audio->lengthInSamples / (float) audio->sampleRate);

    setIfMissing ("filename", baseName);
    setIfMissing ("name", baseName);
    setIfMissing ("title", baseName);
    setIfMissing ("source", file.getFullPathName());
    setIfMissing ("length", seconds);
    setIfMissing ("duration", seconds);
    setIfMissing ("artist", file.getParentDirectory().getFileName());
}

juce::ValueTree LibraryManager::storeItem (const juce::ValueTree& finished)
{
    const auto type = finished.getType();
    auto section = type == sampleType ? samples : tracks;
    // Finding the item by path lets a repeated scan update the same node, so handles held
    // elsewhere stay attached.
    auto item = sameChildIn (section, finished, false);
    const auto isNew = ! item.isValid();

    if (isNew)
        item = juce::ValueTree (type);

    const auto& always = alwaysWritten (type);

    for (int i = 0; i < finished.getNumProperties(); ++i)
    {
        const auto key = finished.getPropertyName (i);

        // On a second add of a sample, "title" is overwritten, while a "duration" already stored
        // stays as it is.
        if (always.contains (key.toString()) || ! item.hasProperty (key))
            item.setProperty (key, finished[key], nullptr);
    }

    if (nextUID <= 0)
        nextUID = 1;

    // If the first file stored gets 10000 and is added again next, it becomes 10001. The number
    // therefore does not identify a file across scans; the path does.
    item.setProperty ("UID", nextUID++, nullptr);

    // A new item is appended only once it is complete, so nobody watching the section sees it half
    // filled.
    if (isNew)
        section.appendChild (item, nullptr);

    // Tracks are announced with the next sample or load.
    if (type == sampleType && announcing)
        sendChangeMessage();

    return item;
}

//==============================================================================
void LibraryManager::saveSettings (juce::ValueTree settings) const
{
    auto pathList = settings.getOrCreateChildWithName ("Library", nullptr).getOrCreateChildWithName ("PathList", nullptr);

    // Entries are appended to whatever list the tree already has, so the caller should pass a tree
    // without one, as writeFiles does.
    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        pathList.appendChild (juce::ValueTree ("pathType", { { "path", searchPath[i].getFullPathName() } }), nullptr);
}

void LibraryManager::loadSettings (juce::ValueTree settings)
{
    if (! settings.isValid())
        return;

    // Creating the missing levels turns a file without a list into an empty loop.
    const auto pathList = settings.getOrCreateChildWithName ("Library", nullptr).getOrCreateChildWithName ("PathList", nullptr);

    for (const auto& entry : pathList)
    {
        const auto path = entry["path"].toString();

        // A folder that is absent at this moment, such as one on an unplugged drive, does not
        // enter searchPath and so is also missing from the settings written at the end.
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            searchPath.addIfNotAlreadyThere (juce::File (path));
    }
}

bool LibraryManager::downloadFromUrl (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    const auto secure = scheme == "https" || (scheme == "http" && WebServiceSettings::isLoopbackHost (url.getDomain()));

    // All the tests must pass before anything is requested. The scheme comparison is
    // case-sensitive, so "HTTPS" in capitals is refused.
    if (! secure || ! juce::URL::isProbablyAWebsiteURL (url.toString (true)) || downloadFileFor (url).isEmpty())
        return false;

    api.downloadUrl (url);
    return true;
}

//==============================================================================
void LibraryManager::writeFiles()
{
    // A plain file in the folder's place would make createDirectory fail, and every write below
    // with it.
    if (libraryFolder.exists() && ! libraryFolder.isDirectory())
        libraryFolder.deleteFile();

    libraryFolder.createDirectory();

    samples.setProperty ("UID", nextUID, nullptr);
    tracks.setProperty ("UID", nextUID, nullptr);

    for (const auto& name : sectionNames)
        if (sectionsReached.contains (name))
            SafeFiles::writeValueTreeFile (getSectionFile (name), library.getChildWithName (name), SafeFiles::Access::usual);

    // Built from searchPath each time and written whatever the reader reached, since the
    // constructor loads the settings itself.
    juce::ValueTree settings ("settings");
    saveSettings (settings);
    SafeFiles::writeValueTreeFile (getSettingsFile(), settings, SafeFiles::Access::usual);
}
