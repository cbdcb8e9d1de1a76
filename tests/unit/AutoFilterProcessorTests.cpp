/*
 * Drives a resonant filter with a built-in LFO and checks its parameters, its saved state and the
 * audio it gives. Parameter or type changes reach a filter design, the LFO moves the cut-off
 * around "Freq", and processBlock filters the block in place with the result. Most audio tests use
 * a fixture that sets the shared sample rate and prepares the processor before the first block,
 * then read the cut-off or compare the output with theory, with the input or with a second run.
 * Some tests also pump the message thread or filter on a thread of their own, because changes and
 * state can arrive while audio runs.
 */
#include "AllocationCounter.h"
#include "TestBuffers.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "effect/AutoFilterProcessor.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>

using Dsp::ParamId;
using Dsp::RBJ;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A filter processor prepared at a sample rate, as its owner would run it. */
struct PreparedFilter
{
    explicit PreparedFilter (double rate, int blockSize = 256)
        : sampleRate (rate)
    {
        // The processor depends on this shared rate as well as on the one given to prepareToPlay:
        // with a shared rate of 0 it passes the block on unfiltered.
        filter.sharedData->sampleRate = rate;
        filter.setPlayHead (&playHead);
        filter.setRateAndBufferSizeDetails (rate, blockSize);
        filter.prepareToPlay (rate, blockSize);
    }

    ~PreparedFilter()
    {
        // The filter holds a plain pointer to the play head, so it is detached before either of
        // them goes away.
        filter.setPlayHead (nullptr);
        // Puts the shared rate back to 44100, so that neither this fixture's rate nor a 0 set by a
        // test stays behind in the shared data.
        filter.sharedData->sampleRate = 44100.0;
    }

    // The pointer is dereferenced unchecked, so the index has to be that of an existing parameter,
    // 0 to 7.
    MidiParam& param (int index) { return *filter.getParam (index); }

    /** Runs the samples through the processor in blocks, in place. */
    void run (juce::AudioBuffer<float>& audio, int blockSize = 256)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The last block may be shorter: 300 samples in blocks of 256 run as 256 and then 44.
            const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
            // This constructor copies no samples. The block points into the caller's audio from
            // start on, which is why the result ends up in place.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            filter.processBlock (block, midi);
        }
    }

    void runSilence (int samples)
    {
        juce::AudioBuffer<float> audio (2, samples);
        audio.clear();
        run (audio);
    }

    double sampleRate;
    // Declared before the filter and so destroyed after it, since members are destroyed in reverse
    // order.
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0, false) };
    AutoFilterProcessor filter;
};

// The amplitude of the sine of frequency hz in channel 0 after `settle`
// samples (a Hann-windowed correlation).
double amplitudeAt (const juce::AudioBuffer<float>& audio, double hz, double rate, int settle)
{
    // The audio has to be longer than settle. The start is left out because the filter's transient
    // would be measured along with the steady sine.
    const auto n = audio.getNumSamples() - settle;
    std::complex<double> sum = 0.0;
    double weights = 0.0;

    for (int i = 0; i < n; ++i)
    {
        // The window fades both ends to zero, so a sine that does not fit a whole number of cycles
        // into n samples still gives an accurate amplitude.
        const auto w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
        const auto k = settle + i;
        // Turning the signal back by the sine's own frequency leaves a constant that adds up,
        // while other frequencies average out. The phase does not matter, as only the magnitude of
        // the sum is used.
        sum += w * (double) audio.getSample (0, k) * std::polar (1.0, -2.0 * pi * hz * k / rate);
        weights += w;
    }

    // A real sine has half its amplitude at +hz and half at -hz, and only one half is summed. At
    // amplitude 1 the sum is about weights / 2, and the factor 2 brings back 1.
    return 2.0 * std::abs (sum) / weights;
}

