/*
 * Drives BlepOscillator through its public calls and compares the samples, queued events, phase
 * and saved state with values worked out by hand. Most tests configure an oscillator with startAt
 * and then follow one of two paths: renderBlock, whose output is checked as audio, or renderRaw,
 * after which the pending events can be read by index. The phase starts at 0.01 and moves on by
 * one increment before each sample is read, and the expected angles and crossing times are all
 * built on that. Gains ramp across a block, so tests of a steady level render one block or more
 * before they measure.
 */
#include "effect/BlepOscillator.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Converts a frequency to the phase step in radians per sample. For example, 441 Hz at 44100 Hz is
// a hundredth of a cycle, about 0.0628.
float incrementFor (double hz)
{
    return (float) (twoPi * hz / sampleRate);
}

/** Renders numBlocks blocks of blockSize samples of channel 0. */
std::vector<float> renderChannel0 (BlepOscillator& osc, int numBlocks, int blockSize, int channel = 0)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        // A new AudioBuffer holds uninitialised memory and this one is used again for each block,
        // so without the clear the copied samples could contain something other than this block's
        // output.
        block.clear();
        osc.renderBlock (block, blockSize);
        out.insert (out.end(), block.getReadPointer (channel), block.getReadPointer (channel) + blockSize);
    }

    return out;
}

/** Energy of a signal that does not lie on a harmonic of the fundamental
    bin: everything a naive waveform folds back from above half the sample
    rate. The fundamental sits exactly on a bin, so harmonics are bins too. */
double aliasEnergy (const std::vector<float>& signal, int fundamentalBin)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    // The copy below starts 16384 samples before the end, so a shorter signal would be read from
    // before its beginning. The callers' 40 blocks of 512 give 20480 samples.
    jassert ((int) signal.size() >= size);

    // The frequency-only transform works in place and needs room for twice the FFT size; the
    // second half stays zero.
    std::vector<float> data (2 * size, 0.0f);
    // Taking the end of the signal leaves out the start-up, including the gain ramp of the first
    // block. Of 20480 samples the first 4096 are skipped.
    std::copy (signal.end() - size, signal.end(), data.begin());
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::blackmanHarris, false);
    window.multiplyWithWindowingTable (data.data(), size);

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    double alias = 0.0;

    for (int bin = 8; bin < size / 2; ++bin) // above DC and its window leakage
    {
        // Rounds to the closest multiple of the fundamental. With 1229, bin 2000 is nearest to
        // 2458 and counts as alias, while bin 1232 is 3 bins from the fundamental and is left out
        // as window leakage. The seventh harmonic, at 8603, lies above bin 8192 and folds back to
        // 7781, which is 407 bins from the sixth harmonic at 7374, so it counts.
        const auto nearest = (int) std::lround ((double) bin / fundamentalBin) * fundamentalBin;

        if (std::abs (bin - nearest) > 6)
            alias += (double) data[(size_t) bin] * data[(size_t) bin];
    }

    return alias;
}

// Brings a new oscillator into a running state with a non-zero increment. Tests that need another
// setter before the increment, such as setPitchOffset, make these calls themselves.
void startAt (BlepOscillator& osc, int type, int mode, float inc)
{
    osc.prepare ((float) sampleRate);
    osc.setWaveType (type);
    osc.setRenderMode (mode);
    osc.setIncrement (inc);
}
} // namespace

