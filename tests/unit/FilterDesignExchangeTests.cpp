/*
 * Checks the hand-over of a filter design and its parameters from a control thread to an audio
 * thread. setDesign and setParam change a model that getDesign, getParam and response show at
 * once, while process and getLiveParam keep the earlier state until beginBlock takes the change
 * over. The tests compare the two sides, run constants, sines or noise through the filter in
 * place, and finally use both sides from two threads at the same time.
 */
#include "effect/filters/FilterDesignExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using Dsp::FilterDesignExchange;
using Dsp::ParamId;
using Dsp::RBJ;

namespace
{
// The level that a constant 1 settles to after n samples through the live design.
float dcGain (FilterDesignExchange& f, int n = 4096)
{
    std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f);
    float* channels[] = { left.data(), right.data() };
    // Takes up pending changes first, so calling this helper is also what makes a new design live.
    f.beginBlock();
    f.process (n, channels);
    return left.back();
}
} // namespace

TEST (FilterDesignExchange, ADesignChangeReachesTheAudioThreadAtTheNextBlock)
{
    // For a low-pass the list holds the sample rate, the corner frequency and Q, as the checks of
    // the live values below confirm.
    FilterDesignExchange f (RBJ::Design::LowPass, 1024, { 44100.0, 1000.0, 0.7071 });
    EXPECT_NEAR (dcGain (f), 1.0f, 1e-4f);

    f.setDesign (RBJ::Design::HighPass);
    EXPECT_EQ (f.getDesign(), RBJ::Design::HighPass);
    EXPECT_NEAR (std::abs (f.response (0.0)), 0.0, 1e-12) << "the model shows it at once";

    // The live design only changes at the start of a block.
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    float* channels[] = { left.data(), right.data() };
    f.process (64, channels);
    EXPECT_NEAR (left.back(), 1.0f, 1e-4f);

    // The helper starts a new block, so the high-pass is now live and turns the constant 1 into 0.
    EXPECT_NEAR (dcGain (f), 0.0f, 1e-4f);
    EXPECT_EQ (f.getLiveParam (ParamId::q), 0.7071) << "Q carried over";
    EXPECT_EQ (f.getLiveParam (ParamId::frequency), 1000.0);
}

TEST (FilterDesignExchange, OnlyParametersOfTheCurrentDesignAreCarriedOver)
{
    FilterDesignExchange f (RBJ::Design::BandPass2, 1024, { 48000.0, 8000.0, 1.0 });
    // Differs from the default of 1.0, so the checks can tell a carried value from a reset one.
    ASSERT_TRUE (f.setParam (ParamId::bandwidth, 3.0));

    f.setDesign (RBJ::Design::BandStop);
    EXPECT_EQ (f.getParam (ParamId::bandwidth), 3.0);
    EXPECT_EQ (f.getParam (ParamId::sampleRate), 48000.0);

    f.setDesign (RBJ::Design::LowPass);
    EXPECT_FALSE (f.setParam (ParamId::bandwidth, 5.0)) << "a low-pass has no bandwidth";
    EXPECT_EQ (f.getParam (ParamId::q), 1.0) << "the default";

    f.setDesign (RBJ::Design::BandShelf);
    EXPECT_EQ (f.getParam (ParamId::bandwidth), 1.0) << "the low-pass did not have it: default again";
    // Gain was not set anywhere in this test, so this is the design's default.
    EXPECT_EQ (f.getParam (ParamId::gain), -6.0);
    EXPECT_EQ (f.getParam (ParamId::frequency), 8000.0);

    // The live side goes straight from the band-pass to the band-shelf, since no block began in
    // between, and must still end up with the model's values.
    f.beginBlock();
    EXPECT_EQ (f.getLiveParam (ParamId::bandwidth), 1.0);
    EXPECT_EQ (f.getLiveParam (ParamId::sampleRate), 48000.0);
}

