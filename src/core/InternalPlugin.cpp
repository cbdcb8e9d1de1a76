#include "InternalPlugin.h"

#include "InternalPlugin_PresetSearcher.h"
#include "PresetKeys.h"
#include "SharedHeader.h"
#include "formats/ZemblaClientConfig.h"
#include "parameters/ParameterAutomator.h"
#include "shared/EngineLook.h"
#include "shared/MySharedData.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace
{
constexpr int threadStopTimeoutMs = 3000;
constexpr int midiReserveBytes = 8192;

std::unique_ptr<MidiParam> makeFrameworkParam (const juce::String& identifier)
{
    return std::make_unique<MidiParam> (identifier, juce::NormalisableRange<float> (0.0f, 1.0f));
}

/** An on/off switch: any host value from 0.5 up is on, and it holds 0 or 1. */
void makeSwitch (MidiParam& param)
{
    auto& record = param.getValueObject()->unquantisedRecord;
    record.fullRange = buttonRange;
    record.currentRange = buttonRange;
    param.getValueObject()->integerOnly = true;
}
} // namespace

bool InternalPlugin::userInfoRequested = false;

void InternalPlugin::adoptBackgroundJob (std::unique_ptr<juce::Thread> job)
{
    backgroundJobs.erase (std::remove_if (backgroundJobs.begin(),
                                          backgroundJobs.end(),
                                          [] (const auto& old)
                                          { return ! old->isThreadRunning(); }),
                          backgroundJobs.end());

    if (job != nullptr && ! backgroundWorkStopped)
        backgroundJobs.push_back (std::move (job));
}

int InternalPlugin::getNumRunningBackgroundJobs() const
{
    return (int) std::count_if (backgroundJobs.begin(), backgroundJobs.end(), [] (const auto& job)
                                { return job->isThreadRunning(); });
}

//==============================================================================
InternalPlugin::BusesProperties InternalPlugin::defaultBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

InternalPlugin::InternalPlugin (const BusesProperties& buses)
    : juce::AudioPluginInstance (buses)
    , sharedData (MySharedData::getInstance())
    , enabledParam (makeFrameworkParam ("intPlugEnabled"))
    , mixParam (makeFrameworkParam ("Mix"))
    , liveParam (makeFrameworkParam ("live"))
{
    mixParam->getValueObject()->setRange (0.0f, 100.0f);
    mixParam->setRange (0.0f, 100.0f);
    mixParam->setUnits ("%");
    mixParam->setValueInternal (1.0f, true, 0.0);
    mixParam->getValueObject()->setDefaultProportion (1.0f);

    makeSwitch (*liveParam);
    makeSwitch (*enabledParam);

    liveParam->setStateIdentifier ("Live");
    liveParam->buttonMode = MidiParam::ButtonMode::toggle;
    liveParam->getValueObject()->setColour (juce::Colour (0xffadd8e6));

    enabledParam->setStateIdentifier ("Enabled");
    enabledParam->buttonMode = MidiParam::ButtonMode::toggle;
    enabledParam->getValueObject()->setDefaultProportion (1.0f);
    enabledParam->getValueObject()->setColour (juce::Colours::gold.withAlpha (0.5f));
    enabledParam->saveMode = MidiParam::SaveMode::withSession;
    enabledParam->setThroughRange (1.0f);
    enabledParam->postChangeMessage();

    processorId = -1;
    loader = std::make_unique<PlugLoadSave> (*this);
    presetSearcher = std::make_unique<PresetSearcher> (*this);
    loadDefaultPresetOnFirstBlock = true;

    metaTree.addListener (this);
    stateTree.addListener (this);
    refreshMetaSnapshot();

    // Made here, on the constructing thread, so that other threads only ever
    // copy the processor's weak reference.
    juce::WeakReference<InternalPlugin> weak { this };

    // The look and the change listeners belong to the message thread. A host
    // may build the processor on a thread of its own while its message thread
    // waits for that thread, so construction never takes the message
    // manager's lock: elsewhere this step follows on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        finishOnMessageThread();
    }
    else
    {
        juce::MessageManager::callAsync ([weak]
                                         {
            if (auto* processor = weak.get())
                processor->finishOnMessageThread(); });
    }
}

