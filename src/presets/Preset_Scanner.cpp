/*
 * Runs one content job on a background thread: run() picks it by mode and drives the processor
 * through loads, saves, uploads and exports. Loads, saves and reads of preset data go through
 * callOnMessageThread, which holds the job until the message thread has done the work. Loads and
 * saves finish later, so the job polls until the processor is quiet before it uploads or copies a
 * file. Export collects presets and assets in pack folders under exportFolder, which zipPackFolder
 * then turns into archives.
 */
#include "Preset_Scanner.h"

#include "core/DownloadTargets.h"
#include "core/InternalPlugin.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

#include <memory>

namespace
{
/** A name from the store that is used as a file name: one plain component,
    nothing that could climb out of or into another folder. */
bool isPlainFileName (const juce::String& name)
{
    // Comparing with the legalised form rejects a bad name instead of repairing it: "Bass 1"
    // passes, while "..", "a/b" and an empty name fail.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
           && juce::File::createLegalFileName (name) == name;
}

juce::String percent (int done, int total)
{
    // One decimal place: 1 of 3 gives "33.3". A total of zero gives "0.0" instead of a division by
    // zero.
    return juce::String (total > 0 ? (double) done * 100.0 / (double) total : 0.0, 1);
}
} // namespace

Preset_Scanner::Preset_Scanner (InternalPlugin* pluginToScan)
    : juce::Thread ("ZM Content RESCANNER")
    , plugin (pluginToScan)
{
    const auto desktop = getDesktopFolder();

    // Each job starts a new log.
    logFile = desktop.getChildFile ("broken clip list.txt");
    logFile.deleteFile();
    logFile.create();

    // The name ends in an invisible U+2069, which keeps the folder apart
    // from anything of the same visible name.
    exportFolder = desktop.getChildFile ("pack_installers" + juce::String::charToString ((juce::juce_wchar) 0x2069));
}

Preset_Scanner::~Preset_Scanner()
{
    // Asked to stop, the job ends at its next poll or when its web call
    // times out; it is never killed.
    signalThreadShouldExit();
    // No time limit, because run() uses this object's members until it returns. The message thread
    // may be the one waiting here: callOnMessageThread keeps checking for the stop request, so the
    // two do not block each other for good.
    waitForThreadToExit (-1);
}

Preset_Scanner* Preset_Scanner::start (InternalPlugin& plugin, int mode)
{
    auto job = std::make_unique<Preset_Scanner> (&plugin);
    job->mode = mode;
    auto* started = job.get();
    job->startThread (juce::Thread::Priority::background);
    plugin.adoptBackgroundJob (std::move (job));
    return started;
}

juce::File Preset_Scanner::getDesktopFolder()
{
    auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    if (desktop == juce::File() || ! desktop.createDirectory().wasOk())
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return desktop;
}

juce::File Preset_Scanner::getProductExportFolder() const
{
    return exportFolder.getChildFile (plugin->getName().replaceCharacter (' ', '_'));
}

//==============================================================================
bool Preset_Scanner::callOnMessageThread (std::function<void()> call)
{
    struct Pending
    {
        std::function<void()> call;
        std::atomic<bool> cancelled { false };
        juce::WaitableEvent done;
    };

    // Shared by this frame and the queued callback, because the callback may still be in the queue
    // after this method has given up and returned.
    auto pending = std::make_shared<Pending>();
    pending->call = std::move (call);

    juce::MessageManager::callAsync ([pending]
                                     {
                                         if (! pending->cancelled.load())
                                             pending->call();

                                         pending->done.signal(); });

    // Waits in steps of 50 ms so that a stop request is noticed even while the message thread is
    // not answering.
    while (! pending->done.wait (pollIntervalMs / 2))
    {
        if (threadShouldExit())
        {
            // A callback that has not begun finds this flag and skips the call, whose captured
            // references to the caller's locals no longer hold once the caller has returned.
            pending->cancelled = true;
            return false;
        }
    }

    // A call that did run still reports false once a stop is requested, so callers unwind instead
    // of starting the next step.
    return ! threadShouldExit();
}

bool Preset_Scanner::pause()
{
    wait (pollIntervalMs);
    return ! threadShouldExit();
}

bool Preset_Scanner::isProcessorBusy() const
{
    return plugin->isLoading() || plugin->isSaving();
}

void Preset_Scanner::waitWhileBusy()
{
    // Pauses before the first check, giving a save that was just requested one poll (100 ms) to
    // show up as busy.
    do
    {
        if (! pause())
            return;
    } while (isProcessorBusy());
}

