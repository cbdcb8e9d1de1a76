#include "parameters/Quantisers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (Quantisers, BeatDivisions)
{
    struct Case
    {
        double v;
        int q;
        double expected;
    };

    const Case cases[] = {
        { 0.3, 3, 0.25 },      // straight: nearest power of two
        { 0.3, 2, 0.375 },     // dotted: 0.3 > 1.1 * 0.25, so 0.5 * 0.75
        { 0.3, 4, 1.0 / 3.0 }, // triplets: 0.5 * 2/3
        { -0.3, 3, -0.25 },    // the sign is kept
        { 0.003, 3, 0.0 },     // below 1/256 counts as nothing
        { -0.7, 1, 0.7 },      // an index without a quantiser gives |v|
        { 0.7, 12, 0.7 },
        { 0.26, 2, 0.1875 }, // 0.26 is within 1.1 * 0.25: 0.25 * 0.75
        { 2.5, 6, 3.0 },     // whole numbers, halves away from zero
        { -2.5, 9, -3.0 },
        { 3.7, 7, 4.0 }, // odd 3 rounds up to the next even
        { 4.2, 7, 6.0 }, // an even number moves up by 2
        { 4.2, 8, 4.0 }, // the even number at or above trunc(x)
        { 5.9, 8, 6.0 },
        { 2.6, 10, 3.0 }, // above 1: nearest integer
        { 0.3, 10, 3.0 }, // at or below 1: nearest integer to 1/x
        { 0.0, 10, 0.0 }, // zero stays zero rather than infinite
        { 7.3, 11, 6.0 }, // 7 - 2 + 1
        { 0.0, 3, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (quantizeValue (c.v, c.q), c.expected, 1.0e-6) << "v " << c.v << " q " << c.q;
}

TEST (Quantisers, CommonDivisionPicksTripletDottedOrStraight)
{
    // c = 1: x in (0.8, 1.1) gives straight, (0.68, 0.8] dotted, below that triplet.
    EXPECT_DOUBLE_EQ (quantizeValue (0.9, 5), 1.0);
    EXPECT_DOUBLE_EQ (quantizeValue (0.75, 5), 0.75);
    EXPECT_DOUBLE_EQ (quantizeValue (0.6, 5), 2.0 / 3.0); // c = 0.5 and 0.6 >= 0.55: c = 1, 0.6 <= 0.68
    EXPECT_DOUBLE_EQ (quantizeValue (1.2, 5), 4.0 / 3.0); // 1.2 >= 1.1: c = 2, 1.2 <= 1.36
}

TEST (Quantisers, NearestPowerOfTwo)
{
    EXPECT_EQ (nearestPowerOfTwo (0.0), 0.0);
    EXPECT_EQ (nearestPowerOfTwo (3.0), 4.0);
    EXPECT_EQ (nearestPowerOfTwo (-3.0), 4.0);
    EXPECT_EQ (nearestPowerOfTwo (0.3), 0.25);
    EXPECT_EQ (nearestPowerOfTwo (1.0), 1.0);
}

TEST (Quantisers, SnapToScale)
{
    struct Case
    {
        int baseKey, mask;
        double x, expected;
    };

    const Case cases[] = {
        { 0, 2741, 6.0, 7.0 },   // major: 6 is not in the scale, 7 is
        { 0, 2741, 11.5, 11.0 }, // whole semitones at or above trunc(x)
        { 0, 2741, 11.9, 11.0 },
        { 0, 1453, 11.2, 12.0 }, // minor has no 11: the next octave's root
        { 5, 2741, 3.0, 4.0 },   // base 5 lowered to -7: 3 is 10 above it, 11 is next
        { 0, 1, 3.3, 3.3 },      // mask 1: off
        { 0, 0, 3.3, 3.3 },
        { 0, 4095, 5.5, 5.0 },   // chromatic
        { 2, 2741, 14.0, 14.0 }, // D major: 14 is the root an octave up
        { 0, 2741, -1.5, -1.0 }, // -1 is 11 above -12 and in the scale
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (snapToScale (c.baseKey, c.mask, c.x), c.expected)
            << "base " << c.baseKey << " mask " << c.mask << " x " << c.x;
}

TEST (Quantisers, SnapToScaleReturnsAtOnceForHugeAndNonFiniteValues)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_TRUE (std::isnan (snapToScale (0, 2741, nan)));
    EXPECT_EQ (snapToScale (0, 2741, inf), inf);
    EXPECT_EQ (snapToScale (0, 2741, -inf), -inf);

    // A base far above a hugely negative value is lowered in one step.
    const auto lowest = snapToScale (11, 2741, -1.0e12);
    EXPECT_TRUE (std::isfinite (lowest));
    EXPECT_GE (lowest, -1.0e12);
    EXPECT_LT (lowest, -1.0e12 + 12.0);
}
