/*
 * Computes Fourier transforms by direct summation, and a cepstrum and its inversion on top of
 * them. Both public transforms share one double loop and differ only in exponent sign and scale.
 * realCepstrum keeps the natural log of each bin's magnitude, which minimumPhase later undoes with
 * exp.
 */
#include "BlepTransforms.h"

#include <cmath>
#include <vector>

namespace
{
constexpr float twoPi = 6.2831855f;

/** out[k] = scale x sum over i of in[i] x e^(sign j theta), theta = 2 pi k i / n,
    written out in real and imaginary parts. */
void transform (int n, const float* realIn, const float* imagIn, float* realOut, float* imagOut, float sign, float scale)
{
    for (int k = 0; k < n; ++k)
    {
        // Later bins still read the whole input, so the output arrays must not overlap the input
        // arrays.
        realOut[k] = 0.0f;
        imagOut[k] = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            // For n = 4 and k = i = 1, theta is a quarter turn; with sign -1, c is about 0 and s
            // about -1.
            const auto theta = twoPi * (float) (k * i) / (float) n;
            const auto c = std::cos (theta);
            const auto s = sign * std::sin (theta);
            realOut[k] += realIn[i] * c - imagIn[i] * s;
            imagOut[k] += imagIn[i] * c + realIn[i] * s;
        }

        if (scale != 1.0f)
        {
            realOut[k] *= scale;
            imagOut[k] *= scale;
        }
    }
}
} // namespace

void dft (int n, const float* realIn, const float* imagIn, float* realOut, float* imagOut)
{
    transform (n, realIn, imagIn, realOut, imagOut, -1.0f, 1.0f);
}

void inverseDft (int n, float* realOut, float* imagOut, const float* realIn, const float* imagIn)
{
    transform (n, realIn, imagIn, realOut, imagOut, 1.0f, 1.0f / (float) n);
}

void realCepstrum (int n, const float* signal, float* cepstrum)
{
    std::vector<float> realTime (signal, signal + n), imagTime ((size_t) n, 0.0f);
    std::vector<float> realFreq ((size_t) n), imagFreq ((size_t) n);

    dft (n, realTime.data(), imagTime.data(), realFreq.data(), imagFreq.data());

    for (int i = 0; i < n; ++i)
    {
        // Only the magnitude survives; the phase is discarded by zeroing the imaginary part.
        realFreq[(size_t) i] = std::log (std::sqrt (realFreq[(size_t) i] * realFreq[(size_t) i] + imagFreq[(size_t) i] * imagFreq[(size_t) i]));
        imagFreq[(size_t) i] = 0.0f;
    }

    // The outputs come first here, unlike in dft, so the time arrays are overwritten.
    inverseDft (n, realTime.data(), imagTime.data(), realFreq.data(), imagFreq.data());

    for (int i = 0; i < n; ++i)
        cepstrum[i] = realTime[(size_t) i];
}

void minimumPhase (int n, const float* cepstrum, float* result)
{
    std::vector<float> realTime ((size_t) n, 0.0f), imagTime ((size_t) n, 0.0f);
    std::vector<float> realFreq ((size_t) n), imagFreq ((size_t) n);

    const auto half = n / 2;
    // Needs n of at least 1. Entry 0 is its own mirror image and is therefore not doubled.
    realTime[0] = cepstrum[0];

    for (int i = 1; i < half; ++i)
        realTime[(size_t) i] = 2.0f * cepstrum[i];

    dft (n, realTime.data(), imagTime.data(), realFreq.data(), imagFreq.data());

    // Complex exponential of each bin: the real part acts as log magnitude, the imaginary part as
    // phase, so 0 + 0j becomes 1 + 0j.
    for (int i = 0; i < n; ++i)
    {
        const auto magnitude = std::exp (realFreq[(size_t) i]);
        const auto angle = imagFreq[(size_t) i];
        realFreq[(size_t) i] = magnitude * std::cos (angle);
        imagFreq[(size_t) i] = magnitude * std::sin (angle);
    }

    inverseDft (n, realTime.data(), imagTime.data(), realFreq.data(), imagFreq.data());

    for (int i = 0; i < n; ++i)
        result[i] = realTime[(size_t) i];
}
