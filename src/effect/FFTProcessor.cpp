#include "FFTProcessor.h"

#include "core/BlockLevel.h"
#include "core/SharedHeader.h"

#include <cmath>

namespace
{
// The level (RMS, the mean of the channels') from which the analyser has a signal.
constexpr double signalThreshold = 0.00001;
} // namespace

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

void FFTProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    analysedSampleRate.store (sampleRate);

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

    // The level of two channels is the mean of their levels: once half the
    // first one's reaches the threshold the second cannot take it below, and
    // is not measured.
    if (buffer.getNumChannels() >= 2 && 0.5 * level < signalThreshold)
        level = std::abs (0.5 * rmsOf (buffer, 1)) + 0.5 * std::abs (level);

    // Relaxed: each is a lone value that a view reads on its own.
    hasSignal.store (level >= signalThreshold, std::memory_order_relaxed);
    lastActivity.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    const auto n = buffer.getNumSamples();
    const auto size = getFftSize();
    const auto* samples = buffer.getReadPointer (0);

    if (n < size)
        inputFifo.write (samples, n);
    else
        inputFifo.write (samples + (n - size + 1), size - 1);
}

//==============================================================================
namespace
{
// The displayed Mel range: 20 Hz to 20 kHz.
constexpr float lowestMel = 31.748415f, highestMel = 3816.9136f;
} // namespace

const juce::Array<float>& FFTProcessor::getMelSpectrum (int n)
{
    if (n < 1)
        return melBands;

    if (melBands.size() < n)
        melBands.insertMultiple (-1, 0.0f, n - melBands.size());

    const auto sampleRate = analysedSampleRate.load();
    const auto current = readAnalysis();

    if (! current || ! (sampleRate > 0.0))
        return melBands;

    const auto size = current->fftSize;
    const auto ready = inputFifo.getNumReady();

    if (ready == 0)
        return melBands;

    auto* frame = current->scratch.getWritePointer (0);

    // With less than a frame waiting, the last frame is analysed again and
    // the waiting samples stay for a later one.
    if (ready >= size)
        inputFifo.read (frame, size);

    performFFT (*current.get(), frame);
    computeMelBands (*current.get(), melBands.getRawDataPointer(), n, sampleRate);
    return melBands;
}

const juce::Array<float>& FFTProcessor::getLinearSpectrum()
{
    const auto current = readAnalysis();

    if (! current)
        return linearMagnitudes;

    const auto size = current->fftSize;
    auto* frame = current->scratch.getWritePointer (0);
    inputFifo.readNewest (frame, size);
    performFFT (*current.get(), frame);

    auto& magnitudes = current->magnitudes;

    for (int i = 0; i < magnitudes.size(); ++i)
        magnitudes.set (i, std::abs (current->spectrum.getUnchecked (i)));

    linearMagnitudes.resize (magnitudes.size());
    std::copy (magnitudes.begin(), magnitudes.end(), linearMagnitudes.begin());
    return linearMagnitudes;
}

void FFTProcessor::performFFT (Analysis& a, const float* samples)
{
    const auto size = a.fftSize;
    auto* data = a.fftData.getRawDataPointer();

    juce::FloatVectorOperations::multiply (data, samples, a.window.getRawDataPointer(), size);
    juce::FloatVectorOperations::clear (data + size, size);
    a.fft.performRealOnlyForwardTransform (data, true);

    for (int i = 0; i < size; ++i)
        a.spectrum.setUnchecked (i, { data[2 * i], data[2 * i + 1] });
}

void FFTProcessor::computeMelBands (const Analysis& a, float* out, int n, double sampleRate)
{
    // Before the first prepare there is no rate to place the bins by.
    if (! (sampleRate > 0.0) || n < 1)
        return;

    const auto nyquist = sampleRate / 2.0;
    const auto half = a.fftSize / 2;
    const auto melStep = (highestMel - lowestMel) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const auto low = (double) melToHz (lowestMel + melStep * (float) i);
        const auto width = (double) melToHz (lowestMel + melStep * (float) (i + 1)) - low;

        const auto first = juce::jmax (0, (int) std::ceil ((low - width) / nyquist * half));
        const auto last = juce::jmin (half, (int) std::floor ((low + width) / nyquist * half));

        double sum = 0.0;
        bool reached = false;

        // A triangle of half-width `width` centred on the band's lower edge.
        for (int j = first; j <= last; ++j)
        {
            const auto distance = std::abs (low - (double) j / half * nyquist);

            if (distance < width)
            {
                sum += std::abs (a.spectrum.getUnchecked (j)) * (1.0 - distance / width);
                reached = true;
            }
        }

        if (reached)
            out[i] = (float) std::log10 (1.0 + sum);
    }
}