// The cookbook low-pass prototype's gain: the bilinear transform pre-warped
// at the corner.
double lowPassGain (double corner, double q, double rate, double hz)
{
    // At hz = corner the quotient is 1, so s is j, s * s + 1 vanishes and the gain is exactly q.
    // hz has to stay below half the rate, where the tangent runs to infinity.
    const std::complex<double> s (0.0, std::tan (pi * hz / rate) / std::tan (pi * corner / rate));
    return std::abs (1.0 / (s * s + s / q + 1.0));
}
} // namespace

TEST (AutoFilterProcessor, ConstructionGivesTheParametersTypeAndLfo)
{
    AutoFilterProcessor f;

    EXPECT_EQ (f.getName(), "AutoFilter");
    EXPECT_EQ (f.processorId, 2);
    EXPECT_EQ (f.filterType.load(), 1);
    EXPECT_EQ (f.design.getDesign(), RBJ::Design::LowPass);
    EXPECT_EQ (f.lfo.oscillator.getWaveType(), 0);
    EXPECT_EQ (f.lfo.enabledParam->getRawValue(), 1.0f);
    EXPECT_EQ (f.enabledParam->getRawValue(), 1.0f);

    ASSERT_EQ (f.getNumParams(), 8);
    ASSERT_EQ (f.getParameters().size(), 8);

    const char* shownNames[] = { "Enabled", "Mix", "Freq", "Res", "LFO Freq", "LFO %", "Warp", "Phase" };

    // In the four LFO entries the identifiers differ from the names shown, as in "LFOAmp" for "LFO
    // %", so a shown name cannot be used to look up state.
    const char* stateIdentifiers[] = { "Enabled", "Mix", "Freq", "Res", "LFOFreq", "LFOAmp", "LFOWarp", "LFOPhase" };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (f.getParam (i)->getName (100), shownNames[i]) << i;
        EXPECT_EQ (f.getParam (i)->getStateIdentifier().toString(), stateIdentifiers[i]) << i;
    }

    // Linked parameters share their partner's value.
    EXPECT_EQ (f.getParam (0)->getValueObject(), f.enabledParam->getValueObject());
    EXPECT_EQ (f.getParam (1)->getValueObject(), f.mixParam->getValueObject());

    // The four LFO controls lie next to each other from lfoFreqIndex on, in the same order as the
    // LFO's own first four parameters. Reordering either list would link the wrong pair.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.getParam (AutoFilterProcessor::lfoFreqIndex + i)->getValueObject(), f.lfo.getParam (i)->getValueObject()) << i;

    auto& freq = *f.getParam (AutoFilterProcessor::freqIndex);
    EXPECT_NEAR (freq.getRawValue(), 8000.1f, 0.01f);
    EXPECT_EQ (freq.getLabel(), "Hz");
    EXPECT_EQ (freq.getRangeStart(), 20.0f);
    EXPECT_EQ (freq.getRangeEnd(), 20000.0f);
    EXPECT_EQ (freq.getDefaultValue(), 0.5f);
    EXPECT_NEAR (freq.getNormalisableRange().convertFrom0to1 (0.0f), 20.0f, 1e-3f) << "the Mel range";

    auto& res = *f.getParam (AutoFilterProcessor::resIndex);
    EXPECT_EQ (res.getRawValue(), 1.0f);
    EXPECT_EQ (res.getRangeStart(), 0.1f);
    EXPECT_EQ (res.getRangeEnd(), 2.0f);
    EXPECT_EQ (res.getDefaultValue(), 0.5f);

    // The low-pass starts at "Freq" with Q = "Res".
    EXPECT_NEAR (f.design.getParam (ParamId::frequency), 8000.1, 0.01);
    EXPECT_EQ (f.design.getParam (ParamId::q), 1.0);
}

