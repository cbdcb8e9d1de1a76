/*
 * Checks an FFT processor that leaves its audio block unchanged, copies channel 0 into a ring
 * buffer and hands a view the arrays it needs for the analysis. The tests size it through
 * setFftSize or prepareToPlay, feed it blocks through process, then read its atomics, the ring and
 * the set of arrays from readAnalysis. A size change replaces the ring and arrays, so the last
 * tests cover a reader on a second thread and allocations on the audio path.
 */
#include "AllocationCounter.h"
#include "TestBuffers.h"
#include "effect/FFTProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (FFTProcessor, NameIdentityAndStartingSize)
{
    FFTProcessor fft;
    EXPECT_EQ (fft.getName(), "FFT Processor");
    EXPECT_EQ (fft.getPluginDescription().uniqueId, 12);
    EXPECT_EQ (fft.enabledParam->getRawValue(), 1.0f);
    EXPECT_FALSE (fft.loadDefaultPresetOnFirstBlock);
    EXPECT_EQ (fft.getFftSize(), 2048);
    EXPECT_EQ (fft.inputFifo.getCapacity(), 4096);
    EXPECT_EQ (fft.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (fft.getBus (false, 0)->getName(), "Out");
}

TEST (FFTProcessor, SizeIsThePowerOfTwoAtOrAboveATenthOfTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int size;
    };

    // A tenth of 44100 is 4410, and the next power of two is 8192. Likewise 22050 gives 2205 and
    // then 4096, and 192000 gives 19200 and then 32768.
    for (const auto c : { Case { 44100.0, 8192 }, Case { 48000.0, 8192 }, Case { 22050.0, 4096 }, Case { 96000.0, 16384 }, Case { 192000.0, 32768 } })
    {
        FFTProcessor fft;
        fft.prepareToPlay (c.sampleRate, 512);
        EXPECT_EQ (fft.getFftSize(), c.size) << c.sampleRate;
        EXPECT_EQ (fft.inputFifo.getCapacity(), 2 * c.size);

        const auto analysis = fft.readAnalysis();
        EXPECT_EQ (analysis->fftSize, c.size);
        EXPECT_EQ (analysis->fftData.size(), 2 * c.size);
        EXPECT_EQ (analysis->spectrum.size(), c.size);
        EXPECT_EQ (analysis->magnitudes.size(), c.size);
        EXPECT_EQ (analysis->window.size(), c.size);
        EXPECT_EQ (analysis->fft.getSize(), c.size);
    }
}

TEST (FFTProcessor, SetFftSizeRoundsUpAndIgnoresRepeatsAndNonsense)
{
    FFTProcessor fft;
    fft.setFftSize (4410);
    EXPECT_EQ (fft.getFftSize(), 8192);

    fft.setFftSize (4096);
    EXPECT_EQ (fft.getFftSize(), 4096);

    // The same size again keeps the ring and its waiting samples.
    const float samples[3] = { 1.0f, 2.0f, 3.0f };
    // Three waiting samples act as a marker: a rebuilt ring would report none.
    fft.inputFifo.write (samples, 3);
    fft.setFftSize (4096);
    EXPECT_EQ (fft.inputFifo.getNumReady(), 3);

    // A sample rate below 10 Hz gives no size: the previous one stays.
    fft.prepareToPlay (5.0, 64);
    EXPECT_EQ (fft.getFftSize(), 4096);
    fft.setFftSize (0);
    EXPECT_EQ (fft.getFftSize(), 4096);
}

TEST (FFTProcessor, WindowIsAPeriodicHann)
{
    FFTProcessor fft;
    fft.setFftSize (1024);
    const auto analysis = fft.readAnalysis();
    const auto& w = analysis->window;

    // The divisor is the full size, 1024, not 1023. That puts the peak exactly on sample 512 and
    // makes samples 256 and 768 equal, as checked below.
    for (int i = 0; i < 1024; ++i)
        EXPECT_NEAR (w[i], 0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * i / 1024.0)), 1.0e-6) << i;

    EXPECT_EQ (w[0], 0.0f);
    EXPECT_NEAR (w[512], 1.0f, 1.0e-7f);
    EXPECT_NEAR (w[256], w[768], 1.0e-6f);
}

