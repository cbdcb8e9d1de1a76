// The stutter engine driven sample by sample by a transport whose ppq follows
// an integer sample counter. At 48 kHz and 120 bpm a block of 375 samples
// starts on a ppq that is a multiple of 1/64, so the bar position of every
// block start is an exact whole sample and the expectations below can be
// written in closed form from the engine's rules.

#include "AllocationCounter.h"
#include "effect/StutterEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
struct Transport
{
    double sampleRate = 48000.0;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    int blockSize = 375;
};

juce::AudioPlayHead::PositionInfo positionAt (const Transport& transport, juce::int64 sample)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (transport.bpm);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { transport.numerator, transport.denominator });
    position.setPpqPosition ((double) sample / transport.sampleRate * transport.bpm / 60.0);
    position.setTimeInSamples (sample);
    position.setIsPlaying (true);
    return position;
}

/** Channel 0 carries t + 1 and channel 1 -(t + 1): every recorded sample can
    be told from every other, and linear interpolation of it is exact. */
juce::AudioBuffer<float> rampInput (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> input (channels, numSamples);

    for (int t = 0; t < numSamples; ++t)
    {
        input.setSample (0, t, (float) (t + 1));

        if (channels > 1)
            input.setSample (1, t, -(float) (t + 1));
    }

    return input;
}

float ramp (juce::int64 t)
{
    return (float) (t + 1);
}

struct Rig
{
    Rig()
    {
        sequence.getRandom().setSeed (42);
        engine.getEffectRandom().setSeed (7);

        // Room for bars of 4 s, as the processor prepares the engine.
        engine.prepare (transport.blockSize, 0, transport.sampleRate);
    }

    void setSteps (std::initializer_list<int> steps, float probability = 1.0f)
    {
        for (auto s : steps)
            sequence.setStep (s, probability);
    }

    void setAllSteps (float probability)
    {
        for (int s = 0; s < 16; ++s)
            sequence.setStep (s, probability);
    }