void InternalPlugin::finishOnMessageThread()
{
    ensureStyleSheetIsDefault();
    liveParam->getValueObject()->setIcon (getDefaultLookIcon (2));
    enabledParam->getValueObject()->setIcon (getDefaultLookIcon (0));
    node.takeLook();

    liveParam->addChangeListener (this);
    apiAdaptor.addChangeListener (this);
    loadRequests.addChangeListener (this);
    saveRequests.addChangeListener (this);
}

InternalPlugin::~InternalPlugin()
{
    // A subclass with members of its own has done this first thing in its
    // destructor; for the others it happens here.
    stopBackgroundWork();

    // The account request went with this processor, unanswered: the next
    // processor asks.
    if (userInfoPending)
        userInfoRequested = false;

    metaTree.removeListener (this);
    stateTree.removeListener (this);

    {
        const juce::MessageManagerLock mml;
        liveParam->removeChangeListener (this);
        apiAdaptor.removeChangeListener (this);
        loadRequests.removeChangeListener (this);
        saveRequests.removeChangeListener (this);
    }

    closeOwnWindows();

    if (mainInstance)
        InternalPlugin::saveSettings();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    clearParams();
}

void InternalPlugin::stopBackgroundWork()
{
    if (backgroundWorkStopped)
        return;

    backgroundWorkStopped = true;

    // Nothing posted to the message thread may reach the processor any more,
    // and its parameters' pending host notifications die with it.
    stopMessageThreadWork();

    // A background job waits for the message thread only until it is asked
    // to stop, so this wait cannot hang on the message thread; a web call it
    // makes ends within its time-out.
    for (auto& job : backgroundJobs)
        job->signalThreadShouldExit();

    for (auto& job : backgroundJobs)
        job->waitForThreadToExit (-1);

    backgroundJobs.clear();

    // The library scan hands its findings over on the message thread; once
    // stopped it hands nothing over.
    presetSearcher->stop (threadStopTimeoutMs);

    // The requests left for the message thread first (they may start jobs and
    // run subclass code), then the load/save thread, whose jobs reach into the
    // subclass (its extra state, its member processors). Its wait is bounded:
    // see PlugLoadSave::stopForGood for what becomes of a job that outlasts it.
    messageThreadWork.stop();
    loader->stopForGood (threadStopTimeoutMs);

    // Calls still queued for the message thread find no processor from here on.
    masterReference.clear();
}

//==============================================================================
void InternalPlugin::markMainAndLoad()
{
    mainInstance = true;
    requestInitialLoad();
}

void InternalPlugin::requestInitialLoad()
{
    // Also called from the host's preparation thread: the flag keeps a later
    // call from touching the settings tree while the load job replaces it.
    if (! mainInstance || initialLoadRequested.load())
        return;

    {
        const juce::ScopedLock sl (settingsLock);

        if (settingsTree.getNumProperties() > 0)
            return;

        initialLoadRequested = true;
        settingsTree.setProperty ("loaded", true, nullptr);
    }

    loader->request (PlugLoadSave::Job::loadSettings, {});
}

void InternalPlugin::finishConstruction()
{
    for (auto i = getParameters().size(); i < getNumParams(); ++i)
    {
        auto* param = getParam (i);

        // Registered parameters belong to the processor from here on; the
        // framework's own parameters are exposed only through linked copies.
        jassert (param != enabledParam.get() && param != mixParam.get() && param != liveParam.get());

        addHostedParameter (std::unique_ptr<HostedParameter> (param));
        param->addListener (this);
    }

    publishRegisteredParameters();

    const auto email = sharedData->getUserEmail();

    if (email != MySharedData::loggedOutEmail && ! userInfoRequested)
    {
        userInfoRequested = true;
        requestUserInfo();
    }
}

//==============================================================================
juce::Component* InternalPlugin::createDebugComponent()
{
    sharedData->showDebug = true;
    return nullptr;
}

