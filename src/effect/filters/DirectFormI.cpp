#include "DirectFormI.h"

namespace Dsp
{
void DirectFormI::process (float* samples, int numSamples, const BiquadCoefficients& c) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = process (samples[i], c);
}
} // namespace Dsp
