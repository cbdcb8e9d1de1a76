/*
 * Drives WaveGenProcessor one block at a time and checks the samples it writes and the state it
 * leaves in its oscillator. Most tests go through the Lfo rig, which puts the shared transport
 * into a known stopped state, prepares the processor, and then lets the test change parameters
 * before rendering. Rate and transport alignment are worked out while a block is processed, so
 * those tests render first and read the oscillator afterwards. The sample rate and play position
 * live in the MySharedData instance that the rig and the processor both use, so they have to be
 * set before the block that depends on them.
 */
#include "AllocationCounter.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "effect/WaveGenProcessor.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
// Minus 3 dB as a linear factor, about 0.708: what a centred pan leaves in each of the two
// channels.
const float centreGain = std::pow (10.0f, -3.0f / 20.0f);

/** Puts the shared transport where a test wants it. */
void setSharedTransport (MySharedData& shared, double bpm, int numerator, double ppq, bool playing)
{
    // Starts from the position already stored, so fields not set below keep their values.
    auto position = shared.playHead.getPositionInfo();
    position.setBpm (bpm);
    // The denominator is fixed at 4, so a bar is numerator quarter notes long and can be compared
    // with ppq directly.
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
    position.setPpqPosition (ppq);
    position.setIsPlaying (playing);
    shared.playHead.setPosition (position);
}

// A prepared processor on a stopped 120 bpm, 4/4 transport at ppq 0. Each test builds its own, so
// parameter changes and oscillator phase do not carry over.
struct Lfo
{
    Lfo()
    {
        shared->sampleRate = rate;
        // Resets whatever an earlier user of the shared transport left there. Starting from
        // stopped also lets a test that sets playing to true present its first block with a
        // transport start.
        setSharedTransport (*shared, 120.0, 4, 0.0, false);
        lfo.setPlayHead (&head);
        lfo.prepareToPlay (rate, 512);
    }

    MidiParam& param (int index) { return *lfo.getParam (index); }

    // Sets a parameter in its own units. The range turns the value into 0..1 first: 100 on 4..128
    // with skew 0.5 becomes the square root of 96/124, about 0.88. JUCE clamps values outside the
    // range, so the range must be widened before a larger value is set.
    void setReal (int index, float real)
    {
        auto& p = param (index);
        p.setValueInternal (p.getNormalisableRange().convertTo0to1 (real), true, 0.0);
        // Calls the listener directly, so the processor has taken the value when setReal returns
        // and no message loop has to run.
        lfo.parameterValueChanged (index, p.getValue());
    }

    juce::AudioBuffer<float> render (int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        // A new AudioBuffer holds undefined samples; clearing it means that whatever is read back
        // came from the processor.
        buffer.clear();
        juce::MidiBuffer midi;
        lfo.process (buffer, midi);
        return buffer;
    }

    // Members are destroyed in reverse order, so the processor goes first, while the play head it
    // holds a pointer to and the shared data still exist.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    testsupport::TestPlayHead head;
    WaveGenProcessor lfo;
};
} // namespace

