#include "effect/filters/SmoothedFilterDesign.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

using Dsp::ParamId;
using Dsp::RBJ;
using Dsp::SmoothedFilterDesign;

namespace
{
constexpr double pi = 3.14159265358979323846;
using cplx = std::complex<double>;

/*  The cookbook's designs are the bilinear transforms, pre-warped at f0, of
    its analog prototypes H(s) with s normalised to the centre frequency. So a
    digital design's gain at frequency f is the prototype's at
    s = j tan (pi f / fs) / tan (pi f0 / fs): an independent closed form to
    check both the coefficients and the measured sines against. */
struct Prototype
{
    RBJ::Design design;
    double p2, p3; // the design's parameters 2 and 3 (p3 unused by three-parameter designs)
    const char* what;
};

// The prototype's Q for a bandwidth in octaves, as the cookbook relates them
// for the digital filter.
double qFromBandwidth (double w0, double octaves)
{
    return 1.0 / (2.0 * std::sinh (std::log (2.0) / 2.0 * octaves * w0 / std::sin (w0)));
}

cplx prototypeGain (const Prototype& p, double f0, double fs, double f)
{
    const auto w0 = 2.0 * pi * f0 / fs;
    const cplx s (0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs));
    const auto s2 = s * s;

    switch (p.design)
    {
        case RBJ::Design::LowPass:
            return 1.0 / (s2 + s / p.p2 + 1.0);
        case RBJ::Design::HighPass:
            return s2 / (s2 + s / p.p2 + 1.0);
        case RBJ::Design::AllPass:
            return (s2 - s / p.p2 + 1.0) / (s2 + s / p.p2 + 1.0);
        case RBJ::Design::BandPass1:
        {
            const auto q = qFromBandwidth (w0, p.p2);
            return s / (s2 + s / q + 1.0);
        }
        case RBJ::Design::BandPass2:
        {
            const auto q = qFromBandwidth (w0, p.p2);
            return (s / q) / (s2 + s / q + 1.0);
        }
        case RBJ::Design::BandStop:
        {
            const auto q = qFromBandwidth (w0, p.p2);
            return (s2 + 1.0) / (s2 + s / q + 1.0);
        }
        case RBJ::Design::BandShelf:
        {
            const auto a = std::pow (10.0, p.p2 / 40.0);
            const auto q = qFromBandwidth (w0, p.p3);
            return (s2 + s * (a / q) + 1.0) / (s2 + s / (a * q) + 1.0);
        }
        case RBJ::Design::LowShelf:
        case RBJ::Design::HighShelf:
        {
            const auto a = std::pow (10.0, p.p2 / 40.0);
            const auto invQ = std::sqrt ((a + 1.0 / a) * (1.0 / p.p3 - 1.0) + 2.0);
            const auto k = std::sqrt (a) * invQ;

            if (p.design == RBJ::Design::LowShelf)
                return a * (s2 + k * s + a) / (a * s2 + k * s + 1.0);

            return a * (a * s2 + k * s + 1.0) / (s2 + k * s + a);
        }
    }

    return 1.0;
}

const Prototype prototypes[] = {
    { RBJ::Design::LowPass, 0.7071, 0, "low-pass Q 0.7071" },
    { RBJ::Design::LowPass, 4.0, 0, "low-pass Q 4" },
    { RBJ::Design::HighPass, 0.7071, 0, "high-pass Q 0.7071" },
    { RBJ::Design::HighPass, 2.0, 0, "high-pass Q 2" },
    { RBJ::Design::BandPass1, 1.0, 0, "band-pass 1, 1 octave" },
    { RBJ::Design::BandPass2, 1.0, 0, "band-pass 2, 1 octave" },
    { RBJ::Design::BandPass2, 0.25, 0, "band-pass 2, 1/4 octave" },
    { RBJ::Design::BandStop, 1.0, 0, "band-stop, 1 octave" },
    { RBJ::Design::LowShelf, 6.0, 1.0, "low shelf +6 dB, slope 1" },
    { RBJ::Design::LowShelf, -12.0, 0.5, "low shelf -12 dB, slope 0.5" },
    { RBJ::Design::HighShelf, 6.0, 1.0, "high shelf +6 dB, slope 1" },
    { RBJ::Design::HighShelf, -12.0, 0.5, "high shelf -12 dB, slope 0.5" },
    { RBJ::Design::BandShelf, 9.0, 1.0, "band shelf +9 dB, 1 octave" },
    { RBJ::Design::BandShelf, -6.0, 2.0, "band shelf -6 dB, 2 octaves" },
    { RBJ::Design::AllPass, 0.7071, 0, "all-pass Q 0.7071" },
};