    /** Processes input block by block from sample `start`; returns the wet
        output of every block, laid end to end. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, juce::int64 start = 0)
    {
        const auto total = input.getNumSamples();
        juce::AudioBuffer<float> wet (2, total);
        juce::AudioBuffer<float> block (input.getNumChannels(), transport.blockSize);

        for (int offset = 0; offset < total; offset += transport.blockSize)
        {
            const auto n = std::min (transport.blockSize, total - offset);
            block.setSize (input.getNumChannels(), n, false, false, true);

            for (int c = 0; c < input.getNumChannels(); ++c)
                block.copyFrom (c, 0, input, c, offset, n);

            engine.process (block, positionAt (transport, start + offset), transport.sampleRate, settings);

            for (int c = 0; c < 2; ++c)
                wet.copyFrom (c, offset, engine.getWetBuffer(), c, 0, n);

            afterBlock (start + offset, n);
        }

        return wet;
    }

    std::function<void (juce::int64, int)> afterBlock = [] (juce::int64, int) {};

    Transport transport;
    StutterEngine::Settings settings;
    ChanceSequence sequence;
    StutterEngine engine { sequence };
};

StutterEngine::Settings sixteenthOnce()
{
    StutterEngine::Settings s;
    s.length = 1.0 / 16.0;
    s.repeats = 1.0f;
    s.decay = 0.0f;
    s.reverseChance = 0.0f;
    s.pitchChance = 0.0f;
    s.pitchShift = 0.0f;
    s.pitchRamp = 0.0f;
    return s;
}
} // namespace

TEST (StutterEngine, SilentWhileNoStepCanFire)
{
    Rig rig;
    const auto wet = rig.run (rampInput (3 * 96000));

    EXPECT_EQ (wet.getMagnitude (0, 0, wet.getNumSamples()), 0.0f);
    EXPECT_EQ (wet.getMagnitude (1, 0, wet.getNumSamples()), 0.0f);
    EXPECT_EQ (rig.sequence.getCurrentStep(), -1);
}

TEST (StutterEngine, EveryStepReplaysTheSixteenthJustRecordedOnce)
{
    // A sixteenth is 6000 samples. The boundary into sixteenth j is found at
    // the sample t = 6000 j - 1 (u counts the sample after t), which plays
    // the slice's first sample; each pass then ends on the next boundary, so
    // the wet signal is the input 5999 samples late, every sample of it. The
    // last step of each bar has its end exactly at the ring's wrap point and
    // must end there too.
    Rig rig;
    rig.setAllSteps (1.0f);
    rig.settings = sixteenthOnce();

    const auto input = rampInput (2 * 96000 + 12000);
    const auto wet = rig.run (input);

    for (int t = 0; t < wet.getNumSamples(); ++t)
    {
        float expected = 0.0f;

        if (t >= 5999)
            expected = ramp (t - 5999);

        ASSERT_EQ (wet.getSample (0, t), expected) << "t = " << t;
        ASSERT_EQ (wet.getSample (1, t), -expected) << "t = " << t;
    }
}

TEST (StutterEngine, RepeatsDecayByTheDecayPerPass)
{
    // Only step 0 fires: one stutter per bar, four passes of 6000 samples at
    // 0, -3, -6 and -9 dB. A restarted pass reads the slice's first sample
    // with the gain of the pass that just ended.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.repeats = 4.0f;
    rig.settings.decay = 3.0f;

    const auto wet = rig.run (rampInput (96000));

    auto gain = [] (int pass)
    { return pass == 0 ? 1.0f : std::pow (10.0f, (-3.0f * (float) pass) * 0.05f); };

    for (int t = 0; t < 96000; ++t)
    {
        float expected = 0.0f;
        const auto inPass = t - 5999;

        if (inPass >= 0 && inPass < 4 * 6000)
        {
            const auto pass = inPass / 6000;
            const auto offset = inPass % 6000;
            expected = ramp (offset) * gain (offset == 0 && pass > 0 ? pass - 1 : pass);
        }

        ASSERT_FLOAT_EQ (wet.getSample (0, t), expected) << "t = " << t;
    }

    EXPECT_NEAR (20.0 * std::log10 (gain (3)), -9.0, 1.0e-5);
}

TEST (StutterEngine, SixteenPassesAtTheLargestDecay)
{
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0 / 64.0; // 1500 samples per pass
    rig.settings.repeats = 16.0f;
    rig.settings.decay = 3.0f;

    const auto wet = rig.run (rampInput (96000));

    // Pass 15 plays at -45 dB (the ranges never reach the -100 dB cut), and
    // the stutter stops after the sixteenth pass.
    const auto lastPass = 5999 + 15 * 1500 + 10;
    EXPECT_FLOAT_EQ (wet.getSample (0, lastPass), ramp (10) * std::pow (10.0f, -45.0f * 0.05f));
    EXPECT_EQ (wet.getSample (0, 5999 + 16 * 1500 + 10), 0.0f);
}

TEST (StutterEngine, ReverseChancePlaysTheSliceBackwards)
{
    // Reverse chance 100 %: the stutter starts at the slice end and moves
    // down; the pass ends when the position falls just below the start.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.reverseChance = 1.0f;

    const auto wet = rig.run (rampInput (96000));

    for (int t = 0; t < 96000; ++t)
    {
        const auto expected = (t >= 5999 && t <= 11998) ? ramp (11998 - t) : 0.0f;
        ASSERT_EQ (wet.getSample (0, t), expected) << "t = " << t;
    }

    EXPECT_LT (rig.engine.getStartRate(), 0.0f);
}

TEST (StutterEngine, PitchChancePlaysAtTwiceTheSpeedThroughATwiceLongerSlice)
{
    // Pitch Shift 12 with no ramp: speed 2 for the whole pass, through 12000
    // ring samples from the slice's first; the pass lasts 6000 samples.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.pitchChance = 1.0f;
    rig.settings.pitchShift = 12.0f;

    const auto wet = rig.run (rampInput (24000));

    for (int t = 0; t < 24000; ++t)
    {
        const auto expected = (t >= 5999 && t < 5999 + 6000) ? ramp (2 * (t - 5999)) : 0.0f;
        ASSERT_EQ (wet.getSample (0, t), expected) << "t = " << t;
    }

    EXPECT_EQ (rig.engine.getStartRate(), 2.0f);
    EXPECT_EQ (rig.engine.getLoopEnd(), 12000);
}

TEST (StutterEngine, PitchRampGlidesTheSpeedTowardsNormalEachBlock)
{
    // With the ramp at 100 % the speed moves, within each block, from the
    // speed carried in towards 1 by 2 % of the difference times i / n; the
    // block's last speed is carried into the next. The ramp input makes the
    // wet sample equal to the read position + 1, so the positions can be
    // followed exactly.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0 / 4.0; // long enough that the pass does not end here
    rig.settings.pitchChance = 1.0f;
    rig.settings.pitchShift = 12.0f;
    rig.settings.pitchRamp = 1.0f;

    const auto n = rig.transport.blockSize;
    const auto wet = rig.run (rampInput (6000 + 8 * n));

    // The trigger falls on the last sample of block 15 (i = 374): that
    // sample reads the slice's start, and its speed is the one carried on.
    double position = 0.0;
    float carried = 2.0f;
    juce::int64 t = 5999;

    {
        const auto v = juce::jlimit (-4.0f, 4.0f, (float) (2.0 + (1.0 - 2.0) * (1.0 * 0.02) * (double) (float) (n - 1) / (double) (float) n));
        carried = v;
        ASSERT_NEAR (wet.getSample (0, (int) t), (float) (position + 1.0), 1.0e-3f);
        ++t;
    }

    for (int block = 0; block < 8 && t < wet.getNumSamples(); ++block)
    {
        float last = carried;

        for (int i = 0; i < n && t < wet.getNumSamples(); ++i, ++t)
        {
            const auto v = juce::jlimit (-4.0f, 4.0f, (float) ((double) carried + (1.0 - (double) carried) * 0.02 * (double) (float) i / (double) (float) n));
            position += v;
            last = v;
            ASSERT_NEAR (wet.getSample (0, (int) t), (float) (position + 1.0), 3.0e-3f) << "t = " << t;
        }

        // Per block the speed falls by at most 2 % of its distance to 1.
        EXPECT_LT (carried - last, 0.02f * (carried - 1.0f) + 1.0e-6f);
        EXPECT_GT (carried - last, 0.0f);
        carried = last;
    }

    EXPECT_NEAR (rig.engine.getPlaybackRate(), carried, 1.0e-6f);
}

TEST (StutterEngine, PitchRampRestartMovesTheSpeedTowardsNormal)
{
    // The sample that restarts a pass uses the restart speed
    // playbackRate + (1 - playbackRate) x ramp, unclamped; with the ramp at
    // 100 % the slice of the second pass is measured at speed 1.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0 / 64.0; // 1500 samples
    rig.settings.repeats = 2.0f;
    rig.settings.pitchChance = 1.0f;
    rig.settings.pitchShift = 12.0f;
    rig.settings.pitchRamp = 1.0f;

    int restartLoopEnd = -1;
    rig.afterBlock = [&] (juce::int64, int)
    {
        if (rig.engine.getRepeatCount() == 1 && restartLoopEnd < 0)
            restartLoopEnd = rig.engine.getLoopEnd();
    };

    rig.run (rampInput (12000));
    EXPECT_EQ (restartLoopEnd, 1500);
}

TEST (StutterEngine, SliceRunningPastTheRingEndWraps)
{
    // Step 15 with an eighth-bar slice: 90000 .. 6000 through the wrap point,
    // 12000 samples. Positions below 6000 are read after the next bar has
    // overwritten them.
    Rig rig;
    rig.setSteps ({ 15 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0 / 8.0;

    const auto wet = rig.run (rampInput (2 * 96000));

    for (int t = 95999; t < 95999 + 12000; ++t)
    {
        const auto index = (90000 + (t - 95999)) % 96000;
        const auto expected = t - 95999 < 12000 ? (index >= 90000 ? ramp (index) : ramp (96000 + index)) : 0.0f;
        ASSERT_EQ (wet.getSample (0, t), expected) << "t = " << t;
    }
}

TEST (StutterEngine, InterpolationAtTheLastRingSampleDoesNotReachIndexZero)
{
    // A fifth up (ratio 2^(7/12)) from step 15: the read position passes
    // between 95999 and 96000 at a fractional position, where the last ring
    // sample is repeated instead of blending towards index 0.
    Rig rig;
    rig.setSteps ({ 15 });
    rig.settings = sixteenthOnce();
    rig.settings.pitchChance = 1.0f;
    rig.settings.pitchShift = 7.0f;

    const auto wet = rig.run (rampInput (96000 + 6000));
    const auto ratio = (float) std::pow (2.0, 7.0 / 12.0);
    double position = 90000.0;
    int checked = 0;

    for (int t = 95999; t < 95999 + 6000; ++t)
    {
        // The firing sample reads the slice's start.
        if (t > 95999)
            position += ratio;

        if (position >= 96000.0)
            break;

        if (position > 95999.0)
        {
            EXPECT_EQ (wet.getSample (0, t), ramp (95999));
            ++checked;
        }
        else
        {
            ASSERT_NEAR (wet.getSample (0, t), (float) (position + 1.0), 0.02f) << "t = " << t;
        }
    }

    EXPECT_EQ (checked, 1);
}

TEST (StutterEngine, StepsCountSixteenthNotesWhileBoundariesSplitTheBar)
{
    // In 2/4 a bar is 48000 samples and its 16 boundaries are 3000 apart,
    // while the step handed to the draw is the sixteenth note (6000 samples)
    // of the block start's ppq, modulo 16. Only step 1 may fire; each
    // stutter is over long before the next boundary.
    Rig rig;
    rig.transport.numerator = 2;
    rig.setSteps ({ 1 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0 / 64.0;

    std::vector<juce::int64> starts;
    int lastStep = -1;
    rig.afterBlock = [&] (juce::int64 blockStart, int)
    {
        const auto step = rig.sequence.getCurrentStep();

        if (step >= 0 && lastStep < 0)
            starts.push_back (blockStart);

        lastStep = step;
    };

    constexpr int total = 4 * 48000;
    rig.run (rampInput (total));

    // Boundaries at t = 3000 j - 1 whose block starts in a sixteenth note
    // with index 1 modulo 16.
    std::vector<juce::int64> expected;

    for (juce::int64 j = 1; 3000 * j - 1 < total; ++j)
    {
        const auto t = 3000 * j - 1;
        const auto blockStart = t - t % 375;

        if ((blockStart / 6000) % 16 == 1)
            expected.push_back (blockStart);
    }

    EXPECT_EQ (starts, expected);
    ASSERT_GE (expected.size(), 2u);
    EXPECT_EQ (expected[0], 8625);  // bar step 3
    EXPECT_EQ (expected[1], 11625); // bar step 4
}

TEST (StutterEngine, WholeBarSliceRepeatsTheWholeBar)
{
    // "Length" 1: the slice ends where it starts; each pass plays the whole
    // ring once.
    Rig rig;
    rig.setSteps ({ 0 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 1.0;
    rig.settings.repeats = 2.0f;
    rig.settings.decay = 3.0f;

    // Only the first bar's step fires, so that nothing replaces the stutter.
    rig.afterBlock = [&] (juce::int64, int)
    {
        if (rig.sequence.getCurrentStep() >= 0)
            rig.sequence.setStep (0, 0.0f);
    };

    const auto wet = rig.run (rampInput (3 * 96000));
    const auto g1 = std::pow (10.0f, -3.0f * 0.05f);

    // Pass 0 from t = 5999 reads ring[m]; by the time it reads an index
    // the next bar has already recorded over the indices below the play
    // position.
    EXPECT_EQ (wet.getSample (0, 5999), ramp (0));
    EXPECT_EQ (wet.getSample (0, 5999 + 95999), ramp (95999));
    EXPECT_EQ (wet.getSample (0, 5999 + 96000), ramp (96000 + 0)); // restart reads index 0, full gain
    EXPECT_FLOAT_EQ (wet.getSample (0, 5999 + 96001), ramp (96000 + 1) * g1);
    EXPECT_FLOAT_EQ (wet.getSample (0, 5999 + 96000 + 95999), ramp (96000 + 95999) * g1);
    EXPECT_EQ (wet.getSample (0, 5999 + 2 * 96000), 0.0f);
}

TEST (StutterEngine, TempoChangeResizesAndClearsTheRing)
{
    Rig rig;
    rig.run (rampInput (96000));
    EXPECT_EQ (rig.engine.getRingLength(), 96000);

    {
        const auto capture = rig.engine.readCapture();
        EXPECT_EQ (capture->samples.getSample (0, 50000), ramp (50000));
    }

    // At 100 bpm the bar is 115200 samples; the block starts at bar position 0.
    rig.transport.bpm = 100.0;
    juce::AudioBuffer<float> block (2, 375);
    block.clear();
    block.setSample (0, 0, 5.0f);
    rig.engine.process (block, positionAt (rig.transport, 0), 48000.0, rig.settings);

    EXPECT_EQ (rig.engine.getRingLength(), 115200);
    const auto capture = rig.engine.readCapture();
    EXPECT_EQ (capture->samples.getSample (0, 0), 5.0f);
    EXPECT_EQ (capture->samples.getMagnitude (0, 1, 115199), 0.0f);
}

TEST (StutterEngine, MonoInputLeavesTheSecondWetChannelSilent)
{
    Rig rig;
    rig.setAllSteps (1.0f);
    rig.settings = sixteenthOnce();

    const auto wet = rig.run (rampInput (30000, 1));
    EXPECT_GT (wet.getMagnitude (0, 0, 30000), 0.0f);
    EXPECT_EQ (wet.getMagnitude (1, 0, 30000), 0.0f);
}

TEST (StutterEngine, BarLengthRule)
{
    struct Case
    {
        double bpm;
        int numerator;
        double sampleRate;
        bool hasSignature;
        int expected;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const auto c : { Case { 120.0, 4, 48000.0, true, 96000 },
                          Case { 90.0, 3, 44100.0, true, 88200 },
                          Case { 120.0, 1, 48000.0, true, 48000 }, // numerator limited to 2..20
                          Case { 120.0, 32, 48000.0, true, 480000 },
                          Case { 120.0, 4, 0.0, true, 44100 },      // no sample rate
                          Case { 120.0, 4, 48000.0, false, 44100 }, // no time signature
                          Case { 0.0, 4, 48000.0, true, 96000 },    // tempo 0 counts as absent
                          Case { -60.0, 4, 48000.0, true, 96000 },  // negative tempo too
                          Case { nan, 4, 48000.0, true, 96000 },    // and a tempo that is not a number
                          Case { 120.0, 4, 1.0e-6, true, 1 } })     // never an empty ring
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);

        if (c.hasSignature)
            position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });

        EXPECT_EQ (StutterEngine::samplesPerBar (position, c.sampleRate), c.expected) << c.bpm << " bpm, " << c.numerator << ", " << c.sampleRate;
    }

    juce::AudioPlayHead::PositionInfo noTempo;
    noTempo.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    EXPECT_EQ (StutterEngine::samplesPerBar (noTempo, 48000.0), 96000);
}

TEST (StutterEngine, BarPhaseRule)
{
    struct Case
    {
        double ppq;
        int numerator;
        double bpm;
        double expected;
    };

    for (const auto c : { Case { 2.0, 4, 120.0, 0.5 },
                          Case { 9.0, 4, 120.0, 0.25 },
                          Case { 4.5, 3, 120.0, 0.5 },
                          Case { -1.0, 4, 120.0, 0.0 },  // negative ppq gives 0
                          Case { 2.0, 4, 0.0, 0.0 },     // tempo 0: phase 0
                          Case { 1.0, 1, 120.0, 0.5 } }) // numerator limited to 2
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });
        position.setPpqPosition (c.ppq);
        EXPECT_DOUBLE_EQ (StutterEngine::barPhase (position), c.expected) << c.ppq;
    }
}

TEST (StutterEngine, ZeroTempoKeepsARingAndRecordsAtBarStart)
{
    Rig rig;
    rig.transport.bpm = 0.0;
    rig.setAllSteps (1.0f);
    rig.settings = sixteenthOnce();

    const auto wet = rig.run (rampInput (4000));
    EXPECT_EQ (rig.engine.getRingLength(), 96000);

    for (int t = 0; t < 4000; ++t)
        ASSERT_TRUE (std::isfinite (wet.getSample (0, t)));

    // Every block is recorded at bar position 0.
    const auto capture = rig.engine.readCapture();
    EXPECT_EQ (capture->samples.getSample (0, 0), ramp (3750));
}

TEST (StutterEngine, BlockLongerThanTheRingKeepsItsLastRingLengthSamples)
{
    // 1 kHz at 120 bpm in 4/4: a 2000-sample bar; one block of 5000 samples
    // starting at bar position 0. Sample j lands at j modulo 2000.
    Rig rig;
    rig.transport.sampleRate = 1000.0;
    const auto input = rampInput (5000);
    rig.engine.process (input, positionAt (rig.transport, 0), 1000.0, rig.settings);

    ASSERT_EQ (rig.engine.getRingLength(), 2000);
    const auto capture = rig.engine.readCapture();

    for (int k = 0; k < 2000; ++k)
        ASSERT_EQ (capture->samples.getSample (0, k), ramp (k < 1000 ? 4000 + k : 2000 + k)) << k;
}

TEST (StutterEngine, ShrinkingBarBringsThePlaybackStateIntoTheRing)
{
    // A stutter that plays near the end of a long bar keeps playing when the
    // bar becomes much shorter; every read stays inside the new ring.
    Rig rig;
    rig.transport.bpm = 60.0; // 192000-sample bar
    rig.setSteps ({ 15 });
    rig.settings = sixteenthOnce();
    rig.settings.length = 0.5;
    rig.settings.repeats = 16.0f;
    rig.run (rampInput (192000));

    ASSERT_GE (rig.sequence.getCurrentStep(), 0);
    ASSERT_GT (rig.engine.getLoopStart(), 150000);

    rig.transport.bpm = 240.0; // 48000-sample bar
    const auto wet = rig.run (rampInput (48000), 192000);

    EXPECT_EQ (rig.engine.getRingLength(), 48000);
    EXPECT_LT (rig.engine.getLoopStart(), 48000);
    EXPECT_LT (rig.engine.getLoopEnd(), 48000);
    EXPECT_LT (rig.engine.getReadPosition(), 48000.0);

    for (int t = 0; t < wet.getNumSamples(); ++t)
        ASSERT_TRUE (std::isfinite (wet.getSample (0, t)));
}

TEST (StutterEngine, SettingsAreLimitedToTheParameterRanges)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    StutterEngine::Settings wild;
    wild.length = 5.0;
    wild.repeats = nan;
    wild.decay = -4.0f;
    wild.reverseChance = 3.0f;
    wild.pitchChance = nan;
    wild.pitchShift = 40.0f;
    wild.pitchRamp = std::numeric_limits<float>::infinity();

    const auto s = wild.sanitised();
    EXPECT_EQ (s.length, 1.0);
    EXPECT_EQ (s.repeats, 8.0f);
    EXPECT_EQ (s.decay, 0.0f);
    EXPECT_EQ (s.reverseChance, 1.0f);
    EXPECT_EQ (s.pitchChance, 0.0f);
    EXPECT_EQ (s.pitchShift, 12.0f);
    EXPECT_EQ (s.pitchRamp, 0.5f);

    wild.length = std::numeric_limits<double>::quiet_NaN();
    wild.repeats = 0.0f;
    EXPECT_EQ (wild.sanitised().length, 0.5);
    EXPECT_EQ (wild.sanitised().repeats, 1.0f);
    wild.length = 0.0;
    EXPECT_EQ (wild.sanitised().length, 1.0 / 64.0);
}

TEST (StutterEngine, PrepareShrinksAndClearsBothBuffers)
{
    Rig rig;
    rig.run (rampInput (3000));
    rig.engine.prepare (256);

    EXPECT_EQ (rig.engine.getRingLength(), 256);
    EXPECT_EQ (rig.engine.getWetBuffer().getNumSamples(), 256);
    EXPECT_EQ (rig.engine.readCapture()->samples.getMagnitude (0, 0, 256), 0.0f);
}

TEST (StutterEngine, BarChangesWithinThePreparedRoomKeepTheRing)
{
    // prepare makes room for 4 s: 120 and 90 bpm bars fit, so a tempo change
    // only moves the ring's length; a 40 bpm bar (6 s) needs a larger ring.
    Rig rig;
    rig.engine.prepare (375, 96000, 48000.0);
    ASSERT_EQ (rig.engine.getRingCapacity(), 192000);

    const auto* prepared = rig.engine.readCapture().get();
    rig.run (rampInput (3000));
    EXPECT_EQ (rig.engine.getRingLength(), 96000);

    rig.transport.bpm = 90.0;
    rig.run (rampInput (3000));
    EXPECT_EQ (rig.engine.getRingLength(), 128000);
    EXPECT_EQ (rig.engine.readCapture().get(), prepared);

    // The larger ring is made by the Ring Maker thread; until it arrives the
    // engine stays silent and keeps its ring.
    rig.transport.bpm = 40.0;
    rig.setAllSteps (1.0f);
    const auto waiting = rig.run (rampInput (375));
    EXPECT_TRUE (rig.engine.isWaitingForRing());
    EXPECT_EQ (waiting.getMagnitude (0, 0, 375), 0.0f);
    EXPECT_EQ (rig.engine.readCapture().get(), prepared);

    for (int tries = 0; tries < 1000 && rig.engine.getRingLength() != 288000; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        rig.run (rampInput (375));
    }

    EXPECT_FALSE (rig.engine.isWaitingForRing());
    EXPECT_EQ (rig.engine.getRingLength(), 288000);
    EXPECT_NE (rig.engine.readCapture().get(), prepared);
    EXPECT_GE (rig.engine.getRingCapacity(), 288000);
}

TEST (StutterEngine, ALargerRingArrivesWithoutTheAudioThreadAllocating)
{
    // A tempo drop to 30 bpm in 12/8 (a 24 s bar: the numerator counts
    // quarter notes) while every step fires: the audio side neither
    // allocates nor frees, is silent while it waits, and plays again once
    // the ring has arrived.
    Rig rig;
    rig.setAllSteps (1.0f);
    rig.run (rampInput (96000));

    rig.transport.bpm = 30.0;
    rig.transport.numerator = 12;
    rig.transport.denominator = 8;
    const auto bar = StutterEngine::samplesPerBar (positionAt (rig.transport, 0), rig.transport.sampleRate);
    ASSERT_EQ (bar, 1152000);

    std::size_t allocations = 0;
    juce::int64 start = 96000;
    auto silentWhileWaiting = true;
    juce::AudioBuffer<float> block = rampInput (375);

    for (int tries = 0; tries < 2000 && rig.engine.getRingLength() != bar; ++tries)
    {
        {
            const ScopedAllocationCounter counter;
            rig.engine.process (block, positionAt (rig.transport, start), rig.transport.sampleRate, rig.settings);
            allocations += counter.getCount();
        }

        if (rig.engine.isWaitingForRing() && rig.engine.getWetBuffer().getMagnitude (0, 0, 375) != 0.0f)
            silentWhileWaiting = false;

        start += 375;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (silentWhileWaiting);
    ASSERT_EQ (rig.engine.getRingLength(), bar);

    // The engine records into the new ring again.
    rig.run (rampInput (3750), start);
    EXPECT_GT (rig.engine.readCapture()->samples.getMagnitude (0, 0, bar), 0.0f);
}

TEST (StutterEngine, EditorReadsTheRingWhileTheBarChanges)
{
    // A reader on another thread keeps whatever ring it started with; every
    // ring it sees is whole, its length within its storage.
    Rig rig;
    rig.engine.prepare (375, 96000, 48000.0);
    std::atomic<bool> stop { false }, broken { false };

    std::thread editor ([&]
                        {
                            while (! stop)
                            {
                                const auto capture = rig.engine.readCapture();
                                const auto length = capture->getLength();

                                if (length < 1 || length > capture->getCapacity())
                                    broken = true;

                                float sum = 0.0f;

                                for (int i = 0; i < length; i += 97)
                                    sum += capture->samples.getSample (0, i);

                                if (! std::isfinite (sum))
                                    broken = true;
                            } });

    const double tempi[] = { 120.0, 30.0, 200.0, 15.0, 90.0 };

    for (int round = 0; round < 40; ++round)
    {
        rig.transport.bpm = tempi[round % 5];
        rig.run (rampInput (750), round * 750);
    }

    stop = true;
    editor.join();
    EXPECT_FALSE (broken);
}

namespace
{
/** Wet samples of a ramp input (t + 1 on channel 0, so each value names the
    sample it was recorded from) are checked to come from the bar just
    recorded: a value from an earlier bar is a ring slot the recording
    missed. */
struct HostStyleCase
{
    double sampleRate;
    double bpm;
    int blockSize;
};
} // namespace