TEST (WaveGenProcessor, ParametersInOrderWithTheirRangesAndValues)
{
    WaveGenProcessor lfo;
    EXPECT_EQ (lfo.getName(), "LFO");
    EXPECT_EQ (lfo.getPluginDescription().uniqueId, 9);
    EXPECT_FALSE (lfo.loadDefaultPresetOnFirstBlock);
    EXPECT_EQ (lfo.enabledParam->getRawValue(), 1.0f);
    EXPECT_EQ (lfo.oscillator.getWaveType(), BlepOscillator::sine);
    EXPECT_EQ (lfo.oscillator.getRenderMode(), BlepOscillator::bandLimited);

    struct Expected
    {
        const char* id;
        const char* shown;
        const char* units;
        // value is in the parameter's units but defaultValue is normalised to 0..1, so the two can
        // differ: "Freq" starts at 1 Hz, while its default of 0.5 with skew 0.5 lies at 0.1 + 0.25
        // * 9.9 = 2.575 Hz.
        float start, end, value, defaultValue;
        bool integer;
    };

    const Expected expected[] = {
        { "Freq", "Freq", "Hz", 0.1f, 10.0f, 1.0f, 0.5f, false },
        { "Amp", "Amp", "%", 0.0f, 100.0f, 100.0f, 1.0f, false },
        { "Warp", "Skew", "%", -100.0f, 100.0f, 0.0f, 0.5f, false },
        { "Phase", "Phase", "\xc2\xb0", -180.0f, 180.0f, 0.0f, 0.5f, true },
        { "Tone", "Tone", "", 0.0f, 24.0f, 0.0f, 0.0f, true },
        { "ToneDepth", "Tone Depth", "", 4.0f, 128.0f, 4.0f, 0.5f, true },
        { "PitchOffset", "Pitch Offset", "semis", -24.0f, 24.0f, 0.0f, 0.5f, true },
    };

    // These two assert rather than expect, because the loop below indexes seven parameters and
    // must not run on a shorter list.
    ASSERT_EQ (lfo.getNumParams(), 7);
    ASSERT_EQ (lfo.getParameters().size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        const auto& e = expected[i];
        auto& p = *lfo.getParam (i);
        EXPECT_EQ (p.getStateIdentifier().toString(), e.id) << i;
        EXPECT_EQ (p.getName (100), e.shown) << i;
        // The degree sign is two UTF-8 bytes, which juce::String would not decode from a plain
        // char pointer, hence the explicit CharPointer_UTF8.
        EXPECT_EQ (p.getLabel(), juce::String (juce::CharPointer_UTF8 (e.units))) << i;
        EXPECT_FLOAT_EQ (p.getRangeStart(), e.start) << i;
        EXPECT_FLOAT_EQ (p.getRangeEnd(), e.end) << i;
        EXPECT_FLOAT_EQ (p.getRawValue(), e.value) << i;
        EXPECT_FLOAT_EQ (p.getDefaultValue(), e.defaultValue) << i;
        EXPECT_EQ (p.getValueObject()->integerOnly.load(), e.integer) << i;
    }

    // "Freq" and "Tone Depth" put the middle of their knob travel lower.
    EXPECT_FLOAT_EQ (lfo.getParam (0)->getNormalisableRange().skew, 0.5f);
    EXPECT_FLOAT_EQ (lfo.getParam (5)->getNormalisableRange().skew, 0.5f);
}

TEST (WaveGenProcessor, FirstBlockRendersTheSineFadingIn)
{
    // 1 Hz, "Amp" 100 %, centre pan: the oscillator's gain and the amplitude
    // both ramp up from 0 over the first block.
    Lfo rig;
    constexpr int n = 512;
    const auto out = rig.render (n);
    const auto inc = juce::MathConstants<double>::twoPi / rate;

    EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), 1.0f, 1.0e-4f);

    for (int i = 0; i < n; ++i)
    {
        const auto ramp = (double) i / n;
        // The phase starts at 0.01 and is advanced before each sample is taken, hence i + 1. The
        // two ramps multiply, so the gain grows with the square: at i = 256 the ramp is 0.5, the
        // factor 0.25, and the sample about 0.0466 * 0.708 * 0.25 = 0.0082.
        const auto expected = std::sin (0.01 + (i + 1) * inc) * centreGain * ramp * ramp;
        ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-4) << i;
        ASSERT_NEAR (out.getSample (1, i), expected, 1.0e-4) << i;
    }
}

