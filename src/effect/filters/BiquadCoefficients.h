#pragma once

#include <cmath>
#include <complex>

namespace Dsp
{
/** The five coefficients of one biquad section, normalised so that a0 = 1:

        H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)

    The default is the identity (a wire). */
class BiquadCoefficients
{
public:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /** Builds normalised coefficients from the six raw ones (a0 must not be 0).
        Inline, as isStable: the glide designs coefficients every few samples. */
    static BiquadCoefficients fromRaw (double rb0, double rb1, double rb2, double ra0, double ra1, double ra2) noexcept
    {
        // One division.
        const auto scale = 1.0 / ra0;
        BiquadCoefficients c;
        c.b0 = rb0 * scale;
        c.b1 = rb1 * scale;
        c.b2 = rb2 * scale;
        c.a1 = ra1 * scale;
        c.a2 = ra2 * scale;
        return c;
    }

    /** The complex gain at a frequency given as a fraction of the sample rate
        (0 is DC, 0.5 is the Nyquist frequency). */
    std::complex<double> response (double normalisedFrequency) const;

    /** True when every coefficient is finite and both poles lie strictly
        inside the unit circle. */
    bool isStable() const noexcept
    {
        if (! (std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2) && std::isfinite (a1) && std::isfinite (a2)))
            return false;

        // The stability triangle of a second-order denominator 1 + a1 z^-1 + a2 z^-2.
        return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
    }
};
} // namespace Dsp