TEST (FilterDesignExchange, ParameterChangesArriveAtTheNextBlockAndGlide)
{
    // A 3 kHz sine through a low-pass at 1 kHz (Q = 1) settles near 1/8;
    // after the corner moves to 3 kHz it stays near that level right after
    // the change and reaches the new corner's gain, Q = 1, after the glide.
    constexpr double pi = 3.14159265358979323846;
    FilterDesignExchange f (RBJ::Design::LowPass, 1024, { 44100.0, 1000.0, 1.0 });
    std::vector<float> left (8192), right (8192);

    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) std::sin (2.0 * pi * 3000.0 * (double) i / 44100.0);

    // Both halves are parts of one continuous sine, so the block boundary adds no phase jump that
    // could be mistaken for an effect of the change.
    float* firstHalf[] = { left.data(), right.data() };
    float* secondHalf[] = { left.data() + 4096, right.data() + 4096 };
    f.beginBlock();
    f.process (4096, firstHalf);

    ASSERT_TRUE (f.setParam (ParamId::frequency, 3000.0));
    EXPECT_EQ (f.getLiveParam (ParamId::frequency), 1000.0);
    f.beginBlock();
    // The live value reads as the new target at once, although the output still has to glide
    // there.
    EXPECT_EQ (f.getLiveParam (ParamId::frequency), 3000.0);
    f.process (4096, secondHalf);

    // Reads the filtered output, since process overwrote the input. The end index is exclusive.
    const auto peak = [&] (size_t from, size_t to)
    {
        float p = 0.0f;

        for (auto i = from; i < to; ++i)
            p = std::max (p, std::abs (left[i]));

        return p;
    };

    // Three times above the corner with Q = 1 the gain is about 1 / sqrt ((1 - 9)^2 + 3^2) =
    // 0.117. The first 3000 samples are left out so that the filter can settle.
    EXPECT_LT (peak (3000, 4096), 0.15f);
    EXPECT_LT (peak (4096, 4096 + 32), 0.15f);
    EXPECT_NEAR (peak (4096 + 3000, 8192), 1.0f, 0.02f);
}

TEST (FilterDesignExchange, AResetRequestClearsTheHistoryAtTheNextBlock)
{
    FilterDesignExchange f (RBJ::Design::LowPass, 1024, { 44100.0, 100.0, 1.0 });
    // Fills the filter's history. With a corner as low as 100 Hz it would ring on into the silent
    // block below if it were not cleared.
    dcGain (f);

    f.requestReset();
    std::vector<float> left (4, 0.0f), right (4, 0.0f);
    float* channels[] = { left.data(), right.data() };
    f.beginBlock();
    f.process (4, channels);
    EXPECT_EQ (left, std::vector<float> (4, 0.0f));
}

TEST (FilterDesignExchange, DesignsAndValuesChangeWhileAnotherThreadFilters)
{
    // A control thread flips through every design and sets values while the
    // audio thread filters noise; every output sample stays finite and
    // bounded, and every retired design is deleted (the leak detector would
    // report one that is not).
    FilterDesignExchange f (RBJ::Design::BandPass2, 1024, { 44100.0, 8000.0, 1.0 });
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    // A plain bool is enough: the audio thread alone writes it, and this thread reads it after
    // join.
    bool allFinite = true;

    std::thread audio ([&]
                       {
                           juce::Random random (1);
                           std::vector<float> left (128), right (128);
                           float* channels[] = { left.data(), right.data() };

                           while (! done.load())
                           {
                               for (size_t i = 0; i < left.size(); ++i)
                                   left[i] = right[i] = random.nextFloat() * 2.0f - 1.0f;

                               f.beginBlock();
                               // The audio thread sets a live value itself between beginBlock and
                               // process, while the control thread sets the same parameter on the
                               // model.
                               f.setLiveParam (ParamId::frequency, 20.0 + 19980.0 * random.nextDouble());
                               f.process (128, channels);

                               for (auto s : left)
                                   allFinite = allFinite && std::isfinite (s) && std::abs (s) < 1000.0f;

                               blocks.fetch_add (1);
                           } });

    juce::Random random (2);

    for (int round = 0; round < 2000; ++round)
    {
        // Steps through nine designs in turn. The results of setParam are ignored, because a
        // design without that parameter refuses it, as a low-pass does with bandwidth.
        f.setDesign ((RBJ::Design) (round % 9));
        f.setParam (ParamId::q, 0.05 + 14.0 * random.nextDouble());
        f.setParam (ParamId::bandwidth, std::pow (2.0, 8.0 * random.nextDouble() - 4.0));
        f.setParam (ParamId::gain, -24.0 + 48.0 * random.nextDouble());
        f.setParam (ParamId::frequency, 20.0 + 19980.0 * random.nextDouble());

        // Let the audio thread see some of the designs.
        if (round % 50 == 0)
        {
            const auto seen = blocks.load();

            // Waits for two blocks because the one in progress may have begun before the change.
            // The second one certainly began after it.
            while (blocks.load() < seen + 2)
                std::this_thread::yield();
        }
    }

    done = true;
    audio.join();
    EXPECT_TRUE (allFinite);
    EXPECT_GT (blocks.load(), 0);
}