TEST (WaveGenProcessor, RateFromTheUnitsOfFreq)
{
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> setUp;
        float hz;
    };

    // In the first case a 4/4 bar at 120 bpm lasts 2 s, which gives 0.5 Hz. The semitone cases
    // depend on the range: on -24..24 the value counts from note 60, so 9 is note 69 at 440 Hz; on
    // 0..128 the value 57 is twelve notes lower, at 220 Hz. The value is set last in each case,
    // once the units and range it belongs to are in place.
    const Case cases[] = {
        { "one measure at 120 bpm in 4/4", [] (MidiParam& f)
          {
              f.setBeatQuantization (5);
              f.setValueFromReal (1.0);
          },
          0.5f },
        { "semitones on -24..24: 9 is note 69", [] (MidiParam& f)
          {
              f.setUnits ("semis");
              f.setRange (-24.0f, 24.0f);
              f.setSkew (1.0);
              f.setValueFromReal (9.0);
          },
          440.0f },
        { "semitones on 0..128: the value is the note", [] (MidiParam& f)
          {
              f.setUnits ("semis");
              f.setRange (0.0f, 128.0f);
              f.setSkew (1.0);
              f.setValueFromReal (57.0);
          },
          220.0f },
        { "milliseconds are read as thousandths of a hertz", [] (MidiParam& f)
          {
              f.setUnits ("ms");
              f.setRange (0.0f, 10000.0f);
              f.setSkew (1.0);
              f.setValueFromReal (5000.0);
          },
          5.0f },
    };

    for (const auto& c : cases)
    {
        Lfo rig;
        c.setUp (rig.param (0));
        rig.render (64);
        // The tolerance is relative, one part in ten thousand: 0.044 Hz at 440 Hz but only 0.00005
        // Hz at 0.5 Hz.
        EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), c.hz, c.hz * 1.0e-4f) << c.what;
    }
}

// The processor rewrites the parameter itself during the block, to units of "meas" and a value of
// 0.5. "Freq" already starts at 1 Hz, so the label and raw value are what show that the fallback
// was taken. The second block checks that the rewritten parameter gives the same rate again.
TEST (WaveGenProcessor, UnknownUnitsFallBackToHalfAMeasure)
{
    Lfo rig;
    rig.param (0).setUnits ("");
    rig.render (64);

    // Half a bar at 120 bpm in 4/4, in this block and the next.
    EXPECT_EQ (rig.param (0).getLabel(), "meas");
    EXPECT_NEAR (rig.param (0).getRawValue(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), 1.0f, 1.0e-3f);
    rig.render (64);
    EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), 1.0f, 1.0e-3f);
}

TEST (WaveGenProcessor, ToneAndPitchOffsetMoveTheOscillatorAgainstItsMaster)
{
    Lfo rig;
    // 100 Hz lies beyond the normal upper end of 10 Hz and would be clamped, so the range is
    // widened first.
    rig.param (0).setRange (0.1f, 1000.0f);
    rig.setReal (0, 100.0f);
    rig.setReal (4, 12.0f);
    rig.render (64);

    EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), 200.0f, 0.02f);
    // The increment is in radians per sample; times the sample rate and divided by two pi it is in
    // Hz. "Tone" at 12 semitones doubles only the oscillator, to 200 Hz, and the master stays at
    // 100 Hz.
    EXPECT_NEAR (rig.lfo.oscillator.getMasterIncrement() * rate / juce::MathConstants<double>::twoPi, 100.0, 0.01);
    EXPECT_TRUE (rig.lfo.oscillator.getHardSync());

    // "Pitch Offset" moves both: another 12 semitones take the master from 100 to 200 Hz, and the
    // oscillator, still an octave above it, to 400 Hz.
    rig.setReal (6, 12.0f);
    rig.render (64);
    EXPECT_NEAR (rig.lfo.oscillator.getMasterIncrement() * rate / juce::MathConstants<double>::twoPi, 200.0, 0.02);
    EXPECT_NEAR (rig.lfo.oscillator.getFrequencyHz(), 400.0f, 0.05f);
}

