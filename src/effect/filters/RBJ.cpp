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

    /** A value and how fast it changes with the frequency: the designs below
        work out both at once. The values are computed with the same
        operations in the same order as with plain doubles, so they come out
        the same to the bit. */
    struct Sloped
    {
        double value = 0.0, slope = 0.0;
    };

    Sloped operator+ (Sloped a, Sloped b) { return { a.value + b.value, a.slope + b.slope }; }
    Sloped operator- (Sloped a, Sloped b) { return { a.value - b.value, a.slope - b.slope }; }
    Sloped operator- (Sloped a) { return { -a.value, -a.slope }; }
    Sloped operator+ (double a, Sloped b) { return { a + b.value, b.slope }; }
    Sloped operator- (double a, Sloped b) { return { a - b.value, -b.slope }; }
    Sloped operator* (double a, Sloped b) { return { a * b.value, a * b.slope }; }
    Sloped operator* (Sloped a, double b) { return { a.value * b, a.slope * b }; }
    Sloped operator/ (Sloped a, double b) { return { a.value / b, a.slope / b }; }

    // A limit that holds a value also holds it still.
    double clampAlpha (double alpha) { return std::clamp (alpha, smallestAlpha, largestAlpha); }

    Sloped clampAlpha (Sloped alpha)
    {
        const auto limited = std::clamp (alpha.value, smallestAlpha, largestAlpha);
        return { limited, limited == alpha.value ? alpha.slope : 0.0 };
    }

    // alpha from Q: sin (w0) / (2 Q).
    template <typename Number>
    Number alphaFromQ (Number sinW0, double q)
    {
        return clampAlpha (sinW0 / (2.0 * std::max (q, 1.0e-12)));
    }

    // alpha from a bandwidth in octaves between the -3 dB points (between the
    // midpoint-gain points for the peaking equaliser), with the bilinear
    // transform's warping of the band edges taken into account.
    double alphaFromBandwidth (double w0, double sinW0, double, double octaves)
    {
        const auto argument = ln2 / 2.0 * std::max (octaves, 0.0) * w0 / sinW0;

        // sinh of the (never negative) argument from expm1, as the C
        // library's sinh works it out, without its checks for the ranges
        // that cannot occur here: the glide designs every few samples.
        const auto t = DesignMath::expm1 (std::min (argument, 100.0));
        return clampAlpha (sinW0 * 0.5 * (t + t / (t + 1.0)));
    }

    Sloped alphaFromBandwidth (Sloped w0, Sloped sinW0, Sloped cosW0, double octaves)
    {
        const auto k = ln2 / 2.0 * std::max (octaves, 0.0);
        const auto argument = k * w0.value / sinW0.value;
        const auto t = DesignMath::expm1 (std::min (argument, 100.0));
        const auto twoSinh = t + t / (t + 1.0);
        const auto alpha = sinW0.value * 0.5 * twoSinh;

        // d (sin w sinh u) = cos w sinh u dw + sin w cosh u du, with
        // u = k w / sin w and du = k (sin w - w cos w) / sin^2 w dw.
        const auto argumentSlope = argument < 100.0 ? k * (sinW0.value - w0.value * cosW0.value) / (sinW0.value * sinW0.value) * w0.slope : 0.0;
        const auto cosh = 0.5 * ((t + 1.0) + 1.0 / (t + 1.0));
        return clampAlpha (Sloped { alpha, sinW0.slope * 0.5 * twoSinh + sinW0.value * cosh * argumentSlope });
    }

    // alpha from a shelf slope S (1 = the steepest shelf that stays monotonic).
    template <typename Number>
    Number alphaFromSlope (Number sinW0, double a, double slope)
    {
        const auto s = std::max (slope, 1.0e-12);
        const auto radicand = (a + 1.0 / a) * (1.0 / s - 1.0) + 2.0;
        return clampAlpha (sinW0 / 2.0 * std::sqrt (std::max (radicand, 0.0)));
    }

    // One division; the slope of each quotient by the quotient rule.
    BiquadCoefficients normalise (double rb0, double rb1, double rb2, double ra0, double ra1, double ra2, BiquadCoefficients*)
    {
        return BiquadCoefficients::fromRaw (rb0, rb1, rb2, ra0, ra1, ra2);
    }

    BiquadCoefficients normalise (Sloped rb0, Sloped rb1, Sloped rb2, Sloped ra0, Sloped ra1, Sloped ra2, BiquadCoefficients* slope)
    {
        const auto c = BiquadCoefficients::fromRaw (rb0.value, rb1.value, rb2.value, ra0.value, ra1.value, ra2.value);
        const auto scale = 1.0 / ra0.value;
        const auto of = [&] (Sloped raw, double normalised)
        { return (raw.slope - normalised * ra0.slope) * scale; };
        *slope = { of (rb0, c.b0), of (rb1, c.b1), of (rb2, c.b2), of (ra1, c.a1), of (ra2, c.a2) };
        return c;
    }

    /** The cookbook formulas, with plain doubles or with slopes. */
    template <typename Number>
    BiquadCoefficients designFrom (RBJ::Design d, const double* params, Number w0, Number sinW0, Number cosW0, BiquadCoefficients* slope)
    {
        using Design = RBJ::Design;
        const Number zero {};
        const auto one = 1.0 + zero;

        switch (d)
        {
            case Design::LowPass:
            {
                const auto alpha = alphaFromQ (sinW0, params[2]);
                return normalise ((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
            case Design::HighPass:
            {
                const auto alpha = alphaFromQ (sinW0, params[2]);
                return normalise ((1.0 + cosW0) / 2.0, -(1.0 + cosW0), (1.0 + cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
            case Design::BandPass1:
            {
                // Constant skirt gain: the peak gain is Q = sin (w0) / (2 alpha).
                const auto alpha = alphaFromBandwidth (w0, sinW0, cosW0, params[2]);
                return normalise (sinW0 / 2.0, zero, -sinW0 / 2.0, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
            case Design::BandPass2:
            {
                const auto alpha = alphaFromBandwidth (w0, sinW0, cosW0, params[2]);
                return normalise (alpha, zero, -alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
            case Design::BandStop:
            {
                const auto alpha = alphaFromBandwidth (w0, sinW0, cosW0, params[2]);
                return normalise (one, -2.0 * cosW0, one, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
            case Design::LowShelf:
            {
                const auto a = std::pow (10.0, params[2] / 40.0);
                const auto alpha = alphaFromSlope (sinW0, a, params[3]);
                const auto k = 2.0 * std::sqrt (a) * alpha;
                return normalise (a * ((a + 1.0) - (a - 1.0) * cosW0 + k),
                                  2.0 * a * ((a - 1.0) - (a + 1.0) * cosW0),
                                  a * ((a + 1.0) - (a - 1.0) * cosW0 - k),
                                  (a + 1.0) + (a - 1.0) * cosW0 + k,
                                  -2.0 * ((a - 1.0) + (a + 1.0) * cosW0),
                                  (a + 1.0) + (a - 1.0) * cosW0 - k,
                                  slope);
            }
            case Design::HighShelf:
            {
                const auto a = std::pow (10.0, params[2] / 40.0);
                const auto alpha = alphaFromSlope (sinW0, a, params[3]);
                const auto k = 2.0 * std::sqrt (a) * alpha;
                return normalise (a * ((a + 1.0) + (a - 1.0) * cosW0 + k),
                                  -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0),
                                  a * ((a + 1.0) + (a - 1.0) * cosW0 - k),
                                  (a + 1.0) - (a - 1.0) * cosW0 + k,
                                  2.0 * ((a - 1.0) - (a + 1.0) * cosW0),
                                  (a + 1.0) - (a - 1.0) * cosW0 - k,
                                  slope);
            }
            case Design::BandShelf:
            {
                const auto a = std::pow (10.0, params[2] / 40.0);
                const auto alpha = alphaFromBandwidth (w0, sinW0, cosW0, params[3]);
                return normalise (1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW0, 1.0 - alpha / a, slope);
            }
            case Design::AllPass:
            {
                const auto alpha = alphaFromQ (sinW0, params[2]);
                return normalise (1.0 - alpha, -2.0 * cosW0, 1.0 + alpha, 1.0 + alpha, -2.0 * cosW0, 1.0 - alpha, slope);
            }
        }

        return {};
    }

    /** The design, and its slope when slope is not null. */
    BiquadCoefficients designWithSlope (RBJ::Design d, const double* params, BiquadCoefficients* slope)
    {
        if (slope != nullptr)
            *slope = { 0.0, 0.0, 0.0, 0.0, 0.0 };

        const auto numParams = RBJ::getNumParams (d);

        for (int i = 0; i < numParams; ++i)
            if (! std::isfinite (params[i]))
                return {};

        const auto sampleRate = params[0];

        if (sampleRate <= 0.0)
            return {};

        const auto unlimited = params[1] / sampleRate;
        const auto normalised = std::clamp (unlimited, lowestNormalisedFrequency, RBJ::highestNormalisedFrequency);
        const auto w0 = 2.0 * pi * normalised;
        double sinW0, cosW0;
        DesignMath::sinCos (w0, sinW0, cosW0);

        BiquadCoefficients c;

        if (slope == nullptr)
        {
            c = designFrom (d, params, w0, sinW0, cosW0, nullptr);
        }
        else
        {
            // Radians per Hz, while no limit holds the frequency.
            const auto w0Slope = normalised == unlimited ? 2.0 * pi / sampleRate : 0.0;
            c = designFrom (d, params, Sloped { w0, w0Slope }, Sloped { sinW0, cosW0 * w0Slope }, Sloped { cosW0, -sinW0 * w0Slope }, slope);
        }

        // Values far outside any control's range (a gain of thousands of dB) can
        // still overflow; such a design passes the signal through untouched.
        if (c.isStable())
            return c;

        if (slope != nullptr)
            *slope = { 0.0, 0.0, 0.0, 0.0, 0.0 };

        return {};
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
    return designWithSlope (d, params, nullptr);
}

BiquadCoefficients RBJ::design (Design d, const double* params, BiquadCoefficients& slope)
{
    return designWithSlope (d, params, &slope);
}
} // namespace Dsp