TEST (StutterEngine, HostStylePositionsReplayOnlyTheBarJustRecorded)
{
    // Every step fires; each repeats the sixteenth just recorded once. The
    // play head computes ppq from the sample count as hosts do, starting a
    // whole number of bars in, where the rounding shows.
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto bpm : { 120.0, 128.0 })
        {
            for (const auto blockSize : { 1, 64, 128, 441, 512, 4096 })
            {
                const auto where = "at " + std::to_string ((int) sampleRate) + " Hz, " + std::to_string ((int) bpm)
                                   + " bpm, blocks of " + std::to_string (blockSize);
                Rig rig;
                rig.transport.sampleRate = sampleRate;
                rig.transport.bpm = bpm;
                rig.transport.blockSize = blockSize;
                rig.engine.prepare (blockSize, 0, sampleRate);
                rig.setAllSteps (1.0f);
                rig.settings = sixteenthOnce();

                // The true bar: 60 / bpm x 4 x rate samples (82687.5 at 44.1 kHz and 128 bpm).
                const auto trueBar = 240.0 / bpm * sampleRate;
                const auto firstSample = (juce::int64) (trueBar * 200.0);
                const auto spb = StutterEngine::samplesPerBar (positionAt (rig.transport, firstSample), sampleRate);
                const auto total = (int) (trueBar * 2.5);

                // The input counts samples since firstSample.
                const auto wet = rig.run (rampInput (total), firstSample);

                int stale = 0, silent = 0, checked = 0;
                const auto sixteenth = trueBar / 16.0;

                for (int t = (int) sixteenth + 2; t < total; ++t)
                {
                    const auto value = wet.getSample (0, t);

                    if (value == 0.0f)
                    {
                        ++silent;
                        continue;
                    }

                    ++checked;
                    const auto source = (double) value - 1.0;
                    const auto age = (double) t - source;

                    // A repeat is at most one sixteenth plus one slice old.
                    if (! (age >= 0.0 && age <= 2.0 * sixteenth + 2.0))
                        ++stale;
                }

                EXPECT_EQ (stale, 0) << where;
                EXPECT_GT (checked, total * 9 / 10) << where;
                // One sample per sixteenth at most falls between a slice's
                // end and the next boundary.
                EXPECT_LE (silent, 2 * 16 * 3) << where;
                EXPECT_EQ (rig.engine.getRingLength(), spb) << where;
            }
        }
    }
}