const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };

SmoothedFilterDesign makeDesign (const Prototype& p, double fs, double f0, int transition = 1024)
{
    SmoothedFilterDesign d (p.design, transition);
    d.setParam (0, fs);
    d.setParam (1, f0);
    d.setParam (2, p.p2);

    if (d.getNumParams() > 3)
        d.setParam (3, p.p3);

    return d;
}

// Runs both channels through the design in blocks; returns channel 0.
std::vector<float> run (SmoothedFilterDesign& d, std::vector<float> left, std::vector<float>* rightOut = nullptr)
{
    auto right = left;
    constexpr int block = 509;

    for (size_t start = 0; start < left.size(); start += block)
    {
        const auto n = (int) std::min<size_t> (block, left.size() - start);
        float* channels[] = { left.data() + start, right.data() + start };
        d.process (n, channels);
    }

    if (rightOut != nullptr)
        *rightOut = right;

    return left;
}

std::vector<float> sine (double f, double fs, int n, double amplitude = 1.0)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * f * i / fs));

    return x;
}

// The steady-state amplitude of the sine of frequency f in y, from a
// Hann-windowed correlation over the samples after `settle`.
double amplitudeAt (const std::vector<float>& y, double f, double fs, int settle)
{
    const auto n = (int) y.size() - settle;
    cplx sum = 0.0;
    double weights = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
        const auto k = settle + i;
        sum += w * (double) y[(size_t) k] * std::polar (1.0, -2.0 * pi * f * k / fs);
        weights += w;
    }

    return 2.0 * std::abs (sum) / weights;
}

double measuredGain (SmoothedFilterDesign d, double f, double fs)
{
    constexpr int settle = 8192, measure = 16384;

    if (f == 0.0)
    {
        const auto y = run (d, std::vector<float> (settle + measure, 1.0f));
        double sum = 0.0;

        for (int i = settle; i < settle + measure; ++i)
            sum += y[(size_t) i];

        return std::abs (sum / measure);
    }

    std::vector<float> right;
    const auto y = run (d, sine (f, fs, settle + measure), &right);
    EXPECT_EQ (y, right) << "both channels filter alike";
    return amplitudeAt (y, f, fs, settle);
}
} // namespace

TEST (SmoothedFilterDesign, ResponseEqualsTheCookbookPrototypeAtEverySampleRate)
{
    for (const auto& p : prototypes)
        for (const auto fs : sampleRates)
            for (const auto f0 : { 300.0, 1000.0, 5000.0 })
            {
                const auto d = makeDesign (p, fs, f0);

                for (const auto ratio : { 0.0, 0.1, 0.5, 1.0, 2.0, 4.0 })
                {
                    const auto f = f0 * ratio;
                    const auto expected = prototypeGain (p, f0, fs, f);
                    const auto actual = d.response (f / fs);
                    EXPECT_NEAR (std::abs (actual - expected), 0.0, 1.0e-9 * std::max (1.0, std::abs (expected)))
                        << p.what << " fs " << fs << " f0 " << f0 << " f " << f;
                }

                const auto nearNyquist = 0.45 * fs;
                EXPECT_NEAR (std::abs (d.response (0.45) - prototypeGain (p, f0, fs, nearNyquist)), 0.0, 1.0e-9)
                    << p.what << " fs " << fs << " f0 " << f0 << " near Nyquist";
            }
}

TEST (SmoothedFilterDesign, SinesComeOutAtTheCookbookGainAtDcCutOffAndNearNyquist)
{
    for (const auto& p : prototypes)
        for (const auto fs : sampleRates)
        {
            const auto f0 = 1000.0;
            const auto d = makeDesign (p, fs, f0);

            for (const auto f : { 0.0, f0, 0.45 * fs })
            {
                const auto expected = std::abs (prototypeGain (p, f0, fs, f));
                const auto measured = measuredGain (d, f, fs);
                EXPECT_NEAR (measured, expected, 0.006 * expected + 2.0e-4) << p.what << " fs " << fs << " f " << f;
            }
        }
}

