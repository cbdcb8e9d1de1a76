#pragma once

#include "AudioNode.h"
#include "online/API_Adaptor.h"
#include "parameters/ObjectWithParamArray.h"
#include "shared/MessageThreadHub.h"
#include "shared/PostNotification.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class MySharedData;

/** The base of every processor: the host-facing audio processor with its
    parameter array, value trees, web client, load/save thread, gain stage
    and the framework parameters "Enabled", "Mix" and "Live".

    Subclasses create their parameters on the heap and hand them to addParam
    (ObjectWithParamArray); finishConstruction registers them with the host,
    which owns them from then on. The framework parameters themselves are
    never registered: a subclass exposes them through linked copies.

    Threads. Construction, destruction, finishConstruction and the listener
    callbacks run on the message thread. processBlock runs on the host's audio
    thread and neither allocates nor locks once prepared. The parameters'
    ranges are rewritten only while the processor is busy (a state being
    applied, a load/save job): the writer makes it busy and then waits for the
    block in progress to end, and a block that begins while it is busy runs
    no MIDI learn, matching, automation or effect. What the audio thread needs done
    on the message thread (the first-block default preset, preset stepping by
    program change, the dirty flag's trees) it leaves as atomic requests that
    the message-thread hub carries out there (see postMessageThreadWork).

    A host may build the processor on a thread of its own: construction
    takes no message-manager lock, and what needs the message thread (the
    look's icons and colours, the change listeners) follows there
    asynchronously. Shutdown: see stopBackgroundWork.

    The "meta" and "state" trees belong to the message thread: other threads
    read the current meta data through a snapshot (a deep copy the message
    thread renews on every change) and leave their writes to the message
    thread. A state handed in is in force when the call returns, on whatever
    thread it came: the parameters, gain stage, session and extra state are
    applied on the caller's thread (the output is silent meanwhile); only the
    trees' share of it (the catalogue merge, the "state" tree, the owned flag)
    follows on the message thread when the caller is another thread. */
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    /** The kinds of job the load/save thread runs. */
    enum class LoaderJob : int
    {
        none = -1,
        /** Load the settings file. */
        loadSettings = 0,
        /** Apply the parameters and the rest of a state that was taken. */
        applyState = 2,
        /** Save the current preset. */
        savePreset = 3
    };

    class PlugLoadSave;
    class PresetSearcher;

    /** Stereo in, stereo out: what every processor of this program uses. */
    static BusesProperties defaultBuses();

    explicit InternalPlugin (const BusesProperties& buses = defaultBuses());
    ~InternalPlugin() override;

    /** Stops what could still run code of this processor after its
        destructor began: the requests left for the message thread, the load/save thread (whose jobs
        call into the subclass: its extra state, its member processors) and
        the calls queued for the message thread. A subclass with members of
        its own calls it first thing in its destructor, before any of them is
        destroyed; the base destructor calls it for the others. Calling it
        again does nothing. Message thread (where the host destroys it). */
    void stopBackgroundWork();

    /** Takes a background job of the editor (an administrators' content job)
        whose thread works on this processor: finished jobs are deleted
        whenever a new one comes, and stopBackgroundWork asks every job still
        running to stop and waits for it to end. The job polls its exit flag
        and leaves every call on the processor to the message thread, where
        it gives up waiting once asked to stop. Message thread. */
    void adoptBackgroundJob (std::unique_ptr<juce::Thread> job);

    /** The jobs adopted so far whose threads have not ended. Message thread. */
    int getNumRunningBackgroundJobs() const;

    //==========================================================================
    const juce::String getName() const override { return "Plugin"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 1; }
    void setCurrentProgram (int) override {}
    /** The current preset's name, or "Default" when there is none. Any thread. */
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** The name of parameter i of the array (legacy per-index query); empty
        outside the array. */
    juce::String getArrayParameterName (int index) const;

    /** The channel number counted from 1, as text. */
    static juce::String getChannelName (int channelIndex) { return juce::String (channelIndex + 1); }

    //==========================================================================
    virtual bool isLoading() const;
    virtual bool isSaving() const;
    bool isBusy() const { return isLoading() || isSaving(); }

    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual juce::Component* createUI() = 0;
    virtual juce::Component* createDebugComponent();
    virtual void settingsLoaded (juce::ValueTree settings);
    virtual void loadSettings();
    virtual void saveSettings();
    virtual void loadExtraState (juce::ValueTree state);
    virtual void saveExtraState (juce::ValueTree state);
    virtual void loadSessionState (juce::ValueTree session);
    virtual void saveSessionState (juce::ValueTree session);

    //==========================================================================
    /** Marks this processor as the host's instance and asks for the initial settings load. */
    void markMainAndLoad();
    void requestInitialLoad();

    /** Registers the parameters the host does not know yet; once per process
        asks for the account information. The last step of every constructor. */
    void finishConstruction();

    void processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi);
    void applyMix (juce::AudioBuffer<float>& buffer);

    /** The block path of a processor that another one owns and calls from
        its own process, on the audio thread. The owner has done the host's
        part of the block (denormals, transport, magnitude guards, meters,
        load measure); this runs the member's MIDI learn and automation, its
        busy and state checks and its process, and leaves the MIDI as process
        leaves it. A member that mixes its own input back (mixWithDry) keeps
        its dry copy (keepDryCopy) at the start of its process: the others
        never read one. A member's level meters, MIDI output level
        and load figure are not kept: nothing shows them. */
    void processAsMember (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** The dry/wet part of applyMix, without the gain stage: the block
        becomes "Mix" of itself plus the rest of dryBuffer, ramped from the
        previous block's mix. False (and nothing done) while loading or
        saving. Audio thread. */
    bool mixWithDry (juce::AudioBuffer<float>& buffer);

    /** Copies the block into dryBuffer before processing, unless "Mix" is
        steadily 1. Audio thread. */
    void keepDryCopy (const juce::AudioBuffer<float>& buffer);

    /** "Mix" as the dry/wet stage uses it: 0 while "Enabled" is off or the
        processor is busy. */
    float effectiveMix() const;

    //==========================================================================
    // Preset files (see InternalPlugin_Presets.cpp for their layout).

    /** The preset name from the meta tree ("name", else "preset_name", else "presetName"). Any thread. */
    juce::String getCurrentPresetName() const;

    /** <user presets>/<processor name>; an invalid file for a name that
        cannot be a folder name. */
    juce::File getPresetFolder() const;

    /** Loads the preset of that name from its file (or asks for its
        download); the parameters follow on the load/save thread. Message thread. */
    virtual void loadPreset (const juce::String& presetName);

    /** Writes the current preset's file. On the message thread it only tries
        the processor's lock and leaves the save to the load/save thread when
        a job holds it. */
    void savePreset();

    virtual void selectNextPreset();
    virtual void selectPreviousPreset();
    void loadPresetByIndex (int index);

    /** The preset file's root as a tree; a file that does not parse (or has
        no attribute) is deleted and gives an invalid tree. */
    juce::ValueTree readXmlFileToTree (const juce::File& file);

    /** Takes a preset file into the catalogue; one lying directly in the
        preset folder moves into its pack's folder. */
    void importPresetFile (const juce::File& file);

    /** The newest file of a preset name (compared ignoring case); older copies
        are deleted. An invalid file when there is none. */
    juce::File getPresetFile (const juce::String& name);

    juce::StringArray listPresetFiles (const juce::String& pack);
    juce::StringArray listPacks();
    juce::ValueTree getPresetMeta();
    juce::StringArray getPresetNames();

    /** The "asset" child of "meta", created when missing (off the message
        thread: a copy, created there only). */
    juce::ValueTree getMetaAsset();
    juce::ValueTree findOrCreatePresetNode (juce::String name);
    juce::ValueTree getPresetAsset (juce::String name);

    /** Queues the account request ("registration/get_user_info/") for a
        logged-in user whose account data the program does not know yet (no
        "userId"), from the message loop; the answer fills the account tree.
        Any thread. */
    void requestUserInfo();

    /** Unsaved changes; reads dirty at once on any thread. */
    bool isPresetDirty() const noexcept { return presetDirty.load(); }

    /** Sets the dirty flag at once; the "meta" and "state" trees follow on the
        message thread. Any thread. */
    void setPresetDirty (bool dirty);

    //==========================================================================
    // The processor's state as one tree: the host's blob, a preset's state and
    // a member processor's part of its owner's tree.

    /** Reads a host blob or a preset's state (the binary tree form, or the
        framework's XML block) and applies it; anything that is not one whole,
        well-formed state is refused and changes nothing. Any thread. */
    void decodeState (const void* data, int sizeInBytes, bool fromHost);

    /** The state tree of this processor (see the .cpp for its layout). Any
        thread; it takes no lock. */
    juce::ValueTree buildStateTree (bool includeSession);

    /** Applies the parameters, gain stage, session and extra state at once,
        on the calling thread, with the output silent meanwhile; the trees'
        share follows on the message thread when called on another one. A
        host state brings its own dirty flag; a preset is clean. Any thread. */
    void applyStateTree (juce::ValueTree tree, bool fromHost);
    void applyStateXml (const juce::XmlElement* xml, bool fromHost);

    /** A member processor's tree, inserted as the first child of its owner's.
        Any thread; it never waits for the message thread (see the .cpp). */
    void copyStateTreeLocked (juce::ValueTree parent);

    /** A member processor takes its child of its owner's tree. Any thread. */
    void applyStateFromParent (juce::ValueTree parent);

    /** Ends the work this processor leaves for the message thread: calls it
        posted do nothing from now on (one in progress is waited for) and its
        parameters' pending host notifications are dropped. The first step of
        shutdown, on whatever thread the host deletes the processor; a
        subclass calls it first in its own destructor. */
    void stopMessageThreadWork();

    /** The processor's name reduced to letters, digits and '_'. */
    juce::Identifier getStateIdentifier() const;

    /** The state tree's child for the host's session data. */
    static const juce::Identifier sessionType;

    /** Fresh, empty "meta" and "state" trees. Message thread. */
    void resetMetaAndState();

    /** True while a state is being applied, until the message thread has
        taken the trees' share of the last one and the host has heard of its
        values, and while any load/save job runs or waits; a processor with
        members counts their state work too. Any thread. */
    virtual bool isStateWorkPending() const;

    /** The current meta data for reading on any thread: the tree itself on
        the message thread, otherwise its latest snapshot (never changed). */
    juce::ValueTree getMetaForReading() const;

    //==========================================================================
    // Services of the preset catalogue and the web replies. They belong to
    // other parts of the processor; the state code calls them here.

    /** Asks the store for the current preset's record ("name", else
        "preset_name"); only the host's own instance asks. now: on the calling
        thread (any thread), otherwise queued. The answer is applied by
        handleApiResponse. */
    void requestPresetInfo (bool now);

    /** Takes an audio record into the current preset's asset when it is that
        asset's (or the asset has no id yet) and downloads the asset's audio
        file when it is not on disk. "owned" is only ever raised. Message
        thread; from another thread it follows there. */
    void applyPresetAsset (juce::ValueTree info);

    /** The link of the asset's audio file ("download_link", else
        "audio_link", else "preview_link"); a marketplace link also renews
        the asset's record from the store (loadSampleBank (false)). Message
        thread. */
    juce::URL getAssetUrl();

    /** Renews the asset's record from the store: by its id (kept meanwhile,
        with its "owned"), or, without one, by the preset's "SampleBankName"
        (asked at once). now: the request by id is made on the calling thread
        and its answer applied. Any thread: "meta" is read from its snapshot
        and written on the message thread. */
    void loadSampleBank (bool now);

    /** Reads the web client's cached replies, newest first, acts on each by
        the address it was asked from and removes it. Message thread. */
    void handleApiResponse();

    /** Called after a store reply was acted on; nothing in the base. */
    virtual void apiResponseHandled (const API_Response& reply);
    /** Called for every finished download, whatever its file; nothing in the base. */
    virtual void downloadFinished (const API_Response& reply);
    /** Opens a local media file (its full path); nothing in the base. */
    virtual void openMediaFile (const juce::String& fullPath);

    /** Adds the names of the preset files on disk to presetNames (names are
        never dropped), makes the library's preset tree of this processor the
        "presets" tree and, unless skipSearcher is set, starts the library
        scan when none runs. Message thread (from elsewhere it follows
        there). */
    void rescanPresetFiles (bool skipSearcher);

    /** The "packs" tree with one child per pack folder listing its preset
        files; each call appends the files again. Message thread. */
    juce::ValueTree buildPresetsTree();

    /** Asks the web client for the preset's file, unless the last name asked
        for in this process was the same one. An empty name asks for nothing. */
    void requestPresetDownload (const juce::String& presetName);

    /** The store id of the current preset's asset, -1 when there is none. */
    int getCurrentAssetId();

    //==========================================================================
    // The current preset's meta data (message thread unless said otherwise).

    /** Merges a preset tree into its entry of the "presets" tree; dropped
        when a job holds the processor's lock. */
    void applyPresetMeta (juce::ValueTree preset);

    /** Ownership flags are only ever raised by the store's replies. */
    virtual void setPresetOwned (bool owned);
    virtual bool updatePresetOwned();
    virtual void updatePackOwned (bool owned);

    /** The media library's preset tree from the preset searcher (any thread;
        taken on the message thread). */
    void setLibraryPresets (juce::ValueTree libraryTree);
    void importPresetByName (const juce::String& name);

    /** Live mode: "Enabled" follows the held controls (see parameterGestureChanged). */
    void setLiveMode (bool live);

    //==========================================================================
    // The settings file (see InternalPlugin_Settings.cpp).

    /** <Midi Maps folder>/<processor name>; invalid for a name that cannot be a file name. */
    juce::File getSettingsFile() const;

    /** A quick-launch favourite (0 to 9); any thread. */
    juce::String getFavourite (int index) const;
    void setFavourite (int index, const juce::String& presetName);

    //==========================================================================
    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int index, bool starting) override;
    void valueChanged (juce::Value&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    //==========================================================================
    AudioNode node;
    std::shared_ptr<MySharedData> sharedData;
    /** Keeps notifications from the audio thread free of allocation and locks. */
    std::shared_ptr<void> notifications { holdNotifications() };

    // MIDI activity 0..1: written by the audio thread, read by the editor.
    // Relaxed: each is a lone value for a display, with nothing to order.
    std::atomic<float> midiInLevel { 0.0f }, midiOutLevel { 0.0f };

    juce::String pendingDownloadName;
    /** Their change messages ask the load/save thread for job 2 (apply the
        pending state) and job 3 (save the current preset). Any thread sends. */
    juce::ChangeBroadcaster loadRequests, saveRequests;
    bool presetsScanned = false;

    // Processing load of the last block: audio thread writes, editor reads.
    std::atomic<float> cpuLoad { 0.0f };

    /** The host's own instance, as opposed to a member processor: set once by
        the factory (markMainAndLoad) before the host starts audio, read on the
        audio thread, the load/save thread and the message thread. */
    std::atomic<bool> mainInstance { false };

    /** Host indices of the parameters inside a change gesture. Message thread. */
    juce::Array<int> touchedParameters;

    /** Mirrored in the settings file; written by the settings load and the editor. */
    std::atomic<bool> armToRec { false };

    // Audio thread only.
    int lastProgramNumber = -1;

    std::unique_ptr<PlugLoadSave> loader;

    /** The library scan ("Preset Searching"): made by the constructor, started
        by rescanPresetFiles, stopped by stopBackgroundWork. */
    std::unique_ptr<PresetSearcher> presetSearcher;

    /** Held by the load/save jobs, preset saving and meta updates; never by
        the audio thread. The message thread only ever tries it: a job may wait
        for the message thread (under the message manager's lock). */
    juce::CriticalSection lock;

    /** "meta" and "state" belong to the message thread (see the class
        comment); "settings" to the load/save thread while it loads the
        settings and to the message thread otherwise. */
    juce::ValueTree packsTree { "packs" }, presetsTree { "presets" }, metaTree { "meta" }, stateTree { "state" },
        settingsTree { "settings" };
    juce::StringArray libraryPresetNames, presetNames;

    /** The ten quick-launch presets: written by the settings load on the
        load/save thread and by the editor; use getFavourite/setFavourite, or
        hold settingsLock. */
    juce::StringArray favourites;
    mutable juce::CriticalSection settingsLock;

    /** The processor's name when its settings were loaded (load/save thread),
        which names the file they are saved to. */
    juce::String settingsFileName;

    bool loadDefaultPresetOnFirstBlock = true;
    juce::String defaultPresetName { "Default" };

    // Set by a decoded state (any thread) or by the first block (audio thread).
    std::atomic<bool> stateApplied { false };

    int processorId = -1;
    API_Adaptor apiAdaptor;
    bool browserFlag = false;

    /** The editor's background jobs on this processor (message thread). */
    std::vector<std::unique_ptr<juce::Thread>> backgroundJobs;

    /** The framework parameters, owned here and never registered. */
    std::unique_ptr<MidiParam> enabledParam, mixParam;

    /** Copy of the block before processing; sized in prepareToPlay. Audio thread. */
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> mixSmoother { 0.0f };

    /** False when this block's dry copy was skipped (a steady "Mix" of 1
        needs none). Audio thread. */
    bool dryKept = true;

    std::unique_ptr<MidiParam> liveParam;

    juce::String statusText;
    float statusProgress = 0.0f;

    /** Process-wide: the account information has been asked for. Message thread. */
    static bool userInfoRequested;

    /** This processor's account request has not been answered yet; a
        processor deleted before the answer leaves the request to the next
        one. Constructing thread and message thread (the request is posted). */
    bool userInfoPending = false;

protected:
    /** Asks for handleMessageThreadWork to run soon on the message thread;
        several requests before it runs give one call. Any thread, the audio
        thread included: lock-free, never allocates. */
    void postMessageThreadWork() noexcept;

    /** Carries out, on the message thread, what other threads asked for
        through postMessageThreadWork. Overrides call the base; nothing runs
        here once stopBackgroundWork has begun. Message thread. */
    virtual void handleMessageThreadWork();

private:
    void finishOnMessageThread();

    // The web replies (see InternalPlugin_WebReplies.cpp). Message thread,
    // except where a call forwards itself there.
    void sendUserInfoRequest();
    void handleReply (const API_Response& reply);
    void handleUploadReply (const API_Response& reply);
    void handleFinishedDownload (const API_Response& reply);
    void clearAssetForRefresh (int id);
    void takeAssetReply (const juce::ValueTree& info);
    void applyAssetReply (const juce::ValueTree& info, bool mayRenewLinks);
    void publishRegisteredParameters();
    void takeLoadedSettings();

    // Posted calls run under the guard's lock and only while it says the
    // processor lives; stopMessageThreadWork clears it under the same lock.
    struct MessageThreadGuard
    {
        juce::CriticalSection lock;
        bool alive = true;
    };

    std::shared_ptr<MessageThreadGuard> messageThreadGuard { std::make_shared<MessageThreadGuard>() };

    /** Runs call on the message thread, unless the processor has stopped its
        message-thread work by then. Any thread. */
    void postToMessageThread (std::function<void (InternalPlugin&)> call);

    void runLoaderJob (LoaderJob job, juce::ValueTree pendingState);
    void applyStateValues (const juce::ValueTree& state);
    void takeStateTrees (juce::ValueTree tree, int serial);
    void finishLoaderJobs();
    void waitForAudioBlocksToEnd() const;

    /** Counts the audio thread into and out of a block. */
    struct BlockInProgress
    {
        explicit BlockInProgress (InternalPlugin& ownerToUse) noexcept
            : owner (ownerToUse)
        {
            ++owner.blocksStarted;
        }
        ~BlockInProgress() { ++owner.blocksEnded; }
        InternalPlugin& owner;
    };

    // Blocks started and ended so far (the audio thread, or a member's owner
    // block), read by whoever rewrites the ranges (a state being applied, a
    // load/save job) once it has made the processor busy: it waits for the
    // blocks that had started by then, never for later ones, so a busy audio
    // thread cannot hold it off. Sequentially consistent, as are the busy
    // flags: of a block starting and a writer starting, at least one sees the
    // other.
    std::atomic<juce::uint64> blocksStarted { 0 }, blocksEnded { 0 };
    bool hostNotificationsPending() const;
    void acceptState (const juce::ValueTree& tree);
    juce::ValueTree getAcceptedState() const;
    void refreshMetaSnapshot();
    void writePresetFile();
    void noteTreeChange (const juce::ValueTree& tree);
    bool isLoaderThread() const;
    void closeOwnWindows();
    static bool channelIsUnsafe (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
    static float activityValueOf (const juce::uint8* data, int numBytes, float previous) noexcept;
    static float followLevel (float level, float value, bool anyEvent) noexcept;
    void guardChannels (juce::AudioBuffer<float>& buffer) noexcept;

    /** "dirty" of the "meta" and "state" trees becomes the flag's value, and
        the views are told; the flag itself is left as it is. Message thread. */
    void writeDirtyIntoTrees();

    // Audio thread only: the block's MIDI while the subclass processes it,
    // with room reserved in prepareToPlay.
    juce::MidiBuffer blockMidi, learnOutput;

    // Requests the audio thread leaves for the message thread.
    std::atomic<bool> firstPresetRequested { false }, dirtyTreesRequested { false };
    std::atomic<int> nextPresetRequests { 0 }, previousPresetRequests { 0 };
    std::atomic<bool> presetDirty { true };

    // The flag is the one truth; the trees only follow it. Set on the message
    // thread while writeDirtyIntoTrees writes them (and while the trees start
    // afresh after a state), so that their listeners never store the flag back:
    // a value read a moment earlier would undo a newer one that another thread
    // set meanwhile.
    bool followingDirtyFlag = false;

    // Guards "Enabled" switching in live mode against the gestures it makes itself.
    bool switchingEnabled = false;

    // The state being applied, as a deep copy that nobody changes: while it is
    // half applied another thread asking for the state gets it back instead
    // of half-loaded parameters. Set and cleared by the applying thread under
    // acceptedStateLock; acceptedSerial counts the states applied, so that the
    // message thread takes the trees of the latest one only.
    mutable juce::SpinLock acceptedStateLock;
    juce::ValueTree acceptedState;
    std::atomic<int> acceptedSerial { 0 };

    // One state applied at a time, whatever thread hands it in.
    juce::CriticalSection stateApplyLock;

    // Odd while a state is being applied (the applying thread counts it up at
    // the start and the end); the audio thread compares it before and after
    // the subclass's process and silences a block that overlapped a state.
    std::atomic<juce::uint32> stateGeneration { 0 };

    // States applied on other threads whose trees the message thread has not
    // taken yet. Any thread.
    std::atomic<int> treesPending { 0 };

    // A deep copy of "meta" for other threads; renewed on the message thread
    // whenever "meta" changes, read under metaSnapshotLock.
    mutable juce::SpinLock metaSnapshotLock;
    juce::ValueTree metaSnapshot { "meta" };

    // Written when a settings job ends (load/save thread) or a preset's values
    // are applied (any thread), read and cleared by the message thread once
    // the parameters' host notifications of that load have gone out (until
    // then those notifications never mark the preset dirty).
    enum FinishedJobs
    {
        finishedSettings = 1,
        finishedState = 2
    };

    std::atomic<int> finishedJobs { 0 };
    std::atomic<bool> initialLoadRequested { false };
    juce::uint32 finishWaitStartMs = 0; // message thread

    bool backgroundWorkStopped = false; // destructor

    // The settings the load/save thread read, until the message thread takes
    // them into "settings". settingsLock.
    juce::ValueTree loadedSettings;

    // The host's parameter list as finishConstruction last registered it, for
    // parameterValueChanged on the host's threads and for the audio thread's
    // MIDI learn and automation (without a cast per parameter and block):
    // each list is published whole and never changed; the lists live as long
    // as the processor.
    std::atomic<const std::vector<MidiParam*>*> registeredParameters { nullptr };
    std::vector<std::unique_ptr<std::vector<MidiParam*>>> publishedParameterLists; // message thread

    // Carries the requests above to the message thread. Last, so that it goes
    // first; stopped by stopBackgroundWork before any subclass member goes.
    MessageThreadHub::Work messageThreadWork { [this]
                                               { handleMessageThreadWork(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};

/** The "Plug Load-Save Thread": runs slow jobs one at a time under the
    processor's lock (0 load the settings file, 2 apply a pending state,
    3 save the current preset); the processor is busy while one runs.

    Requests that arrive while a job runs wait in a queue and run after it, in
    order; a newer state replaces a state still waiting. The thread is never
    killed: stopping means asking the running job to end at its next stopping
    point and waiting for it. A job's file reads and writes run on a thread
    of their own (runFileWork), so a stalled disk never holds a job past
    that point. */
class InternalPlugin::PlugLoadSave final : public juce::Thread
{
public:
    using Job = LoaderJob;

    explicit PlugLoadSave (InternalPlugin& ownerToUse);

    /** Stops for good (stopForGood with a time-out of 10 s). */
    ~PlugLoadSave() override;

    void run() override;

    /** Queues a job (with the tree it works on) and starts the thread unless
        it is already working through the queue. A state job replaces a state
        job still waiting; a save or settings job already waiting is not
        queued twice. Any thread; nothing is queued once the thread has been
        stopped for good. */
    void request (Job job, juce::ValueTree state);

    /** Clears the way for a new state: drops the state jobs still waiting,
        asks a running state or save job to end early (a save still completes,
        but no longer waits for the message thread), lets a settings job
        finish, waits up to timeoutMs for the running job and then runs the
        saves that were waiting, so that they save what they were asked to
        save. Not on the loader thread. */
    void makeWayForNewState (int timeoutMs);

    /** Asks the running job to end early and waits up to timeoutMs (-1:
        without limit). A job stalled in its file work gives up waiting for it
        as soon as it is asked to, so it ends within the time-out; the work
        itself finishes on its own thread (see runFileWork). A job is never
        killed, so it never leaves the processor's lock held; one that is still
        running when the time-out passes can only be in memory work, and the
        processor waits for it rather than free what it uses. No job starts
        afterwards. Returns whether the thread had ended within the time-out.
        Not on the loader thread. */
    bool stopForGood (int timeoutMs);

    /** Runs file work (a read or a write) on a thread of its own and waits for
        it. When the calling thread is asked to exit, or timeoutMs (-1: no
        limit) passes first, it stops waiting and returns false: the work then
        finishes, or stalls, on its own thread, so it must hold its own copies
        of everything it uses and nothing of a processor. True when the work
        ran to its end. */
    static bool runFileWork (std::function<void()> work, int timeoutMs = -1);

    /** The job running now, or Job::none. Any thread. */
    Job getRunningJob() const noexcept { return runningJob.load(); }

    /** True when no job runs or waits. Any thread. */
    bool isIdle() const;

    InternalPlugin& owner;

private:
    struct Request
    {
        Job job = Job::none;
        juce::ValueTree state;
    };

    void ensureWorking();
    bool waitForRunningJob (int timeoutMs);

    mutable juce::CriticalSection queueLock;
    std::deque<Request> queue;   // queueLock
    bool working = false;        // queueLock: the thread works through the queue
    bool stoppedForGood = false; // queueLock
    std::atomic<Job> runningJob { Job::none };
    juce::WaitableEvent jobEnded;
};