TEST (StutterEngine, StepBoundariesFireOnceOnTheirSampleAtEveryBlockSize)
{
    // Only step 3 fires, "Repeats" 1: the repeat must start on the same
    // output sample whatever the block size.
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto bpm : { 120.0, 128.0 })
        {
            std::vector<int> reference;

            for (const auto blockSize : { 1, 64, 128, 441, 512, 4096 })
            {
                Rig rig;
                rig.transport.sampleRate = sampleRate;
                rig.transport.bpm = bpm;
                rig.transport.blockSize = blockSize;
                rig.engine.prepare (blockSize, 0, sampleRate);
                rig.setSteps ({ 3 });
                rig.settings = sixteenthOnce();

                const auto trueBar = 240.0 / bpm * sampleRate;
                const auto wet = rig.run (rampInput ((int) (trueBar * 3.0)), (juce::int64) (trueBar * 100.0));

                std::vector<int> starts;

                for (int t = 1; t < wet.getNumSamples(); ++t)
                    if (wet.getSample (0, t) != 0.0f && wet.getSample (0, t - 1) == 0.0f)
                        starts.push_back (t);

                EXPECT_EQ (starts.size(), 3u) << sampleRate << " Hz, " << bpm << " bpm, blocks of " << blockSize;

                if (reference.empty())
                    reference = starts;
                else
                    EXPECT_EQ (starts, reference) << sampleRate << " Hz, " << bpm << " bpm, blocks of " << blockSize;
            }
        }
    }
}