TEST (AutoFilterProcessor, QFollowsResOnATypeChangeAndTheControlMappingOnAResChange)
{
    AutoFilterProcessor f;
    auto& res = *f.getParam (AutoFilterProcessor::resIndex);

    // The expected values fit 16 ^ (2x - 1) for a control position x: 0.5 gives 1 and 0.75 gives
    // 4.
    res.setValueNotifyingHost (0.5f);
    EXPECT_DOUBLE_EQ (f.design.getParam (ParamId::q), 1.0);
    res.setValueNotifyingHost (0.75f);
    EXPECT_DOUBLE_EQ (f.design.getParam (ParamId::q), 4.0);

    // A type change takes Q from the real value instead, within 0.05..15.
    const auto real = res.getRawValue();
    f.setFilterType (2);
    EXPECT_EQ (f.design.getDesign(), RBJ::Design::HighPass);
    // "Res" ends at 2, well within the limits, so its real value arrives unchanged and not as the
    // 4 that the control mapping gave.
    EXPECT_NEAR (f.design.getParam (ParamId::q), real, 1e-6);

    // The second band-pass: 1 octave until "Res" moves, then 1/16 to 16.
    f.setFilterType (4);
    EXPECT_EQ (f.design.getDesign(), RBJ::Design::BandPass2);
    EXPECT_EQ (f.design.getParam (ParamId::bandwidth), 1.0);
    // The bandwidth fits the same curve as Q: position 1 gives 16 octaves and position 0 gives
    // 1/16.
    res.setValueNotifyingHost (1.0f);
    EXPECT_DOUBLE_EQ (f.design.getParam (ParamId::bandwidth), 16.0);
    res.setValueNotifyingHost (0.0f);
    EXPECT_DOUBLE_EQ (f.design.getParam (ParamId::bandwidth), 1.0 / 16.0);

    // Shelves take "Res" as gain: -24 dB to +24 dB.
    f.setFilterType (6);
    EXPECT_EQ (f.design.getParam (ParamId::gain), -6.0) << "the design's default";
    res.setValueNotifyingHost (1.0f);
    EXPECT_DOUBLE_EQ (f.design.getParam (ParamId::gain), 24.0);
}

TEST (AutoFilterProcessor, UnknownTypeNumbersKeepTheDesignButReapplyCutOffAndQ)
{
    AutoFilterProcessor f;
    f.setFilterType (9);
    auto& freq = *f.getParam (AutoFilterProcessor::freqIndex);

    // Known types run from 1 to 9, so these two lie on either side. The number itself is stored
    // even though no design belongs to it.
    for (const auto type : { 0, 12 })
    {
        // Neither value is what "Freq" or "Res" holds, so finding the parameters' values
        // afterwards proves that they were applied again.
        f.design.setParam (ParamId::frequency, 123.0);
        f.design.setParam (ParamId::q, 7.0);
        f.setFilterType (type);

        EXPECT_EQ (f.filterType.load(), type);
        EXPECT_EQ (f.design.getDesign(), RBJ::Design::AllPass);
        EXPECT_EQ (f.design.getParam (ParamId::frequency), freq.getRawValue());
        EXPECT_EQ (f.design.getParam (ParamId::q), 1.0);
    }
}

TEST (AutoFilterProcessor, TheExtraStateCarriesTheFilterType)
{
    AutoFilterProcessor f;
    f.setFilterType (7);

    juce::ValueTree state ("AutoFilter");
    f.saveExtraState (state);
    EXPECT_EQ ((int) state.getProperty ("filterType"), 7);

    // A new processor starts with type 1, so the 7 can only come from the state.
    AutoFilterProcessor g;
    g.loadExtraState (state);
    EXPECT_EQ (g.filterType.load(), 7);
    EXPECT_EQ (g.design.getDesign(), RBJ::Design::HighShelf);

    // Without the property: the low-pass.
    g.loadExtraState (juce::ValueTree ("AutoFilter"));
    // The type falls back from 7 to 1: a missing property resets the filter and does not keep what
    // was loaded before.
    EXPECT_EQ (g.filterType.load(), 1);
    EXPECT_EQ (g.design.getDesign(), RBJ::Design::LowPass);
}