void InternalPlugin::settingsLoaded (juce::ValueTree) {}
void InternalPlugin::loadExtraState (juce::ValueTree) {}
void InternalPlugin::saveExtraState (juce::ValueTree) {}
void InternalPlugin::loadSessionState (juce::ValueTree) {}
void InternalPlugin::saveSessionState (juce::ValueTree) {}

juce::String InternalPlugin::getCurrentPresetName() const
{
    const auto meta = getMetaForReading();

    for (auto* key : { "name", "preset_name", "presetName" })
    {
        const auto name = meta.getProperty (key).toString();

        if (name.isNotEmpty())
            return name;
    }

    return {};
}

void InternalPlugin::setPresetDirty (bool dirty)
{
    presetDirty.store (dirty);

    // Elsewhere (the host's automation may be the audio thread) the trees and
    // the change message follow on the message thread.
    if (! MessageThreadHub::isMessageThread())
    {
        dirtyTreesRequested.store (true);
        postMessageThreadWork();
        return;
    }

    writeDirtyIntoTrees();
}

void InternalPlugin::writeDirtyIntoTrees()
{
    if (! metaTree.isValid())
        return;

    // Read here, on every call: another thread may have set the flag since
    // the request, and then asked for this again.
    const auto dirty = isPresetDirty();

    {
        const juce::ScopedValueSetter<bool> following (followingDirtyFlag, true);
        metaTree.setProperty (PresetKeys::dirty, dirty, nullptr);

        if (stateTree.isValid())
            stateTree.setProperty (PresetKeys::dirty, dirty, nullptr);
    }

    // Always, even when nothing changed: views of the preset refresh on it.
    sendChangeMessage();
}

void InternalPlugin::waitForAudioBlocksToEnd() const
{
    // The caller has made the processor busy first (sequentially consistent,
    // as are the counts): a block that starts from now on sees it busy, and
    // one already running ends within its own length. The wait is bounded all the
    // same, so that a host that stalls its audio thread cannot hang a load.
    const auto started = blocksStarted.load();
    const auto start = juce::Time::getMillisecondCounter();

    while (blocksEnded.load() < started && juce::Time::getMillisecondCounter() - start < 2000u)
        juce::Thread::yield();
}

void InternalPlugin::postMessageThreadWork() noexcept
{
    messageThreadWork.postFromAnyThread();
}

void InternalPlugin::handleMessageThreadWork()
{
    finishLoaderJobs();

    if (dirtyTreesRequested.exchange (false))
        writeDirtyIntoTrees();

    if (firstPresetRequested.exchange (false) && getCurrentPresetName().isEmpty())
        loadPreset (defaultPresetName);

    for (auto n = nextPresetRequests.exchange (0); --n >= 0;)
        selectNextPreset();

    for (auto n = previousPresetRequests.exchange (0); --n >= 0;)
        selectPreviousPreset();
}

//==============================================================================
void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead != nullptr && newPlayHead != getPlayHead())
        juce::AudioPluginInstance::setPlayHead (newPlayHead);
}

const juce::String InternalPlugin::getProgramName (int)
{
    const auto name = getCurrentPresetName();
    return name.isNotEmpty() ? name : juce::String ("Default");
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in.size() <= 2 && out.size() <= 2 && in == out && in.size() >= 1;
}

juce::String InternalPlugin::getArrayParameterName (int index) const
{
    if (auto* param = getParam (index))
        return param->getName (10);

    return {};
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    description.descriptiveName = getName();
    description.fileOrIdentifier = getName();
    description.uniqueId = processorId;
    description.lastFileModTime = juce::Time (0);
    description.pluginFormatName = "custom";
    description.manufacturerName = ZemblaClientConfig::vendorName;
    description.category = "Native";
    description.version = ZemblaClientConfig::versionString;
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}

