#include "AutoFilterProcessor.h"

#include "core/SharedHeader.h"
#include "shared/MySharedData.h"

namespace
{
// The Mel range's conversion from 0..1 to Hz maps n to melToHz (n * span + low),
// where low and span are the Mel values of 20 Hz and of 20 kHz minus it.
constexpr double melOf20Hz = 31.748415;
constexpr double melSpan = 3785.165;

// The LFO moves the normalised cut-off by at most this much each way.
constexpr double lfoDepth = 0.3;

// Q from "Res" on a type change is kept inside these limits.
constexpr float lowestQ = 0.05f, highestQ = 15.0f;

const juce::Identifier filterTypeKey { "filterType" };

// Without a lock: the audio thread asks too.
bool onMessageThread()
{
    return MessageThreadHub::isMessageThread();
}
} // namespace

//==============================================================================
AutoFilterProcessor::BusesProperties AutoFilterProcessor::buses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

AutoFilterProcessor::AutoFilterProcessor()
    : InternalPlugin (buses())
    , design (Dsp::RBJ::Design::BandPass2, transitionSamples, { 44100.0, 8000.0, 1.0 })
{
    processorId = 2;
    enabledParam->setValueFromReal (1.0);

    if (const auto sampleRate = sharedData->sampleRate.load(); sampleRate != 0.0)
        design.setParam (Dsp::ParamId::sampleRate, sampleRate);

    addParam (std::make_unique<MidiParam> (enabledParam.get()));
    addParam (std::make_unique<MidiParam> (mixParam.get()));

    auto& freq = addParam (std::make_unique<MidiParam> ("Freq", spectrumRangeMel));
    freq.setUnits ("Hz");
    freq.setSkewForCentre (6000.0);
    // The real value itself: the Mel range's conversions are not each
    // other's inverse, so going through the normalised value would move it.
    freq.getValueObject()->setValue (8000.1f);
    freq.getValueObject()->setDefaultProportion (0.5f);

    auto& res = addParam (std::make_unique<MidiParam> ("Res", juce::NormalisableRange<float> (0.1f, 2.0f)));
    res.setValueFromReal (1.0);
    res.getValueObject()->setDefaultProportion (0.5f);

    const std::pair<const char*, const char*> lfoParams[] = {
        { "LFO Freq", "LFO Freq" },
        { "LFO Amp", "LFO %" },
        { "LFO Warp", "Warp" },
        { "LFO Phase", "Phase" },
    };

    for (int i = 0; i < 4; ++i)
    {
        auto& shared = addParam (std::make_unique<MidiParam> (lfoParams[i].first, lfo.getParam (i)));
        shared.setStateIdentifier (lfoParams[i].second);
    }

    lfo.oscillator.setWaveType (0);
    lfo.enabledParam->setValueFromReal (1.0);
    lfo.controlsReadByOwner = true;

    // The designs' parameter descriptions are made on first use: here, not
    // on the audio thread.
    for (auto id : { Dsp::ParamId::q, Dsp::ParamId::bandwidth, Dsp::ParamId::gain })
        Dsp::ParamInfo::of (id);

    setFilterType (1);
    finishConstruction();
}

AutoFilterProcessor::~AutoFilterProcessor()
{
    stopBackgroundWork();
}

void AutoFilterProcessor::handleMessageThreadWork()
{
    InternalPlugin::handleMessageThreadWork();

    if (changePending.exchange (false))
        sendChangeMessage();

    // Designs the audio thread has finished with are deleted here too, so
    // they do not wait for the next type change.
    design.collectRetired();
}

//==============================================================================
Dsp::RBJ::Design AutoFilterProcessor::designForType (int type)
{
    using D = Dsp::RBJ::Design;
    constexpr D designs[] = { D::LowPass, D::HighPass, D::BandPass1, D::BandPass2, D::BandStop, D::LowShelf, D::HighShelf, D::BandShelf, D::AllPass };

    return designs[juce::jlimit (1, 9, type) - 1];
}

