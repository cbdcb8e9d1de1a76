#include "effect/BlepOscillator.h"
#include "effect/BlepTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

std::vector<Complex> referenceDft (const std::vector<Complex>& x, bool inverse)
{
    const auto n = (int) x.size();
    std::vector<Complex> out ((size_t) n);

    for (int k = 0; k < n; ++k)
    {
        Complex sum;

        for (int i = 0; i < n; ++i)
            sum += x[(size_t) i] * std::polar (1.0, (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi * k * i / n);

        out[(size_t) k] = inverse ? sum / (double) n : sum;
    }

    return out;
}

/** The minimum-phase step and ramp residuals built in double precision with
    textbook complex transforms, folding the cepstrum the way the system does
    (bins 1 .. n/2 - 1 doubled, the rest dropped). */
struct ReferenceTables
{
    ReferenceTables()
    {
        const int n = 161;
        const auto pi = juce::MathConstants<double>::pi;
        std::vector<Complex> s ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            const auto x = 18.0 * i / (n - 1) - 9.0;
            const auto sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const auto phi = 2.0 * pi * i / (n - 1);
            s[(size_t) i] = sinc * (0.42 - 0.5 * std::cos (phi) + 0.08 * std::cos (2.0 * phi));
        }

        auto spectrum = referenceDft (s, false);

        for (auto& bin : spectrum)
            bin = std::log (std::abs (bin));

        const auto cepstrum = referenceDft (spectrum, true);
        std::vector<Complex> folded ((size_t) n);
        folded[0] = cepstrum[0].real();

        for (int k = 1; k < n / 2; ++k)
            folded[(size_t) k] = 2.0 * cepstrum[(size_t) k].real();

        auto minimum = referenceDft (folded, false);

        for (auto& bin : minimum)
            bin = std::exp (bin);

        const auto m = referenceDft (minimum, true);
        double s1 = 0.0, s2 = 0.0;

        for (int i = 0; i < n; ++i)
        {
            s1 += m[(size_t) i].real();
            s2 += s1;
            step.push_back (s1);
            ramp.push_back (s2);
        }

        const auto stepEnd = step.back();
        const auto rampMax = *std::max_element (ramp.begin(), ramp.end());

        for (int i = 0; i < n; ++i)
        {
            step[(size_t) i] = 1.0 - step[(size_t) i] / stepEnd;
            ramp[(size_t) i] = ramp[(size_t) i] / rampMax - (double) i / (n - 1);
        }
    }

    std::vector<double> step, ramp;
};
} // namespace

TEST (BlepTables, SizesAndEnds)
{
    BlepOscillator oscillator;
    const auto& step = BlepOscillator::getStepTable();
    const auto& ramp = BlepOscillator::getRampTable();

    ASSERT_EQ (step.size(), 161u);
    ASSERT_EQ (ramp.size(), 161u);

    EXPECT_EQ (step.back(), 0.0f);
    EXPECT_EQ (ramp.back(), 0.0f);
    EXPECT_NEAR (step.front(), 1.0f, 1.0e-3f);

    // The ramp residual is the normalised second integral minus the ideal
    // ramp; its first entry is the first tap over the largest sum, a few
    // millionths above 0.
    for (auto v : ramp)
        EXPECT_LE (v, 1.0e-5f);
}

TEST (BlepTables, FollowAnIndependentDoublePrecisionConstruction)
{
    // The tables are built in single precision, so the stop band of the
    // kernel, and with it the late entries, carry rounding noise; the first
    // entries and the overall shape agree with a double-precision build.
    BlepOscillator oscillator;
    const ReferenceTables reference;
    const auto& step = BlepOscillator::getStepTable();
    const auto& ramp = BlepOscillator::getRampTable();

    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (step[i], reference.step[i], 1.0e-3) << i;

    for (size_t i = 0; i < step.size(); ++i)
    {
        EXPECT_NEAR (step[i], reference.step[i], 0.2) << i;
        EXPECT_NEAR (ramp[i], reference.ramp[i], 0.03) << i;
    }

    // The residual falls from 1 to the ripple around 0 within two zero
    // crossings of the kernel.
    EXPECT_GT (step[10], 0.9f);
    EXPECT_LT (step[30], 0.1f);
}

TEST (BlepTables, ASecondBuildChangesNothing)
{
    BlepOscillator first;
    const auto stepBefore = BlepOscillator::getStepTable();
    const auto rampBefore = BlepOscillator::getRampTable();

    BlepOscillator second;
    second.buildBlepTable();
    second.prepare (48000.0f);

    EXPECT_EQ (BlepOscillator::getStepTable(), stepBefore);
    EXPECT_EQ (BlepOscillator::getRampTable(), rampBefore);
}

TEST (BlepTransforms, ForwardAndInverseDftAgreeWithTheory)
{
    // A cosine of 3 cycles over 16 samples puts n/2 into bins 3 and 13.
    constexpr int n = 16;
    float re[n], im[n], outRe[n], outIm[n], backRe[n], backIm[n];

    for (int i = 0; i < n; ++i)
    {
        re[i] = std::cos (2.0f * juce::MathConstants<float>::pi * 3.0f * (float) i / n);
        im[i] = 0.0f;
    }

    dft (n, re, im, outRe, outIm);

    for (int k = 0; k < n; ++k)
    {
        const auto expected = (k == 3 || k == 13) ? 8.0f : 0.0f;
        EXPECT_NEAR (outRe[k], expected, 1.0e-4f) << k;
        EXPECT_NEAR (outIm[k], 0.0f, 1.0e-4f) << k;
    }

    inverseDft (n, backRe, backIm, outRe, outIm);

    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (backRe[i], re[i], 1.0e-5f) << i;
}

TEST (BlepTransforms, CepstrumAndMinimumPhaseOfADecayingExponential)
{
    // x[i] = a^i is minimum phase (one pole at a inside the unit circle); its
    // real cepstrum is a^|k| / (2 |k|) and its minimum-phase counterpart is
    // itself, also when it is built from the time-reversed (maximum-phase)
    // sequence, which has the same magnitude spectrum.
    constexpr int n = 41;
    constexpr float a = 0.6f;
    float decaying[n], reversed[n], cepstrum[n], minimum[n];

    for (int i = 0; i < n; ++i)
    {
        decaying[i] = std::pow (a, (float) i);
        reversed[n - 1 - i] = decaying[i];
    }

    realCepstrum (n, decaying, cepstrum);
    EXPECT_NEAR (cepstrum[0], 0.0f, 1.0e-4f);

    for (int k = 1; k < 8; ++k)
    {
        const auto expected = std::pow (a, (float) k) / (2.0f * (float) k);
        EXPECT_NEAR (cepstrum[k], expected, 1.0e-4f) << k;
        EXPECT_NEAR (cepstrum[n - k], expected, 1.0e-4f) << k;
    }

    realCepstrum (n, reversed, cepstrum);
    minimumPhase (n, cepstrum, minimum);

    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (minimum[i], decaying[i], 2.0e-3f) << i;
}