//==============================================================================
void InternalPlugin::parameterValueChanged (int index, float)
{
    // Values that a load job set reach the host, and come back here, only
    // after the job: they count as part of the load until it is finished.
    if (index == -1 || isPresetDirty() || isLoading() || isSaving() || finishedJobs.load() != 0)
        return;

    // This may run on the host's automation thread while the message thread
    // grows the parameter array: the registered parameters are read from
    // their published list, which is never changed once published.
    if (const auto* registered = registeredParameters.load();
        registered != nullptr && juce::isPositiveAndBelow (index, (int) registered->size())
        && (*registered)[(size_t) index]->isMetaParameter())
        return;

    setPresetDirty (true);
}

void InternalPlugin::publishRegisteredParameters()
{
    auto list = std::make_unique<std::vector<MidiParam*>>();

    // Every registered parameter is one of the array's (finishConstruction).
    for (auto* parameter : getParameters())
        if (auto* param = dynamic_cast<MidiParam*> (parameter))
            list->push_back (param);

    // Earlier lists stay alive with the processor: a reader may still hold one.
    registeredParameters.store (list.get());
    publishedParameterLists.push_back (std::move (list));
}

void InternalPlugin::parameterGestureChanged (int index, bool starting)
{
    // "Enabled" (and its linked copies) switched by live mode below must not
    // count as a touched parameter, or live mode would hold itself on.
    if (switchingEnabled)
        return;

    if (auto* param = getParam (index); param != nullptr && param->getValueObject() == enabledParam->getValueObject())
        return;

    if (starting)
        touchedParameters.addIfNotAlreadyThere (index);
    else
        touchedParameters.removeAllInstancesOf (index);

    if (liveParam->getValueObject() == nullptr || liveParam->getRawValue() == 0.0f)
        return;

    const auto touching = ! touchedParameters.isEmpty();
    const auto enabled = enabledParam->getValueObject() != nullptr && enabledParam->getRawValue() != 0.0f;

    if (enabled == touching)
        return;

    const juce::ScopedValueSetter<bool> guard (switchingEnabled, true);
    const auto target = touching ? 1.0f : 0.0f;

    enabledParam->beginGesture();

    if (enabledParam->getRawValue() != target)
        enabledParam->setThroughRange (target);

    enabledParam->endGesture();
}

void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The "state" tree applied again, from a copy (applying it makes the copy the "state" tree).
    if (source == &loadRequests)
        applyStateTree (stateTree.createCopy(), false);
    else if (source == &saveRequests)
        loader->request (PlugLoadSave::Job::savePreset, {});
    else if (source == &apiAdaptor)
        handleApiResponse();
    else if (source == liveParam.get())
        setLiveMode (liveParam->getRawValue() != 0.0f);
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (getCallbackLock());

    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != 2 * samplesPerBlock)
        dryBuffer.setSize (2, 2 * samplesPerBlock);

    blockMidi.ensureSize (midiReserveBytes);
    learnOutput.ensureSize (midiReserveBytes);
    node.prepare (samplesPerBlock);

    if (mainInstance)
    {
        if (juce::PluginHostType().isBitwigStudio())
            MidiParam::directGestures = false;

        sharedData->sampleRate = sampleRate;
        sharedData->blockSize = samplesPerBlock;
    }

    prepare (sampleRate, samplesPerBlock);
}

bool InternalPlugin::channelIsUnsafe (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const auto* samples = buffer.getReadPointer (channel);

    const auto n = buffer.getNumSamples();
    int i = 0;

#if defined(__SSE2__) || defined(_M_X64)
    // Four samples at a time; "not less or equal" is true for NaN as well.
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto limit = _mm_set1_ps (20.0f);
    auto unsafe = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
        unsafe = _mm_or_ps (unsafe, _mm_cmpnle_ps (_mm_andnot_ps (signBit, _mm_loadu_ps (samples + i)), limit));

    if (_mm_movemask_ps (unsafe) != 0)
        return true;
#endif

    // Written so that NaN fails the test too.
    for (; i < n; ++i)
        if (! (std::abs (samples[i]) <= 20.0f))
            return true;

    return false;
}

void InternalPlugin::guardChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (channelIsUnsafe (buffer, c))
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
}