void AutoFilterProcessor::setFilterType (int type)
{
    filterType.store (type);

    if (type >= 1 && type <= 9)
    {
        design.setDesign (designForType (type));

        if (const auto sampleRate = sharedData->sampleRate.load(); sampleRate != 0.0)
            design.setParam (Dsp::ParamId::sampleRate, sampleRate);
    }

    applyCutoffAndQ();
    appliedResonance.store (param (resIndex).getNormalisedValue());
    announceChange();
    design.requestReset();
}

void AutoFilterProcessor::applyCutoffAndQ()
{
    design.setParam (Dsp::ParamId::frequency, param (freqIndex).getRawValue());
    design.setParam (Dsp::ParamId::q, juce::jlimit (lowestQ, highestQ, param (resIndex).getRawValue()));
}

std::complex<double> AutoFilterProcessor::getResponse (double hz) const
{
    return getResponse (hz, 0.0);
}

std::complex<double> AutoFilterProcessor::getResponse (double hz, double cutoffHz) const
{
    const auto sampleRate = design.getParam (Dsp::ParamId::sampleRate);
    return sampleRate > 0.0 ? design.response (hz / sampleRate, cutoffHz) : std::complex<double> (1.0);
}

double AutoFilterProcessor::exactMelNormalised (double hz)
{
    const auto mel = 2595.0 * std::log10 (hz / 700.0 + 1.0);
    return (mel - melOf20Hz) / melSpan;
}

void AutoFilterProcessor::announceChange()
{
    if (onMessageThread())
        sendChangeMessage();
    else
    {
        changePending = true;
        postMessageThreadWork();
    }
}

//==============================================================================
void AutoFilterProcessor::parameterValueChanged (int index, float newValue)
{
    if (index == -1)
        return;

    InternalPlugin::parameterValueChanged (index, newValue);

    if (index == freqIndex)
    {
        if (const auto hz = param (freqIndex).getRawValue(); hz != 0.0f)
            design.setParam (Dsp::ParamId::frequency, hz);
    }
    else if (index == resIndex && newValue != appliedResonance.load())
    {
        // Parameter 2 of the design (Q, bandwidth or gain) through its own
        // control mapping.
        const auto id = Dsp::RBJ::getParamId (design.getDesign(), 2);
        design.setParam (id, Dsp::ParamInfo::of (id).toNativeValue (newValue));
        appliedResonance.store (newValue);
    }

    announceChange();
}

//==============================================================================
void AutoFilterProcessor::prepare (double newSampleRate, int newBlockSize)
{
    // Inside an owner the filter's own dry/wet acts from the first block on,
    // without fading in from the dry signal.
    if (! mainInstance)
        mixSmoother.setCurrentAndTargetValue (effectiveMix());

    design.requestReset();

    if (newSampleRate != 0.0)
        design.setParam (Dsp::ParamId::sampleRate, newSampleRate);

    // What the first block would do at its start, done here: the design
    // chosen since construction goes live with its values and a cleared
    // history, and the one it replaces is deleted now rather than posted to
    // the message thread. No block runs during prepare, so this side may
    // act as the audio thread; changes made before the first block still
    // reach it through that block's own start.
    design.beginBlock();
    design.collectRetired();

    analyser.prepareToPlay (newSampleRate, newBlockSize);
    lfo.prepareToPlay (newSampleRate, newBlockSize);
}

void AutoFilterProcessor::reset()
{
    design.requestReset();
}

void AutoFilterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    lfo.setPlayHead (newPlayHead);
    analyser.setPlayHead (newPlayHead);
}

void AutoFilterProcessor::setBlockPosition (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    ownerPosition = position;
    hasOwnerPosition = true;
}

