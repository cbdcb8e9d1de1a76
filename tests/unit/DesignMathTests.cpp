#include "effect/filters/DesignMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The largest error of an approximation in units of the last place of the
// library's value (for values near 0, of the unit's last place times the
// given floor, so that a zero crossing is not judged relatively).
struct LargestError
{
    double ulps = 0.0;
    double where = 0.0;

    void add (double approximation, double exact, double at, double floor)
    {
        const auto unit = DBL_EPSILON * std::max (std::abs (exact), floor);
        const auto e = std::abs (approximation - exact) / unit;

        if (e > ulps)
        {
            ulps = e;
            where = at;
        }
    }
};
} // namespace

TEST (DesignMath, SineAndCosineAgreeWithTheLibraryOverTheDesignsAngles)
{
    // The designs take the angle 2 pi f / fs for f from 1e-5 to 0.49 of the
    // sample rate; all of that is checked, densely, with the quadrant
    // boundaries and both ends.
    LargestError sine, cosine;
    constexpr int steps = 400000;
    constexpr double highest = 2.0 * pi * 0.49;

    const auto check = [&] (double x)
    {
        double s = 0.0, c = 0.0;
        Dsp::DesignMath::sinCos (x, s, c);
        sine.add (s, std::sin (x), x, 0.0);
        cosine.add (c, std::cos (x), x, 1.0e-3);
    };

    for (int i = 1; i <= steps; ++i)
        check (highest * i / steps);

    for (const auto x : { 2.0 * pi * 1.0e-5, 1.0e-300, pi / 4.0, std::nextafter (pi / 4.0, 0.0), 3.0 * pi / 4.0, std::nextafter (3.0 * pi / 4.0, 4.0), pi / 2.0, highest })
        check (x);

    // A unit or two in the last place, as the library's own functions.
    EXPECT_LT (sine.ulps, 2.0) << "at " << sine.where;
    EXPECT_LT (cosine.ulps, 2.0) << "at " << cosine.where;

    double s = 1.0, c = 0.0;
    Dsp::DesignMath::sinCos (0.0, s, c);
    EXPECT_EQ (s, 0.0);
    EXPECT_EQ (c, 1.0);
}

TEST (DesignMath, Expm1AgreesWithTheLibraryOverTheBandwidthsArguments)
{
    // The band designs take sinh of ln 2 / 2 x octaves x w0 / sin w0, from
    // about 0.02 (1/16 octave) up to the 100 they are held at.
    LargestError error;

    for (int i = 0; i <= 200000; ++i)
    {
        const auto x = 100.0 * i / 200000.0;
        error.add (Dsp::DesignMath::expm1 (x), std::expm1 (x), x, 0.0);
    }

    for (int i = 1; i <= 20000; ++i)
    {
        // Small arguments, where e^x - 1 must not lose its digits, and the
        // boundary of the reduction.
        const auto x = std::pow (10.0, -12.0 + 12.0 * i / 20000.0);
        error.add (Dsp::DesignMath::expm1 (x), std::expm1 (x), x, 0.0);
        error.add (Dsp::DesignMath::expm1 (-0.5 * x), std::expm1 (-0.5 * x), -0.5 * x, 0.0);
    }

    for (const auto x : { 0.34657359027997264, std::nextafter (0.34657359027997264, 0.0), 1.0, 50.0, 100.0 })
        error.add (Dsp::DesignMath::expm1 (x), std::expm1 (x), x, 0.0);

    EXPECT_LT (error.ulps, 3.0) << "at " << error.where;
    EXPECT_EQ (Dsp::DesignMath::expm1 (0.0), 0.0);
}
