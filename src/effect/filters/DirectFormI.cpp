#include "DirectFormI.h"

namespace Dsp
{
void DirectFormI::process (float* samples, int numSamples, const BiquadCoefficients& c) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = process (samples[i], c);
}

void DirectFormI::process (DirectFormI& left, DirectFormI& right, float* leftSamples, float* rightSamples, int numSamples, const BiquadCoefficients& c) noexcept
{
    // The histories in locals, so that they stay in registers for the loop.
    auto l = left, r = right;

    for (int i = 0; i < numSamples; ++i)
    {
        leftSamples[i] = l.process (leftSamples[i], c);
        rightSamples[i] = r.process (rightSamples[i], c);
    }

    left = l;
    right = r;
}
} // namespace Dsp
