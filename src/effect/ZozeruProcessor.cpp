#include "ZozeruProcessor.h"

#include "core/BlockLevel.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
std::unique_ptr<MidiParam> makeParameter (const juce::String& name)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f));
}

/** The skew that puts 0.2 at the centre of the range 0..1; the range 1/64..1
    of "Length" keeps it. */
const double lengthSkew = std::log (0.5) / std::log (0.2);

const juce::Identifier wetPanType { "WetPan" };

/** Gives a parameter its range, units, skew, value and default proportion,
    in that order. */
void configure (MidiParam& p, float start, float end, const juce::String& units, double value, float defaultProportion, double skew = 1.0)
{
    p.setRange (start, end);
    p.setUnits (units);

    if (skew != 1.0)
        p.setSkew (skew);

    p.setValueFromReal (value);
    p.getValueObject()->setDefaultProportion (defaultProportion);
}

float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

ZozeruProcessor::BusesProperties ZozeruProcessor::buses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

ZozeruProcessor::ZozeruProcessor()
    : InternalPlugin (buses())
{
    processorId = 11;

    autoFilter.enabledParam->setValueFromReal (1.0);
    autoFilter.setFilterType (defaultFilterType);
    autoFilter.loadDefaultPresetOnFirstBlock = false;

    // The base's dry/wet stage passes this processor's output unchanged.
    mixParam->setValueInternal (1.0f, true, 0.0);

    addParam (std::make_unique<MidiParam> (enabledParam.get()));
    configure (addParam (makeParameter ("Dry")), -80.0f, 0.0f, "dB", 0.0, 1.0f, 3.0);
    configure (addParam (makeParameter ("Wet")), -80.0f, 0.0f, "dB", 0.0, 1.0f, 3.0);
    configureLength (addParam (makeParameter ("Length")), true);
    configureRepeats (addParam (makeParameter ("Repeats")), true);
    configure (addParam (makeParameter ("Decay")), 0.0f, 3.0f, "dB", 0.2, 0.5f);
    addParam (std::make_unique<MidiParam> (wetNode.panParam.get()));
    configure (addParam (makeParameter ("Reverse Chance")), 0.0f, 100.0f, "%", 0.0, 0.5f);
    configure (addParam (makeParameter ("Pitch Chance")), 0.0f, 100.0f, "%", 0.0, 0.5f);
    configurePitchShift (addParam (makeParameter ("Pitch Shift")), true);
    configure (addParam (makeParameter ("Pitch Ramp")), 0.0f, 100.0f, "%", 50.0, 0.0f);

    const auto& filterParameters = autoFilter.getParameters();

    for (int i = 0; i < filterParameters.size(); ++i)
    {
        auto* filterParam = autoFilter.getParam (i);
        const auto name = "Filter " + filterParam->getName (100);
        auto& copy = addParam (std::make_unique<MidiParam> (filterParam));
        copy.setParameterName (name);
        copy.setStateIdentifier (i == 4 ? juce::String ("Filter LFO F") : name);
    }

    finishConstruction();
}

ZozeruProcessor::~ZozeruProcessor()
{
    // Before the chance sequence and the filter go: the load/save thread's
    // jobs use both.
    stopBackgroundWork();
}

// The fixed settings of "Length", "Repeats" and "Pitch Shift": made by the
// constructor (with the initial values) and imposed again after every state
// load, whatever the loaded parameter state said.

void ZozeruProcessor::configureLength (MidiParam& length, bool initialValue)
{
    length.setBeatQuantization (3);
    length.setSkew (lengthSkew);
    length.getValueObject()->setRange (1.0f / 64.0f, 1.0f);
    length.setRange (1.0f / 64.0f, 1.0f);

    if (initialValue)
        length.setValueFromReal (0.5);

    length.setUnits ("meas");
    length.setTag ("1/");
    length.getValueObject()->setDefaultProportion (0.5f);
}

void ZozeruProcessor::configureRepeats (MidiParam& repeats, bool initialValue)
{
    repeats.getValueObject()->setRange (1.0f, 16.0f);
    repeats.setRange (1.0f, 16.0f);

    if (initialValue)
    {
        repeats.setValueFromReal (8.0);
        repeats.getValueObject()->setDefaultProportion (0.5f);
    }

    repeats.getValueObject()->integerOnly = true;
}