TEST (BlepOscillator, BandLimitingRemovesMostAliasingOfSquareAndSaw)
{
    // 1229 bins of 16384 at 44.1 kHz: a fundamental of about 3308 Hz whose
    // harmonics fold back between the harmonics.
    constexpr int fundamentalBin = 1229;
    // Derived from the bin number, so that exactly 1229 cycles fit into the 16384 analysed
    // samples. A rounded frequency would spread the harmonics over neighbouring bins and spoil the
    // split between harmonic and alias energy.
    const auto inc = incrementFor (sampleRate * fundamentalBin / 16384.0);

    for (const auto type : { (int) BlepOscillator::square, (int) BlepOscillator::fallingSaw, (int) BlepOscillator::risingSaw })
    {
        BlepOscillator naive, limited;
        startAt (naive, type, BlepOscillator::plain, inc);
        startAt (limited, type, BlepOscillator::bandLimited, inc);

        const auto naiveAlias = aliasEnergy (renderChannel0 (naive, 40, 512), fundamentalBin);
        const auto limitedAlias = aliasEnergy (renderChannel0 (limited, 40, 512), fundamentalBin);

        // With no alias energy in the naive signal, the limit below would be 0 and the ratio in
        // the message meaningless, so the test stops here.
        ASSERT_GT (naiveAlias, 0.0);
        // At least 20 dB less alias energy than the naive waveform.
        EXPECT_LT (limitedAlias, naiveAlias * std::pow (10.0, -2.0)) << "type " << type
                                                                     << ": " << 10.0 * std::log10 (limitedAlias / naiveAlias) << " dB";
    }
}

TEST (BlepOscillator, ToneFilterIsAButterworthHighPassAtHalfTheMasterFrequency)
{
    // A band-limited sine at 2 kHz passes the high-pass at 1 kHz with the
    // Butterworth gain 1 / sqrt (1 + (fc / f)^4), after the -3 dB pan law.
    BlepOscillator osc;
    startAt (osc, BlepOscillator::sine, BlepOscillator::bandLimited, incrementFor (2000.0));
    // 8820 samples hold 400 cycles of 2 kHz. The sine repeats only every 441 samples, so the
    // waveform is sampled at many different angles and the largest sample comes very close to the
    // true peak.
    const auto out = renderChannel0 (osc, 20, 441);
    // The high-pass corner is half the oscillator frequency, hence 0.5 to the fourth power. The
    // pan law gives 0.708 and the filter divides it by 1.031, which leaves about 0.687.
    const auto expected = std::pow (10.0, -3.0 / 20.0) / std::sqrt (1.0 + std::pow (0.5, 4.0));
    float peak = 0.0f;

    // Only the second half is measured, from sample 4410 on, so that the gain ramp and the
    // filter's settling do not count towards the peak.
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max (peak, std::abs (out[i]));

    EXPECT_NEAR (peak, expected, 0.01 * expected);
}

TEST (BlepOscillator, StoppedOrTooFastOscillatorRendersNothing)
{
    BlepOscillator fresh;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    fresh.renderBlock (block, 64);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);

    // Without an increment the phase must also stay at its start value of 0.01 when the oscillator
    // is advanced without rendering.
    fresh.advance (64);
    EXPECT_EQ (fresh.getPhase(), 0.01f);

    BlepOscillator fast;
    fast.setWaveType (BlepOscillator::sine);
    // Just above pi, so more than half a cycle per sample: a frequency beyond half the sample
    // rate. The oscillator must stay silent and leave its phase alone.
    fast.setIncrement (3.2f);
    fast.renderBlock (block, 64);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (fast.getPhase(), 0.01f);
}

TEST (BlepOscillator, PlainSineFollowsTheAngleWithTheCentrePanLaw)
{
    BlepOscillator osc;
    startAt (osc, BlepOscillator::sine, BlepOscillator::plain, incrementFor (441.0));
    const auto left = renderChannel0 (osc, 1, 256);

    // Sample i is read at phase 0.01 + (i + 1) x increment; the first block
    // ramps its gain from 0 to -3 dB.
    const auto gain = std::pow (10.0, -3.0 / 20.0);

    for (int i = 0; i < 256; ++i)
    {
        // The phase moves before the sample is read, so sample 0 is already at 0.01 + 0.0628 =
        // 0.0728 and not at 0.01.
        const auto angle = 0.01 + (i + 1) * (double) incrementFor (441.0);
        // The ramp reaches i / 256 of the final gain at sample i: the first sample is 0 and sample
        // 128 has half the gain, about 0.354.
        const auto expected = std::sin (angle) * gain * i / 256.0;
        EXPECT_NEAR (left[(size_t) i], expected, 1.0e-3) << i;
    }

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    // The second block runs at the full gain, and its angles go on from sample 256 because
    // renderBlock itself moves the phase.
    osc.renderBlock (block, 256);

    for (int i = 0; i < 256; ++i)
    {
        // No pan has been set, so equal channels show that the default position is the centre.
        EXPECT_NEAR (block.getSample (0, i), block.getSample (1, i), 1.0e-6f);
        const auto angle = 0.01 + (256 + i + 1) * (double) incrementFor (441.0);
        EXPECT_NEAR (block.getSample (0, i), std::sin (angle) * gain, 1.0e-3) << i;
    }
}