TEST (SmoothedFilterDesign, KnownGainsOfTheDesigns)
{
    // Landmarks of the cookbook's filters, independent of any formula above.
    const auto fs = 48000.0;
    const auto gainAt = [&] (RBJ::Design design, double p2, double p3, double f)
    {
        const auto d = makeDesign ({ design, p2, p3, "" }, fs, 2000.0);
        return std::abs (d.response (f / fs));
    };

    EXPECT_NEAR (gainAt (RBJ::Design::LowPass, 0.7071, 0, 0), 1.0, 1e-12);
    EXPECT_NEAR (gainAt (RBJ::Design::LowPass, 3.0, 0, 2000), 3.0, 1e-9);     // Q at the corner
    EXPECT_NEAR (gainAt (RBJ::Design::LowPass, 0.7071, 0, 24000), 0.0, 1e-9); // a zero at Nyquist
    EXPECT_NEAR (gainAt (RBJ::Design::HighPass, 0.7071, 0, 0), 0.0, 1e-12);
    EXPECT_NEAR (gainAt (RBJ::Design::HighPass, 0.7071, 0, 24000), 1.0, 1e-9);
    EXPECT_NEAR (gainAt (RBJ::Design::BandPass2, 1.0, 0, 2000), 1.0, 1e-9); // 0 dB peak
    EXPECT_NEAR (gainAt (RBJ::Design::BandStop, 1.0, 0, 2000), 0.0, 1e-9);  // the notch
    EXPECT_NEAR (gainAt (RBJ::Design::BandStop, 1.0, 0, 0), 1.0, 1e-12);
    EXPECT_NEAR (gainAt (RBJ::Design::AllPass, 2.0, 0, 700), 1.0, 1e-9);
    EXPECT_NEAR (gainAt (RBJ::Design::BandShelf, 9.0, 1.0, 2000), std::pow (10.0, 9.0 / 20.0), 1e-9);
    EXPECT_NEAR (gainAt (RBJ::Design::LowShelf, -12.0, 1.0, 0), std::pow (10.0, -12.0 / 20.0), 1e-9);
    EXPECT_NEAR (gainAt (RBJ::Design::LowShelf, -12.0, 1.0, 2000), std::pow (10.0, -6.0 / 20.0), 1e-9); // half the gain in dB
    EXPECT_NEAR (gainAt (RBJ::Design::HighShelf, 6.0, 1.0, 24000), std::pow (10.0, 6.0 / 20.0), 1e-9);

    // BandPass1 peaks at its Q: for one octave at this w0 that is qFromBandwidth.
    const auto q = qFromBandwidth (2.0 * pi * 2000.0 / fs, 1.0);
    EXPECT_NEAR (gainAt (RBJ::Design::BandPass1, 1.0, 0, 2000), q, 1e-9);
    EXPECT_NEAR (q, 1.41, 0.02);
}

