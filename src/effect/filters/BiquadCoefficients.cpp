#include "BiquadCoefficients.h"

#include <cmath>

namespace Dsp
{
BiquadCoefficients BiquadCoefficients::fromRaw (double rb0, double rb1, double rb2, double ra0, double ra1, double ra2)
{
    // One division: the glide designs coefficients every few samples.
    const auto scale = 1.0 / ra0;
    BiquadCoefficients c;
    c.b0 = rb0 * scale;
    c.b1 = rb1 * scale;
    c.b2 = rb2 * scale;
    c.a1 = ra1 * scale;
    c.a2 = ra2 * scale;
    return c;
}

std::complex<double> BiquadCoefficients::response (double normalisedFrequency) const
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const auto w = twoPi * normalisedFrequency;
    const auto z1 = std::polar (1.0, -w); // z^-1 on the unit circle
    const auto z2 = z1 * z1;

    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

bool BiquadCoefficients::isStable() const
{
    for (auto c : { b0, b1, b2, a1, a2 })
        if (! std::isfinite (c))
            return false;

    // The stability triangle of a second-order denominator 1 + a1 z^-1 + a2 z^-2.
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}
} // namespace Dsp
