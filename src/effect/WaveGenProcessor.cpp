/*
 * Renders an oscillator as stereo audio whose rate comes from the "Freq" parameter, either as a
 * plain frequency or relative to the host's bar. Parameter changes are written into the oscillator
 * as they arrive, unless an owner has claimed three of them and pulls them in through
 * readControls. For each block, process calls renderBlock, which refreshes the frequency from one
 * copy of the shared transport, realigns the phase if playback has just begun, renders, then
 * applies the amplitude as a ramp. State loads and parameter changes end in announceChange, which
 * defers the change message when called off the message thread.
 */
#include "WaveGenProcessor.h"

#include "effect/MusicalRate.h"
#include "shared/MySharedData.h"

#include <cmath>

namespace
{
const juce::String measuresUnits { "meas" };

std::unique_ptr<MidiParam> makeParameter (const juce::String& name)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (0.0f, 1.0f));
}
} // namespace

WaveGenProcessor::BusesProperties WaveGenProcessor::buses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

WaveGenProcessor::WaveGenProcessor()
    : InternalPlugin (buses())
{
    processorId = 9;
    enabledParam->setValueFromReal (1.0);
    wasPlaying = false;

    blockBuffer.setSize (2, 1024);
    blockBuffer.clear();

    oscillator.setRenderMode (BlepOscillator::bandLimited);
    oscillator.buildBlepTable();

    {
        // Parameters are fetched by ParameterIndex, so the order of the addParam calls in this
        // constructor must match that enum.
        auto& freq = addParam (makeParameter ("Freq"));
        freq.setUnits ("Hz");
        freq.setRange (0.1f, 10.0f);
        // A skew of 0.5 puts a quarter of the range at the knob's centre: 0.1 + 9.9 x 0.25 = 2.575
        // Hz.
        freq.setSkew (0.5);
        const auto beatStart = 1.0f / 64.0f;
        // Solves for the skew that puts 0.5 at the centre of the range 1/64..2: (0.5 - 0.0156) /
        // (2 - 0.0156) is about 0.244, and 0.244 to the power 0.49 is 0.5.
        const auto beatSkew = std::log (0.5) / std::log ((0.5 - (double) beatStart) / (2.0 - (double) beatStart));
        freq.configureQuantizationMode (ParameterValueObject::beat,
                                        juce::NormalisableRange<float> (beatStart, 2.0f, 0.0f, (float) beatSkew),
                                        false);
        freq.setValueFromReal (1.0);
        freq.getValueObject()->setDefaultProportion (0.5f);
    }

    {
        auto& amp = addParam (makeParameter ("Amp"));
        amp.setUnits ("%");
        amp.getValueObject()->setRange (0.0f, 100.0f);
        amp.setRange (0.0f, 100.0f);
        amp.setValueFromReal (100.0);
        amp.getValueObject()->setDefaultProportion (1.0f);
    }

    {
        auto& warp = addParam (makeParameter ("Warp"));
        warp.setUnits ("%");
        warp.getValueObject()->setRange (-100.0f, 100.0f);
        warp.setRange (-100.0f, 100.0f);
        warp.setValueFromReal (0.0);
        // The state name differs from the parameter name, so renaming either must not be taken as
        // renaming both.
        warp.setStateIdentifier ("Skew");
        warp.getValueObject()->setDefaultProportion (0.5f);
    }

    struct IntegerParameter
    {
        const char* name;
        const char* units;
        float start, end;
        // False for "Tone Depth": its listed value 0 lies outside its range 4..128, so it must not
        // be applied.
        bool setValue;
        double value;
        double skew;
        float defaultProportion;
    };

    for (const auto& p : { IntegerParameter { "Phase", "\xc2\xb0", -180.0f, 180.0f, true, 0.0, 1.0, 0.5f },
                           IntegerParameter { "Tone", "", 0.0f, 24.0f, true, 0.0, 1.0, 0.0f },
                           IntegerParameter { "Tone Depth", "", 4.0f, 128.0f, false, 0.0, 0.5, 0.5f },
                           IntegerParameter { "Pitch Offset", "semis", -24.0f, 24.0f, true, 0.0, 1.0, 0.5f } })
    {
        auto& param = addParam (makeParameter (p.name));
        // One of the unit strings holds bytes outside ASCII, so it has to be passed as UTF-8
        // explicitly.
        param.setUnits (juce::CharPointer_UTF8 (p.units));
        param.setRange (p.start, p.end);
        param.getValueObject()->integerOnly = true;

        if (p.skew != 1.0)
            param.setSkew (p.skew);

        if (p.setValue)
            param.setValueFromReal (p.value);

        param.getValueObject()->setDefaultProportion (p.defaultProportion);
    }

    oscillator.setWaveType (BlepOscillator::sine);
    loadDefaultPresetOnFirstBlock = false;
    finishConstruction();

    lastBpm = 0.0;
    lastAmp = 0.0;
}

