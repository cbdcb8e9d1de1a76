#include "effect/MusicalRate.h"

#include <gtest/gtest.h>

TEST (MusicalRate, OneCyclePerGivenNumberOfBars)
{
    struct Case
    {
        double measures, bpm, beats, hz;
    };

    // hz = bpm / 60 beats per second / beats per bar / bars per cycle
    for (const auto c : { Case { 1.0, 120.0, 4.0, 0.5 },
                          Case { 0.25, 120.0, 4.0, 2.0 },
                          Case { 0.5, 90.0, 3.0, 1.0 },
                          Case { 2.0, 60.0, 4.0, 0.125 },
                          Case { 1.0 / 64.0, 174.0, 7.0, 174.0 / 60.0 / 7.0 * 64.0 },
                          Case { 1.0, 0.0, 4.0, 0.5 },           // tempo 0 counts as 120
                          Case { 1.0, 120.0, 0.0, 0.5 },         // 0 beats count as 4
                          Case { 0.0, 120.0, 4.0, 1.0 / 256.0 }, // too short: 1/256 Hz
                          Case { 1.0 / 512.0, 120.0, 4.0, 1.0 / 256.0 },
                          Case { 1.0 / 256.0, 120.0, 4.0, 128.0 } })
    {
        EXPECT_DOUBLE_EQ (musicalRate (c.measures, c.bpm, c.beats), c.hz) << c.measures << " bars at " << c.bpm << " bpm, " << c.beats << " beats";
    }
}