// No block is rendered here: these three reach the oscillator from parameterValueChanged. Percent
// becomes a fraction (50 to 0.5), degrees become radians (90 to pi / 2), and the tone depth is
// passed on unscaled.
TEST (WaveGenProcessor, WarpAndPhaseReachTheOscillator)
{
    Lfo rig;
    rig.setReal (2, 50.0f);
    rig.setReal (3, 90.0f);
    rig.setReal (5, 100.0f);

    EXPECT_FLOAT_EQ (rig.lfo.oscillator.getSkew(), 0.5f);
    EXPECT_FLOAT_EQ (rig.lfo.oscillator.getPhaseOffsetTarget(), juce::MathConstants<float>::halfPi);
    EXPECT_FLOAT_EQ (rig.lfo.oscillator.getOvertoneDepth(), 100.0f);
}

TEST (WaveGenProcessor, TransportStartAlignsThePhaseInBeatMode)
{
    // A quarter measure at 120 bpm (2 Hz) with the transport starting at ppq
    // 0.5: 11025 samples into the bar the oscillator should be half a cycle
    // on, so it is moved by (pi - 0.01) / increment, about 10990 samples.
    Lfo rig;
    rig.param (0).setBeatQuantization (5);
    rig.param (0).setValueFromReal (0.25);
    setSharedTransport (*rig.shared, 120.0, 4, 0.5, true);

    rig.render (64);
    const auto inc = juce::MathConstants<double>::twoPi * 2.0 / rate;
    // The move is a whole number of samples: 3.1316 / 0.00028495 is about 10989.9, cut to 10989.
    const auto advanced = std::floor ((juce::MathConstants<double>::pi - 0.01) / inc);
    EXPECT_EQ (advanced, 10989.0);
    // The block rendered after the move adds its own 64 increments to the phase.
    EXPECT_NEAR (rig.lfo.oscillator.getPhase(), 0.01 + (advanced + 64) * inc, 1.0e-3);
}

TEST (WaveGenProcessor, TransportStartMovesAtMost15000Samples)
{
    // One measure (0.5 Hz) from ppq 2: half a bar, 22050 samples, is cut to 15000.
    Lfo rig;
    rig.param (0).setBeatQuantization (5);
    rig.param (0).setValueFromReal (1.0);
    setSharedTransport (*rig.shared, 120.0, 4, 2.0, true);

    rig.render (64);
    const auto inc = juce::MathConstants<double>::twoPi * 0.5 / rate;
    // With the cap the phase ends near 1.083 radians, well short of the half cycle that half a bar
    // stands for at this rate.
    EXPECT_NEAR (rig.lfo.oscillator.getPhase(), 0.01 + (15000 + 64) * inc, 1.0e-4);
}

TEST (WaveGenProcessor, TransportSyncWithoutSignatureOrMasterStaysFinite)
{
    WaveGenProcessor lfo;
    lfo.getParam (0)->setBeatQuantization (5);

    // The fields of PositionInfo are optional. Only the playing flag and ppq are set, so tempo and
    // time signature read as absent.
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setPpqPosition (0.25);

    // A stopped oscillator (no master increment) is not moved at all.
    lfo.syncToTransport (position);
    // An exact comparison works because the starting phase must not have been written to at all.
    EXPECT_EQ (lfo.oscillator.getPhase(), 0.01f);

    // Without a time signature the bar still counts two beats at least: ppq
    // 0.25 is an eighth of such a bar, 5512.5 samples at 120 bpm, which at
    // 0.5 Hz is an eighth of a cycle.
    const auto inc = (float) (juce::MathConstants<double>::twoPi * 0.5 / rate);
    lfo.oscillator.setIncrement (inc);
    // This processor was never prepared, so the rate needed to turn beats into samples is supplied
    // here.
    MySharedData::getInstance()->sampleRate = rate;
    lfo.syncToTransport (position);
    EXPECT_TRUE (std::isfinite (lfo.oscillator.getPhase()));
    // 5512.5 samples times an increment of 0.00007124 is about 0.3927, which is pi / 8. The
    // tolerance covers the rounding to whole samples.
    EXPECT_NEAR (lfo.oscillator.getPhase(), juce::MathConstants<float>::pi / 8.0f, 0.001f);
}