float InternalPlugin::activityValueOf (const juce::uint8* data, int numBytes, float previous) noexcept
{
    if (numBytes < 3)
        return previous;

    switch (data[0] & 0xf0)
    {
        case 0x90:
            return data[2] > 0 ? (float) data[2] / 127.0f : previous;
        case 0xb0:
        case 0xa0:
            return (float) data[2] / 127.0f;
        case 0xe0:
            return (float) (data[2] * 128 + data[1]) / 16129.0f;
        default:
            return previous;
    }
}

float InternalPlugin::followLevel (float level, float value, bool anyEvent) noexcept
{
    if (anyEvent)
    {
        level = value > level ? value : (float) (0.9 * (double) level + 0.1 * (double) value);
        return level < 0.05f ? 0.0f : level;
    }

    if (level > 0.0f)
        level *= 0.9f;

    return level < 0.1f ? 0.0f : level;
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // From here to the end of the block the audio thread may read the
    // parameters' ranges; whoever rewrites them waits for it to leave (see
    // waitForAudioBlocksToEnd), and the block reads none of them once the
    // processor is busy.
    const BlockInProgress blockInProgress (*this);

    if (getSampleRate() == 0.0)
        return;

    const auto numSamples = buffer.getNumSamples();

    // Only longer blocks have their load measured: the clock is read only for them.
    const auto measuresLoad = numSamples > 64;
    const auto start = measuresLoad ? juce::Time::getHighResolutionTicks() : 0;

    if (numSamples == 0)
        return;

    node.measureInput (buffer);

    auto* hostPlayHead = getPlayHead();

    if (hostPlayHead == nullptr)
    {
        buffer.clear();
        return;
    }

    if (mainInstance)
    {
        // The preset name is checked on the message thread, which owns the trees.
        if (loadDefaultPresetOnFirstBlock && ! isBusy() && ! stateApplied.exchange (true))
        {
            firstPresetRequested = true;
            postMessageThreadWork();
        }

        if (wrapperType == wrapperType_Standalone)
            sharedData->playHead.advance (numSamples, (float) getSampleRate());
        else
            sharedData->playHead.syncToHost (hostPlayHead);
    }

    blockMidi.clear();
    blockMidi.addEvents (midi, 0, -1, 0);
    processMidiAndAutomation (numSamples, blockMidi);
    midi.clear();

    // A state applied while the block is processed leaves the block silent:
    // its parameters may have been half loaded.
    const auto generation = stateGeneration.load();

    if (isBusy())
    {
        node.buffer.clear();
        buffer.clear();
        return;
    }

    if (mainInstance)
        guardChannels (buffer);

    keepDryCopy (buffer);
    process (buffer, blockMidi);

    if (stateGeneration.load() != generation)
    {
        node.buffer.clear();
        buffer.clear();
        return;
    }

    if (mainInstance)
    {
        guardChannels (buffer);
        applyMix (buffer);
    }

    midi.addEvents (blockMidi, 0, numSamples, 0);

    auto value = 0.0f;
    auto anyEvent = false;

    for (const auto metadata : midi)
    {
        anyEvent = true;
        value = activityValueOf (metadata.data, metadata.numBytes, value);
    }

    midiOutLevel.store (followLevel (midiOutLevel.load (std::memory_order_relaxed), value, anyEvent), std::memory_order_relaxed);
    node.measureOutput (buffer);

    if (measuresLoad)
    {
        const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        cpuLoad.store ((float) (elapsed / ((double) numSamples / getSampleRate())));
    }
}

void InternalPlugin::processAsMember (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    if (getSampleRate() == 0.0 || numSamples == 0)
        return;

    if (getPlayHead() == nullptr)
    {
        buffer.clear();
        return;
    }

    processMidiAndAutomation (numSamples, midi);

    const auto generation = stateGeneration.load();

    if (isBusy())
    {
        node.buffer.clear();
        buffer.clear();
        return;
    }

    process (buffer, midi);

    if (stateGeneration.load() != generation)
    {
        node.buffer.clear();
        buffer.clear();
    }
}

