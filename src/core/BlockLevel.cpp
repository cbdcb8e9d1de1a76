#include "BlockLevel.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace
{
// With a sample that is not finite among them, or squares too large for a
// float: skips the samples that are not finite and sums in double (rare, so
// slow).
BlockLevel finiteLevelOf (const float* samples, int numSamples) noexcept
{
    double sum = 0.0;
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (const auto x = samples[i]; std::isfinite (x))
        {
            sum += (double) x * (double) x;
            peak = std::abs (x) > peak ? std::abs (x) : peak;
        }
    }

    return { (float) std::sqrt (sum / numSamples), peak };
}
} // namespace

BlockLevel BlockLevel::of (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return {};

    float sum = 0.0f, peak = 0.0f;
    int i = 0;

#if defined(__SSE2__) || defined(_M_X64)
    // Eight samples at a time in two registers of four lanes.
    const auto signBit = _mm_set1_ps (-0.0f);
    __m128 sums[2] = { _mm_setzero_ps(), _mm_setzero_ps() };
    __m128 peaks[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    for (; i + 8 <= numSamples; i += 8)
    {
        for (int r = 0; r < 2; ++r)
        {
            const auto x = _mm_loadu_ps (samples + i + 4 * r);
            sums[r] = _mm_add_ps (sums[r], _mm_mul_ps (x, x));
            peaks[r] = _mm_max_ps (peaks[r], _mm_andnot_ps (signBit, x));
        }
    }

    alignas (16) float lanes[2][4];
    _mm_store_ps (lanes[0], _mm_add_ps (sums[0], sums[1]));
    _mm_store_ps (lanes[1], _mm_max_ps (peaks[0], peaks[1]));

    for (int j = 0; j < 4; ++j)
    {
        sum += lanes[0][j];
        peak = lanes[1][j] > peak ? lanes[1][j] : peak;
    }
#endif

    for (; i < numSamples; ++i)
    {
        const auto x = samples[i];
        sum += x * x;
        peak = std::abs (x) > peak ? std::abs (x) : peak;
    }

    // A NaN, an infinity or an overflowing square anywhere shows in the sum.
    if (! std::isfinite (sum))
        return finiteLevelOf (samples, numSamples);

    return { std::sqrt (sum / (float) numSamples), peak };
}