void ZozeruProcessor::configurePitchShift (MidiParam& shift, bool initialValue)
{
    shift.getValueObject()->setRange (-12.0f, 12.0f);
    shift.setRange (-12.0f, 12.0f);
    shift.setUnits ("semis");
    shift.configureQuantizationMode (ParameterValueObject::pitch, juce::NormalisableRange<float> (-12.0f, 12.0f, 0.0f, 1.0f), false);
    shift.setPitchQuantization (4095);

    if (initialValue)
    {
        shift.setValueFromReal (0.0);
        shift.getValueObject()->setDefaultProportion (0.5f);
    }
}

//==============================================================================
void ZozeruProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    // The channel counts stay those of the host's layout (mono or stereo):
    // forcing two here left a mono host's output silent.
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    sharedData->sampleRate = sampleRate;
    sharedData->blockSize = samplesPerBlock;

    markMainAndLoad();

    engine.prepare (samplesPerBlock, StutterEngine::samplesPerBar (sharedData->playHead.getPositionInfo(), sampleRate), sampleRate);
    wetNode.prepare (samplesPerBlock);

    autoFilter.loadDefaultPresetOnFirstBlock = false;
    autoFilter.prepareToPlay (sampleRate, samplesPerBlock);
}

void ZozeruProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    autoFilter.setPlayHead (newPlayHead);
}

double ZozeruProcessor::getTailLengthSeconds() const
{
    const auto ownRate = getSampleRate();

    // Until this processor has a rate of its own there is no tail to report.
    if (sharedData->sampleRate.load() == 0.0 || ownRate <= 0.0)
        return 0.0;

    const auto ringLength = engine.getDisplayRingLength();
    const auto slice = (engine.getDisplayLoopEnd() - engine.getDisplayLoopStart() + ringLength) % ringLength;
    return (double) (param (repeatsIndex).getRawValue() * (float) slice / (float) ownRate);
}

float ZozeruProcessor::getPlayPosition() const
{
    const auto sharedRate = sharedData->sampleRate.load();

    if (sharedRate == 0.0 || ! (sharedData->playHead.getPpqPositionOrZero() > 0.0))
        return 0.0f;

    return (float) (engine.getDisplayReadPosition() / (double) sharedData->getSamplesPerBar());
}

juce::AudioPlayHead::PositionInfo ZozeruProcessor::blockPosition() const
{
    // Every instance in the process writes the shared play head; this one
    // plays by the position its own host gave it for this block. A
    // standalone application has no host transport: the shared play head is
    // its free-running clock.
    if (wrapperType == wrapperType_Standalone)
        return sharedData->playHead.getPositionInfo();

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            return *position;

    return {};
}

StutterEngine::Settings ZozeruProcessor::readSettings() const
{
    StutterEngine::Settings s;
    s.length = (double) param (lengthIndex).getRawValue();
    s.repeats = param (repeatsIndex).getRawValue();
    s.decay = param (decayIndex).getRawValue();
    s.reverseChance = param (reverseChanceIndex).getNormalisedValue();
    s.pitchChance = param (pitchChanceIndex).getNormalisedValue();
    s.pitchShift = param (pitchShiftIndex).getRawValue();
    s.pitchRamp = param (pitchRampIndex).getNormalisedValue();
    return s;
}

float ZozeruProcessor::decibelGain (int index, DecibelCache& cache) const
{
    auto& p = param (index);

    if (p.getValueObject() == nullptr)
        return 1.0f;

    // Limited to the parameter's range; a value that is not finite reads as
    // the parameter's initial 0 dB.
    const auto db = juce::jlimit (-80.0f, 0.0f, finiteOr (p.getRawValue(), 0.0f));

    if (db != cache.db)
    {
        cache.db = db;
        cache.gain = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    }

    return cache.gain;
}

