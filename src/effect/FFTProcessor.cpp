#include "FFTProcessor.h"

#include "core/BlockLevel.h"

#include <cmath>

FFTProcessor::Analysis::Analysis (int size)
    : fftSize (size)
    , fft (juce::roundToInt (std::log2 ((double) size)))
    , scratch (2, size)
{
    fftData.insertMultiple (0, 0.0f, 2 * size);
    spectrum.insertMultiple (0, {}, size);
    magnitudes.insertMultiple (0, 0.0f, size);
    window.ensureStorageAllocated (size);
    scratch.clear();

    const auto twoPi = 6.2831855f;

    for (int i = 0; i < size; ++i)
    {
        const auto angle = (float) i * twoPi / (float) size;
        window.add ((float) (0.5 * (double) (1.0f - std::cos (angle))));
    }
}

FFTProcessor::BusesProperties FFTProcessor::buses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

FFTProcessor::FFTProcessor()
    : InternalPlugin (buses())
{
    processorId = 12;
    enabledParam->setValueFromReal (1.0);
    setFftSize (2048);
    loadDefaultPresetOnFirstBlock = false;
    finishConstruction();
}

FFTProcessor::~FFTProcessor()
{
    stopBackgroundWork();
}

juce::Component* FFTProcessor::createUI()
{
    // The spectrum view belongs to the effect's editor panels.
    return nullptr;
}

void FFTProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    // A rate below 10 Hz gives no usable size: the previous one stays.
    const auto wanted = sampleRate / 10.0;

    if (wanted >= 1.0)
        setFftSize (wanted < (double) maximumFftSize ? (int) wanted : maximumFftSize);
}

void FFTProcessor::setFftSize (int n)
{
    if (n < 1)
        return;

    const juce::ScopedLock sl (getCallbackLock());

    const auto size = juce::nextPowerOfTwo (juce::jmin (n, maximumFftSize));

    if (size == getFftSize())
        return;

    analysis.publish (std::make_unique<Analysis> (size));
    inputFifo.setSize (2 * size);
    fftSize.store (size);
}

double FFTProcessor::rmsOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto n = buffer.getNumSamples();

    if (n < 1 || buffer.hasBeenCleared())
        return 0.0;

    return (double) BlockLevel::of (buffer.getReadPointer (channel), n).rms;
}

void FFTProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam->getRawValue() == 0.0f)
        return;

    auto level = rmsOf (buffer, 0);

    if (buffer.getNumChannels() >= 2)
        level = std::abs (0.5 * rmsOf (buffer, 1)) + 0.5 * std::abs (level);

    hasSignal.store (level >= 0.00001);
    lastActivity.store (juce::Time::getMillisecondCounter());

    const auto n = buffer.getNumSamples();
    const auto size = getFftSize();
    const auto* samples = buffer.getReadPointer (0);

    if (n < size)
        inputFifo.write (samples, n);
    else
        inputFifo.write (samples + (n - size + 1), size - 1);
}
