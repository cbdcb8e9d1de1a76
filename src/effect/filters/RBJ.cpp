#include "RBJ.h"

#include "DesignMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Dsp
{
namespace
{
    constexpr double pi = 3.14159265358979323846264338327950;
    constexpr double ln2 = 0.69314718055994530941723212145818;

    // The lowest frequency, as a fraction of the sample rate, that enters the
    // formulas: at 0 the poles would sit on the unit circle.
    constexpr double lowestNormalisedFrequency = 1.0e-5;

    // Bounds of the cookbook's alpha. Above the upper bound the poles of a very
    // wide band (or a vanishing Q) would round onto the unit circle; below the
    // lower one a huge Q would do the same.
    constexpr double smallestAlpha = 1.0e-7;
    constexpr double largestAlpha = 1.0e6;

    using ParamList = std::array<ParamId, RBJ::maxParams>;

    struct Layout
    {
        int numParams;
        ParamList ids;
    };

    Layout layoutOf (RBJ::Design d)
    {
        using P = ParamId;

        switch (d)
        {
            case RBJ::Design::LowPass:
            case RBJ::Design::HighPass:
            case RBJ::Design::AllPass:
                return { 3, { P::sampleRate, P::frequency, P::q, P::q } };
            case RBJ::Design::BandPass1:
            case RBJ::Design::BandPass2:
            case RBJ::Design::BandStop:
                return { 3, { P::sampleRate, P::frequency, P::bandwidth, P::bandwidth } };
            case RBJ::Design::LowShelf:
            case RBJ::Design::HighShelf:
                return { 4, { P::sampleRate, P::frequency, P::gain, P::slope } };
            case RBJ::Design::BandShelf:
                return { 4, { P::sampleRate, P::frequency, P::gain, P::bandwidth } };
        }

        return { 2, { P::sampleRate, P::frequency, P::frequency, P::frequency } };
    }

    double limitAlpha (double alpha) { return std::clamp (alpha, smallestAlpha, largestAlpha); }

    // alpha from Q: sin (w0) / (2 Q).
    double alphaFromQ (double sinW0, double q)
    {
        return limitAlpha (sinW0 / (2.0 * std::max (q, 1.0e-12)));
    }

    // alpha from a bandwidth in octaves between the -3 dB points (between the
    // midpoint-gain points for the peaking equaliser), with the bilinear
    // transform's warping of the band edges taken into account.
    double alphaFromBandwidth (double w0, double sinW0, double octaves)
    {
        const auto argument = ln2 / 2.0 * std::max (octaves, 0.0) * w0 / sinW0;

        // sinh of the (never negative) argument from expm1, as the C
        // library's sinh works it out, without its checks for the ranges
        // that cannot occur here: the glide designs every few samples.
        const auto t = DesignMath::expm1 (std::min (argument, 100.0));
        return limitAlpha (sinW0 * 0.5 * (t + t / (t + 1.0)));
    }

    // alpha from a shelf slope S (1 = the steepest shelf that stays monotonic).
    double alphaFromSlope (double sinW0, double a, double slope)
    {
        const auto s = std::max (slope, 1.0e-12);
        const auto radicand = (a + 1.0 / a) * (1.0 / s - 1.0) + 2.0;
        return limitAlpha (sinW0 / 2.0 * std::sqrt (std::max (radicand, 0.0)));
    }
} // namespace

const char* RBJ::getName (Design d)
{
    switch (d)
    {
        case Design::LowPass:
            return "Low Pass";
        case Design::HighPass:
            return "High Pass";
        case Design::BandPass1:
            return "Band Pass 1";
        case Design::BandPass2:
            return "Band Pass 2";
        case Design::BandStop:
            return "Band Stop";
        case Design::LowShelf:
            return "Low Shelf";
        case Design::HighShelf:
            return "High Shelf";
        case Design::BandShelf:
            return "Band Shelf";
        case Design::AllPass:
            return "All Pass";
    }

    return "";
}

int RBJ::getNumParams (Design d)
{
    return layoutOf (d).numParams;
}

ParamId RBJ::getParamId (Design d, int index)
{
    const auto layout = layoutOf (d);
    return layout.ids[(size_t) std::clamp (index, 0, layout.numParams - 1)];
}

int RBJ::findParamIndex (Design d, ParamId id)
{
    const auto layout = layoutOf (d);

    for (int i = 0; i < layout.numParams; ++i)
        if (layout.ids[(size_t) i] == id)
            return i;

    return -1;
}

BiquadCoefficients RBJ::design (Design d, const double* params)
{
    const auto numParams = getNumParams (d);

    for (int i = 0; i < numParams; ++i)
        if (! std::isfinite (params[i]))
            return {};

    const auto sampleRate = params[0];

    if (sampleRate <= 0.0)
        return {};

    const auto normalised = std::clamp (params[1] / sampleRate, lowestNormalisedFrequency, highestNormalisedFrequency);
    const auto w0 = 2.0 * pi * normalised;
    double sinW0, cosW0;
    DesignMath::sinCos (w0, sinW0, cosW0);

    BiquadCoefficients c;

    switch (d)
    {
        case Design::LowPass:
        {
            const auto alpha = alphaFromQ (sinW0, params[2]);
            c = BiquadCoefficients::fromRaw ((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
        case Design::HighPass:
        {
            const auto alpha = alphaFromQ (sinW0, params[2]);
            c = BiquadCoefficients::fromRaw ((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
        case Design::BandPass1:
        {
            // Constant skirt gain: the peak gain is Q = sin (w0) / (2 alpha).
            const auto alpha = alphaFromBandwidth (w0, sinW0, params[2]);
            c = BiquadCoefficients::fromRaw (sinW0 / 2.0, 0.0, -sinW0 / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
        case Design::BandPass2:
        {
            const auto alpha = alphaFromBandwidth (w0, sinW0, params[2]);
            c = BiquadCoefficients::fromRaw (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
        case Design::BandStop:
        {
            const auto alpha = alphaFromBandwidth (w0, sinW0, params[2]);
            c = BiquadCoefficients::fromRaw (1.0, -2.0 * cosW0, 1.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
        case Design::LowShelf:
        {
            const auto a = std::pow (10.0, params[2] / 40.0);
            const auto alpha = alphaFromSlope (sinW0, a, params[3]);
            const auto k = 2.0 * std::sqrt (a) * alpha;
            c = BiquadCoefficients::fromRaw (a * ((a + 1.0) - (a - 1.0) * cosW0 + k),
                                             2.0 * a * ((a - 1.0) - (a + 1.0) * cosW0),
                                             a * ((a + 1.0) - (a - 1.0) * cosW0 - k),
                                             (a + 1.0) + (a - 1.0) * cosW0 + k,
                                             -2.0 * ((a - 1.0) + (a + 1.0) * cosW0),
                                             (a + 1.0) + (a - 1.0) * cosW0 - k);
            break;
        }
        case Design::HighShelf:
        {
            const auto a = std::pow (10.0, params[2] / 40.0);
            const auto alpha = alphaFromSlope (sinW0, a, params[3]);
            const auto k = 2.0 * std::sqrt (a) * alpha;
            c = BiquadCoefficients::fromRaw (a * ((a + 1.0) + (a - 1.0) * cosW0 + k),
                                             -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0),
                                             a * ((a + 1.0) + (a - 1.0) * cosW0 - k),
                                             (a + 1.0) - (a - 1.0) * cosW0 + k,
                                             2.0 * ((a - 1.0) - (a + 1.0) * cosW0),
                                             (a + 1.0) - (a - 1.0) * cosW0 - k);
            break;
        }
        case Design::BandShelf:
        {
            const auto a = std::pow (10.0, params[2] / 40.0);
            const auto alpha = alphaFromBandwidth (w0, sinW0, params[3]);
            c = BiquadCoefficients::fromRaw (1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW0, 1.0 - alpha / a);
            break;
        }
        case Design::AllPass:
        {
            const auto alpha = alphaFromQ (sinW0, params[2]);
            c = BiquadCoefficients::fromRaw (1.0 - alpha, -2.0 * cosW0, 1.0 + alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha);
            break;
        }
    }

    // Values far outside any control's range (a gain of thousands of dB) can
    // still overflow; such a design passes the signal through untouched.
    return c.isStable() ? c : BiquadCoefficients {};
}
} // namespace Dsp