TEST (WaveGenProcessor, AmpAtZeroRampsDownThenStaysSilent)
{
    Lfo rig;
    // Two blocks take the oscillator past its opening fade, so the next block shows only the
    // effect of "Amp".
    rig.render (256);
    rig.render (256);
    rig.setReal (1, 0.0f);

    const auto fading = rig.render (256);
    // Early in the ramp the sine is still audible, at roughly 0.06; by the last sample only about
    // 1/256 of the amplitude is left.
    EXPECT_GT (std::abs (fading.getSample (0, 10)), 0.0f);
    EXPECT_NEAR (fading.getSample (0, 255), 0.0f, 0.01f);

    const auto silent = rig.render (256);
    // Exactly zero, not just small: once the ramp has finished, no residue may remain.
    EXPECT_EQ (silent.getMagnitude (0, 0, 256), 0.0f);
}

TEST (WaveGenProcessor, ExtraStateChildAndItsDefaults)
{
    WaveGenProcessor lfo;
    // Both values differ from the defaults of sine and 64, so the reset and the later restore can
    // each be seen.
    lfo.oscillator.setWaveType (BlepOscillator::triangle);
    lfo.oscillator.setOvertoneDepth (20.0f);

    juce::ValueTree saved ("LFO");
    lfo.saveExtraState (saved);
    ASSERT_TRUE (saved.getChildWithName ("WaveGenProcessor").isValid());
    EXPECT_EQ ((int) saved.getChildWithName ("WaveGenProcessor")["waveType"], BlepOscillator::triangle);

    juce::ValueTree bare ("LFO");
    // Loading a tree without the child adds one and puts the defaults in force, rather than
    // keeping the triangle and 20 set above.
    lfo.loadExtraState (bare);
    EXPECT_TRUE (bare.getChildWithName ("WaveGenProcessor").isValid());
    EXPECT_EQ (lfo.oscillator.getWaveType(), BlepOscillator::sine);
    EXPECT_EQ (lfo.oscillator.getOvertoneDepth(), 64.0f);

    lfo.loadExtraState (saved);
    EXPECT_EQ (lfo.oscillator.getWaveType(), BlepOscillator::triangle);
    EXPECT_EQ (lfo.oscillator.getOvertoneDepth(), 20.0f);
}

// ChangeBroadcaster delivers on the message thread, so the callback runs only while this thread
// pumps messages. That is also why a plain int is enough for the count. Several changes may be
// merged into one message, so the test asks for more than zero, not an exact number.
TEST (WaveGenProcessor, ChangesOffTheMessageThreadArriveAsChangeMessages)
{
    struct Counter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    Lfo rig;
    Counter counter;
    rig.lfo.addChangeListener (&counter);

    std::thread other ([&]
                       { rig.lfo.parameterValueChanged (2, 0.5f); });
    other.join();

    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return counter.count > 0; }));
    // The counter is destroyed before the rig, so it has to be deregistered while it still exists.
    rig.lfo.removeChangeListener (&counter);
}

TEST (WaveGenProcessor, AudioPathDoesNotAllocate)
{
    WaveGenProcessor lfo;
    EXPECT_EQ (countProcessBlockAllocations (lfo), 0u);
}

TEST (WaveGenProcessor, FirstBlockAfterPrepareAllocatesNothing)
{
    // The render buffer is sized in prepare, not by the first block.
    Lfo rig;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    // Counting starts only after the rig, buffer and MIDI buffer are built, so their own
    // allocations stay out. The block has the 512 samples the rig prepared for.
    const ScopedAllocationCounter counter;
    rig.lfo.process (buffer, midi);
    EXPECT_EQ (counter.getCount(), 0u);
}
