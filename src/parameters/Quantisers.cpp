/*
 * Snaps real parameter values to musical lengths or to the notes of a scale. The length quantiser
 * works on the magnitude of its input, finds a candidate through nearestPowerOfTwo or by
 * whole-number stepping, and puts the sign back at the end. The scale quantiser is separate and
 * counts semitones from a base key.
 */
#include "Quantisers.h"

#include <cmath>

namespace
{
double roundHalfAway (double x)
{
    return std::round (x);
}
} // namespace

double nearestPowerOfTwo (double x)
{
    if (x == 0.0)
        return 0.0;

    return std::pow (2.0, roundHalfAway (std::log (std::abs (x)) / std::log (2.0)));
}

double quantizeValue (double v, int q)
{
    const auto sign = v < 0.0 ? -1.0 : 1.0;
    auto x = std::abs (v);

    const auto quantises = (q >= 2 && q <= 11);

    if (! quantises)
        return sign * v;

    if (x > 0.0 && x < 1.0 / 256.0)
        x = 0.0;

    double b = 0.0;

    switch (q)
    {
        case 2:
        case 4:
        {
            // The power of two nearest on a log scale can lie below x; past a 10% margin the next
            // one up is taken. For x = 1.2, c goes from 1 to 2, giving 1.5 dotted or 4/3 as a
            // triplet.
            auto c = nearestPowerOfTwo (x);

            if (x > 1.1 * c)
                c *= 2.0;

            b = q == 2 ? c * 0.75 : c * 2.0 / 3.0;
            break;
        }

        case 3:
            b = nearestPowerOfTwo (x);
            break;

        case 5:
        {
            auto c = nearestPowerOfTwo (x);

            if (x >= 1.1 * c)
                c *= 2.0;

            // With c = 2, 1.3 gives 4/3, 1.5 gives 1.5 and 1.7 gives 2.
            if (x <= 0.68 * c)
                b = 2.0 * c / 3.0;
            else if (x <= 0.8 * c)
                b = 3.0 * c / 4.0;
            else
                b = c;

            break;
        }

        case 6:
        case 9:
            b = roundHalfAway (x);
            break;

        case 7:
        {
            // Gives the even number strictly above x: 3.7 becomes 4, and 4 becomes 6.
            const auto n = std::trunc (x);
            b = n - std::fmod (n, 2.0) + 2.0;
            break;
        }

        case 8:
            b = std::trunc (x) - std::fmod (std::trunc (x - 1.0), 2.0) + 1.0;
            break;

        case 10:
            if (x > 1.0)
            {
                b = (double) (float) roundHalfAway (x);
            }
            else if (x == 0.0)
            {
                // 1/x would be infinite here; a zero length stays zero.
                b = 0.0;
            }
            else
            {
                const auto r = roundHalfAway (1.0 / x);
                const auto reciprocal = (float) (1.0 / r);
                b = (double) (1.0f / reciprocal);
            }
            break;

        case 11:
        {
            const auto n = std::trunc (x);
            b = n - std::fmod (n, 5.0) + 1.0;
            break;
        }

        default:
            break;
    }

    return sign * b;
}

double snapToScale (int baseKey, int scaleMask, double x)
{
    if (scaleMask <= 1 || ! std::isfinite (x))
        return x;

    int highest = 0;
    int lowest = -1;

    for (int bit = 0; bit < 31; ++bit)
    {
        if ((scaleMask & (1 << bit)) != 0)
        {
            highest = bit;

            if (lowest < 0)
                lowest = bit;
        }
    }

    // Lower the base key by whole octaves until it lies at or below x. Done
    // arithmetically so that a huge x costs no more than a small one.
    auto base = (double) baseKey;

    if (base > x)
    {
        base -= 12.0 * std::ceil ((base - x) / 12.0);

        while (base > x)
            base -= 12.0;
    }

    // The fraction is dropped first, so 62.5 counts as 62. With base 60 and mask 2741, 61.5 gives
    // n = 61 and d = 1; the first allowed k is 2, so the result is 62.
    const auto n = std::trunc (x);
    const auto d = std::fmod (n - base, 12.0);

    for (int k = 0; k <= highest; ++k)
        if ((double) k >= d && (scaleMask & (1 << k)) != 0)
            return n - d + (double) k;

    // No allowed step is left in this octave, so the lowest one of the next is used: base 60, mask
    // 1193 and x = 71 give 72.
    return n - d + 12.0 + (double) lowest;
}
