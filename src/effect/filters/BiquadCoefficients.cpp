/*
 * Evaluates the transfer function at one point of the unit circle, giving gain as magnitude and
 * phase shift as argument.
 */
#include "BiquadCoefficients.h"

#include <cmath>

namespace Dsp
{
std::complex<double> BiquadCoefficients::response (double normalisedFrequency) const
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const auto w = twoPi * normalisedFrequency;
    const auto z1 = std::polar (1.0, -w); // z^-1 on the unit circle
    const auto z2 = z1 * z1;

    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}
} // namespace Dsp