TEST (AutoFilterProcessor, WithTheLfoAtRestTheCutOffIsFreqItself)
{
    // The range's own conversion to 0..1 is not the inverse of its
    // conversion back (20 Hz would come back as 40 Hz); the LFO path must
    // give back "Freq" exactly.
    PreparedFilter p (48000.0);
    // With no LFO amount the modulation adds nothing, and any difference from "Freq" has to come
    // from the conversion there and back.
    p.param (AutoFilterProcessor::lfoAmpIndex).setValueFromReal (0.0);

    for (const auto hz : { 20.0, 100.0, 440.0, 8000.1, 20000.0 })
    {
        auto& freq = p.param (AutoFilterProcessor::freqIndex);
        freq.setValueFromReal (hz);
        p.runSilence (2048);

        EXPECT_NEAR (p.filter.lastCutoff, freq.getRawValue(), 0.01) << hz;
        // The live design is checked as well as the number the processor remembers, so a cut-off
        // that was computed but never reached the filter would show.
        EXPECT_NEAR (p.filter.design.getLiveParam (ParamId::frequency), freq.getRawValue(), 0.01) << hz;
    }
}

TEST (AutoFilterProcessor, AFullSineLfoSwingsTheNormalisedCutOffByThreeTenths)
{
    PreparedFilter p (48000.0, 64);
    p.param (AutoFilterProcessor::freqIndex).setValueFromReal (3000.0);
    p.param (AutoFilterProcessor::lfoFreqIndex).setValueFromReal (10.0);
    // The swing of 0.3 belongs to the full LFO amount, so the default has to be full for the
    // figures below to hold.
    ASSERT_EQ (p.param (AutoFilterProcessor::lfoAmpIndex).getNormalisedValue(), 1.0f);

    // The swing is even in the normalised Mel position, not in Hz. The centre needs 0.3 of room on
    // both sides, or an end of the range would cut the swing short; 3 kHz leaves that room.
    const auto centre = AutoFilterProcessor::exactMelNormalised (p.param (AutoFilterProcessor::freqIndex).getRawValue());
    // Each starts at the opposite end of 0..1, so the first block already replaces both.
    double lowest = 1.0, highest = 0.0;
    juce::AudioBuffer<float> block (2, 64);

    // At 10 Hz a cycle takes 75 blocks of 64 samples, so 2000 blocks cover more than 26 cycles.
    // Readings 4.8 degrees apart miss a peak by less than 0.0003, well within the tolerance.
    for (int i = 0; i < 2000; ++i)
    {
        // The block is filtered in place, so without this the last output would be the next input.
        block.clear();
        p.run (block, 64);
        const auto x = AutoFilterProcessor::exactMelNormalised (p.filter.lastCutoff);
        lowest = std::min (lowest, x);
        highest = std::max (highest, x);
    }

    EXPECT_NEAR (highest - centre, 0.3, 0.002);
    EXPECT_NEAR (centre - lowest, 0.3, 0.002);
}

TEST (AutoFilterProcessor, TheLfoRateFollowsLfoFreqWhileRunning)
{
    // Count the cut-off's upward passes through "Freq" over two seconds.
    PreparedFilter p (48000.0, 64);
    p.param (AutoFilterProcessor::freqIndex).setValueFromReal (3000.0);
    p.runSilence (4096);
    const auto increment = p.filter.lfo.oscillator.getIncrement();
    // Hosts set parameters as positions in 0..1, so the 5 Hz is converted first.
    p.param (AutoFilterProcessor::lfoFreqIndex).setValueNotifyingHost (p.param (AutoFilterProcessor::lfoFreqIndex).getNormalisableRange().convertTo0to1 (5.0f));

    // The filter reads its LFO's rate at the start of the next block.
    p.runSilence (64);
    // If the increment had not changed, the count below would be measuring the old rate.
    ASSERT_NE (p.filter.lfo.oscillator.getIncrement(), increment);

    const auto centre = p.param (AutoFilterProcessor::freqIndex).getRawValue();
    juce::AudioBuffer<float> block (2, 64);
    auto previous = p.filter.lastCutoff;
    int crossings = 0;

    for (int i = 0; i < 2 * 48000 / 64; ++i)
    {
        block.clear();
        p.run (block, 64);
        // A sine passes its centre twice in a cycle. Taking only the upward passes gives one for
        // each cycle: 5 Hz over two seconds is 10, give or take one for the phase at the start.
        crossings += (previous < centre && p.filter.lastCutoff >= centre) ? 1 : 0;
        previous = p.filter.lastCutoff;
    }

    EXPECT_NEAR (crossings, 10, 1);
}