//==============================================================================
void Preset_Scanner::run()
{
    runPriority = getPriority();

    switch (mode)
    {
        case refreshCurrentMode:
            callOnMessageThread ([this]
                                 {
                                     plugin->requestPresetInfo (true);
                                     plugin->loadSampleBank (true); });
            break;

        case refreshAllMode:
            refreshAllPresets();
            break;

        case downloadAllPacksMode:
            downloadAllPackPresets();
            break;

        case exportCurrentMode:
        {
            juce::String name;

            if (callOnMessageThread ([this, &name]
                                     { name = plugin->getCurrentPresetName(); }))
                exportPreset (name);

            break;
        }

        case exportAllPacksMode:
            exportAllPacks();
            break;

        default:
            break;
    }
}

// Three stages follow the request: wait for the load to start, wait for it to end, then wait for
// quiet. With startPolls at 31, the first stage gives up after 31 pauses, about 3.1 seconds.
bool Preset_Scanner::loadAndWait (const juce::String& name)
{
    if (! callOnMessageThread ([this, name]
                               { plugin->loadPreset (name); }))
        return false;

    // A load that never starts (a missing file asks for a download instead)
    // is given up after a while; one that is already done needs no start.
    for (int polls = 0; ! isProcessorBusy() && plugin->getCurrentPresetName() != name; ++polls)
        if (polls >= startPolls || ! pause())
            return false;

    while (isProcessorBusy())
        if (! pause())
            return false;

    // Settle: quiet for a number of polls in a row, downloads included.
    for (int quiet = 0; quiet < quietPolls;)
    {
        if (! pause())
            return false;

        // A busy poll sets the count back to 1, so it counts as the first of the next run. With
        // quietPolls at 25, an idle processor takes 25 pauses, about 2.5 seconds; after a busy
        // poll, 24 more quiet ones are enough.
        quiet = (isProcessorBusy() || plugin->apiAdaptor.isDownloading ({})) ? 1 : quiet + 1;
    }

    return true;
}

void Preset_Scanner::resaveAndUpload (bool upload)
{
    if (! callOnMessageThread ([this]
                               { plugin->savePreset(); }))
        return;

    // The file is looked up after this wait, so that the upload does not start while the save is
    // still writing.
    waitWhileBusy();

    if (upload && ! threadShouldExit())
        callOnMessageThread ([this]
                             {
                                 const auto file = plugin->getPresetFile (plugin->getCurrentPresetName());

                                 if (file.existsAsFile())
                                     plugin->apiAdaptor.uploadPreset (plugin->getPresetMeta(), file); });
}

void Preset_Scanner::refreshAllPresets()
{
    // A snapshot: presets added while the job runs are not visited.
    juce::Array<juce::NamedValueSet> presets;

    if (! callOnMessageThread ([this, &presets]
                               {
                                   for (const auto& child : plugin->presetsTree)
                                   {
                                       juce::NamedValueSet properties;

                                       for (int i = 0; i < child.getNumProperties(); ++i)
                                           properties.set (child.getPropertyName (i), child[child.getPropertyName (i)]);

                                       presets.add (properties);
                                   } }))
        return;

    for (int c = 1; c <= presets.size() && ! threadShouldExit(); ++c)
    {
        const auto& preset = presets.getReference (c - 1);
        auto name = preset["name"].toString();

        if (name.isEmpty())
            name = preset["preset_name"].toString();

        // A preset without a version counts as 0.0 and is therefore refreshed.
        const auto version = preset.contains ("product_version") ? (double) preset["product_version"] : 0.0;

        if (version >= 8.0)
            continue;

        postNotification ("REFRESH - " + name + " " + percent (c, presets.size()));
        // Written before the load, so the last entry names the preset in progress if the job ends
        // midway.
        logFile.appendText (":preset: " + name + "\r\n", false, false, nullptr);

        if (name.isEmpty())
            continue;

        loadAndWait (name);

        if (! callOnMessageThread ([this]
                                   {
                                       plugin->requestPresetInfo (true);
                                       plugin->loadSampleBank (true); }))
            return;

        resaveAndUpload (true);
        resaveAndUpload (true);
    }
}

void Preset_Scanner::downloadAllPackPresets()
{
    const auto url = API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", MySharedData::getProductName());
    const auto packs = adaptor.sendRequest (url, true).tree.getChildWithName ("packs");

    for (const auto& pack : packs)
    {
        if (pack["name"].toString().equalsIgnoreCase ("User"))
            continue;

        const auto names = pack.getChildWithName ("presets");

        for (int i = 0; i < names.getNumProperties() && ! threadShouldExit(); ++i)
        {
            const auto name = names[names.getPropertyName (i)].toString();

            // The result is not needed: loading a name that is missing locally leads to its
            // download, and a failure does not keep the next name from being tried.
            if (isPlainFileName (name))
                loadAndWait (name);
        }
    }
}