TEST (SmoothedFilterDesign, ParametersHaveTheirIdentitiesLabelsAndDefaults)
{
    struct Row
    {
        RBJ::Design design;
        std::vector<ParamId> ids;
        std::vector<double> defaults;
    };

    const Row rows[] = {
        { RBJ::Design::LowPass, { ParamId::sampleRate, ParamId::frequency, ParamId::q }, { 44100, 1000, 1 } },
        { RBJ::Design::HighPass, { ParamId::sampleRate, ParamId::frequency, ParamId::q }, { 44100, 1000, 1 } },
        { RBJ::Design::BandPass1, { ParamId::sampleRate, ParamId::frequency, ParamId::bandwidth }, { 44100, 1000, 1 } },
        { RBJ::Design::BandPass2, { ParamId::sampleRate, ParamId::frequency, ParamId::bandwidth }, { 44100, 1000, 1 } },
        { RBJ::Design::BandStop, { ParamId::sampleRate, ParamId::frequency, ParamId::bandwidth }, { 44100, 1000, 1 } },
        { RBJ::Design::LowShelf, { ParamId::sampleRate, ParamId::frequency, ParamId::gain, ParamId::slope }, { 44100, 1000, -6, 1 } },
        { RBJ::Design::HighShelf, { ParamId::sampleRate, ParamId::frequency, ParamId::gain, ParamId::slope }, { 44100, 1000, -6, 1 } },
        { RBJ::Design::BandShelf, { ParamId::sampleRate, ParamId::frequency, ParamId::gain, ParamId::bandwidth }, { 44100, 1000, -6, 1 } },
        { RBJ::Design::AllPass, { ParamId::sampleRate, ParamId::frequency, ParamId::q }, { 44100, 1000, 1 } },
    };

    for (const auto& row : rows)
    {
        const SmoothedFilterDesign d (row.design, 1024);
        ASSERT_EQ (d.getNumParams(), (int) row.ids.size()) << d.getName();

        for (int i = 0; i < d.getNumParams(); ++i)
        {
            EXPECT_EQ (d.getParamInfo (i).getId(), row.ids[(size_t) i]) << d.getName() << " " << i;
            EXPECT_EQ (d.getParam (i), row.defaults[(size_t) i]) << d.getName() << " " << i;
            EXPECT_EQ (d.findParamIndex (row.ids[(size_t) i]), i);
        }

        EXPECT_STREQ (d.getParamInfo (1).getLabel(), "Fc");
        EXPECT_EQ (d.findParamIndex (ParamId::q) >= 0, row.ids[2] == ParamId::q);
    }

    EXPECT_STREQ (Dsp::ParamInfo::of (ParamId::q).getLabel(), "Q");
}

TEST (SmoothedFilterDesign, ControlMappingsOfQBandwidthAndGain)
{
    const auto& q = Dsp::ParamInfo::of (ParamId::q);
    const auto& bandwidth = Dsp::ParamInfo::of (ParamId::bandwidth);
    const auto& gain = Dsp::ParamInfo::of (ParamId::gain);

    const std::pair<double, double> octaves[] = { { 0.0, 1.0 / 16.0 }, { 0.25, 0.25 }, { 0.5, 1.0 }, { 0.75, 4.0 }, { 1.0, 16.0 } };

    for (const auto& [x, native] : octaves)
    {
        EXPECT_DOUBLE_EQ (q.toNativeValue (x), native) << x;
        EXPECT_DOUBLE_EQ (bandwidth.toNativeValue (x), native) << x;
        EXPECT_NEAR (q.toControlValue (native), x, 1e-12) << x;
    }

    const std::pair<double, double> decibels[] = { { 0.0, -24.0 }, { 0.25, -12.0 }, { 0.5, 0.0 }, { 1.0, 24.0 } };

    for (const auto& [x, native] : decibels)
    {
        EXPECT_DOUBLE_EQ (gain.toNativeValue (x), native) << x;
        EXPECT_NEAR (gain.toControlValue (native), x, 1e-12) << x;
    }

    // Control positions outside 0..1 are held at the ends.
    EXPECT_DOUBLE_EQ (q.toNativeValue (1.5), 16.0);
    EXPECT_DOUBLE_EQ (gain.toNativeValue (-1.0), -24.0);
}

TEST (SmoothedFilterDesign, CopyingCarriesOverOnlySharedIdentities)
{
    SmoothedFilterDesign bandPass (RBJ::Design::BandPass2, 1024);
    bandPass.setParam (0, 96000.0);
    bandPass.setParam (1, 3000.0);
    bandPass.setParam (2, 3.0);

    SmoothedFilterDesign stop (RBJ::Design::BandStop, 1024);
    stop.copyParamsFrom (bandPass);
    EXPECT_EQ (stop.getParam (0), 96000.0);
    EXPECT_EQ (stop.getParam (1), 3000.0);
    EXPECT_EQ (stop.getParam (2), 3.0);

    SmoothedFilterDesign lowPass (RBJ::Design::LowPass, 1024);
    lowPass.setParam (2, 5.0);
    SmoothedFilterDesign shelf (RBJ::Design::BandShelf, 1024);
    shelf.copyParamsFrom (lowPass);
    EXPECT_EQ (shelf.getParam (2), -6.0) << "gain keeps its default";
    EXPECT_EQ (shelf.getParam (3), 1.0) << "bandwidth keeps its default";

    EXPECT_TRUE (shelf.setParamById (ParamId::gain, 3.0));
    EXPECT_EQ (shelf.getParam (2), 3.0);
    EXPECT_FALSE (shelf.setParamById (ParamId::q, 3.0));
}