TEST (AutoFilterProcessor, SinesComeOutAtTheLowPassGainAtEverySampleRate)
{
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        PreparedFilter p (rate);
        p.param (AutoFilterProcessor::lfoAmpIndex).setValueFromReal (0.0);
        p.param (AutoFilterProcessor::freqIndex).setValueFromReal (1000.0);
        // The corner is read back from the parameter, so rounding in its range does not count as
        // an error of the filter.
        const auto corner = (double) p.param (AutoFilterProcessor::freqIndex).getRawValue();

        // The sines lie below, at and above the corner, and the last one close to half the sample
        // rate, where the bilinear transform bends the curve most.
        for (const auto hz : { corner / 4.0, corner, corner * 3.0, 0.45 * rate })
        {
            auto audio = testsupport::sineBlock (2, 24576, hz, rate);
            p.run (audio);
            const auto expected = lowPassGain (corner, 1.0, rate, hz);
            // The absolute part carries the high sines: at 96 kHz and 0.45 of the rate the gain is
            // about 2.7e-5, and 0.6 % of that is finer than this measurement is meant to resolve.
            EXPECT_NEAR (amplitudeAt (audio, hz, rate, 8192), expected, 0.006 * expected + 2e-4) << rate << " Hz, sine " << hz;
        }
    }
}

TEST (AutoFilterProcessor, MonoInputFiltersOnlyTheFirstChannel)
{
    PreparedFilter mono (44100.0), stereo (44100.0);

    for (auto* p : { &mono, &stereo })
    {
        p->param (AutoFilterProcessor::lfoAmpIndex).setValueFromReal (0.0);
        p->param (AutoFilterProcessor::freqIndex).setValueFromReal (500.0);
    }

    auto one = testsupport::sineBlock (1, 4096, 2000.0, 44100.0);
    auto two = testsupport::sineBlock (2, 4096, 2000.0, 44100.0);
    const auto input = testsupport::sineBlock (1, 4096, 2000.0, 44100.0);
    mono.run (one);
    stereo.run (two);

    // The samples have to be identical, not just close: the first channel may not depend on
    // whether a second one is there.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << i;

    // Two filters that did nothing would also agree. At four times the corner the low-pass gain is
    // about 0.06, far below the half asked for here.
    EXPECT_LT (amplitudeAt (one, 2000.0, 44100.0, 2048), 0.5 * amplitudeAt (input, 2000.0, 44100.0, 2048));
}

TEST (AutoFilterProcessor, WithoutASharedSampleRateTheBlockPassesAndTheLfoRests)
{
    PreparedFilter p (44100.0);
    // Runs with a valid rate first, so the LFO and the filter are in motion when the rate goes
    // away.
    p.runSilence (1024);
    p.filter.sharedData->sampleRate = 0.0;

    const auto phase = p.filter.lfo.oscillator.getPhase();
    const auto input = testsupport::sineBlock (2, 1024, 3000.0, 44100.0);
    auto audio = input;
    p.run (audio);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (audio.getSample (c, i), input.getSample (c, i));

    // A resting LFO keeps its phase, so it goes on from the same place once a rate is there again.
    EXPECT_EQ (p.filter.lfo.oscillator.getPhase(), phase);
}