WaveGenProcessor::~WaveGenProcessor()
{
    // Must come first, while the oscillator still exists: saving and loading extra state both use
    // it.
    stopBackgroundWork();
}

void WaveGenProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    if (blockBuffer.getNumSamples() != samplesPerBlock)
        blockBuffer.setSize (2, juce::jmax (1, samplesPerBlock));

    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    oscillator.prepare ((float) sampleRate);
    oscillator.reserveBlock (samplesPerBlock);
}

// Replaces the buffer's content instead of adding to it, so the input is not heard. A mono buffer
// gets the left channel; channels past the second repeat the right one.
void WaveGenProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    if (blockBuffer.getNumSamples() < n)
        blockBuffer.setSize (2, n);

    renderBlock (n);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, blockBuffer, juce::jmin (c, 1), 0, n);
}

// Returns hertz for the units it recognises. Although const, it can change freq itself: an unknown
// unit is rewritten to measures.
double WaveGenProcessor::rateInHertz (MidiParam& freq, const juce::AudioPlayHead::PositionInfo& position) const
{
    const auto v = (double) freq.getRawValue();
    const auto units = freq.getLabel();

    if (units == "Hz" || units == "sec")
        return v;

    if (units == "ms")
        return v / 1000.0;

    if (units == "semis")
    {
        // A range within 0..24 is read as an offset from note 60, other ranges as note numbers. An
        // offset of 0 gives note 60, and 440 x 2^(-9/12) is about 261.6 Hz. The cast drops
        // fractions, so the pitch moves in whole semitones.
        const auto note = (freq.getCurrentRangeStart() <= 0.0f && freq.getCurrentRangeEnd() <= 24.0f) ? (int) (v + 60.0) : (int) v;
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }

    if (units == measuresUnits)
        return musicalRate (v, getBpmOrDefault (position), getTimeSigNumeratorOrDefault (position));

    // Units this rate cannot be read in: fall back to half a measure. The
    // value is stored as 0.5 measure itself (not as the middle of the knob
    // travel, which in the hertz range reads as 2.575 measures), so that the
    // next blocks keep the rate chosen here.
    freq.setUnits (measuresUnits);
    freq.setValueInternal (freq.getNormalisableRange().convertTo0to1 (0.5f), false, 0.0);
    return musicalRate (0.5, getBpmOrDefault (position), getTimeSigNumeratorOrDefault (position));
}

void WaveGenProcessor::updateFrequency()
{
    const auto position = sharedData->playHead.getPositionInfo();
    updateFrequency (position);
}

void WaveGenProcessor::updateFrequency (const juce::AudioPlayHead::PositionInfo& position)
{
    const auto sharedRate = sharedData->sampleRate.load();

    // Returning early leaves the oscillator's previous increment in place, and a rate of 0 would
    // divide by zero below.
    if (sharedRate == 0.0 || getPlayHead() == nullptr)
        return;

    auto* freq = getParam (freqIndex);

    if (freq == nullptr)
        return;

    auto rate = rateInHertz (*freq, position);

    // The limits below would let NaN through, since every comparison with it is false.
    if (std::isnan (rate))
        return;

    const auto s = (float) sharedRate;
    rate = rate < 0.001 ? 0.001 : juce::jmin (rate, 20000.0);
    // The increment is in radians per sample: 1 Hz at 48000 Hz gives 2 pi / 48000, about 0.00013.
    oscillator.setIncrement ((1.0f / s) * (float) rate * juce::MathConstants<float>::twoPi);
}

