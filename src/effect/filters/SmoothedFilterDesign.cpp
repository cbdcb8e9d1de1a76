#include "SmoothedFilterDesign.h"

#include <algorithm>

namespace Dsp
{
SmoothedFilterDesign::SmoothedFilterDesign (RBJ::Design design, int transitionSamples)
    : kind (design)
    , numParams (RBJ::getNumParams (design))
    , transition (std::max (0, transitionSamples))
    , frequencyIndex (RBJ::findParamIndex (design, ParamId::frequency))
{
    for (int i = 0; i < numParams; ++i)
        target[(size_t) i] = getParamInfo (i).getDefaultValue();

    current = target;
    currentCoefficients = RBJ::design (kind, current.data());
}

const ParamInfo& SmoothedFilterDesign::getParamInfo (int index) const
{
    return ParamInfo::of (RBJ::getParamId (kind, index));
}

double SmoothedFilterDesign::getParam (int index) const
{
    return index >= 0 && index < numParams ? target[(size_t) index] : 0.0;
}

void SmoothedFilterDesign::setParam (int index, double value)
{
    if (index < 0 || index >= numParams)
        return;

    target[(size_t) index] = value;

    const bool jump = ! hasProcessed || transition == 0 || getParamInfo (index).getId() == ParamId::sampleRate;

    if (jump)
    {
        current[(size_t) index] = value;

        if (remaining == 0)
            current = target;

        currentCoefficients = RBJ::design (kind, current.data());
        slopeKnown = false;
    }
    else
    {
        remaining = transition;
    }
}

bool SmoothedFilterDesign::setParamById (ParamId id, double value)
{
    const auto index = findParamIndex (id);

    if (index < 0)
        return false;

    setParam (index, value);
    return true;
}

void SmoothedFilterDesign::copyParamsFrom (const SmoothedFilterDesign& other)
{
    for (int i = 0; i < numParams; ++i)
    {
        const auto j = other.findParamIndex (getParamInfo (i).getId());

        if (j >= 0)
            setParam (i, other.getParam (j));
    }
}

void SmoothedFilterDesign::reset() noexcept
{
    for (auto& s : state)
        s.reset();
}

void SmoothedFilterDesign::glide (int numSamples, BiquadCoefficients* slope) noexcept
{
    // The glide is linear: each sample moves every value by the same step,
    // (target - current) / remaining.
    for (int i = 0; i < numParams; ++i)
        current[(size_t) i] += (target[(size_t) i] - current[(size_t) i]) * numSamples / remaining;

    remaining -= numSamples;

    if (remaining == 0)
        current = target;

    currentCoefficients = slope != nullptr ? RBJ::design (kind, current.data(), *slope) : RBJ::design (kind, current.data());
}

bool SmoothedFilterDesign::onlyFrequencyGlides() const noexcept
{
    if (frequencyIndex < 0)
        return false;

    for (int i = 0; i < numParams; ++i)
        if (i != frequencyIndex && target[(size_t) i] != current[(size_t) i])
            return false;

    return true;
}

int SmoothedFilterDesign::curveStretchLength() const noexcept
{
    // The cubic follows the designs closely while a stretch moves the corner
    // by little, in radians and against the corner itself.
    constexpr double largestCornerMove = 0.05;
    constexpr double largestRelativeMove = 0.1;

    const auto perSample = std::abs (target[(size_t) frequencyIndex] - current[(size_t) frequencyIndex]) / remaining;
    const auto hz = std::abs (current[(size_t) frequencyIndex]);
    auto length = curveInterval;

    while (length > designInterval / 4
           && (perSample * length * 2.0 * 3.141592653589793 > largestCornerMove * current[0] || perSample * length > largestRelativeMove * hz))
        length /= 2;

    return length;
}

int SmoothedFilterDesign::stretchLength() const noexcept
{
    // A value that moves fast (a jump of the corner or of Q, rather than an
    // LFO's sweep) bends the coefficients enough within a stretch to call
    // for shorter ones: the corner by more than this many radians per
    // stretch, another value by more than this fraction of itself.
    constexpr double largestCornerMove = 0.008;
    constexpr double largestRelativeMove = 0.01;

    for (int i = 1; i < numParams; ++i)
    {
        // A value at its target does not move.
        if (target[(size_t) i] == current[(size_t) i])
            continue;

        const auto move = std::abs (target[(size_t) i] - current[(size_t) i]) / remaining * designInterval;

        if (i == frequencyIndex)
        {
            if (current[0] > 0.0 && move * 2.0 * 3.141592653589793 / current[0] > largestCornerMove)
                return designInterval / 4;
        }
        else if (move > largestRelativeMove * std::max (std::abs (current[(size_t) i]), 1.0e-3))
        {
            return designInterval / 4;
        }
    }

    return designInterval;
}

void SmoothedFilterDesign::process (int numSamples, float* const* channels) noexcept
{
    if (numSamples <= 0)
        return;

    hasProcessed = true;
    auto* left = channels[0];
    auto* right = channels[1];

    // One sample of whichever channels there are, for a block with one
    // (two go through DirectFormI's paired loops).
    const auto filter = [&] (int index, const BiquadCoefficients& c)
    {
        if (left != nullptr)
            left[index] = state[0].process (left[index], c);

        if (right != nullptr)
            right[index] = state[1].process (right[index], c);
    };

    int i = 0;

    while (i < numSamples && remaining > 0)
    {
        // One stretch of the glide: the coefficients move from those of its
        // start to the design of its last sample.
        int length;
        CoefficientCurve curve;

        if (onlyFrequencyGlides())
        {
            // Along the cubic through the designs at both ends with their
            // slopes there (the frequency moves in a straight line, so the
            // slope per sample is the slope per Hz times its step).
            if (! slopeKnown)
            {
                currentCoefficients = RBJ::design (kind, current.data(), currentSlope);
                slopeKnown = true;
            }

            length = std::min ({ curveStretchLength(), remaining, numSamples - i });
            const auto hzPerSample = (target[(size_t) frequencyIndex] - current[(size_t) frequencyIndex]) / remaining;
            const auto scaled = [hzPerSample] (const BiquadCoefficients& c) -> BiquadCoefficients
            { return { c.b0 * hzPerSample, c.b1 * hzPerSample, c.b2 * hzPerSample, c.a1 * hzPerSample, c.a2 * hzPerSample }; };

            const auto from = currentCoefficients;
            const auto fromSlope = scaled (currentSlope);
            glide (length, &currentSlope);
            curve = CoefficientCurve::hermite (from, fromSlope, currentCoefficients, scaled (currentSlope), length);
        }
        else
        {
            // In a straight line.
            slopeKnown = false;
            length = std::min ({ stretchLength(), remaining, numSamples - i });
            const auto from = currentCoefficients;
            glide (length);
            curve = CoefficientCurve::line (from, currentCoefficients, length);
        }

        const auto& to = currentCoefficients;

        if (left != nullptr && right != nullptr)
        {
            DirectFormI::processCurve (state[0], state[1], left + i, right + i, length, curve, to);
        }
        else
        {
            for (int j = 0; j < length - 1; ++j)
            {
                curve.advance();
                filter (i + j, curve.coefficients());
            }

            filter (i + length - 1, to);
        }

        i += length;
    }

    if (i < numSamples)
    {
        if (left != nullptr && right != nullptr)
            DirectFormI::process (state[0], state[1], left + i, right + i, numSamples - i, currentCoefficients);
        else
            for (int ch = 0; ch < numChannels; ++ch)
                if (auto* samples = channels[ch])
                    state[(size_t) ch].process (samples + i, numSamples - i, currentCoefficients);
    }

    for (int ch = 0; ch < numChannels; ++ch)
        state[(size_t) ch].resetIfNotFinite();
}

std::complex<double> SmoothedFilterDesign::response (double normalisedFrequency) const
{
    return RBJ::design (kind, target.data()).response (normalisedFrequency);
}
} // namespace Dsp