TEST (SmoothedFilterDesign, FrequenciesAboveNyquistAreHeldBelowIt)
{
    // 20 kHz at 22.05 kHz lies above Nyquist: the design uses 0.49 of the
    // sample rate, keeps the value it was given, and stays stable.
    for (const auto& p : prototypes)
    {
        auto high = makeDesign (p, 22050.0, 20000.0);
        const auto edge = makeDesign (p, 22050.0, 0.49 * 22050.0);

        EXPECT_EQ (high.getParam (1), 20000.0);

        for (const auto f : { 0.0, 0.1, 0.3, 0.49 })
            EXPECT_NEAR (std::abs (high.response (f) - edge.response (f)), 0.0, 1e-12) << p.what;

        std::vector<float> noise (8192);
        juce::Random random (42);

        for (auto& s : noise)
            s = random.nextFloat() * 2.0f - 1.0f;

        for (const auto y : run (high, noise))
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 100.0f) << p.what;
    }
}

TEST (SmoothedFilterDesign, ValuesOutsideAnyRangeStillGiveAStableFilter)
{
    const std::pair<RBJ::Design, std::vector<double>> extremes[] = {
        { RBJ::Design::LowPass, { 44100, 0, 1 } },
        { RBJ::Design::LowPass, { 44100, -5, 0 } },
        { RBJ::Design::HighPass, { 44100, 1000, 1.0e9 } },
        { RBJ::Design::BandPass2, { 44100, 21000, 16 } },
        { RBJ::Design::BandStop, { 44100, 1000, 1.0e6 } },
        { RBJ::Design::LowShelf, { 44100, 1000, 24, 100 } },
        { RBJ::Design::HighShelf, { 44100, 1000, 5000, 1 } },
        { RBJ::Design::BandShelf, { 44100, 1000, -5000, 0 } },
        { RBJ::Design::AllPass, { 0, 1000, 1 } },
        { RBJ::Design::AllPass, { 44100, std::nan (""), 1 } },
    };

    for (const auto& [design, values] : extremes)
    {
        const auto c = RBJ::design (design, values.data());
        EXPECT_TRUE (c.isStable()) << RBJ::getName (design) << " " << values[1] << " " << values[2];
    }
}

TEST (SmoothedFilterDesign, DesignsWithSlopesGiveTheSameCoefficientsAndTheirRateOfChange)
{
    // The slopes against central differences of the plain design, for every
    // design at corners from the bass to near the limit; the coefficients
    // themselves are the plain design's to the bit. Where a limit holds the
    // frequency the slope is 0.
    const auto fs = 48000.0;

    for (const auto& p : prototypes)
    {
        for (const auto hz : { 25.0, 440.0, 5000.0, 20000.0, 30000.0 })
        {
            const double params[] = { fs, hz, p.p2, p.p3 };
            Dsp::BiquadCoefficients slope;
            const auto c = RBJ::design (p.design, params, slope);
            const auto plain = RBJ::design (p.design, params);

            const double got[] = { c.b0, c.b1, c.b2, c.a1, c.a2 }, expected[] = { plain.b0, plain.b1, plain.b2, plain.a1, plain.a2 };

            for (size_t k = 0; k < 5; ++k)
                EXPECT_EQ (got[k], expected[k]) << p.what << " at " << hz << " Hz, coefficient " << k;

            const auto h = hz * 1.0e-5;
            const double below[] = { fs, hz - h, p.p2, p.p3 }, above[] = { fs, hz + h, p.p2, p.p3 };
            const auto lower = RBJ::design (p.design, below), upper = RBJ::design (p.design, above);
            const double differences[] = { (upper.b0 - lower.b0) / (2.0 * h), (upper.b1 - lower.b1) / (2.0 * h), (upper.b2 - lower.b2) / (2.0 * h), (upper.a1 - lower.a1) / (2.0 * h), (upper.a2 - lower.a2) / (2.0 * h) };
            const double slopes[] = { slope.b0, slope.b1, slope.b2, slope.a1, slope.a2 };

            for (size_t k = 0; k < 5; ++k)
            {
                if (hz > RBJ::highestNormalisedFrequency * fs)
                    EXPECT_EQ (slopes[k], 0.0) << p.what << " held at the limit, coefficient " << k;
                else
                    EXPECT_NEAR (slopes[k], differences[k], 1.0e-6 * std::abs (differences[k]) + 1.0e-12) << p.what << " at " << hz << " Hz, coefficient " << k;
            }
        }
    }
}