TEST (StutterEngine, EveryRestartedPassLastsOneLengthAtTheSpeedItWasMeasuredFor)
{
    // "Pitch Shift" 12 on every trigger, only step 0 fires, "Length" 1/16
    // (6000 samples), four passes. The input holds the bar position + 1 in
    // every bar, so a wet sample names the ring position it was read from.
    // With "Pitch Ramp" 100 % every pass after the first plays at speed 1,
    // with 0 % at speed 2; either way it lasts 6000 output samples.
    for (const auto ramp : { 0.0f, 1.0f })
    {
        for (const auto blockSize : { 64, 512, 2048 })
        {
            const auto where = "ramp " + std::to_string (ramp) + ", blocks of " + std::to_string (blockSize);
            Rig rig;
            rig.transport.blockSize = blockSize;
            rig.engine.prepare (blockSize, 0, rig.transport.sampleRate);
            rig.setSteps ({ 0 });
            rig.settings = sixteenthOnce();
            rig.settings.repeats = 4.0f;
            rig.settings.pitchChance = 1.0f;
            rig.settings.pitchShift = 12.0f;
            rig.settings.pitchRamp = ramp;

            juce::AudioBuffer<float> input (2, 2 * 96000);

            for (int t = 0; t < input.getNumSamples(); ++t)
                for (int c = 0; c < 2; ++c)
                    input.setSample (c, t, (float) (t % 96000 + 1));

            const auto wet = rig.run (input);

            // Every pass starts where the wet signal reads ring position 0
            // (value 1), the first on its step's boundary; the second bar's
            // stutter is the one measured, over a ring that holds the whole
            // previous bar.
            std::vector<int> passStarts;
            int end = -1;

            for (int t = 96000; t < wet.getNumSamples(); ++t)
            {
                if (wet.getSample (0, t) == 1.0f)
                    passStarts.push_back (t);

                if (passStarts.size() > 1 && end < 0 && wet.getSample (0, t) == 0.0f)
                    end = t;
            }

            ASSERT_EQ (passStarts.size(), 4u) << where;
            passStarts.push_back (end);
            const auto speed = ramp == 1.0f ? 1.0f : 2.0f;

            // Without a glide the first pass keeps its speed of 2 too.
            for (size_t pass = ramp == 0.0f ? 0 : 1; pass < 4; ++pass)
            {
                const auto length = passStarts[pass + 1] - passStarts[pass];
                EXPECT_NEAR (length, 6000, 1) << where << ", pass " << pass;

                for (int t = passStarts[pass] + 1; t < passStarts[pass + 1] - 1; ++t)
                {
                    const auto step = wet.getSample (0, t) - wet.getSample (0, t - 1);
                    ASSERT_EQ (step, speed) << where << ", pass " << pass << ", t = " << t;
                }
            }
        }
    }
}

