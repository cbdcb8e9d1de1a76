#pragma once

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

    /** Builds normalised coefficients from the six raw ones (a0 must not be 0). */
    static BiquadCoefficients fromRaw (double b0, double b1, double b2, double a0, double a1, double a2);

    /** The complex gain at a frequency given as a fraction of the sample rate
        (0 is DC, 0.5 is the Nyquist frequency). */
    std::complex<double> response (double normalisedFrequency) const;

    /** True when every coefficient is finite and both poles lie strictly
        inside the unit circle. */
    bool isStable() const;
};
} // namespace Dsp
