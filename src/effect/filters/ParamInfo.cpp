/*
 * Describes filter parameters and converts their values between a control position and native
 * units. A lookup by identity yields a shared description, whose mapping kind then selects the
 * formula in both conversions. The two switches must stay exact inverses, so a changed range or a
 * new mapping has to be made in both. The range constants are shared by both directions for that
 * reason.
 */
#include "ParamInfo.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
namespace
{
    // The frequency control spans 10 Hz to 20 kHz logarithmically.
    constexpr double lowestControlFrequency = 10.0;
    // A ratio, not a width in Hz: it is the base of the power and of the logarithm, so the top is
    // 10 * 2000 = 20000 Hz.
    constexpr double frequencyControlSpan = 2000.0;

    // Q and bandwidth controls span eight octaves each side of 1: 1/16 to 16.
    constexpr double octavePowerRange = 8.0;
    // Centres the exponent: control 0.5 gives 8 * 0.5 - 4 = 0, hence a value of 1.
    constexpr double octavePowerOffset = 4.0;

    // The gain control spans -24 dB to +24 dB.
    constexpr double lowestControlGain = -24.0;
    constexpr double gainControlSpan = 48.0;

    // A shelf slope of 1 is the steepest shelf that stays monotonic; the
    // control reaches it at its top and a gentle quarter of it at its bottom.
    constexpr double lowestControlSlope = 0.25;
    constexpr double slopeControlSpan = 0.75;

    double clampControl (double x) { return std::clamp (x, 0.0, 1.0); }
} // namespace

// Keeps the two string pointers without copying the text, so they must outlive the object; string
// literals do.
ParamInfo::ParamInfo (ParamId i, const char* n, const char* l, double d, Mapping m)
    : id (i)
    , name (n)
    , label (l)
    , defaultValue (d)
    , mapping (m)
{
}

const ParamInfo& ParamInfo::of (ParamId id)
{
    // The first call builds all six, whichever identity it asks for; C++ makes that initialisation
    // thread-safe, and later calls return the same objects.
    static const ParamInfo sampleRate (ParamId::sampleRate, "Sample Rate", "Fs", 44100.0, Mapping::identity);
    static const ParamInfo frequency (ParamId::frequency, "Frequency", "Fc", 1000.0, Mapping::frequency);
    static const ParamInfo q (ParamId::q, "Q", "Q", 1.0, Mapping::octavePower);
    static const ParamInfo bandwidth (ParamId::bandwidth, "Bandwidth", "BW", 1.0, Mapping::octavePower);
    static const ParamInfo gain (ParamId::gain, "Gain", "Gain", -6.0, Mapping::decibels);
    static const ParamInfo slope (ParamId::slope, "Slope", "Slope", 1.0, Mapping::slope);

    switch (id)
    {
        case ParamId::sampleRate:
            return sampleRate;
        case ParamId::frequency:
            return frequency;
        case ParamId::q:
            return q;
        case ParamId::bandwidth:
            return bandwidth;
        case ParamId::gain:
            return gain;
        case ParamId::slope:
            return slope;
    }

    // Reached only by a value outside the enumerators, such as a bad cast.
    return frequency;
}

double ParamInfo::toNativeValue (double control) const
{
    switch (mapping)
    {
        // Passes through unclamped, since a sample rate such as 44100 would otherwise collapse to
        // 1.
        case Mapping::identity:
            return control;
        case Mapping::frequency:
            return lowestControlFrequency * std::pow (frequencyControlSpan, clampControl (control));
        case Mapping::octavePower:
            return std::pow (2.0, octavePowerRange * clampControl (control) - octavePowerOffset);
        case Mapping::decibels:
            return lowestControlGain + gainControlSpan * clampControl (control);
        case Mapping::slope:
            return lowestControlSlope + slopeControlSpan * clampControl (control);
    }

    return control;
}

// Values beyond a mapping's range land on its nearest end, so they don't survive a round trip:
// 40000 Hz gives 1, which converts back to 20000 Hz.
double ParamInfo::toControlValue (double nativeValue) const
{
    switch (mapping)
    {
        case Mapping::identity:
            return nativeValue;
        case Mapping::frequency:
            // The test keeps zero and negative values away from the logarithm; 1000 Hz gives ln
            // 100 / ln 2000, about 0.606.
            return nativeValue > 0.0 ? clampControl (std::log (nativeValue / lowestControlFrequency) / std::log (frequencyControlSpan)) : 0.0;
        case Mapping::octavePower:
            return nativeValue > 0.0 ? clampControl ((std::log2 (nativeValue) + octavePowerOffset) / octavePowerRange) : 0.0;
        case Mapping::decibels:
            return clampControl ((nativeValue - lowestControlGain) / gainControlSpan);
        case Mapping::slope:
            return clampControl ((nativeValue - lowestControlSlope) / slopeControlSpan);
    }

    return nativeValue;
}
} // namespace Dsp