namespace
{
struct SineCase
{
    const char* name;
    double length; // bars
    float repeats;
    float reverse;    // "Reverse Chance", 0..1
    float pitchShift; // semitones, with "Pitch Chance" 100 % when not 0
};
} // namespace

TEST (StutterEngine, PassesOfASineHaveNoOutlierAtTheirBoundaries)
{
    // Every step fires. Channel 0 carries a sine of 459 cycles per bar, so
    // that the ring always holds one seamless period of it; channel 1 the
    // bar position + 1, which names the ring position each wet sample was
    // read from. A pass's hard start and end show as a break in that
    // position with a continuing run on its other side; a wet sample whose
    // position continues from neither neighbour is a sample from another
    // place, and no second difference of the sine away from the hard starts
    // and ends may exceed twice the input's (times the speed squared: a pass
    // at speed s plays the sine s times faster).
    for (const auto c : { SineCase { "forward", 1.0 / 16.0, 1.0f, 0.0f, 0.0f },
                          SineCase { "reverse", 1.0 / 16.0, 1.0f, 1.0f, 0.0f },
                          SineCase { "reverse, four passes", 1.0 / 16.0, 4.0f, 1.0f, 0.0f },
                          SineCase { "octave up, two passes a step", 1.0 / 32.0, 2.0f, 0.0f, 12.0f },
                          SineCase { "octave up, four passes", 1.0 / 32.0, 4.0f, 0.0f, 12.0f },
                          SineCase { "octave down", 1.0 / 16.0, 4.0f, 0.0f, -12.0f },
                          SineCase { "reverse octave up", 1.0 / 32.0, 4.0f, 1.0f, 12.0f },
                          SineCase { "reverse octave down", 1.0 / 16.0, 4.0f, 1.0f, -12.0f } })
    {
        for (const auto blockSize : { 64, 441 })
        {
            const auto where = std::string (c.name) + ", blocks of " + std::to_string (blockSize);
            Rig rig;
            rig.transport.blockSize = blockSize;
            rig.engine.prepare (blockSize, 0, rig.transport.sampleRate);
            rig.setAllSteps (1.0f);
            rig.settings = sixteenthOnce();
            rig.settings.length = c.length;
            rig.settings.repeats = c.repeats;
            rig.settings.reverseChance = c.reverse;
            rig.settings.pitchChance = c.pitchShift != 0.0f ? 1.0f : 0.0f;
            rig.settings.pitchShift = c.pitchShift;

            constexpr int bar = 96000;
            const auto total = bar + 3 * 6000;
            juce::AudioBuffer<float> input (2, total);

            for (int t = 0; t < total; ++t)
            {
                const auto phase = juce::MathConstants<double>::twoPi * 459.0 * (double) (t % bar) / (double) bar;
                input.setSample (0, t, (float) (0.5 * std::sin (phase)));
                input.setSample (1, t, (float) (t % bar + 1));
            }

            const auto wet = rig.run (input);
            const auto speed = (double) std::pow (2.0f, c.pitchShift / 12.0f) * (c.reverse > 0.0f ? -1.0 : 1.0);
            const auto* y = wet.getReadPointer (0);
            const auto* position = wet.getReadPointer (1);

            const auto continues = [&] (int j)
            {
                auto step = (double) position[j + 1] - (double) position[j];

                if (step > bar / 2)
                    step -= bar;
                else if (step < -bar / 2)
                    step += bar;

                return std::abs (step - speed) < 1.0e-3;
            };

            auto inputCurve = 0.0f;

            for (int t = 1; t + 1 < total; ++t)
                inputCurve = std::max (inputCurve, std::abs (input.getSample (0, t - 1) - 2.0f * input.getSample (0, t) + input.getSample (0, t + 1)));

            const auto limit = 2.0 * (double) inputCurve * std::max (1.0, speed * speed);
            int silent = 0, islands = 0, outliers = 0;

            // From the second boundary on: every read is of recorded samples.
            for (int t = 2 * 6000; t + 1 < total; ++t)
            {
                if (position[t] == 0.0f)
                    ++silent;

                const auto fromPrevious = continues (t - 1);
                const auto intoNext = continues (t);

                if (fromPrevious != intoNext)
                    continue;

                if (! fromPrevious)
                    ++islands;

                if (std::abs ((double) y[t - 1] - 2.0 * (double) y[t] + (double) y[t + 1]) > limit)
                    ++outliers;
            }

            // Every pass lasts until the next one or the next boundary.
            EXPECT_EQ (silent, 0) << where;
            EXPECT_EQ (islands, 0) << where;
            EXPECT_EQ (outliers, 0) << where;
        }
    }
}

TEST (StutterEngine, PrepareGivesTheRingTheTransportsBarAlready)
{
    // The first block after prepare finds the ring at its bar's length, with
    // nothing to clear; a bar that differs still starts from silence.
    Rig rig;
    rig.engine.prepare (375, 96000, 48000.0);
    EXPECT_EQ (rig.engine.getRingLength(), 96000);

    const auto wet = rig.run (rampInput (375));
    EXPECT_EQ (rig.engine.getRingLength(), 96000);
    EXPECT_EQ (wet.getMagnitude (0, 0, 375), 0.0f);

    // What was recorded before prepare is gone, also when the next bar is
    // longer: here 128000 samples, recorded from bar position 64000 on.
    rig.engine.prepare (375, 96000, 48000.0);
    rig.transport.bpm = 90.0;
    rig.run (rampInput (375), 64000);
    EXPECT_EQ (rig.engine.getRingLength(), 128000);
    const auto capture = rig.engine.readCapture();
    EXPECT_EQ (capture->samples.getMagnitude (0, 0, 64000), 0.0f);
    EXPECT_EQ (capture->samples.getSample (0, 64000), ramp (0));
    EXPECT_EQ (capture->samples.getMagnitude (0, 64375, 128000 - 64375), 0.0f);
}