TEST (FFTProcessor, SignalFlagFollowsTheBlockLevel)
{
    FFTProcessor fft;
    juce::MidiBuffer midi;

    auto loud = testsupport::constantBlock (2, 256, 0.001f);
    fft.process (loud, midi);
    EXPECT_TRUE (fft.hasSignal.load());

    auto silent = testsupport::constantBlock (2, 256, 0.0f);
    fft.process (silent, midi);
    EXPECT_FALSE (fft.hasSignal.load());

    // Two channels count half each.
    auto right = testsupport::constantBlock (2, 256, 0.0f);
    // Halved, this level counts as 1.5e-5 and raises the flag. The 1.5e-5 used next counts as
    // 7.5e-6 and clears it, so the threshold lies between those two.
    juce::FloatVectorOperations::fill (right.getWritePointer (1), 3.0e-5f, 256);
    fft.process (right, midi);
    EXPECT_TRUE (fft.hasSignal.load());
    juce::FloatVectorOperations::fill (right.getWritePointer (1), 1.5e-5f, 256);
    fft.process (right, midi);
    EXPECT_FALSE (fft.hasSignal.load());
}

TEST (FFTProcessor, PushesTheNewestChannelZeroSamplesAndNeverModifiesTheBlock)
{
    FFTProcessor fft;
    fft.setFftSize (4096);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> block (2, 8192);

    for (int i = 0; i < 8192; ++i)
    {
        // Each sample of channel 0 holds its own index, so a value read back tells its position.
        // Channel 1 is a constant -1, which would show up if it were mixed in.
        block.setSample (0, i, (float) i);
        block.setSample (1, i, -1.0f);
    }

    const juce::AudioBuffer<float> original (block);
    fft.process (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (block.getSample (c, i), original.getSample (c, i));

    // Of the 8192 samples, one fewer than the FFT size is kept. They are the newest ones, with the
    // values 4097 to 8191.
    ASSERT_EQ (fft.inputFifo.getNumReady(), 4095);
    std::vector<float> out (4095);
    fft.inputFifo.read (out.data(), 4095);
    EXPECT_EQ (out.front(), 8192.0f - 4095.0f);
    EXPECT_EQ (out.back(), 8191.0f);

    // The read above emptied the ring, so a short mono block must leave exactly its own 100
    // samples.
    auto small = testsupport::constantBlock (1, 100, 0.5f);
    fft.process (small, midi);
    EXPECT_EQ (fft.inputFifo.getNumReady(), 100);
}

TEST (FFTProcessor, DisabledProcessorMeasuresNothing)
{
    FFTProcessor fft;
    juce::MidiBuffer midi;
    fft.enabledParam->setValueFromReal (0.0);

    // A marker value: the disabled block must leave it alone, and the enabled block further down
    // must replace it.
    fft.lastActivity = 12345u;
    auto block = testsupport::constantBlock (2, 256, 0.5f);
    fft.process (block, midi);

    EXPECT_EQ (fft.lastActivity.load(), 12345u);
    EXPECT_FALSE (fft.hasSignal.load());
    EXPECT_EQ (fft.inputFifo.getNumReady(), 0);

    fft.enabledParam->setValueFromReal (1.0);
    fft.process (block, midi);
    EXPECT_NE (fft.lastActivity.load(), 12345u);
}

TEST (FFTProcessor, ViewKeepsItsArraysWhileTheSizeChanges)
{
    // A view reading on another thread while the processor is re-prepared at
    // other rates: it always sees a complete, consistent set of arrays.
    FFTProcessor fft;
    std::atomic<bool> stop { false }, inconsistent { false };

    std::thread view ([&]
                      {
                          // Larger than the biggest size used here, 16384 at 96 kHz, so readNewest
                          // stays inside the frame.
                          std::vector<float> frame (70000);

                          while (! stop)
                          {
                              const auto analysis = fft.readAnalysis();
                              // The size comes from the same set as the arrays, so a change on the
                              // other thread between two reads cannot cause a false mismatch.
                              const auto size = analysis->fftSize;

                              if (analysis->fftData.size() != 2 * size || analysis->window.size() != size)
                                  inconsistent = true;

                              float sum = 0.0f;

                              for (int i = 0; i < size; ++i)
                                  sum += analysis->window[i];

                              // Touches the last element, the first one to be missing if the array
                              // belonged to a smaller size.
                              analysis->magnitudes.set (size - 1, sum);
                              fft.inputFifo.readNewest (frame.data(), size);
                          } });

    // The rates alternate between sizes 8192 and 16384, so each round is a real change and not an
    // ignored repeat.
    for (int round = 0; round < 300; ++round)
        fft.prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 256);

    // Must come before join, because the view loops until it sees the flag.
    stop = true;
    view.join();
    EXPECT_FALSE (inconsistent);
}

TEST (FFTProcessor, AudioPathDoesNotAllocate)
{
    FFTProcessor fft;
    EXPECT_EQ (countProcessBlockAllocations (fft), 0u);
}
