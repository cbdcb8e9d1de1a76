/*
 * Checks BlockLevel::of against a table of blocks with known RMS and peak, from silence and odd
 * lengths to samples that are not finite.
 */
#include "core/BlockLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (BlockLevel, RmsAndPeakOfKnownBlocks)
{
    constexpr double pi = 3.14159265358979323846;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float rms, peak;
    };

    std::vector<float> sine (4800);

    // 4800 samples at 48 kHz hold ten whole cycles of 100 Hz, so the RMS is exactly amplitude /
    // sqrt (2).
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) (0.5 * std::sin (2.0 * pi * 100.0 * (double) i / 48000.0));

    // Bad samples add nothing to the sum but still count in the length: 18 x 0.0625 / 20 gives an
    // RMS of about 0.237, not 0.25.
    std::vector<float> withBadSamples (20, -0.25f);
    withBadSamples[3] = nan;
    withBadSamples[17] = -inf;

    const Case cases[] = {
        { "silence", std::vector<float> (64, 0.0f), 0.0f, 0.0f },
        { "constant, a length that is not a multiple of the lanes", std::vector<float> (13, 0.5f), 0.5f, 0.5f },
        { "one sample", { -0.75f }, 0.75f, 0.75f },
        { "the largest magnitude is negative and in the tail", { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, -0.9f }, std::sqrt ((8 * 0.01f + 0.81f) / 9.0f), 0.9f },
        { "a sine of amplitude 0.5", sine, 0.5f / std::sqrt (2.0f), 0.5f },
        { "samples that are not finite count as 0", withBadSamples, std::sqrt (18 * 0.0625f / 20.0f), 0.25f },
        { "squares beyond a float", { 1.0e20f, 0.0f, 0.0f, 0.0f }, 0.5e20f, 1.0e20f },
    };

    for (const auto& c : cases)
    {
        const auto level = BlockLevel::of (c.samples.data(), (int) c.samples.size());
        // The tolerance grows with the expected value, as 1.0e-5 absolute would be far below float
        // resolution at 0.5e20.
        EXPECT_NEAR (level.rms, c.rms, 1.0e-5f * std::max (1.0f, c.rms)) << c.what;
        EXPECT_EQ (level.peak, c.peak) << c.what;
    }

    // A null pointer with a length, or a length of 0, gives zero levels.
    const auto none = BlockLevel::of (nullptr, 10);
    EXPECT_EQ (none.rms, 0.0f);
    EXPECT_EQ (BlockLevel::of (sine.data(), 0).peak, 0.0f);
}