void WaveGenProcessor::renderBlock (int n)
{
    const auto position = sharedData->playHead.getPositionInfo();
    // Has to precede syncToTransport, which turns the bar position into a phase using the
    // increment set here.
    updateFrequency (position);
    lastBpm = position.getBpm().orFallback (120.0);

    // Acts only on a change of the playing state, so the phase is aligned once per start and then
    // runs freely.
    if (position.getIsPlaying() != wasPlaying)
    {
        if (position.getIsPlaying())
            syncToTransport (position);

        wasPlaying = position.getIsPlaying();
    }

    if (blockBuffer.getNumSamples() != n)
        blockBuffer.setSize (2, n, true, true, true);

    blockBuffer.clear();
    oscillator.renderBlock (blockBuffer, n);

    auto* amp = getParam (ampIndex);
    auto g = 1.0;

    if (amp != nullptr && amp->getValueObject() != nullptr)
    {
        if (amp->getLabel() == "dB")
        {
            const auto db = (double) amp->getRawValue();
            // -6 dB gives about 0.5; at -100 dB and below the gain is exactly 0.
            g = db > -100.0 ? std::pow (10.0, 0.05 * db) : 0.0;
        }
        else
        {
            g = (double) amp->getNormalisedValue();
        }
    }

    // Keeps a positive decibel value from amplifying the oscillator.
    g = juce::jlimit (0.0, 1.0, g);

    // Ramping from the previous block's gain avoids a step at the block edge. lastAmp starts at 0,
    // so the first block fades in.
    for (int c = 0; c < blockBuffer.getNumChannels(); ++c)
        blockBuffer.applyGainRamp (c, 0, n, (float) lastAmp, (float) g);

    lastAmp = g;
}

void WaveGenProcessor::syncToTransport (const juce::AudioPlayHead::PositionInfo& position)
{
    auto* freq = getParam (freqIndex);

    // Only a rate in measures has a fixed relation to the bar; with other units the phase is left
    // alone.
    if (! position.getIsPlaying() || freq == nullptr || freq->getLabel() != measuresUnits)
        return;

    const auto signature = position.getTimeSignature();
    // Without a time signature the 0 is raised to 2, which also keeps the divisions by numerator
    // valid.
    const auto numerator = juce::jlimit (2, 20, signature.hasValue() ? signature->numerator : 0);

    auto barPhase = 0.0;

    if (! (position.getBpm().hasValue() && *position.getBpm() == 0.0))
    {
        // Position 5 in a bar of 4 gives 1 / 4 = 0.25. A negative position, as in a count-in,
        // gives a negative remainder and is treated as the bar's start.
        barPhase = std::fmod (position.getPpqPosition().orFallback (0.0), (double) numerator) / numerator;

        if (barPhase < 0.0)
            barPhase = 0.0;

        barPhase = juce::jmin (barPhase, 1.0);

        if (barPhase == 1.0)
            barPhase = 0.0;
    }

    const auto bpm = position.getBpm().orFallback (120.0);
    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto sampleRate = (float) sharedData->sampleRate.load();

    // The clamped numerator also counts the samples since the bar began, so
    // a transport without a time signature does not zero the distance.
    const auto target = std::fmod (sampleRate * (float) (numerator * 60) / (float) bpm * (float) barPhase * oscillator.getIncrement()
                                       + oscillator.getPhaseOffsetTarget(),
                                   twoPi);
    // At 48000 Hz, 120 bpm and 4 beats a bar has 96000 samples; a quarter of it is 24000, which at
    // 1 Hz and no offset makes the target pi. From phase 1.5 pi the gap is -0.5 pi, and adding a
    // turn makes it 1.5 pi, because the oscillator is moved forwards only.
    auto gap = target - std::fmod (oscillator.getPhase(), twoPi);

    if (gap < 0.0f)
        gap += twoPi;

    // A tempo of 0 also ends at the check below: the bar length becomes infinite, and infinity
    // times a bar phase of 0 is NaN.
    const auto samples = gap / oscillator.getMasterIncrement();

    // A stopped master (increment 0) gives no distance to move.
    if (! std::isfinite (samples))
        return;

    oscillator.advance ((int) juce::jmin (samples, 15000.0f));
}

