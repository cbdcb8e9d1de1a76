#pragma once

#include "EngineLook.h"
#include "core/CustomPlayHead.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class AutoUpdater;
class LibraryManager;

/** The tree in the named file of the "Midi Maps" folder; invalid when the name
    is empty, nothing readable is there or the file does not hold a
    well-formed tree. Changes nothing on disk. */
juce::ValueTree loadMidiMapFile (const juce::String& fileName);

/** The one object that every processor, editor and panel of the process
    shares: the user's account tree (which also keeps the editor's stored
    settings), the shared transport, the running sample rate and block size,
    the MIDI monitor ring and a few process-wide flags.

    Nobody creates it directly: every holder calls getInstance() and keeps the
    pointer for as long as it lives. The object exists while any holder does,
    and a request after the last holder has gone builds a fresh one, which
    reads the user file again. Building and destroying happen under the
    holders' lock, so two objects never exist at once, not even while the last
    one is still saving: nothing that the constructor or destructor runs may
    call getInstance().

    It also carries a small plug-in hosting kit: a format manager, the list of
    known plug-ins (saved whenever it changes) and two commands, "Manage
    Plugins" and "Download Plugins". The parts of the kit that belong to the
    message thread are wired up there and, when the object goes on another
    thread, handed to the message thread to be taken apart.

    The media library is created here on first demand, on the caller's
    thread; the parts of it that need the message thread are built there
    later when the caller is another thread (see LibraryManager), so that the
    message thread never waits for a lock held by a thread that builds the
    library. It goes with this object, writing its files. */
class MySharedData : public juce::ChangeListener,
                     public juce::ApplicationCommandTarget
{
public:
    /** The last MIDI messages that came in, for the MIDI monitor.

        Each slot is one short message (up to three bytes) packed into an atomic
        word, with its time stamp beside it, so a reader on any thread sees a
        whole message or the previous one, never memory that went away; a time
        stamp may belong to the neighbouring message, which only matters to the
        display. Longer messages (system exclusive) are not kept.

        Writers: the main processor instances, on their hosts' audio threads
        (several may write at once: a slot is claimed with one atomic
        increment). Readers: the monitor panel on the message thread. */
    class MidiMonitorRing
    {
    public:
        static constexpr int numEntries = 20;

        /** Every slot starts as a note-on of channel 1, note 1, velocity 127. */
        MidiMonitorRing() noexcept;

        /** Puts a message into the slot of the oldest one. Never allocates,
            locks or waits. */
        void push (const juce::MidiMessage& message) noexcept;

        /** The message in a slot (0 .. numEntries - 1). */
        juce::MidiMessage getMessage (int slot) const;

        /** The slot the next message goes to, which holds the oldest one. */
        int getIndex() const noexcept;

        int size() const noexcept { return numEntries; }

    private:
        static juce::uint32 pack (const juce::MidiMessage& message) noexcept;

        std::array<std::atomic<juce::uint32>, numEntries> packedMessages;
        std::array<std::atomic<double>, numEntries> timeStamps;
        std::atomic<juce::uint64> messagesWritten { 0 };
    };

    /** Returns the shared object, creating it when no holder keeps one alive.
        Callable from any thread. */
    static std::shared_ptr<MySharedData> getInstance();

    ~MySharedData() override;

    /** The short product name, "Zembla". */
    static juce::String getProductName();

    /** The product version as the user file records it. */
    static float getVersion();

    /** The e-mail address that stands for a logged-out user. */
    static const juce::String loggedOutEmail;

    /** The administrator addresses used when the settings name none. */
    static const juce::StringArray defaultAdministrators;

    /** The key of the settings entry that lists the administrator addresses
        (separated by commas or white space). */
    static const juce::String administratorsKey;

    //==========================================================================
    // The account. The tree is touched on the message thread only.

    /** What a web request needs to know of the account, as one copy. */
    struct Account
    {
        juce::String email;    // empty when logged out
        bool hasEmail = false; // userData has an "email" property (it may be empty)
        int id = -1;           // -1 when logged out
        juce::String token;    // the service's session token, when it gave one
    };

    /** The account of the living shared object, as it last published it:
        every change of userData's "email", "id" or "token" on the message
        thread publishes a new copy under a lock. Logged out when no shared
        object lives. Any thread; web requests read it instead of the tree. */
    static Account getPublishedAccount();

    int getUserId() const;
    bool isLoggedIn() const;
    juce::String getUserEmail() const;
    juce::String getUserName() const;
    float getBalance() const;
    void setBalance (int newBalance);

    /** The update check of the process, made with this object (its thread is
        not started) and made again when missing. Message thread. */
    AutoUpdater* getAutoUpdater();

    /** A second handle to userData (it shares the same data). */
    juce::ValueTree getUserData() const;

    /** Logs out: removes every property and child of userData. */
    void clearUserData();

    /** Copies every property of the record into userData and appends a deep
        copy of each of its children (children are never merged). */
    void setUserData (juce::ValueTree record);

    /** True when the user's address is one of the administrator addresses,
        compared whole and ignoring case. It only decides what the user
        interface offers; the web service checks the account itself. */
    bool isAdministrator() const;

    //==========================================================================
    // The editor's stored settings, kept in userData (message thread only).

    /** The product's own child of userData, created when missing. */
    juce::ValueTree getProductSettings();

    void storeWindowSize (const juce::String& windowName, juce::Rectangle<int> bounds);
    juce::Rectangle<int> getStoredWindowSize (const juce::String& windowName);

    //==========================================================================
    // The user file: userData as one binary value-tree stream in the settings
    // folder. It never holds the account password, and only its owner may
    // read it.

    /** The user file, "user" in the settings folder. */
    static juce::File getUserFile();

    /** Reads the user file into userData (an empty or unreadable file gives
        an empty tree; a missing one is created empty) and records the
        product version in the product settings. */
    void loadUserData();

    /** Writes userData to the user file, atomically and without the
        password. Skipped during the first ten seconds after the machine
        started. Returns whether the file was written. */
    bool saveUserData();

    /** Milliseconds since the machine started, by a clock that does not wrap;
        tests may replace it. */
    std::function<double()> uptimeClock;

    /** Installs the store packs downloaded as ".zip" files directly into the
        user data folder: each is installed with installPack and then deleted,
        whether it was installed or refused. Returns the file names of the
        packs that were installed. */
    juce::StringArray installZipPacks();

    /** The folders of the user data folder that a pack may write into (its
        content: presets, sample banks, downloads and the media library).
        Everything else there, the settings above all, is the program's own. */
    static juce::StringArray getPackContentFolders();

    /** The most a pack may unpack to, in bytes, and its most entries. */
    static constexpr juce::int64 maxUnpackedPackBytes = (juce::int64) 8 << 30;
    static constexpr int maxPackEntries = 100000;

    /** Unpacks a pack into the folder, all or nothing: the pack is refused
        whole, and nothing is written, when any entry is a symbolic link, has
        a name that is not well-formed UTF-8, has "." or ".." steps or an
        absolute path, lies outside the content folders, or when the pack
        unpacks to more than the limits or does not unpack cleanly. Existing
        files are replaced. Returns whether the pack was installed. */
    static bool installPack (const juce::File& zipFile, const juce::File& folder);

    //==========================================================================
    /** The media library, made on first use; it lives as long as this object.
        Any thread: a caller waits only while another thread makes it, which
        never waits for the message thread. */
    LibraryManager* getLibraryManager();

    //==========================================================================
    /** The length of one bar in samples, from sampleRate and the shared
        transport's tempo and time signature. A missing, zero, negative or
        non-finite tempo counts as 120 bpm. */
    int getSamplesPerBar() const;

    //==========================================================================
    /** The account tree of type "userData" (message thread). */
    juce::ValueTree userData { "userData" };

    /** The process-wide debug flag: set by the "Show Debug" menu entry, never
        cleared. Message thread only. */
    bool showDebug = false;

    /** Whether the store is reachable; nothing clears it. Message thread only. */
    bool online = true;

    MidiMonitorRing midiMonitorMessages;

    /** The transport every instance reads; see CustomPlayHead for its threads. */
    CustomPlayHead playHead;

    /** Written by the processor's prepare step on the host's thread, read
        anywhere; atomic, so every reader sees a whole value. */
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };

    /** Full path of the user's last working folder (message thread). */
    juce::String workingDirectory;

    //==========================================================================
    // The plug-in hosting kit.

    /** The commands of this object. */
    enum CommandIds
    {
        managePluginsCommand = 204,
        downloadPluginsCommand = 208
    };

    /** No format is ever added. */
    juce::AudioPluginFormatManager pluginFormatManager;

