/*
 * Filters blocks of samples with biquad recursions and builds the curves along which their
 * coefficients glide. A curve starts as a value with its forward differences, from hermite or
 * line, and processCurve steps it once before each sample except the last. The two-channel
 * functions load both histories into one PairHistory, run the loop on that copy and store it back,
 * so the next block continues where this one ended.
 */
#include "DirectFormI.h"

namespace Dsp
{
CoefficientCurve CoefficientCurve::hermite (const BiquadCoefficients& from,
                                            const BiquadCoefficients& fromSlope,
                                            const BiquadCoefficients& to,
                                            const BiquadCoefficients& toSlope,
                                            int length) noexcept
{
    const double c0[] = { from.b0, from.b1, from.b2, from.a1, from.a2 };
    const double m0[] = { fromSlope.b0, fromSlope.b1, fromSlope.b2, fromSlope.a1, fromSlope.a2 };
    const double c1[] = { to.b0, to.b1, to.b2, to.a1, to.a2 };
    const double m1[] = { toSlope.b0, toSlope.b1, toSlope.b2, toSlope.a1, toSlope.a2 };
    // The length must not be 0, as it divides below. a and b are chosen so that the cubic reaches
    // c1 with slope m1 at t = h.
    const auto h = (double) length;

    CoefficientCurve curve;

    for (size_t k = 0; k < 5; ++k)
    {
        // c (t) = c0 + m0 t + a t^2 + b t^3, and its forward differences at t = 0.
        const auto a = (3.0 * (c1[k] - c0[k]) - h * (2.0 * m0[k] + m1[k])) / (h * h);
        const auto b = (2.0 * (c0[k] - c1[k]) + h * (m0[k] + m1[k])) / (h * h * h);
        curve.value[k] = c0[k];
        // The first difference is c (1) - c (0), the second c (2) - 2 c (1) + c (0), and the third
        // is constant. From 0 to 1 with flat ends and length 2, a = 0.75 and b = -0.25, so the
        // differences are 0.5, 0 and -1.5, and two steps give 0.5, then 1.
        curve.first[k] = m0[k] + a + b;
        curve.second[k] = 2.0 * a + 6.0 * b;
        curve.third[k] = 6.0 * b;
    }

    return curve;
}

CoefficientCurve CoefficientCurve::line (const BiquadCoefficients& from, const BiquadCoefficients& to, int length) noexcept
{
    // The length must not be 0. second and third keep their zeros, so each advance adds the same
    // amount.
    const auto fraction = 1.0 / (double) length;
    CoefficientCurve curve;
    curve.value = { from.b0, from.b1, from.b2, from.a1, from.a2 };
    curve.first = { (to.b0 - from.b0) * fraction, (to.b1 - from.b1) * fraction, (to.b2 - from.b2) * fraction, (to.a1 - from.a1) * fraction, (to.a2 - from.a2) * fraction };
    return curve;
}

void DirectFormI::process (float* samples, int numSamples, const BiquadCoefficients& c) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = process (samples[i], c);
}

// The two channels side by side in one vector register: their recursions
// are independent, so each arithmetic instruction serves both, with the
// same operations in the same order as one channel on its own.
struct DirectFormI::PairHistory
{
    Pair x1, x2, y1, y2;

    void filter (float& left, float& right, double b0, double b1, double b2, double a1, double a2) noexcept
    {
        const Pair x { (double) left, (double) right };
        const Pair y = Pair { b0, b0 } * x + Pair { b1, b1 } * x1 + Pair { b2, b2 } * x2 - Pair { a1, a1 } * y1 - Pair { a2, a2 } * y2;

        // The older slot is filled first; the other way round, both would hold the new sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        // Only the output is rounded to float; the recursion goes on with the double values.
        left = (float) y[0];
        right = (float) y[1];
    }
};

DirectFormI::PairHistory DirectFormI::load (const DirectFormI& left, const DirectFormI& right) noexcept
{
    return { Pair { left.x1, right.x1 }, Pair { left.x2, right.x2 }, Pair { left.y1, right.y1 }, Pair { left.y2, right.y2 } };
}

void DirectFormI::store (const PairHistory& s, DirectFormI& left, DirectFormI& right) noexcept
{
    left.x1 = s.x1[0], left.x2 = s.x2[0], left.y1 = s.y1[0], left.y2 = s.y2[0];
    right.x1 = s.x1[1], right.x2 = s.x2[1], right.y1 = s.y1[1], right.y2 = s.y2[1];
}

void DirectFormI::process (DirectFormI& left, DirectFormI& right, float* leftSamples, float* rightSamples, int numSamples, const BiquadCoefficients& c) noexcept
{
    auto s = load (left, right);

    for (int i = 0; i < numSamples; ++i)
        s.filter (leftSamples[i], rightSamples[i], c.b0, c.b1, c.b2, c.a1, c.a2);

    store (s, left, right);
}

void DirectFormI::processCurve (DirectFormI& left, DirectFormI& right, float* leftSamples, float* rightSamples, int numSamples, CoefficientCurve curve, const BiquadCoefficients& last) noexcept
{
    // With no samples the index of the last one would be -1.
    if (numSamples <= 0)
        return;

    auto s = load (left, right);

    for (int j = 0; j < numSamples - 1; ++j)
    {
        curve.advance();
        const auto& c = curve.value;
        s.filter (leftSamples[j], rightSamples[j], c[0], c[1], c[2], c[3], c[4]);
    }

    // The last sample takes the target itself, which drops the rounding error the additions have
    // gathered. With a curve of length 4 over 4 samples, the loop uses the curve at 1, 2 and 3,
    // and last stands in for 4.
    const auto j = numSamples - 1;
    s.filter (leftSamples[j], rightSamples[j], last.b0, last.b1, last.b2, last.a1, last.a2);
    store (s, left, right);
}

} // namespace Dsp