void Preset_Scanner::exportPreset (const juce::String& name)
{
    juce::ValueTree node, asset;
    juce::File file;
    juce::String product;

    if (! callOnMessageThread ([&]
                               {
                                   // Deep copies, so the tree data read further down on the job's
                                   // thread is not shared with the processor.
                                   node = plugin->findOrCreatePresetNode (name).createCopy();
                                   asset = plugin->getPresetAsset (name).createCopy();
                                   file = plugin->getPresetFile (name);
                                   product = plugin->getName(); }))
        return;

    // Only files of the user data folder are copied.
    const auto& data = userDataFolder;

    if (! file.existsAsFile() || ! file.isAChildOf (data))
        return;

    // The folder the file lies in decides the pack, whatever the metadata says: "Bass/Deep.fx"
    // belongs to "Bass".
    const auto pack = file.getParentDirectory().getFileName();

    // Presets lying directly in the product's folder or among the user's
    // own are no pack content.
    if (pack.isEmpty() || pack == product || pack == "User")
        return;

    const auto packFolder = getProductExportFolder().getChildFile (pack);
    // The path below the data folder is kept inside the pack's folder, so "Synth/Bass/Deep.fx"
    // goes to "Bass/Synth/Bass/Deep.fx" and extracts back to its place.
    const auto target = packFolder.getChildFile (file.getRelativePathFrom (data));

    // An existing copy is kept, and its asset is then not looked at either; to export a preset
    // afresh, its old copy has to be removed first.
    if (! target.isAChildOf (exportFolder) || target.existsAsFile())
        return;

    const auto packOf = [] (const juce::ValueTree& tree)
    { return tree.getProperty ("pack", "User").toString(); };

    // Metadata without a pack counts as "User", which cannot match here. On a mismatch the preset
    // is loaded and, if the loaded metadata disagrees too, saved under the folder's pack name
    // before it is copied.
    if (const auto p = packOf (node); p.isEmpty() || p != pack)
    {
        loadAndWait (name);

        if (! callOnMessageThread ([&]
                                   {
                                       auto meta = plugin->getPresetMeta();

                                       if (const auto loaded = packOf (meta); loaded.isEmpty() || loaded != pack)
                                       {
                                           meta.setProperty ("pack", pack, nullptr);
                                           plugin->savePreset();
                                       } }))
            return;

        // Copying before the save has ended could pick up the old file.
        waitWhileBusy();
    }

    target.getParentDirectory().createDirectory();
    file.copyFileTo (target);

    const auto localPath = downloadFileFor (Utf8::addressFrom (asset["download_link"].toString()));
    const auto local = juce::File::isAbsolutePath (localPath) ? juce::File (localPath) : juce::File();

    if (! local.existsAsFile())
    {
        // The asset follows later; this export does not wait for it.
        if (asset.isValid() && ! threadShouldExit())
            plugin->apiAdaptor.downloadAudioClip ((int) asset["id"], {});

        return;
    }

    if (! local.isAChildOf (data))
        return;

    const auto dest = packFolder.getChildFile (local.getRelativePathFrom (data));

    if (dest.isAChildOf (exportFolder) && ! dest.existsAsFile())
    {
        dest.getParentDirectory().createDirectory();
        local.copyFileTo (dest);
    }
}

void Preset_Scanner::exportAllPacks()
{
    juce::ValueTree tree;

    if (! callOnMessageThread ([&]
                               { tree = plugin->buildPresetsTree().createCopy(); }))
        return;

    for (const auto& child : tree)
    {
        const auto pack = child["name"].toString();

        if (pack == "User")
            continue;

        juce::StringArray names;

        if (! callOnMessageThread ([&]
                                   { names = plugin->listPresetFiles (pack); }))
            return;

        for (int i = 0; i < names.size() && ! threadShouldExit(); ++i)
        {
            // Counts from 0, the number already handled: four presets show 0.0, 25.0, 50.0 and
            // 75.0.
            postNotification ("EXPORT - " + pack + " : " + names[i] + " " + percent (i, names.size()) + "%");
            exportPreset (names[i]);
        }
    }

    // A stopped job leaves its copied files but makes no zips, so a pack exported halfway is not
    // packed up by this run.
    if (! threadShouldExit())
        zipPackFolder();
}

void Preset_Scanner::zipPackFolder()
{
    const auto product = getProductExportFolder();
    product.createDirectory();

    for (const auto& packFolder : product.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        juce::ZipFile::Builder builder;

        // Level 0 stores the files uncompressed. Entry paths are relative to the pack folder,
        // which lets the zip be extracted straight into the user data folder.
        for (const auto& file : packFolder.findChildFiles (juce::File::findFiles, true, "*"))
            builder.addFile (file, 0, file.getRelativePathFrom (packFolder));

        const auto zip = product.getChildFile (packFolder.getFileName() + ".zip");
        // FileOutputStream appends to an existing file, so an earlier zip has to go first.
        zip.deleteFile();
        zip.create();

        juce::FileOutputStream out (zip, 16384);

        if (out.openedOk())
            builder.writeToStream (out, nullptr);
    }
}