TEST (BlepOscillator, PanIsLimitedAndStereoInvertsTheRightChannel)
{
    struct Case
    {
        float pan;
        float storedPan;
    };

    // The ends of the range are pulled in by 0.01, so neither 0 nor 1 is ever kept as the pan.
    for (const auto c : { Case { 0.0f, 0.01f }, Case { 1.0f, 0.99f } })
    {
        BlepOscillator osc;
        startAt (osc, BlepOscillator::square, BlepOscillator::plain, incrementFor (100.0));
        osc.setPan (c.pan);
        // A block is rendered before the pan is read back, so the check also covers the value that
        // is left after rendering.
        renderChannel0 (osc, 1, 32);
        EXPECT_EQ (osc.getPan(), c.storedPan);
    }

    BlepOscillator osc;
    startAt (osc, BlepOscillator::square, BlepOscillator::plain, incrementFor (100.0));
    osc.setStereo (true);
    juce::AudioBuffer<float> block (2, 128);

    // The buffer keeps the second block, which lies past the initial gain ramp. At 100 Hz the
    // square changes sign near sample 219, inside that block, so the inversion is checked for both
    // levels.
    for (int b = 0; b < 2; ++b)
    {
        block.clear();
        osc.renderBlock (block, 128);
    }

    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (block.getSample (1, i), -block.getSample (0, i));
}

TEST (BlepOscillator, VolumeZeroRampsDownThenStopsTheOscillator)
{
    BlepOscillator osc;
    startAt (osc, BlepOscillator::square, BlepOscillator::plain, incrementFor (100.0));
    // Lets the initial ramp from 0 finish, so that the next block starts from the full -3 dB gain.
    renderChannel0 (osc, 2, 64);

    // The change takes effect as a ramp over the next block, not as a jump, which would click.
    osc.setVolume (0.0f);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    osc.renderBlock (block, 64);

    // A square of level 1 ramped from -3 dB to 0 over the block.
    const auto gain = std::pow (10.0f, -3.0f / 20.0f);
    EXPECT_NEAR (std::abs (block.getSample (0, 0)), gain, 1.0e-4f);
    // The ramp reaches 0 only after the last sample: sample 63 still has 1 - 63 / 64 of the gain,
    // about 0.011.
    EXPECT_NEAR (std::abs (block.getSample (0, 63)), gain / 64.0f, 1.0e-4f);

    // Read after the fade-out block. From here on the oscillator counts as stopped, so the next
    // block must neither sound nor move the phase.
    const auto phase = osc.getPhase();
    block.clear();
    osc.renderBlock (block, 64);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (osc.getPhase(), phase);
}