TEST (SmoothedFilterDesign, ACutOffJumpGlidesWithoutSteps)
{
    // A 1 kHz sine through a low-pass whose corner jumps from 200 Hz to
    // 10 kHz. A sine of amplitude g moves at most g * 2 sin (pi f / fs) from
    // one sample to the next; while the corner glides the output's envelope
    // changes slowly, so no step may exceed that for the larger of the two
    // steady-state gains (with a little room for the envelope's own slope).
    const auto fs = 48000.0, f = 1000.0;
    const Prototype before { RBJ::Design::LowPass, 0.7071, 0, "" };
    const auto gainAfter = std::abs (prototypeGain (before, 10000.0, fs, f));
    const auto bound = 1.1 * std::max (1.0, gainAfter) * 2.0 * std::sin (pi * f / fs);

    const auto largestStepAfterJump = [&] (int transition)
    {
        auto d = makeDesign (before, fs, 200.0, transition);
        auto x = sine (f, fs, 16384);
        std::vector<float> first (x.begin(), x.begin() + 8192), second (x.begin() + 8192, x.end());
        const auto y1 = run (d, first);
        d.setParam (1, 10000.0);
        const auto y2 = run (d, second);

        double largest = std::abs (y2[0] - y1.back());

        for (size_t i = 1; i < y2.size(); ++i)
            largest = std::max (largest, (double) std::abs (y2[i] - y2[i - 1]));

        return std::make_pair (largest, amplitudeAt (y2, f, fs, 2048));
    };

    const auto [smoothStep, smoothAmplitude] = largestStepAfterJump (1024);
    EXPECT_LT (smoothStep, bound);
    EXPECT_NEAR (smoothAmplitude, gainAfter, 0.01) << "the glide arrives";

    // Without a transition the same jump does step: the bound bites.
    EXPECT_GT (largestStepAfterJump (0).first, bound);
}

TEST (SmoothedFilterDesign, TheGlideLastsTheTransitionLength)
{
    auto d = makeDesign (prototypes[0], 44100.0, 500.0);
    std::vector<float> block (1000, 0.0f);
    float* channels[] = { block.data(), block.data() };

    d.process (1, channels);
    d.setParam (1, 4000.0);
    EXPECT_TRUE (d.isGliding());
    EXPECT_NEAR (std::abs (d.response (4000.0 / 44100.0)), std::abs (prototypeGain (prototypes[0], 4000.0, 44100.0, 4000.0)), 1e-9)
        << "the response shows the target at once";

    d.process (1000, channels);
    EXPECT_TRUE (d.isGliding());
    d.process (23, channels);
    EXPECT_TRUE (d.isGliding());
    d.process (1, channels);
    EXPECT_FALSE (d.isGliding()) << "1024 samples after the change";

    // A sample-rate change takes effect without a glide.
    d.setParam (0, 48000.0);
    EXPECT_FALSE (d.isGliding());
}

TEST (SmoothedFilterDesign, AFreshDesignStartsAtItsValuesAndResetClearsTheHistory)
{
    // The impulse response of a fresh low-pass (no glide from the defaults)
    // decays as its prototype's poles say; after reset it starts over.
    const auto fs = 44100.0;
    auto d = makeDesign (prototypes[1], fs, 2000.0);
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;

    const auto first = run (d, impulse);
    const auto again = run (d, std::vector<float> (64, 0.0f));
    EXPECT_NE (again[0], 0.0f) << "the history rings on";

    d.reset();
    const auto afterReset = run (d, impulse);
    EXPECT_EQ (first, afterReset);

    // y[0] = b0 for a fresh design set to these values: for the low-pass
    // b0 = (1 - cos w0) / 2 / (1 + alpha).
    const auto w0 = 2.0 * pi * 2000.0 / fs;
    const auto alpha = std::sin (w0) / (2.0 * 4.0);
    EXPECT_NEAR (first[0], (1.0 - std::cos (w0)) / 2.0 / (1.0 + alpha), 1e-7);
}