void ZozeruProcessor::measure (const juce::AudioBuffer<float>& block, int channels, double sharedRate, Levels& levels) noexcept
{
    const auto n = block.getNumSamples();

    // The meters follow a quarter of a second; a longer block replaces them.
    auto share = (float) n / (float) (sharedRate * 0.25);

    if (! (share <= 1.0f))
        share = 1.0f;

    for (int c = 0; c < juce::jmin (channels, 2); ++c)
    {
        const auto rms = n >= 1 && ! block.hasBeenCleared() ? BlockLevel::of (block.getReadPointer (c), n).rms : 0.0f;

        const auto previous = levels[(size_t) c].load (std::memory_order_relaxed);
        levels[(size_t) c].store ((1.0f - share) * juce::jmax (rms, previous) + share * rms, std::memory_order_relaxed);
    }
}

void ZozeruProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    const auto sharedRate = sharedData->sampleRate.load();

    // One copy of this instance's own transport for the whole block.
    const auto position = blockPosition();

    // 1.-7. Record, trigger and play the repeats into the wet buffer.
    engine.process (buffer, position, sharedRate, readSettings());
    auto& wet = engine.getWetBuffer();

    // 8. The repeats pass through the filter.
    autoFilter.setBlockPosition (position);
    autoFilter.processAsMember (wet, midi);

    // 9. Dry gain, ramped from the previous block's.
    const auto dryGain = decibelGain (dryIndex, dryCache);

    for (int c = 0; c < channels; ++c)
        buffer.applyGainRamp (c, 0, n, lastDryGain, dryGain);

    lastDryGain = dryGain;

    // 10. Input meters.
    measure (buffer, channels, sharedRate, inputLevels);

    // 11. Wet gain.
    const auto wetGain = decibelGain (wetIndex, wetCache);

    for (int c = 0; c < wet.getNumChannels(); ++c)
        wet.applyGainRamp (c, 0, n, lastWetGain, wetGain);

    lastWetGain = wetGain;

    // 12. The wet gain stage.
    wetNode.updateGain();
    wetNode.applyGain (wet);

    // 13. Wet meters.
    measure (wet, wet.getNumChannels(), sharedRate, wetLevels);

    // 14. The repeats join the input.
    buffer.addFrom (0, 0, wet, 0, 0, n);

    if (channels > 1)
        buffer.addFrom (1, 0, wet, 1, 0, n);
}

//==============================================================================
bool ZozeruProcessor::isStateWorkPending() const
{
    return InternalPlugin::isStateWorkPending() || autoFilter.isStateWorkPending();
}

void ZozeruProcessor::saveExtraState (juce::ValueTree state)
{
    // The filter's own tree (type "AutoFilter", with its LFO's tree inside)
    // goes first; its type and the LFO's shape live only there.
    autoFilter.copyStateTreeLocked (state);

    chanceSequence.saveToTree (state);

    // The wet stage's "Pan" and the processor's own gain stage's "Pan" share
    // one child name, and the gain stage's is written last: the wet pan also
    // goes under a name of its own.
    juce::ValueTree holder ("holder");
    param (panIndex).saveState (holder);
    juce::ValueTree wetPan (wetPanType);
    wetPan.copyPropertiesAndChildrenFrom (holder.getChild (0), nullptr);

    if (auto old = state.getChildWithName (wetPanType); old.isValid())
        state.removeChild (old, nullptr);

    state.appendChild (wetPan, nullptr);
}

void ZozeruProcessor::loadExtraState (juce::ValueTree state)
{
    // A state saved before the filter kept its own tree has none: the
    // filter's parameters came with this tree's linked copies, and the rest
    // of the filter goes back to what this effect starts with.
    if (state.getChildWithName (autoFilter.getStateIdentifier()).isValid())
        autoFilter.applyStateFromParent (state);
    else
        autoFilter.restoreOwnDefaults (defaultFilterType);

    chanceSequence.loadFromTree (state);

    // Prefer the wet pan's own child; a state without one keeps what the
    // shared "Pan" child gave, as states saved before it did.
    if (const auto wetPan = state.getChildWithName (wetPanType); wetPan.isValid())
    {
        auto& pan = param (panIndex);
        juce::ValueTree holder ("holder");
        juce::ValueTree child (pan.getStateIdentifier());
        child.copyPropertiesAndChildrenFrom (wetPan, nullptr);
        holder.appendChild (child, nullptr);
        pan.loadState (holder);
    }

    configureRepeats (param (repeatsIndex), false);
    configurePitchShift (param (pitchShiftIndex), false);
    configureLength (param (lengthIndex), false);
}