TEST (AutoFilterProcessor, StaysFiniteForEveryTypeAndCutOffAtEverySampleRate)
{
    // Including 20 kHz at 22.05 kHz, above Nyquist: the design is held below it.
    juce::Random random (7);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        // One processor serves all types at a rate, so each new type also has to cope with what
        // the one before left behind.
        PreparedFilter p (rate, 512);
        p.param (AutoFilterProcessor::lfoFreqIndex).setValueFromReal (10.0);

        for (int type = 1; type <= 9; ++type)
        {
            p.filter.setFilterType (type);

            for (const auto position : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                for (const auto res : { 0.0f, 1.0f })
                {
                    p.param (AutoFilterProcessor::freqIndex).setValueNotifyingHost (position);
                    p.param (AutoFilterProcessor::resIndex).setValueNotifyingHost (res);

                    juce::AudioBuffer<float> audio (2, 4096);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 4096; ++i)
                            audio.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                    p.run (audio, 512);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 4096; ++i)
                        {
                            const auto s = audio.getSample (c, i);
                            // The input stays within -1..1. The bound of 1000 catches a filter
                            // that is growing without limit but has not yet overflowed within 4096
                            // samples.
                            ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 1000.0f)
                                << rate << " Hz, type " << type << ", position " << position << ", res " << res << ": " << s;
                        }
                }
        }
    }
}

TEST (AutoFilterProcessor, TypeAndResonanceChangeWhileTheAudioThreadFilters)
{
    PreparedFilter p (44100.0, 128);
    // The audio thread only records what it sees in these atomics, and the test thread judges it
    // after the join.
    std::atomic<bool> done { false }, allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           juce::Random random (3);
                           juce::AudioBuffer<float> block (2, 128);
                           juce::MidiBuffer midi;

                           while (! done.load())
                           {
                               // Fresh noise for each block, as the last one now holds filtered
                               // output.
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 128; ++i)
                                       block.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                               p.filter.processBlock (block, midi);

                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 128; ++i)
                                       if (! std::isfinite (block.getSample (c, i)))
                                           allFinite = false;

                               ++blocks;
                           } });

    // Each thread has its own generator, because a juce::Random may not be used by two threads at
    // once.
    juce::Random random (4);

    for (int round = 0; round < 300; ++round)
    {
        // Goes through types 1 to 9 and round again: round 8 sets type 9 and round 9 sets type 1.
        p.filter.setFilterType (1 + round % 9);
        p.param (AutoFilterProcessor::resIndex).setValueNotifyingHost (random.nextFloat());
        p.param (AutoFilterProcessor::freqIndex).setValueNotifyingHost (random.nextFloat());

        // Waits for another block to finish before the next change, so the changes are spread over
        // running audio. Pumping meanwhile lets the message thread do its share of the work.
        const auto seen = blocks.load();
        testsupport::pumpUntil ([&]
                                { return blocks.load() > seen; },
                                2000);
    }

    done = true;
    // The join comes before the result is read and before the filter is destroyed, as the thread
    // uses both.
    audio.join();
    EXPECT_TRUE (allFinite.load());
}

TEST (AutoFilterProcessor, ProcessBlockDoesNotAllocate)
{
    for (const auto channels : { 1, 2 })
    {
        // A new processor for each channel count, so that nothing the mono run set up can hide an
        // allocation in the stereo run.
        AutoFilterProcessor f;
        AllocationCheckSettings settings;
        settings.numChannels = channels;
        EXPECT_EQ (countProcessBlockAllocations (f, settings), 0u) << channels << " channels";
    }
}

TEST (AutoFilterProcessor, PrepareInstallsTheChosenDesignSoTheFirstBlockLeavesNothingForTheMessageThread)
{
    // The exchange starts with a band-pass and the constructor chooses the
    // low-pass; prepare puts the low-pass live at the prepared rate and
    // deletes the band-pass, so the first block swaps and retires nothing.
    PreparedFilter p (48000.0, 64);
    auto& design = p.filter.design;

    EXPECT_EQ (design.getLiveParam (ParamId::sampleRate), 48000.0);
    // Together with the next line this tells which design is live: the low-pass has a Q, and its
    // missing bandwidth reads as 0.
    EXPECT_GT (design.getLiveParam (ParamId::q), 0.0);
    EXPECT_EQ (design.getLiveParam (ParamId::bandwidth), 0.0);
    EXPECT_FALSE (design.hasRetired());

    p.runSilence (64);
    // A swap in the first block would have left the replaced design here, waiting to be deleted.
    EXPECT_FALSE (design.hasRetired());
}

