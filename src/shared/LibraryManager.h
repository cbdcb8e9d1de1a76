#pragma once

#include "MessageThreadHub.h"
#include "online/API_Adaptor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LibraryReader;
class AudioScanner;

/** The process's media library: the user's audio samples and tracks found on
    disk, the preset descriptions that the processors keep here by product,
    and the store's pack records the program has seen, all in one tree of
    value trees. MySharedData::getLibraryManager makes the one instance on
    first demand and deletes it with itself.

    The tree is the message thread's: only the message thread changes the
    sections. The slow work runs on two threads that never touch them: the
    "Library Reader" reads the saved section files into trees of its own, and
    the "Audio Scanner" reads audio files into finished items. Both hand their
    results to the message thread through the shared hub, in the order they
    made them; there the sections are filled, items get their numbers and are
    appended, and change messages go out. The manager's lock only makes the
    two threads take turns (the scan waits for the saved sections); the
    message thread never takes it, so it never waits for a worker.

    Construction may happen on any thread. The parts that belong to the
    message thread (listening to the web client, asking for the product's
    preset packs, registering the downloads folder and starting the first
    scan) run there: at once when the manager is made there, otherwise as soon
    as the message thread picks them up. Nothing in construction waits for the
    message thread.

    The destructor stops both threads cooperatively (each checks between
    files), applies what they handed over and had not been applied yet, and
    writes the sections it has read back to the library folder, atomically. A
    section whose saved file was never read (the load was stopped early, or
    ended at a file that could not be opened) is not written, so its saved
    content survives. */
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener
{
public:
    LibraryManager();
    ~LibraryManager() override;

    /** The saved sections, in the order the reader loads them. */
    static const juce::StringArray sectionNames;

    /** A section's file, in the library folder. */
    static juce::File getSectionFile (const juce::String& sectionName);

    /** The library's settings file, "Settings" in the library folder. */
    static juce::File getSettingsFile();

    /** The folder "Samples" in the user data folder and its "Downloads". */
    static juce::File getSamplesFolder();
    static juce::File getSampleDownloadsFolder();

    /** The name of folders whose own files the scan leaves out (their
        sub-folders are scanned). */
    static const juce::String skippedFolderName;

    /** The first number an item gets in every process. */
    static constexpr int firstUID = 10000;

    /** Items of a whole number of seconds at least this long are tracks. */
    static constexpr int trackSeconds = 60;

    //==========================================================================
    // Sections and items. Message thread.

    /** The child of "Packs" named after the key, made when missing. */
    juce::ValueTree getPack (const juce::String& key);

    /** The child of "Presets" named after the product, made when missing. */
    juce::ValueTree getPresetPack (const juce::String& product);

    /** Registers a folder ("dir" of "directories", once per path) and starts a
        new scan over every registered folder that exists and the downloads
        folder, after the running scan has stopped. Message thread. */
    void addDirectory (const juce::File& folder);

    /** Replaces the list of folders, empties "Samples" and "Tracks" and
        starts a new scan over the list. Message thread. */
    void setSearchPath (const juce::FileSearchPath& path);

    /** True while the saved sections are being read, a scan runs, or what
        either found has not reached the sections yet. Message thread. */
    bool isBusy() const;

    /** The library's list of folders. Message thread. */
    juce::FileSearchPath getSearchPath() const { return searchPath; }

    /** The scanner's entry: a "Sample" for a file shorter than a minute, a
        "Track" for a longer one, or an invalid tree when the file is not
        readable audio or its base name ends with "_p" (a preview).

        On the message thread the item is stored and the stored item is
        returned. On any other thread the finished item is handed to the
        message thread, which stores it, and a copy is returned (without its
        number). The same holds for addSample and addTrack. */
    juce::ValueTree addAudioFile (const juce::File& file);

    /** Adds or updates the "Sample" of a file: title, file name, paths and
        artist are written each time, the values read from the audio only when
        missing; every add gives a new number. Invalid for a path that is not
        an existing file. */
    juce::ValueTree addSample (const juce::File& file);

    /** Adds or updates the "Track" of a file: paths and artist are written
        each time, everything else only when missing; every add gives a new
        number. Invalid when the file cannot be read as audio. */
    juce::ValueTree addTrack (const juce::File& file);

    /** Fills the properties an item lacks ("filename", "name", "title",
        "source", "length", "duration", "artist") from the audio file its
        "path" names; changes nothing when there is no readable file. Any
        thread for an item of one's own, the message thread for an item of the
        library. */
    void readAudioFileInfo (juce::ValueTree item);

    /** Writes the list of folders into "Library" > "PathList" of the tree. */
    void saveSettings (juce::ValueTree settings) const;

    /** Adds each folder of "Library" > "PathList" that exists to the list. */
    void loadSettings (juce::ValueTree settings);

    /** Downloads a web address through the library's web client; a finished
        ".zip" is installed. Only https addresses are fetched (plain http for
        loopback hosts only): what arrives is installed, so it must come
        authenticated. Returns whether the download was handed on. */
    bool downloadFromUrl (const juce::URL& url);

    //==========================================================================
    // The store's records. Message thread, like every change of the sections.

    /** The pack key of audio-sample packs; every other key is a product. */
    static const juce::String audioPackKey;

    /** Handles the answers of the web client that concern the library: pack
        records from "pack/get_pack_info/" and "presets/list_packs/", bought
        clips from "clips/purchase", and finished ".zip" downloads, which are
        installed through the checked pack installer, announced ("New
        Presets Installed" or "Install Failed"), deleted and taken out of the
        cache. The other answers belong to the store browser and stay. Then
        announces a change, except after a pack list whose request named no
        product. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Stores a pack record (it needs "id" and "name") under the key: the
        record with the same "id" takes the item's properties in place;
        otherwise one with the same "name" is dropped and a new record is
        appended. */
    void storePackItem (const juce::String& key, juce::ValueTree item);

    /** The record of that name or id under the key; when there is none, the
        web service is asked for it (its answer arrives later) and the result
        is invalid. */
    juce::ValueTree findPackItemByName (const juce::String& key, const juce::String& name);
    juce::ValueTree findPackItemById (const juce::String& key, int id);

    /** The sample or track whose "id" or "UID" is the id; when there is none,
        a "clip" with that "id" is appended to "Samples" and its information
        requested. */
    juce::ValueTree getClip (int id);

    /** Whether the clip is bought (see getClip for an unknown id). */
    bool isClipOwned (int id);

    /** What the pack installation of a finished download announces. */
    static const juce::String packsInstalledText, installFailedText;

    /** The most answers the cache may hold before old ones are dropped. */
    static constexpr int purgeAtAnswers = 10;

    //==========================================================================
    /** Test seam: called on the scanner's thread with each file it comes to,
        before it looks at it. Set before the scan starts. */
    std::function<void (const juce::File&)> onScanFile;

    //==========================================================================
    /** The library's list of folders; only loadSettings and setSearchPath
        change it. Message thread. */
    juce::FileSearchPath searchPath;

    // The tree and its sections. Message thread only.
    juce::ValueTree library { "Library" };
    juce::ValueTree samples { "Samples" };
    juce::ValueTree tracks { "Tracks" };
    juce::ValueTree presets { "Presets" };
    juce::ValueTree packs { "Packs" };

    /** An empty tree the library keeps for its users; never saved. */
    juce::ValueTree searchResults { "searchResults" };

    /** The library's own web client; the store browser sends its searches
        through it too. */
    API_Adaptor api;

    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;

    /** JUCE's basic formats, registered before any thread starts and not
        changed afterwards, so the threads may open files with it. */
    juce::AudioFormatManager formatManager;

    /** Taken by the reader and the scanner for their whole run so that they
        run one after the other. Never taken on the message thread. */
    juce::CriticalSection lock;

private:
    friend class LibraryReader;
    friend class AudioScanner;

    /** What a worker hands to the message thread. */
    struct Delivery
    {
        enum class Kind
        {
            section,      // the reader is done with a section: tree is what it read, or invalid
            sectionsRead, // the reader read all four sections
            item          // a finished "Sample" or "Track" from the scanner
        };

        Kind kind;
        juce::String name;
        juce::ValueTree tree;
    };

    /** A worker's hold on the lock: taken in small waits, so that a worker
        asked to stop while it waits gives up instead of blocking. */
    class WorkerTurn
    {
    public:
        WorkerTurn (LibraryManager& owner, juce::Thread& worker);
        ~WorkerTurn();

        /** False when the worker was asked to stop before it got the lock. */
        bool isHeld() const { return held; }

    private:
        juce::CriticalSection& lock;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (WorkerTurn)
    };

    /** Any thread: queues a result and asks the hub to apply it. */
    void deliver (Delivery delivery);

    /** Message thread (or the destructor, once the workers have stopped). */
    void applyDeliveries();
    void apply (const Delivery& delivery);
    void runMessageThreadSetup();

    /** A finished item for a file, or invalid; touches no section. Any
        thread. */
    juce::ValueTree makeSampleItem (const juce::File& file);
    juce::ValueTree makeTrackItem (const juce::File& file);
    juce::ValueTree makeAudioFileItem (const juce::File& file);

    /** Stores a finished item in its section; the stored item. */
    juce::ValueTree storeItem (const juce::ValueTree& finished);

    /** Hands a finished item to the section: stored at once on the message
        thread, delivered from elsewhere. */
    juce::ValueTree storeOrDeliver (const juce::ValueTree& finished);

    /** Merges a section read from its file into the section in memory. */
    void mergeLoadedSection (const juce::String& name, const juce::ValueTree& loaded);

    /** Walks the web client's answers; false when the walk ends the call
        without a change message. */
    bool handleApiAnswers();
    void installDownloadedPack (const API_Response& entry);

    void startScan (const juce::StringArray& folders);
    void writeFiles();

    static juce::String baseNameOf (const juce::File& file);

    /** Cleared by the destructor, which applies what is left without
        announcing it. */
    bool announcing = true;

    /** The next item number. Message thread. */
    int nextUID = firstUID;

    /** The sections the reader has gone through (loaded, absent, unreadable
        or deleted): those may be written back. Message thread, and the
        destructor. */
    juce::StringArray sectionsReached;

    /** Set by the reader when it has ended, whatever the outcome; the scan
        waits for it so the saved items come first. */
    juce::WaitableEvent readerEnded { true };

    mutable juce::CriticalSection deliveriesLock;
    std::vector<Delivery> deliveries; // guarded by deliveriesLock

    /** Set when the parts of construction that belong to the message thread
        are still to run; read and cleared there. */
    std::atomic<bool> setupPending { false };

    /** Cleared first thing in the destructor: a change message of the web
        client still on its way then does nothing. */
    std::atomic<bool> listeningToApi { false };

    std::unique_ptr<LibraryReader> reader;
    std::unique_ptr<AudioScanner> scanner;

    /** The channel to the message thread; stopped first in the destructor. */
    MessageThreadHub::Work messageThreadWork { [this]
                                               {
                                                   runMessageThreadSetup();
                                                   applyDeliveries();
                                               } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)

    // ValueTree::Listener: each callback announces a change.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { sendChangeMessage(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { sendChangeMessage(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { sendChangeMessage(); }
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree&) override { sendChangeMessage(); }
};
