#include "AudioNode.h"

#include "BlockLevel.h"
#include "InternalPlugin.h"
#include "shared/EngineLook.h"
#include "shared/MySharedData.h"

#include <utility>

namespace
{
std::unique_ptr<MidiParam> makeParam (const juce::String& identifier)
{
    return std::make_unique<MidiParam> (identifier, juce::NormalisableRange<float> (0.0f, 1.0f));
}

double decibelsToGain (double dB)
{
    return dB > -100.0 ? std::pow (10.0, dB * 0.05) : 0.0;
}
} // namespace

AudioNode::AudioNode()
    : sharedData (MySharedData::getInstance())
    , volumeParam (makeParam ("Volume"))
    , panParam (makeParam ("Pan"))
    , muteParam (makeParam ("Mute"))
    , soloParam (makeParam ("Solo"))
{
    buffer.clear();

    for (auto* levels : { &inputRms, &inputPeak, &outputRms, &outputPeak })
        for (auto& level : *levels)
            level.store (0.0f);

    volumeParam->setRange (-80.0f, 6.0f);
    volumeParam->setUnits ("dB");
    volumeParam->setSkew (4.0);
    volumeParam->setThroughRange (0.0f);
    volumeParam->getValueObject()->setDefaultProportion (80.0f / 86.0f);

    panParam->setRange (-100.0f, 100.0f);
    panParam->setUnits ("%");
    panParam->setThroughRange (0.0f);
    panParam->getValueObject()->setDefaultProportion (0.5f);

    // Their colours and icon come from the look, which belongs to the
    // message thread: takeLook gives them once the processor is built.
    soloParam->setStateIdentifier ("S");
    soloParam->buttonMode = MidiParam::ButtonMode::toggle;
    soloParam->setThroughRange (0.0f);

    muteParam->buttonMode = MidiParam::ButtonMode::toggle;
    muteParam->setThroughRange (0.0f);
}

void AudioNode::takeLook()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    ensureStyleSheetIsDefault();

    for (auto [param, which] : { std::pair<MidiParam*, LookColour> { soloParam.get(), LookColour::solo }, { muteParam.get(), LookColour::mute } })
        param->getValueObject()->colour = getDefaultLookColour (which, param->getValueObject()->colour);

    muteParam->getValueObject()->setIcon (getDefaultLookIcon (29));
}

AudioNode::~AudioNode()
{
    soloParam.reset();
    muteParam.reset();
    panParam.reset();
    volumeParam.reset();
}

void AudioNode::saveState (juce::ValueTree tree)
{
    for (auto* param : getNodeParameters())
        param->saveState (tree);
}

void AudioNode::loadState (juce::ValueTree tree)
{
    for (auto* param : getNodeParameters())
        param->loadState (tree);
}

void AudioNode::prepare (int blockSize)
{
    if (buffer.getNumSamples() < blockSize)
        buffer.setSize (maxChannels, blockSize, true, true);
}

void AudioNode::measure (const juce::AudioBuffer<float>& block, Levels& rmsLevels, Levels& peakLevels) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto silent = block.hasBeenCleared() || numSamples == 0;

    // A level that is not finite (never stored, but a meter must not stick
    // on one) starts again from 0.
    // Relaxed: only the audio thread writes a level, and a meter reads each
    // on its own.
    const auto follow = [] (std::atomic<float>& level, float x)
    {
        const auto previous = level.load (std::memory_order_relaxed);
        auto v = juce::jmax (std::isfinite (previous) ? previous : 0.0f, x);
        v = v * 0.95f + x * 0.05f;
        level.store (v < 1.0e-5f ? 0.0f : v, std::memory_order_relaxed);
    };

    for (int c = 0; c < juce::jmin (block.getNumChannels(), maxChannels); ++c)
    {
        // The input is measured before the processor's magnitude guard:
        // samples that are not finite count as 0 (BlockLevel), so one bad
        // block never leaves a meter at NaN.
        const auto level = silent ? BlockLevel() : BlockLevel::of (block.getReadPointer (c), numSamples);

        follow (rmsLevels[(size_t) c], juce::jmin (1.0f, level.rms));
        follow (peakLevels[(size_t) c], juce::jmin (1.0f, level.peak));
    }
}

void AudioNode::measureInput (const juce::AudioBuffer<float>& block) noexcept
{
    measure (block, inputRms, inputPeak);
}

void AudioNode::measureOutput (const juce::AudioBuffer<float>& block) noexcept
{
    measure (block, outputRms, outputPeak);
}

void AudioNode::prepareRamps() noexcept
{
    const auto ramp = (int) std::floor ((int) sharedData->sampleRate.load() * 0.01);

    for (auto& gain : channelGains)
        gain.reset (ramp);
}

void AudioNode::updateGain() noexcept
{
    prepareRamps();

    if (muteParam->getValueObject() != nullptr && muteParam->getRawValue() != 0.0f)
    {
        for (auto& gain : channelGains)
            gain.setTargetValue (0.0f);

        return;
    }

    // The gains are worked out again only when "Pan" or "Volume" moved: the
    // audio thread calls this every block.
    const auto panValue = panParam->getRawValue();
    const auto volumeDb = volumeParam->getRawValue();

    if (! (panValue == gainsPan && volumeDb == gainsVolume))
    {
        const auto& panRange = panParam->getNormalisableRange();
        const auto p = (double) juce::jlimit (0.01f, 0.99f, panRange.convertTo0to1 (panRange.snapToLegalValue (panValue)));
        const double panGains[] = { decibelsToGain (3.0 - 3.0 / (1.0 - p)), decibelsToGain (3.0 - 3.0 / p) };
        const auto volume = (double) volumeDb > -100.0 ? std::pow (10.0, (double) volumeDb * 0.05) : 0.0;

        for (size_t i = 0; i < channelGains.size(); ++i)
            gainTargets[i] = (float) (volume * panGains[i]);

        gainsPan = panValue;
        gainsVolume = volumeDb;
    }

    for (size_t i = 0; i < channelGains.size(); ++i)
    {
        const auto target = gainTargets[i];

        if (! juce::approximatelyEqual (target, channelGains[i].getTargetValue()))
            channelGains[i].setTargetValue (target);
    }
}

void AudioNode::applyGain (juce::AudioBuffer<float>& block) noexcept
{
    prepareRamps();

    if (sharedData->sampleRate.load() == 0.0)
        return;

    for (auto& gain : channelGains)
        gain.skip (block.getNumSamples());

    if (block.hasBeenCleared())
        return;

    // Only the channels the bus has: a mono block has no channel 1.
    for (int c = 0; c < juce::jmin (block.getNumChannels(), maxChannels); ++c)
        block.applyGain (c, 0, block.getNumSamples(), channelGains[(size_t) c].getCurrentValue());
}