void InternalPlugin::processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi)
{
    auto value = 0.0f;
    auto anyEvent = false;

    for (const auto metadata : midi)
    {
        anyEvent = true;
        const auto* data = metadata.data;
        value = activityValueOf (data, metadata.numBytes, value);

        if (! mainInstance)
            continue;

        if (metadata.numBytes >= 2 && (data[0] & 0xf0) == 0xc0)
        {
            const auto program = (int) data[1];

            if (lastProgramNumber != -1)
            {
                if (program > lastProgramNumber && program <= lastProgramNumber + 10)
                {
                    ++nextPresetRequests;
                    postMessageThreadWork();
                }
                else if (program < lastProgramNumber && program >= lastProgramNumber - 10)
                {
                    ++previousPresetRequests;
                    postMessageThreadWork();
                }
            }

            lastProgramNumber = program;
        }

        // Short messages only: they are kept inline, with no allocation.
        if (metadata.numBytes <= 3)
            sharedData->midiMonitorMessages.push (juce::MidiMessage (data, metadata.numBytes, metadata.samplePosition));
    }

    midiInLevel.store (followLevel (midiInLevel.load (std::memory_order_relaxed), value, anyEvent), std::memory_order_relaxed);

    // Learning, matching and automation read the ranges that a state or a
    // load/save job rewrites: none of them runs while the processor is busy.
    if (isBusy())
        return;

    // The host's list as last published (the array may grow on the message
    // thread).
    const auto* registered = registeredParameters.load (std::memory_order_acquire);

    if (registered == nullptr)
        return;

    if (anyEvent)
        for (auto* param : *registered)
            param->processMidi (midi, learnOutput, {}, param->getNormalisedValue());

    // Without an enabled automator anywhere there is nothing to walk for.
    if (! ParameterAutomator::anyEnabled())
        return;

    for (auto* param : *registered)
        if (param->isAutomationEnabled())
            param->getAutomator()->process (numSamples, getPlayHead());
}

void InternalPlugin::applyMix (juce::AudioBuffer<float>& buffer)
{
    if (! mixWithDry (buffer))
        return;

    node.updateGain();
    node.applyGain (buffer);
}

float InternalPlugin::effectiveMix() const
{
    if (enabledParam->getValueObject() == nullptr || enabledParam->getRawValue() == 0.0f || isBusy())
        return 0.0f;

    return mixParam->getNormalisedValue();
}

void InternalPlugin::keepDryCopy (const juce::AudioBuffer<float>& buffer)
{
    // A steady "Mix" of 1 reads nothing of the dry block, so it is not copied.
    dryKept = ! (mixSmoother.getCurrentValue() == 1.0f && ! mixSmoother.isSmoothing() && effectiveMix() == 1.0f);

    if (dryKept)
        dryBuffer.makeCopyOf (buffer, true);
}

bool InternalPlugin::mixWithDry (juce::AudioBuffer<float>& buffer)
{
    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return false;

    // Without a dry copy the block stays wholly wet; a "Mix" that moved
    // while it was processed ramps from 1 in the next block.
    if (! dryKept)
        return true;

    const auto mix = effectiveMix();
    const auto numSamples = buffer.getNumSamples();
    const auto start = mixSmoother.getCurrentValue();
    mixSmoother.setTargetValue (mix);
    mixSmoother.skip (numSamples);
    const auto end = mixSmoother.getCurrentValue();
    const auto constant = juce::approximatelyEqual (start, end);

    for (int c = 0; c < juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()); ++c)
    {
        if (! buffer.hasBeenCleared())
        {
            if (constant)
                buffer.applyGain (c, 0, numSamples, start);
            else
                buffer.applyGainRamp (c, 0, numSamples, start, end);
        }

        if (constant)
            buffer.addFrom (c, 0, dryBuffer, c, 0, numSamples, 1.0f - start);
        else
            buffer.addFromWithRamp (c, 0, dryBuffer.getReadPointer (c), numSamples, 1.0f - start, 1.0f - end);
    }

    return true;
}