TEST (SmoothedFilterDesign, InterpolatedCoefficientsFollowThePerSampleDesign)
{
    // The coefficients are designed every few samples of a glide and
    // interpolated in between. Against a filter that designs them from the
    // gliding values at every sample, a swept sine through a filter whose
    // corner an LFO moves at every block (each move restarting the glide),
    // with jumps of the corner and of Q or bandwidth besides, differs by
    // less than -90 dB of the output.
    struct Case
    {
        RBJ::Design design;
        double p2;
        double p2Jump;
        int block;
        double centre = 1000.0; // the LFO's centre, in Hz
    };

    const Case cases[] = {
        { RBJ::Design::BandPass2, 1.0, 0.25, 64 },
        { RBJ::Design::BandPass2, 0.25, 2.0, 32 },
        { RBJ::Design::LowPass, 4.0, 0.7071, 512 },
        { RBJ::Design::HighPass, 0.7071, 8.0, 17 },
        // Low corners with sharp resonances, where the filter is most
        // sensitive to its coefficients; a shelf, whose gain glides.
        { RBJ::Design::LowPass, 15.0, 2.0, 64, 60.0 },
        { RBJ::Design::BandPass1, 0.1, 1.0, 2048, 40.0 },
        { RBJ::Design::LowShelf, 12.0, -12.0, 256, 300.0 },
    };

    const auto fs = 48000.0;
    constexpr int length = 96000;

    for (const auto& c : cases)
    {
        SmoothedFilterDesign d (c.design, 1024);
        d.setParam (0, fs);
        d.setParam (1, c.centre);
        d.setParam (2, c.p2);

        // The reference: the same linear glide of the values, designed at every sample.
        std::array<double, RBJ::maxParams> target { fs, c.centre, c.p2, d.getParam (3) }, current = target;
        auto coefficients = RBJ::design (c.design, current.data());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        int remaining = 0;

        double signal = 0.0, difference = 0.0, phase = 0.0;
        std::vector<float> left ((size_t) c.block), right ((size_t) c.block);

        for (int start = 0; start < length; start += c.block)
        {
            // A 4 Hz sine LFO swinging the corner over 3.3 times its centre
            // each way (300 Hz to 3.3 kHz around 1 kHz); a jump to 8 kHz a third of the way through, and one
            // of parameter 2 at two thirds.
            auto hz = c.centre * std::pow (3.3, std::sin (2.0 * pi * 4.0 * start / fs));

            if (start >= length / 3 && start < length / 3 + 4096)
                hz = 8000.0;

            const auto p2 = start >= 2 * length / 3 ? c.p2Jump : c.p2;

            for (auto [index, value] : { std::pair<int, double> { 1, hz }, { 2, p2 } })
            {
                if (d.getParam (index) == value)
                    continue;

                d.setParam (index, value);
                target[(size_t) index] = value;
                remaining = 1024;
            }

            const auto n = std::min (c.block, length - start);

            for (int i = 0; i < n; ++i)
            {
                // A sine sweeping from 20 Hz to 20 kHz over the run.
                const auto f = 20.0 * std::pow (1000.0, (double) (start + i) / length);
                phase += 2.0 * pi * f / fs;
                left[(size_t) i] = right[(size_t) i] = (float) (0.5 * std::sin (phase));
            }

            std::vector<double> expected ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                if (remaining > 0)
                {
                    for (size_t p = 0; p < current.size(); ++p)
                        current[p] += (target[p] - current[p]) / remaining;

                    if (--remaining == 0)
                        current = target;

                    coefficients = RBJ::design (c.design, current.data());
                }

                const double x = left[(size_t) i];
                const auto y = coefficients.b0 * x + coefficients.b1 * x1 + coefficients.b2 * x2 - coefficients.a1 * y1 - coefficients.a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                expected[(size_t) i] = (double) (float) y;
            }

            float* channels[] = { left.data(), right.data() };
            d.process (n, channels);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (left[(size_t) i], right[(size_t) i]);
                signal += expected[(size_t) i] * expected[(size_t) i];
                const auto e = (double) left[(size_t) i] - expected[(size_t) i];
                difference += e * e;
            }
        }

        const auto relativeDb = 10.0 * std::log10 (difference / signal);
        EXPECT_LT (relativeDb, -90.0) << RBJ::getName (c.design) << " in blocks of " << c.block;
    }
}