TEST (BlepOscillator, SquareAndSawStepsSitAtTheirCrossings)
{
    struct Case
    {
        int type;
        // The height is the value before the jump minus the value after it. The square falls from
        // 1 to -1 at pi, which gives 2, and the falling saw jumps from -1 to 1 there, which gives
        // -2.
        float stepAtPi;
        float stepAtZero; // 0: no step there
    };

    // One cycle every 100 samples; after sample i the phase is
    // 0.01 + (i + 1) x increment, so pi is crossed at t = (pi - 0.01) / inc - 1
    // and 2 pi at t = (2 pi - 0.01) / inc - 1.
    const auto inc = twoPi / 100.0f;
    // With these numbers pi is crossed at about 48.84 and 2 pi at about 98.84, both within the 100
    // samples rendered below. The fraction matters, because the correction has to be placed
    // between two samples.
    const auto piCrossing = (juce::MathConstants<double>::pi - 0.01) / inc - 1.0;
    const auto zeroCrossing = (juce::MathConstants<double>::twoPi - 0.01) / inc - 1.0;

    for (const auto c : { Case { BlepOscillator::square, 2.0f, -2.0f },
                          Case { BlepOscillator::fallingSaw, -2.0f, 0.0f },
                          Case { BlepOscillator::risingSaw, 2.0f, 0.0f } })
    {
        BlepOscillator osc;
        startAt (osc, c.type, BlepOscillator::bandLimited, inc);
        osc.renderRaw (100);

        // The count is asserted before any event is read, so that getPendingEvent is not asked for
        // an index that is not there. A saw passes through 0 at the end of its cycle without a
        // jump and so records only one event.
        ASSERT_EQ (osc.getNumPendingEvents(), c.stepAtZero != 0.0f ? 2 : 1) << c.type;
        const auto first = osc.getPendingEvent (0);
        EXPECT_EQ (first.stepHeight, c.stepAtPi);
        EXPECT_EQ (first.slopeHeight, 0.0f);
        // Positions are stored as negative numbers: an event at sample time 48.84 of this render
        // has position -48.84.
        EXPECT_NEAR (-first.position, piCrossing, 1.0e-3);

        if (c.stepAtZero != 0.0f)
        {
            const auto second = osc.getPendingEvent (1);
            EXPECT_EQ (second.stepHeight, c.stepAtZero);
            EXPECT_NEAR (-second.position, zeroCrossing, 1.0e-3);
        }
    }

    for (const auto type : { (int) BlepOscillator::sine, (int) BlepOscillator::randomWalk })
    {
        BlepOscillator osc;
        startAt (osc, type, BlepOscillator::bandLimited, inc);
        // Three full cycles, so each angle at which another shape would jump is passed several
        // times.
        osc.renderRaw (300);
        EXPECT_EQ (osc.getNumPendingEvents(), 0);
    }
}

TEST (BlepOscillator, TriangleCornersRecordOneSlopeEventOneSampleLater)
{
    const auto inc = twoPi / 100.0f;
    BlepOscillator osc;
    startAt (osc, BlepOscillator::triangle, BlepOscillator::bandLimited, inc);
    osc.setBandwidth (0.5f);
    // 50 samples take the phase from 0.01 to about 3.15. That passes the corner at pi/2 but not
    // the one at 3 pi/2, so exactly one event is expected.
    osc.renderRaw (50);

    ASSERT_EQ (osc.getNumPendingEvents(), 1);
    const auto event = osc.getPendingEvent (0);
    EXPECT_EQ (event.stepHeight, 0.0f);

    // The peak at pi/2: the slope falls by 2 x 2/pi per radian.
    const auto crossing = (juce::MathConstants<double>::halfPi - 0.01) / inc - 1.0;
    // The crossing is at about 23.84, and the event is expected at 24.84.
    EXPECT_NEAR (-event.position, crossing + 1.0, 1.0e-3);
    // With the bandwidth of 0.5 this comes to about -5.18. The bandwidth divides the height, so
    // halving it doubles the correction.
    const auto expectedSlope = -2.0 / juce::MathConstants<double>::pi * 64.7 / 0.5 * inc;
    EXPECT_NEAR (event.slopeHeight, expectedSlope, 0.01 * std::abs (expectedSlope));

    // While the phase offset moves, no corner is recorded.
    BlepOscillator moving;
    startAt (moving, BlepOscillator::triangle, BlepOscillator::bandLimited, inc);
    moving.renderRaw (1);
    // The target is set after one sample has been rendered, so the offset has to travel while the
    // following 100 samples run. They cover a whole cycle, in which a triangle at rest would
    // record both of its corners.
    moving.setPhaseOffsetTarget (1.0f);
    moving.renderRaw (100);
    EXPECT_EQ (moving.getNumPendingEvents(), 0);
}