juce::AudioPlayHead::PositionInfo AutoFilterProcessor::takeBlockPosition()
{
    if (std::exchange (hasOwnerPosition, false))
        return ownerPosition;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            return *position;

    return {};
}

void AutoFilterProcessor::readResonance()
{
    const auto proportion = param (resIndex).getNormalisedValue();

    if (proportion == appliedResonance.load())
        return;

    // Parameter 2 of the design (Q, bandwidth or gain) through its own
    // control mapping, as a change of "Res" gives it.
    const auto id = Dsp::RBJ::getParamId (design.getDesign(), 2);
    design.setParam (id, Dsp::ParamInfo::of (id).toNativeValue (proportion));
    appliedResonance.store (proportion);
}

void AutoFilterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (sharedData->sampleRate.load() == 0.0)
        return;

    const auto n = buffer.getNumSamples();

    // Inside an owner the filter mixes its own input back at the end of the
    // block (the processor the host talks to keeps its copy in its block path).
    if (! mainInstance)
        keepDryCopy (buffer);

    // Every control is read here, at the start of the block.
    const auto position = takeBlockPosition();
    readResonance();
    design.beginBlock();

    auto hz = param (freqIndex).getRawValue();

    if (lfo.enabledParam->getRawValue() != 0.0f)
    {
        lfo.readControls (position);
        lfo.lastBpm = getBpmOrDefault (position);

        auto& oscillator = lfo.oscillator;
        oscillator.advance (n);
        const auto v = (double) oscillator.valueAt (oscillator.warpPhase (oscillator.getPhase()));

        // The exact inverse of the range's conversion, so that with the LFO
        // at rest the cut-off is "Freq" itself (the range's own conversion to
        // 0..1 is not the inverse of its conversion back).
        if (hz != melOfHz)
        {
            melOfHz = hz;
            melNormalised = exactMelNormalised (hz);
        }

        const auto x = (float) (melNormalised + lfoDepth * v * (double) param (lfoAmpIndex).getNormalisedValue());
        hz = convertSpectrumFullRange_Mel (20.0f, 20000.0f, juce::jlimit (0.0f, 1.0f, x));
    }

    hz = juce::jlimit (20.0f, 20000.0f, hz);

    if (std::abs (lastCutoff - hz) > 0.01f)
    {
        lastCutoff = hz;
        design.setLiveParam (Dsp::ParamId::frequency, hz);
        appliedCutoff.store (hz, std::memory_order_relaxed);
    }

    // The block is filtered where it is: a mono block has no second channel
    // to filter.
    const auto numChannels = buffer.getNumChannels();
    float* channels[] = { numChannels > 0 ? buffer.getWritePointer (0) : nullptr, numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    design.process (n, channels);

    if (design.hasRetired())
        postMessageThreadWork();

    analyser.processAsMember (buffer, midi);

    // The processor the host talks to mixes in its block path; inside an
    // owner the filter mixes its own input back here.
    if (! mainInstance)
        mixWithDry (buffer);
}

// The filter's type is a property of its tree and its LFO's own tree (type
// "LFO") is the tree's first child.
void AutoFilterProcessor::saveExtraState (juce::ValueTree state)
{
    state.setProperty (filterTypeKey, filterType.load(), nullptr);
    lfo.copyStateTreeLocked (state);
}

void AutoFilterProcessor::loadExtraState (juce::ValueTree state)
{
    setFilterType ((int) state.getProperty (filterTypeKey, 1));

    if (state.getChildWithName (lfo.getStateIdentifier()).isValid())
        lfo.applyStateFromParent (state);
    else
        lfo.restoreOwnDefaults();

    announceChange();
}

bool AutoFilterProcessor::isStateWorkPending() const
{
    return InternalPlugin::isStateWorkPending() || lfo.isStateWorkPending();
}

void AutoFilterProcessor::restoreOwnDefaults (int type)
{
    setFilterType (type);
    lfo.restoreOwnDefaults();
    announceChange();
}