namespace
{
// The same seed and length give the same noise, which lets separate runs be compared sample by
// sample. The values lie within -0.5..0.5.
juce::AudioBuffer<float> noiseBuffer (int samples, int seed)
{
    juce::AudioBuffer<float> audio (2, samples);
    juce::Random random (seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);

    return audio;
}

// Wraps the change in a gesture, the way JUCE expects a control to report one. The value is a
// position in 0..1, not a real value.
void setProportion (MidiParam& param, float proportion)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (proportion);
    param.endChangeGesture();
}
} // namespace

TEST (AutoFilterProcessor, EveryControlActsFromTheBlockAfterItsChangeWhateverTheMessageThreadDoes)
{
    // An offline render with "Res" and the LFO's rate, warp and phase
    // automated between blocks, as a host does it: once with the message
    // thread idle, once with it delivering every change before the next
    // block. The audio must be the same.
    const auto render = [] (bool pumpMessages)
    {
        PreparedFilter p (48000.0, 128);
        p.filter.setFilterType (1);
        auto audio = noiseBuffer (128 * 64, 3);
        juce::MidiBuffer midi;

        for (int block = 0; block < 64; ++block)
        {
            // Changes fall on blocks 4, 12, 20 and so on up to 60, so x alternates between 0.25
            // and 0.75 and "Res" between 0.45 and 0.95. The controls really move each time.
            if (block % 8 == 4)
            {
                const auto x = (float) (block % 16) / 16.0f;
                setProportion (p.param (AutoFilterProcessor::resIndex), 0.2f + x);
                setProportion (p.param (AutoFilterProcessor::lfoFreqIndex), 0.3f + x);
                setProportion (p.param (AutoFilterProcessor::lfoWarpIndex), 0.1f + x);
                setProportion (p.param (AutoFilterProcessor::lfoPhaseIndex), 0.9f - x);
            }

            if (pumpMessages)
                testsupport::pumpMessages (5);

            // Points into the whole render, so the filtered blocks join up in audio.
            juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, block * 128, 128);
            p.filter.processBlock (chunk, midi);
        }

        return audio;
    };

    const auto idle = render (false);
    const auto delivered = render (true);
    float largest = 0.0f;

    // Even the smallest difference counts: a change that took effect one block later in one of the
    // runs would show up here.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < idle.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (idle.getSample (c, i) - delivered.getSample (c, i)));

    EXPECT_EQ (largest, 0.0f);

    // And the changes did act: without them the audio differs.
    PreparedFilter still (48000.0, 128);
    still.filter.setFilterType (1);
    auto unchanged = noiseBuffer (128 * 64, 3);
    still.run (unchanged, 128);
    // Sample 8064 opens the last block, after all eight rounds of changes. Without this check,
    // controls that did nothing would pass the comparison above.
    EXPECT_GT (std::abs (unchanged.getSample (0, 128 * 63) - idle.getSample (0, 128 * 63)), 0.0f);
}

TEST (AutoFilterProcessor, InsideAnOwnerEnabledOrMixAtZeroLeaveTheBlockUnfiltered)
{
    for (const auto index : { (int) AutoFilterProcessor::enabledIndex, (int) AutoFilterProcessor::mixIndex })
    {
        PreparedFilter p (48000.0, 256);
        // The rule tested here is the one for a filter inside an owner, so the fixture has to have
        // made one of those.
        ASSERT_FALSE (p.filter.mainInstance);
        setProportion (p.param (index), 0.0f);

        const auto input = noiseBuffer (256 * 8, 5);
        auto audio = input;
        p.run (audio, 256);

        // The first block ramps from the filtered block to the input.
        float largest = 0.0f;

        // Skips the first of the eight blocks, which still holds the ramp; the other seven have to
        // equal the input exactly.
        for (int c = 0; c < 2; ++c)
            for (int i = 256; i < input.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (audio.getSample (c, i) - input.getSample (c, i)));

        EXPECT_EQ (largest, 0.0f) << p.param (index).getName (100);
    }

    // At their defaults the block is filtered.
    PreparedFilter p (48000.0, 256);
    const auto input = noiseBuffer (256 * 8, 5);
    auto audio = input;
    p.run (audio, 256);
    // The counterpart to the loop above: a processor that passed its input on regardless would
    // fail here. Sample 2000 is in the last block, long after the start.
    EXPECT_GT (std::abs (audio.getSample (0, 2000) - input.getSample (0, 2000)), 0.0f);
}