TEST (BlepOscillator, HardSyncRecordsOneStepPerMasterCycle)
{
    // Pitch offset 0: both increments equal, sync does nothing.
    BlepOscillator unison;
    startAt (unison, BlepOscillator::sine, BlepOscillator::bandLimited, twoPi / 100.0f);
    // Four master cycles, each of which ends exactly where the oscillator's own cycle ends, so
    // restarting it makes no jump.
    unison.renderRaw (400);
    EXPECT_EQ (unison.getNumPendingEvents(), 0);

    // 12 semitones up against a master of one cycle per 100 samples: one
    // sync event per master cycle, and (for a square) no shape step in the
    // synced sample.
    BlepOscillator octave;
    octave.prepare ((float) sampleRate);
    octave.setWaveType (BlepOscillator::sine);
    octave.setRenderMode (BlepOscillator::bandLimited);
    octave.setPitchOffset (12.0f);
    octave.setIncrement (twoPi / 100.0f);
    // getIncrement returns the step after the pitch offset: 12 semitones double it. The master
    // keeps the step that was passed in.
    EXPECT_NEAR (octave.getIncrement(), 2.0f * twoPi / 100.0f, 1.0e-6f);
    EXPECT_NEAR (octave.getPitchOffset(), 12.0f, 1.0e-4f);

    // The master wraps at about samples 98.8, 198.8, 298.8 and 398.8. The fifth wrap, near 498.8,
    // lies beyond the 450 samples, which leaves four events. Hard sync is not switched on here, so
    // the test also relies on it being on by default.
    octave.renderRaw (450);
    EXPECT_EQ (octave.getNumPendingEvents(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (octave.getPendingEvent (i).slopeHeight, 0.0f);
}

TEST (BlepOscillator, RandomWalkStaysInRangeWithLimitedSteps)
{
    BlepOscillator osc;
    osc.setWaveType (BlepOscillator::randomWalk);
    osc.setIncrement (0.01f);
    auto previous = 0.0f;

    for (int i = 0; i < 20000; ++i)
    {
        // The angle is the same in each call, so a change in the value comes from the walk itself
        // and not from the phase.
        const auto v = osc.valueAt (1.0f);
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        // The small margin allows for float rounding in the difference. As previous starts at 0,
        // the first value must also lie within 0.1 of 0.
        ASSERT_LE (std::abs (v - previous), 0.1f + 1.0e-6f);
        previous = v;
    }
}

TEST (BlepOscillator, SineTableAndItsWrapBetweenTheLastAndFirstEntry)
{
    const auto& table = BlepOscillator::getSineTable();
    ASSERT_EQ (table.size(), 100u);

    // The factor is 2 pi / 100 to within rounding, so the table holds one cycle without repeating
    // its first entry at the end: entry 25 is 1 and entry 99 is about -0.063.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR (table[i], std::sin (0.0628318563 * (double) i), 1.0e-5) << i;

    const auto angle = twoPi - 0.001f;
    // The position is about 99.984, past the last entry. The interpolation must take entry 0 as
    // its right neighbour, since index 100 does not exist.
    const auto p = angle / twoPi * 100.0f;
    const auto expected = table[99] + (table[0] - table[99]) * (p - 99.0f);
    EXPECT_NEAR (BlepOscillator::sineAt (angle), expected, 1.0e-6f);
    EXPECT_NEAR (BlepOscillator::sineAt (angle), std::sin (angle), 1.0e-3f);

    // NaN or infinity cannot be converted to a table index, because such a conversion to an
    // integer is undefined in C++. The lookup has to catch them first and return 0.
    EXPECT_EQ (BlepOscillator::sineAt (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (BlepOscillator::sineAt (std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (BlepOscillator, ShapesAtKnownAngles)
{
    struct Case
    {
        int type;
        float angle;
        float value;
    };

    const auto pi = juce::MathConstants<float>::pi;

    // The falling saw starts at 0, reaches -0.5 at pi/2, jumps at pi and comes down through 0.5 at
    // 3 pi/2. The two square cases lie on either side of pi. Type 9 is no shape, and valueAt gives
    // 0 for it.
    for (const auto c : { Case { BlepOscillator::fallingSaw, 0.0f, 0.0f },
                          Case { BlepOscillator::fallingSaw, pi * 0.5f, -0.5f },
                          Case { BlepOscillator::fallingSaw, pi * 1.5f, 0.5f },
                          Case { BlepOscillator::risingSaw, pi * 0.5f, 0.5f },
                          Case { BlepOscillator::triangle, 0.0f, 0.0f },
                          Case { BlepOscillator::triangle, pi * 0.5f, 1.0f },
                          Case { BlepOscillator::triangle, pi * 1.5f, -1.0f },
                          Case { BlepOscillator::square, 3.0f, 1.0f },
                          Case { BlepOscillator::square, 3.2f, -1.0f },
                          Case { 9, 1.0f, 0.0f } })
    {
        BlepOscillator osc;
        osc.setWaveType (c.type);
        EXPECT_NEAR (osc.valueAt (c.angle), c.value, 1.0e-5f) << c.type << " at " << c.angle;
    }

    BlepOscillator warped;
    // Both expected values fit angle + skew x cos (angle): the skew is added in full at 0 and
    // subtracted in full at pi.
    warped.setSkew (0.5f);
    EXPECT_NEAR (warped.warpPhase (0.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (warped.warpPhase (pi), pi - 0.5f, 1.0e-5f);
    warped.setSkew (0.0f);
    // Without skew the angle is only wrapped into one cycle, so -1 becomes about 5.283.
    EXPECT_NEAR (warped.warpPhase (-1.0f), twoPi - 1.0f, 1.0e-5f);
}

TEST (BlepOscillator, AdvanceMovesThePhaseAndFeedsTheDisplayEveryTwentySamples)
{
    BlepOscillator osc;
    osc.setWaveType (BlepOscillator::sine);
    osc.setIncrement (0.001f);

    // Asking for the FIFO creates it, so this must come before the first advance; otherwise the
    // samples would go nowhere.
    auto& display = osc.getDisplayFifo();
    EXPECT_EQ (osc.findDisplayFifo(), &display);

    osc.advance (19);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 0);
    EXPECT_NEAR (osc.getPhase(), 0.01f + 19 * 0.001f, 1.0e-6f);

    // A block shorter than the counter + 20 feeds nothing and moves the
    // counter on (19 -> 17); a longer one feeds one value every 20 samples.
    osc.advance (38);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 0);
    osc.advance (37);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 1);
    // These 400 samples add 19 values to the one already waiting, not 20, because the counter
    // carried over from the earlier calls is used up first.
    osc.advance (400);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 20);
}

TEST (BlepOscillator, WithoutADisplayNothingIsFedAndNoFifoIsHeld)
{
    BlepOscillator osc;
    osc.setWaveType (BlepOscillator::sine);
    osc.setIncrement (0.001f);

    osc.advance (400);
    // findDisplayFifo only looks and returns null as long as nobody has called getDisplayFifo. The
    // order matters: the first getDisplayFifo below creates the FIFO.
    EXPECT_EQ (osc.findDisplayFifo(), nullptr);

    // A display that asks later sees only what follows.
    osc.advance (5);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 0);
    osc.advance (40);
    // The 405 samples before leave the counter at 5, so the next value is due at sample 25 and the
    // one after it at 45, beyond this block.
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), 1);
}

TEST (BlepOscillator, StateRoundTripsAndEmptyTreeGivesLoadDefaults)
{
    BlepOscillator source;
    source.setWaveType (BlepOscillator::triangle);
    source.setMasterRatio (2.0f);
    source.setPitchOffset (5.0f);
    source.setVolume (0.7f);
    source.setPan (0.3f);
    source.setSkew (0.25f);
    source.setOvertoneDepth (32.0f);
    source.setPhaseOffsetTarget (1.5f);
    source.setStereo (true);

    juce::ValueTree tree ("WaveGenProcessor");
    source.saveState (tree);
    // Fails as soon as saveState gains or loses a property, a reminder to change loadState and the
    // checks below with it.
    EXPECT_EQ (tree.getNumProperties(), 10);
    // The literal keys pin the stored format. The key masterPitchOffset holds the ratio itself,
    // here 2, while toneOffset holds semitones.
    EXPECT_EQ ((double) tree["masterPitchOffset"], 2.0);
    EXPECT_NEAR ((double) tree["toneOffset"], 5.0, 1.0e-4);

    BlepOscillator copy;
    copy.loadState (tree);
    EXPECT_EQ (copy.getWaveType(), BlepOscillator::triangle);
    EXPECT_EQ (copy.getMasterRatio(), 2.0f);
    EXPECT_NEAR (copy.getPitchOffset(), 5.0f, 1.0e-4f);
    EXPECT_EQ (copy.getVolume(), 0.7f);
    EXPECT_EQ (copy.getPan(), 0.3f);
    EXPECT_EQ (copy.getSkew(), 0.25f);
    EXPECT_EQ (copy.getOvertoneDepth(), 32.0f);
    EXPECT_EQ (copy.getPhaseOffsetTarget(), 1.5f);
    EXPECT_TRUE (copy.isStereo());
    EXPECT_TRUE (copy.getHardSync());

    // Moves hard sync away from its default, so that the reset to true by the empty tree can be
    // seen.
    copy.setHardSync (false);
    copy.loadState (juce::ValueTree ("WaveGenProcessor"));
    EXPECT_EQ (copy.getWaveType(), BlepOscillator::sine);
    EXPECT_EQ (copy.getMasterRatio(), 1.0f);
    EXPECT_EQ (copy.getPitchRatio(), 1.0f);
    EXPECT_EQ (copy.getOvertoneDepth(), 64.0f);
    EXPECT_FALSE (copy.isStereo());
    EXPECT_TRUE (copy.getHardSync());
    // Volume, pan, skew and phase target have no load default: if their key is missing, the
    // oscillator keeps what it had. The settings checked above go back to fixed values instead.
    EXPECT_EQ (copy.getVolume(), 0.7f);
    EXPECT_EQ (copy.getPan(), 0.3f);
    EXPECT_EQ (copy.getSkew(), 0.25f);
    EXPECT_EQ (copy.getPhaseOffsetTarget(), 1.5f);
}

TEST (BlepOscillator, NonFiniteStoredKeysCannotPoisonThePhase)
{
    // A stored ratio of 0 or NaN, a NaN skew or phase target: the oscillator
    // keeps finite settings and renders finite output.
    for (const auto ratio : { 0.0, std::numeric_limits<double>::quiet_NaN(), -2.0 })
    {
        juce::ValueTree tree ("WaveGenProcessor");
        tree.setProperty ("waveType", 0, nullptr);
        tree.setProperty ("masterPitchOffset", ratio, nullptr);
        tree.setProperty ("skew", std::numeric_limits<double>::quiet_NaN(), nullptr);
        tree.setProperty ("phaseAngleTarget", std::numeric_limits<double>::quiet_NaN(), nullptr);
        tree.setProperty ("toneOffset", std::numeric_limits<double>::infinity(), nullptr);

        BlepOscillator osc;
        osc.prepare ((float) sampleRate);
        osc.setRenderMode (BlepOscillator::bandLimited);
        osc.loadState (tree);
        // A ratio has to be finite and above 0, so each of the three stored values falls back to
        // 1. A factor of NaN would spread to the phase, and no later addition could bring the
        // phase back to a number.
        EXPECT_EQ (osc.getMasterRatio(), 1.0f);
        EXPECT_EQ (osc.getPitchRatio(), 1.0f);
        EXPECT_EQ (osc.getSkew(), 0.0f);
        EXPECT_EQ (osc.getPhaseOffsetTarget(), 0.0f);

        osc.setIncrement (incrementFor (440.0));

        for (const auto v : renderChannel0 (osc, 4, 256))
            ASSERT_TRUE (std::isfinite (v));

        osc.advance (300);
        EXPECT_TRUE (std::isfinite (osc.getPhase()));
    }
}

TEST (BlepOscillator, StoredNumbersBeyondAFloatsRangeAreRefused)
{
    // Finite as doubles, infinite as the floats the oscillator keeps: a state
    // holding them would save an infinity that never loads back equal.
    for (const auto huge : { 1.0e300, -1.0e39, 3.5e38 })
    {
        juce::ValueTree tree ("WaveGenProcessor");

        for (const auto* key : { "waveType", "masterPitchOffset", "volume", "pan", "skew", "blepOvertoneDepth", "phaseAngleTarget", "toneOffset" })
            tree.setProperty (key, huge, nullptr);

        BlepOscillator osc;
        // A value other than the default shows that a refused volume leaves the current one in
        // place.
        osc.setVolume (0.7f);
        osc.loadState (tree);
        EXPECT_EQ (osc.getWaveType(), BlepOscillator::sine) << huge;
        EXPECT_EQ (osc.getMasterRatio(), 1.0f) << huge;
        EXPECT_EQ (osc.getVolume(), 0.7f) << huge;
        EXPECT_EQ (osc.getOvertoneDepth(), 64.0f) << huge;

        juce::ValueTree saved ("WaveGenProcessor");
        osc.saveState (saved);

        for (int i = 0; i < saved.getNumProperties(); ++i)
            EXPECT_TRUE (std::isfinite ((double) saved[saved.getPropertyName (i)])) << saved.getPropertyName (i).toString();
    }

    // A wave type this oscillator does not draw plays as a sine.
    for (const auto type : { -1.0, 6.0, 1.0e10 })
    {
        juce::ValueTree tree ("WaveGenProcessor");
        tree.setProperty ("waveType", type, nullptr);

        BlepOscillator osc;
        osc.loadState (tree);
        EXPECT_EQ (osc.getWaveType(), BlepOscillator::sine) << type;
    }
}

TEST (BlepOscillator, SetWaveTypeDropsPendingEvents)
{
    BlepOscillator osc;
    startAt (osc, BlepOscillator::square, BlepOscillator::bandLimited, twoPi / 100.0f);
    osc.renderRaw (100);
    // Makes sure that there is something to drop, since the check for 0 below would otherwise
    // prove nothing.
    ASSERT_GT (osc.getNumPendingEvents(), 0);

    // An event left over from the square would add the correction for its jump to a sine that has
    // none.
    osc.setWaveType (BlepOscillator::sine);
    EXPECT_EQ (osc.getNumPendingEvents(), 0);

    osc.renderRaw (10);
    EXPECT_EQ (osc.getNumPendingEvents(), 0);
}

TEST (BlepOscillator, PrepareNeverResizesTheDisplayFifo)
{
    // Automators prepare their oscillator on other threads while the audio
    // thread writes its display FIFO: the FIFO is sized once, for the
    // highest rate, and keeps its samples through a prepare.
    BlepOscillator osc;
    // This first call creates the FIFO, so the prepare below meets one that already exists. A
    // quarter of a second at 192 kHz is 48000 values.
    const auto capacity = osc.getDisplayFifo().getCapacity();
    EXPECT_GE (capacity, (int) (192000 * 0.25));

    osc.setWaveType (BlepOscillator::sine);
    osc.setIncrement (0.001f);
    osc.advance (400);
    const auto ready = osc.getDisplayFifo().getNumReady();
    ASSERT_GT (ready, 0);

    std::thread other ([&]
                       { osc.prepare (96000.0f); });
    // The join comes before the checks, so the values read below are those left after prepare has
    // finished.
    other.join();

    EXPECT_EQ (osc.getDisplayFifo().getCapacity(), capacity);
    EXPECT_EQ (osc.getDisplayFifo().getNumReady(), ready);
    // Shows that prepare did take effect and left only the FIFO untouched.
    EXPECT_EQ (osc.getSampleRate(), 96000.0f);
}
