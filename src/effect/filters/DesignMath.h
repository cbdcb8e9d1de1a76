#pragma once

#include <cstdint>
#include <cstring>

namespace Dsp
{
/** Sine, cosine and exponential for the cookbook designs, inline.

    A gliding filter designs its coefficients every few samples, and the C
    library's sincos and expm1 (calls with range reductions for any argument)
    cost about as much as the rest of a design. These cover only the ranges
    the designs use, with the classic minimax kernels (sine and cosine on
    [-pi/4, pi/4]) and a Taylor series (expm1 on [-ln 2 / 2, ln 2 / 2]), and
    agree with the library to within a few units in the last place. */
namespace DesignMath
{
    /** Sine and cosine of an angle in [0, 0.98 pi] (the designs' frequencies
        reach 0.49 of the sample rate). Towards pi the sine, near 0 there,
        would need a third part of pi/2 to keep its digits. */
    inline void sinCos (double x, double& sine, double& cosine) noexcept
    {
        // The nearest multiple of pi/2 (0, 1 or 2), taken off in two parts:
        // the first is exact in its product with the multiple.
        constexpr double twoOverPi = 6.36619772367581382433e-01;
        constexpr double halfPiHigh = 1.57079632673412561417e+00;
        constexpr double halfPiLow = 6.07710050650619224932e-11;

        const auto quadrant = (int) (x * twoOverPi + 0.5);
        const auto r = (x - quadrant * halfPiHigh) - quadrant * halfPiLow;
        const auto z = r * r;

        // Minimax polynomials on [-pi/4, pi/4], each within 2^-58 of its
        // function, evaluated in Estrin's order (pairs, then pairs of pairs)
        // rather than Horner's: the same terms in a shorter chain of
        // dependent operations.
        const auto z2 = z * z;
        const auto z4 = z2 * z2;
        const auto sinPoly = (-1.66666666666666324348e-01 + z * 8.33333333332248946124e-03)
                             + z2 * (-1.98412698298579493134e-04 + z * 2.75573137070700676789e-06)
                             + z4 * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10);
        const auto s = r + z * r * sinPoly;

        const auto cosTail = z * ((4.16666666666666019037e-02 + z * -1.38888888888741095749e-03) + z2 * (2.48015872894767294178e-05 + z * -2.75573143513906633035e-07) + z4 * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11));
        const auto halfZ = 0.5 * z;
        const auto w = 1.0 - halfZ;
        // 1 - z/2 rounded, with its rounding error added back.
        const auto c = w + (((1.0 - w) - halfZ) + z * cosTail);

        switch (quadrant)
        {
            case 0:
                sine = s;
                cosine = c;
                break;
            case 1:
                sine = c;
                cosine = -s;
                break;
            default:
                sine = -s;
                cosine = -c;
                break;
        }
    }

    /** e^x - 1 for x in [-0.5, 709]. */
    inline double expm1 (double x) noexcept
    {
        constexpr double ln2High = 6.93147180369123816490e-01; // exact in products with k below 2^20
        constexpr double ln2Low = 1.90821492927058770002e-10;
        constexpr double oneOverLn2 = 1.44269504088896338700e+00;

        // x = k ln 2 + r with |r| <= ln 2 / 2.
        const auto k = x < 0.34657359027997264 ? 0 : (int) (x * oneOverLn2 + 0.5);
        const auto r = (x - k * ln2High) - k * ln2Low;

        // e^r - 1 by its series to r^14 / 14!, within 3e-17 of it relative
        // to r; Estrin's order, as above.
        const auto r2 = r * r;
        const auto r4 = r2 * r2;
        const auto r8 = r4 * r4;
        const auto p = ((1.0 / 2.0 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0)))
                       + r4 * ((1.0 / 720.0 + r * (1.0 / 5040.0)) + r2 * (1.0 / 40320.0 + r * (1.0 / 362880.0)))
                       + r8 * ((1.0 / 3628800.0 + r * (1.0 / 39916800.0)) + r2 * (1.0 / 479001600.0 + r * (1.0 / 6227020800.0)) + r4 * (1.0 / 87178291200.0));
        const auto em1 = r + r2 * p;

        if (k == 0)
            return em1;

        // 2^k (e^r - 1) + (2^k - 1).
        const auto bits = (std::uint64_t) (k + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return scale * em1 + (scale - 1.0);
    }
} // namespace DesignMath
} // namespace Dsp
