#pragma once

#include "BiquadCoefficients.h"

#include <cmath>

namespace Dsp
{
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

private:
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
} // namespace Dsp