private:
    class PluginHosting;

    static std::shared_ptr<PluginHosting> createPluginHosting (MySharedData& owner);
    static juce::KnownPluginList& listOf (PluginHosting& hosting);
    void releasePluginHosting();

    // The known plug-in list and the parts of the kit that belong to the
    // message thread. Made with this object on any thread; wired up on the
    // message thread, and handed to it when this object goes elsewhere.
    std::shared_ptr<PluginHosting> pluginHosting { createPluginHosting (*this) };

public:
    /** The known plug-ins; every change is written to getKnownPluginListFile().
        The list locks itself; its change messages arrive on the message thread. */
    juce::KnownPluginList& knownPluginList { listOf (*pluginHosting) };

    /** "plugins_nonNative.xml" in the user data folder: the list's XML in the
        framework's default text format. */
    static juce::File getKnownPluginListFile();

    /** Writes the known plug-in list to its file, atomically. Returns whether
        the file was written. */
    bool saveKnownPluginList();

    /** The command manager, made on first demand with this object's commands
        registered and this object as its first target. Message thread only:
        the framework's command manager registers with the desktop. */
    juce::ApplicationCommandManager& getCommandManager();

    /** Writes the list file when the known plug-in list changed (message
        thread). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    MySharedData();

    /** Opens a new window on the known plug-in list. Editor side. */
    static void openPluginListWindow();

    static juce::Identifier identifierFormOf (const juce::String& name);
    juce::StringArray getAdministrators() const;

    std::unique_ptr<juce::PropertiesFile> settings;

    /** Guards the making of the library only; the library is used without it. */
    juce::CriticalSection libraryLock;
    std::unique_ptr<LibraryManager> libraryManager; // guarded by libraryLock while null

    /** Publishes the account whenever userData changes (message thread). */
    class AccountPublisher;
    std::unique_ptr<AccountPublisher> accountPublisher;

    /** Lives as long as this object; its thread only while a check runs. */
    std::unique_ptr<AutoUpdater> autoUpdater;

    JUCE_DECLARE_NON_COPYABLE (MySharedData)
};
