#include "SmoothedFilterDesign.h"

#include <algorithm>

namespace Dsp
{
SmoothedFilterDesign::SmoothedFilterDesign (RBJ::Design design, int transitionSamples)
    : kind (design), numParams (RBJ::getNumParams (design)), transition (std::max (0, transitionSamples))
{
    for (int i = 0; i < numParams; ++i)
        target[(size_t) i] = getParamInfo (i).getDefaultValue();

    current = target;
    targetCoefficients = RBJ::design (kind, target.data());
    currentCoefficients = targetCoefficients;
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
    targetCoefficients = RBJ::design (kind, target.data());

    const bool jump = ! hasProcessed || transition == 0 || getParamInfo (index).getId() == ParamId::sampleRate;

    if (jump)
    {
        current[(size_t) index] = value;

        if (remaining == 0)
            current = target;

        currentCoefficients = RBJ::design (kind, current.data());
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

void SmoothedFilterDesign::glideOneSample() noexcept
{
    for (int i = 0; i < numParams; ++i)
        current[(size_t) i] += (target[(size_t) i] - current[(size_t) i]) / remaining;

    if (--remaining == 0)
    {
        current = target;
        currentCoefficients = targetCoefficients;
    }
    else
    {
        currentCoefficients = RBJ::design (kind, current.data());
    }
}

void SmoothedFilterDesign::process (int numSamples, float* const* channels) noexcept
{
    if (numSamples <= 0)
        return;

    hasProcessed = true;
    int i = 0;

    for (; i < numSamples && remaining > 0; ++i)
    {
        glideOneSample();

        for (int ch = 0; ch < numChannels; ++ch)
            if (auto* samples = channels[ch])
                samples[i] = state[(size_t) ch].process (samples[i], currentCoefficients);
    }

    if (i < numSamples)
        for (int ch = 0; ch < numChannels; ++ch)
            if (auto* samples = channels[ch])
                state[(size_t) ch].process (samples + i, numSamples - i, currentCoefficients);

    for (int ch = 0; ch < numChannels; ++ch)
        state[(size_t) ch].resetIfNotFinite();
}

std::complex<double> SmoothedFilterDesign::response (double normalisedFrequency) const
{
    return targetCoefficients.response (normalisedFrequency);
}
} // namespace Dsp
