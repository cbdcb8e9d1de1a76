#pragma once

#include "BiquadCoefficients.h"

#include <array>
#include <cmath>

namespace Dsp
{
/** Biquad coefficients moving along a cubic (or a straight line), one
    sample at a time, by forward differences: three additions per
    coefficient and sample. */
struct CoefficientCurve
{
    std::array<double, 5> value {}, first {}, second {}, third {};

    /** The cubic from `from` at sample 0 to `to` at sample `length`, with
        the slopes (per sample) fromSlope and toSlope there. */
    static CoefficientCurve hermite (const BiquadCoefficients& from,
                                     const BiquadCoefficients& fromSlope,
                                     const BiquadCoefficients& to,
                                     const BiquadCoefficients& toSlope,
                                     int length) noexcept;

    /** The straight line from `from` at sample 0 to `to` at sample `length`. */
    static CoefficientCurve line (const BiquadCoefficients& from, const BiquadCoefficients& to, int length) noexcept;

    /** One sample on. */
    void advance() noexcept
    {
        for (size_t k = 0; k < 5; ++k)
        {
            value[k] += first[k];
            first[k] += second[k];
            second[k] += third[k];
        }
    }

    BiquadCoefficients coefficients() const noexcept { return { value[0], value[1], value[2], value[3], value[4] }; }
};

/** The history of one channel of a biquad in direct form I: the last two
    inputs and the last two outputs. Direct form I keeps the signal itself in
    its history, so coefficients may change from one sample to the next
    without the internal state blowing up, which is what a gliding filter
    needs. The history is kept in double precision. */
class DirectFormI
{
public:
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    /** A non-finite sample in the history would make every later output
        non-finite too; clearing it lets the filter recover as soon as its
        input is finite again. Called once per block. */
    void resetIfNotFinite() noexcept
    {
        if (! std::isfinite (x1 + x2 + y1 + y2))
            reset();
    }

    float process (float in, const BiquadCoefficients& c) noexcept
    {
        const double x = in;
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        return (float) y;
    }

    /** Filters n samples in place with fixed coefficients. */
    void process (float* samples, int numSamples, const BiquadCoefficients& c) noexcept;

    /** Filters n samples of two channels in place with the same fixed
        coefficients, in one loop: the two recursions overlap. */
    static void process (DirectFormI& left, DirectFormI& right, float* leftSamples, float* rightSamples, int numSamples, const BiquadCoefficients& c) noexcept;

    /** Filters n samples of two channels in place while the coefficients
        move along a curve: sample j takes the curve after j + 1 steps, the
        last one takes last itself. */
    static void processCurve (DirectFormI& left, DirectFormI& right, float* leftSamples, float* rightSamples, int numSamples, CoefficientCurve curve, const BiquadCoefficients& last) noexcept;

private:
    // Both channels' histories side by side, one vector register each.
    using Pair = double __attribute__ ((vector_size (16)));
    struct PairHistory;
    static PairHistory load (const DirectFormI& left, const DirectFormI& right) noexcept;
    static void store (const PairHistory&, DirectFormI& left, DirectFormI& right) noexcept;

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
} // namespace Dsp
