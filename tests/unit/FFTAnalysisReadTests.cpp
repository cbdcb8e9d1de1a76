// The spectrum reads of FFTProcessor that its views make on the message thread.

#include "core/SharedHeader.h"
#include "effect/FFTProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float lowestMel = 31.748415f, highestMel = 3816.9136f;

/** Feeds the processor a sine of amplitude 1 on both channels, in blocks of 512. */
void feedSine (FFTProcessor& fft, double hz, double sampleRate, int samples)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    int written = 0;

    while (written < samples)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto v = (float) std::sin (juce::MathConstants<double>::twoPi * hz * (written + i) / sampleRate);
            block.setSample (0, i, v);
            block.setSample (1, i, v);
        }

        fft.process (block, midi);
        written += 512;
    }
}

int indexOfLargest (const juce::Array<float>& values, int n)
{
    int best = 0;

    for (int i = 1; i < n; ++i)
        if (values[i] > values[best])
            best = i;

    return best;
}
} // namespace

TEST (FFTAnalysisReads, TheLargestBandOfASineIsTheOneWhoseLowerEdgeLiesNearestIt)
{
    // Each band weighs the bins around its lower edge, so a sine lands in
    // the band whose lower edge lies nearest its frequency.
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto n : { 128, 256, 512 })
        {
            FFTProcessor fft;
            fft.prepareToPlay (sampleRate, 512);
            feedSine (fft, 1000.0, sampleRate, fft.getFftSize() + 1024);

            const auto& bands = fft.getMelSpectrum (n);
            ASSERT_GE (bands.size(), n);

            int nearest = 0;

            for (int i = 1; i < n; ++i)
            {
                const auto edge = [n] (int k)
                { return std::abs (melToHz (lowestMel + (highestMel - lowestMel) * (float) k / (float) n) - 1000.0f); };

                if (edge (i) < edge (nearest))
                    nearest = i;
            }

            EXPECT_EQ (indexOfLargest (bands, n), nearest) << sampleRate << " Hz, " << n << " bands";
            EXPECT_GT (bands[nearest], 2.0f) << "a full-scale sine stands well above the floor";
        }
    }
}

TEST (FFTAnalysisReads, FewerWaitingSamplesThanAFrameAnalyseThePreviousFrameAgain)
{
    FFTProcessor fft;
    fft.prepareToPlay (44100.0, 512);
    const auto size = fft.getFftSize();

    feedSine (fft, 1000.0, 44100.0, size + 512);
    const auto first = fft.getMelSpectrum (128);
    const auto left = fft.inputFifo.getNumReady();
    ASSERT_LT (left, size);

    // Silence arrives, but less than a frame of it: the sine frame is
    // analysed again and the waiting samples stay.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    fft.process (silence, midi);

    EXPECT_EQ (fft.getMelSpectrum (128), first);
    EXPECT_EQ (fft.inputFifo.getNumReady(), left + 512);
}

TEST (FFTAnalysisReads, WithNothingWaitingThePreviousBandsComeBack)
{
    FFTProcessor fft;
    fft.prepareToPlay (48000.0, 512);
    feedSine (fft, 440.0, 48000.0, fft.getFftSize());

    const auto first = fft.getMelSpectrum (256);

    while (fft.inputFifo.getNumReady() > 0)
    {
        float sink[256];
        fft.inputFifo.read (sink, 256);
    }

    EXPECT_EQ (fft.getMelSpectrum (256), first);
}

TEST (FFTAnalysisReads, BeforeTheFirstPrepareTheBandsStayAsTheyWere)
{
    // No sample rate yet: there is nothing to place the bins by, and the
    // bands must not become infinities or wild bin indices.
    FFTProcessor fft;
    const auto size = fft.getFftSize();
    std::vector<float> samples ((size_t) size, 0.5f);
    fft.inputFifo.write (samples.data(), size);

    const auto bands = fft.getMelSpectrum (128);
    ASSERT_EQ (bands.size(), 128);

    for (const auto v : bands)
        EXPECT_EQ (v, 0.0f);

    const auto analysis = fft.readAnalysis();
    std::vector<float> out (64, 7.0f);
    FFTProcessor::computeMelBands (*analysis.get(), out.data(), 64, 0.0);

    for (const auto v : out)
        EXPECT_EQ (v, 7.0f);
}

TEST (FFTAnalysisReads, TheLinearSpectrumPeaksAtTheSinesBin)
{
    FFTProcessor fft;
    fft.prepareToPlay (48000.0, 512);
    const auto size = fft.getFftSize();

    // A sine exactly on bin 100.
    const auto hz = 100.0 * 48000.0 / size;
    feedSine (fft, hz, 48000.0, size);

    const auto& magnitudes = fft.getLinearSpectrum();
    ASSERT_EQ (magnitudes.size(), size);
    EXPECT_EQ (indexOfLargest (magnitudes, size / 2), 100);

    // A Hann-windowed sine of amplitude 1 peaks at a quarter of the size.
    EXPECT_NEAR (magnitudes[100], (float) size / 4.0f, (float) size / 400.0f);

    // The newest samples are taken and everything waiting is read.
    EXPECT_EQ (fft.inputFifo.getNumReady(), 0);
}