// Uses the caller's position, so the frequency follows the same transport as the rest of the
// owner's block.
void WaveGenProcessor::readControls (const juce::AudioPlayHead::PositionInfo& position)
{
    updateFrequency (position);

    if (auto* warp = getParam (warpIndex))
        oscillator.setSkew (warp->getRawValue() / 100.0f);

    if (auto* phase = getParam (phaseIndex))
        oscillator.setPhaseOffsetTarget (phase->getRawValue() / 180.0f * juce::MathConstants<float>::pi);
}

void WaveGenProcessor::parameterValueChanged (int index, float)
{
    if (getPlayHead() == nullptr)
        return;

    // Writing these here as well would give the oscillator two writers, possibly on different
    // threads; listeners are still told.
    if (controlsReadByOwner && (index == freqIndex || index == warpIndex || index == phaseIndex))
    {
        announceChange();
        return;
    }

    auto* param = getParam (index);
    const auto real = param != nullptr ? param->getRawValue() : 0.0f;

    switch (index)
    {
        case freqIndex:
            updateFrequency();
            break;

        case warpIndex:
            oscillator.setSkew (real / 100.0f);
            break;

        case phaseIndex:
            oscillator.setPhaseOffsetTarget (real / 180.0f * juce::MathConstants<float>::pi);
            break;

        case toneIndex:
            // Any change of this parameter switches hard sync on, a change to 0 included.
            oscillator.setHardSync (true);
            oscillator.setPitchOffset (real);
            updateFrequency();
            break;

        case toneDepthIndex:
            oscillator.setOvertoneDepth (real);
            break;

        case pitchOffsetIndex:
        {
            // Recovers the tone in semitones from the two ratios, so it must be read before either
            // is overwritten. With tone 7 and the offset going from 0 to 12, the master ratio
            // becomes 2 and the pitch ratio 2^(19/12), keeping the tone 7 above the master.
            const auto tone = 12.0f * std::log2 (oscillator.getPitchRatio()) - 12.0f * std::log2 (oscillator.getMasterRatio());
            oscillator.setMasterRatio (std::pow (2.0f, real / 12.0f));
            oscillator.setPitchRatio (std::pow (2.0f, (tone + real) / 12.0f));
            break;
        }

        default:
            break;
    }

    announceChange();
}

void WaveGenProcessor::saveExtraState (juce::ValueTree state)
{
    oscillator.saveState (state.getOrCreateChildWithName ("WaveGenProcessor", nullptr));
}

void WaveGenProcessor::loadExtraState (juce::ValueTree state)
{
    oscillator.loadState (state.getOrCreateChildWithName ("WaveGenProcessor", nullptr));
    announceChange();
}

void WaveGenProcessor::restoreOwnDefaults()
{
    // A parameter that finds no entry of its own in a tree takes its default.
    const juce::ValueTree noEntries ("defaults");

    for (const auto index : { toneIndex, toneDepthIndex, pitchOffsetIndex })
        if (auto* param = getParam (index))
            param->loadState (noEntries.createCopy());

    oscillator.loadState (juce::ValueTree ("WaveGenProcessor"));
    announceChange();
}

void WaveGenProcessor::announceChange()
{
    if (MessageThreadHub::isMessageThread())
        sendChangeMessage();
    else
    {
        // The flag is raised before the work is posted; otherwise the handler could run first and
        // find nothing to send. Several changes before it runs merge into one message.
        changePending.store (true);
        postMessageThreadWork();
    }
}

void WaveGenProcessor::handleMessageThreadWork()
{
    InternalPlugin::handleMessageThreadWork();

    // Clearing the flag before sending means a change that arrives during the send raises it again
    // and is not lost.
    if (changePending.exchange (false))
        sendChangeMessage();
}
