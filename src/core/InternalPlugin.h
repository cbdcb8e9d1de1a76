#pragma once

#include "AudioNode.h"
#include "online/API_Adaptor.h"
#include "parameters/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class MySharedData;

/** An icon of the program's look by its position in the icon set (an empty
    path while the look is not the default). Message thread. */
juce::Path getDefaultLookIcon (int index);

/** The base of every processor: the host-facing audio processor with its
    parameter array, value trees, web client, load/save thread, gain stage
    and the framework parameters "Enabled", "Mix" and "Live".

    Subclasses create their parameters on the heap and hand them to addParam
    (ObjectWithParamArray); finishConstruction registers them with the host,
    which owns them from then on. The framework parameters themselves are
    never registered: a subclass exposes them through linked copies.

    Threads. Construction, destruction, finishConstruction and the listener
    callbacks run on the message thread. processBlock runs on the host's audio
    thread and neither allocates nor locks once prepared: what it needs done
    on the message thread (the first-block default preset, preset stepping by
    program change, the dirty flag's trees) it leaves as atomic requests that
    the processor's own timer carries out there. */
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    class PlugLoadSave;

    /** Stereo in, stereo out: what every processor of this program uses. */
    static BusesProperties defaultBuses();

    explicit InternalPlugin (const BusesProperties& buses = defaultBuses());
    ~InternalPlugin() override;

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
    const juce::String getProgramName (int) override { return {}; }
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

    //==========================================================================
    /** The preset name from the meta tree ("name", else "preset_name", else "presetName"). */
    juce::String getCurrentPresetName() const;
    virtual void loadPreset (const juce::String& presetName);
    virtual void selectNextPreset();
    virtual void selectPreviousPreset();
    void requestUserInfo();

    /** Unsaved changes; reads dirty at once on any thread. */
    bool isPresetDirty() const noexcept { return presetDirty.load(); }

    /** Sets the dirty flag at once; the "meta" and "state" trees follow on the
        message thread. Any thread. */
    void setPresetDirty (bool dirty);

    //==========================================================================
    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int index, bool starting) override;
    void valueChanged (juce::Value&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }

    //==========================================================================
    AudioNode node;
    std::shared_ptr<MySharedData> sharedData;

    // MIDI activity 0..1: written by the audio thread, read by the editor.
    std::atomic<float> midiInLevel { 0.0f }, midiOutLevel { 0.0f };

    juce::String pendingDownloadName;
    juce::ChangeBroadcaster loadRequests, saveRequests;
    bool presetsScanned = false;

    // Processing load of the last block: audio thread writes, editor reads.
    std::atomic<float> cpuLoad { 0.0f };

    bool mainInstance = false;

    /** Host indices of the parameters inside a change gesture. Message thread. */
    juce::Array<int> touchedParameters;

    bool armToRec = false;

    // Audio thread only.
    int lastProgramNumber = -1;

    std::unique_ptr<PlugLoadSave> loader;

    /** Held by the load/save jobs, preset saving and meta updates; never by the audio thread. */
    juce::CriticalSection lock;

    juce::ValueTree packsTree { "packs" }, presetsTree { "presets" }, metaTree { "meta" }, stateTree { "state" },
        settingsTree { "settings" };
    juce::StringArray libraryPresetNames, presetNames, favourites;

    bool loadDefaultPresetOnFirstBlock = true;
    juce::String defaultPresetName { "Default" };

    // Set by a decoded state (any thread) or by the first block (audio thread).
    std::atomic<bool> stateApplied { false };

    int processorId = -1;
    API_Adaptor apiAdaptor;
    bool browserFlag = false;

    /** The framework parameters, owned here and never registered. */
    std::unique_ptr<MidiParam> enabledParam, mixParam;

    /** Copy of the block before processing; sized in prepareToPlay. Audio thread. */
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> mixSmoother { 0.0f };

    std::unique_ptr<MidiParam> liveParam;

    juce::String statusText;
    float statusProgress = 0.0f;

    /** Process-wide: the account information has been asked for. Message thread. */
    static bool userInfoRequested;

private:
    class MessageThreadRequests;

    void runLoaderJob (int mode, juce::ValueTree pendingState);
    void closeOwnWindows();
    static bool channelIsUnsafe (const juce::AudioBuffer<float>& buffer, int channel) noexcept;
    static float activityValueOf (const juce::uint8* data, int numBytes, float previous) noexcept;
    static float followLevel (float level, float value, bool anyEvent) noexcept;
    void guardChannels (juce::AudioBuffer<float>& buffer) noexcept;
    void handleMessageThreadRequests();

    // Audio thread only: the block's MIDI while the subclass processes it,
    // with room reserved in prepareToPlay.
    juce::MidiBuffer blockMidi, learnOutput;

    // Requests the audio thread leaves for the message thread.
    std::atomic<bool> firstPresetRequested { false }, dirtyTreesRequested { false };
    std::atomic<int> nextPresetRequests { 0 }, previousPresetRequests { 0 };
    std::atomic<bool> presetDirty { true };

    // Guards "Enabled" switching in live mode against the gestures it makes itself.
    bool switchingEnabled = false;

    std::unique_ptr<MessageThreadRequests> messageThreadRequests;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};

/** The "Plug Load-Save Thread": runs one slow job at a time under the
    processor's lock (0 load the settings file, 2 apply a pending state,
    3 save the current preset); the processor is busy while it runs. */
class InternalPlugin::PlugLoadSave final : public juce::Thread
{
public:
    explicit PlugLoadSave (InternalPlugin& ownerToUse);
    ~PlugLoadSave() override;

    void run() override;

    InternalPlugin& owner;

    /** Set on the message thread (or the constructing thread) while the thread is not running. */
    juce::ValueTree pendingState;
    std::atomic<int> mode { 0 };
};