TEST (AutoFilterProcessor, TheLfoTreeIsTheFirstChildAndAStateWithoutOneGivesTheLfoDefaults)
{
    AutoFilterProcessor f;
    f.setFilterType (2);
    // The wave type and the tone are set away from their default of 0, so that both the loading
    // and the later reset can be seen.
    f.lfo.oscillator.setWaveType (2);
    f.lfo.getParam (WaveGenProcessor::toneIndex)->setValueFromReal (7.0);

    juce::ValueTree state ("AutoFilter");
    // With a child already there, finding the LFO's tree at index 0 shows that it is put in front
    // and not appended.
    state.appendChild (juce::ValueTree ("Other"), nullptr);
    f.saveExtraState (state);
    ASSERT_GT (state.getNumChildren(), 0);
    EXPECT_EQ (state.getChild (0).getType().toString(), "LFO");
    EXPECT_EQ ((int) state.getProperty ("filterType"), 2);

    AutoFilterProcessor g;
    g.loadExtraState (state);
    EXPECT_EQ (g.filterType.load(), 2);
    // The filter type is there as soon as the load returns, but the LFO's state may need the
    // message thread. Waiting until no work is pending also keeps the first load from reaching the
    // LFO after the second.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return g.lfo.oscillator.getWaveType() == 2 && g.lfo.getParam (WaveGenProcessor::toneIndex)->getRawValue() == 7.0f
                                                  && ! g.lfo.isStateWorkPending(); }));

    // A state from before the LFO had its tree: its shape and own
    // parameters go back to their defaults.
    g.loadExtraState (juce::ValueTree ("AutoFilter"));
    // Read without pumping, so the defaults have to be in place when the load returns.
    EXPECT_EQ (g.lfo.oscillator.getWaveType(), 0);
    EXPECT_EQ (g.lfo.getParam (WaveGenProcessor::toneIndex)->getRawValue(), 0.0f);
}

TEST (AutoFilterProcessor, TheCutOffTheAudioThreadAppliedIsPublishedAndTheResponseFollowsIt)
{
    PreparedFilter p (48000.0, 64);
    EXPECT_EQ (p.filter.appliedCutoff.load(), 0.0f) << "nothing applied before the first block";

    p.param (AutoFilterProcessor::freqIndex).setValueFromReal (3000.0);
    p.param (AutoFilterProcessor::lfoFreqIndex).setValueFromReal (10.0);
    // Q is the real value of "Res", as the processor chose the low-pass itself and "Res" has not
    // moved since.
    const auto q = (double) p.param (AutoFilterProcessor::resIndex).getRawValue();

    juce::AudioBuffer<float> block (2, 64);
    double furthest = 0.0;

    // 400 blocks of 64 samples last a little over half a second, about five cycles of the 10 Hz
    // LFO.
    for (int i = 0; i < 400; ++i)
    {
        block.clear();
        p.run (block, 64);

        const auto applied = (double) p.filter.appliedCutoff.load();
        // The published value has to be the one of the block just run, with no lag and no
        // rounding, or a drawn curve would not match the sound.
        ASSERT_EQ (applied, (double) p.filter.lastCutoff);

        // The cookbook low-pass has the gain Q at its corner, wherever the
        // LFO has moved it.
        ASSERT_NEAR (std::abs (p.filter.getResponse (applied, applied)), q, 1.0e-3) << applied;
        furthest = std::max (furthest, std::abs (applied - 3000.0));
    }

    // With a cut-off that stood still, the checks in the loop would hold as well, so a real
    // movement is asked for.
    EXPECT_GT (furthest, 500.0) << "the LFO moved the applied cut-off";
}
