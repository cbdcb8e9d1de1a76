#include "AllocationCounter.h"
#include "TestBuffers.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "controls/ZemblaUI.h"
#include "editor/AP_Editor.h"
#include "effect/ZozeruProcessor.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{
/** The effect prepared at 48 kHz with blocks of 375 samples (each block then
    starts on a whole sample of the bar at 120 bpm), or at another rate, block
    size and tempo. Tests call process directly and move the shared transport
    themselves, block by block. */
struct Effect
{
    explicit Effect (int blockSize = 375, double sampleRate = 48000.0, double bpm = 120.0)
        : head (testsupport::transportAt (bpm), sampleRate)
        , n (blockSize)
    {
        effect.setPlayHead (&head);
        effect.prepareToPlay (sampleRate, n);
        EXPECT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! effect.isBusy(); }));
    }

    ~Effect() { effect.setPlayHead (nullptr); }

    MidiParam& param (int index) { return *effect.getParam (index); }

    void setReal (int index, double value) { param (index).setValueFromReal (value); }

    void process (juce::AudioBuffer<float>& block)
    {
        head.samples = samples;
        shared->playHead.syncToHost (&head);
        juce::MidiBuffer midi;
        effect.process (block, midi);
        samples += block.getNumSamples();
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    testsupport::TestPlayHead head;
    ZozeruProcessor effect;
    int n;
    juce::int64 samples = 0;
};

juce::AudioBuffer<float> sawBlock (int channels, int n, juce::int64 start)
{
    juce::AudioBuffer<float> block (channels, n);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            block.setSample (c, i, 0.5f * (float) std::fmod ((double) (start + i) * 0.01, 1.0) - 0.25f);

    return block;
}

void fireEveryStep (ZozeruProcessor& effect)
{
    for (int s = 0; s < 16; ++s)
        effect.chanceSequence.setStep (s, 1.0f);
}

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

TEST (ZozeruProcessor, NineteenParametersInHostOrder)
{
    ZozeruProcessor effect;
    EXPECT_EQ (effect.getName(), "Zembla");
    EXPECT_EQ (effect.getPluginDescription().uniqueId, 11);
    EXPECT_EQ (effect.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (effect.getBus (false, 0)->getName(), "Out");
    EXPECT_FLOAT_EQ (effect.mixParam->getNormalisedValue(), 1.0f);

    struct Expected
    {
        const char* shown;
        const char* units;
        float start, end, value;
    };

    const Expected expected[] = {
        { "Enabled", "", 0.0f, 1.0f, 1.0f },
        { "Dry", "dB", -80.0f, 0.0f, 0.0f },
        { "Wet", "dB", -80.0f, 0.0f, 0.0f },
        { "Length", "meas", 1.0f / 64.0f, 1.0f, 0.5f },
        { "Repeats", "", 1.0f, 16.0f, 8.0f },
        { "Decay", "dB", 0.0f, 3.0f, 0.2f },
        { "Pan", "%", -100.0f, 100.0f, 0.0f },
        { "Reverse Chance", "%", 0.0f, 100.0f, 0.0f },
        { "Pitch Chance", "%", 0.0f, 100.0f, 0.0f },
        { "Pitch Shift", "semis", -12.0f, 12.0f, 0.0f },
        { "Pitch Ramp", "%", 0.0f, 100.0f, 50.0f },
        { "Filter Enabled", "", 0.0f, 1.0f, 1.0f },
        { "Filter Mix", "%", 0.0f, 100.0f, 100.0f },
        { "Filter Freq", "Hz", 20.0f, 20000.0f, 8000.1f },
        { "Filter Res", "", 0.1f, 2.0f, 1.0f },
        { "Filter LFO F", "Hz", 0.1f, 10.0f, 1.0f },
        { "Filter LFO %", "%", 0.0f, 100.0f, 100.0f },
        { "Filter Warp", "%", -100.0f, 100.0f, 0.0f },
        { "Filter Phase", "\xc2\xb0", -180.0f, 180.0f, 0.0f },
    };

    ASSERT_EQ (effect.getNumParams(), 19);
    ASSERT_EQ (effect.getParameters().size(), 19);

    std::set<juce::String> hostIds;

    for (int i = 0; i < 19; ++i)
    {
        const auto& e = expected[i];
        auto& p = *effect.getParam (i);
        EXPECT_EQ (p.getName (100), e.shown) << i;
        EXPECT_EQ (p.getLabel(), juce::String (juce::CharPointer_UTF8 (e.units))) << i;
        EXPECT_NEAR (p.getCurrentRangeStart(), e.start, 1.0e-4f) << i;
        EXPECT_NEAR (p.getCurrentRangeEnd(), e.end, 1.0e-4f) << i;
        EXPECT_NEAR (p.getRawValue(), e.value, 1.0e-3f) << i;
        EXPECT_EQ (effect.getParameters()[i], &p) << i;
        hostIds.insert (p.getParameterID());

        // State identifiers keep only letters, digits and '_'.
        const auto id = p.getStateIdentifier().toString();
        EXPECT_EQ (id, id.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")) << i;
    }

    EXPECT_EQ (hostIds.size(), 19u);
    EXPECT_EQ (effect.getParam (11)->getStateIdentifier().toString(), "FilterEnabled");
    EXPECT_EQ (effect.getParam (15)->getStateIdentifier().toString(), "FilterLFOFreq");

    // Defaults the host's reset uses.
    EXPECT_FLOAT_EQ (effect.getParam (1)->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (effect.getParam (3)->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (effect.getParam (4)->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (effect.getParam (10)->getDefaultValue(), 0.0f);
    EXPECT_EQ (effect.getParam (3)->getTag(), "1/");

    // Linked copies share their value with the parameter they copy.
    effect.getParam (14)->setValueFromReal (1.5);
    EXPECT_NEAR (effect.autoFilter.getParam (AutoFilterProcessor::resIndex)->getRawValue(), 1.5f, 1.0e-5f);
    effect.wetNode.panParam->setValueFromReal (-50.0);
    EXPECT_FLOAT_EQ (effect.getParam (6)->getRawValue(), -50.0f);

    EXPECT_EQ (effect.autoFilter.filterType.load(), 4);
    EXPECT_FALSE (effect.autoFilter.loadDefaultPresetOnFirstBlock);
}

TEST (ZozeruProcessor, ANewInstanceHasNothingToTellTheHost)
{
    // A host reads every value of an instance it has just made while it sets
    // up its controller on its own thread; a report of a constructor's value
    // reaching it from the plug-in's message thread meanwhile would race that
    // set-up.
    ZozeruProcessor effect;

    for (auto* parameter : effect.getParameters())
    {
        auto* param = dynamic_cast<MidiParam*> (parameter);
        ASSERT_NE (param, nullptr);
        EXPECT_FALSE (param->isHostNotificationPending()) << param->getName (100);
    }
}

TEST (ZozeruProcessor, RepeatsTruncateAndPitchShiftSnapsToSemitones)
{
    ZozeruProcessor effect;
    auto& repeats = *effect.getParam (ZozeruProcessor::repeatsIndex);
    repeats.setValue (repeats.getNormalisableRange().convertTo0to1 (3.7f));
    EXPECT_EQ (repeats.getRawValue(), 3.0f);

    auto& shift = *effect.getParam (ZozeruProcessor::pitchShiftIndex);
    shift.setValue (shift.getNormalisableRange().convertTo0to1 (4.6f));
    EXPECT_EQ (shift.getRawValue(), std::round (shift.getRawValue()));
    EXPECT_NEAR (shift.getRawValue(), 4.6f, 1.0f);
}

TEST (ZozeruProcessor, WithoutStepsTheOutputIsTheDryInputFadedIn)
{
    // All probabilities 0: input x "Dry" gain, ramped from silence over the
    // first block, then constant.
    Effect rig;
    rig.setReal (ZozeruProcessor::dryIndex, -6.0);
    const auto g = dbToGain (-6.0f);

    for (int b = 0; b < 3; ++b)
    {
        const auto input = sawBlock (2, rig.n, rig.samples);
        auto block = input;
        rig.process (block);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < rig.n; ++i)
            {
                const auto gain = b == 0 ? g * (float) i / (float) rig.n : g;
                ASSERT_NEAR (block.getSample (c, i), input.getSample (c, i) * gain, 1.0e-6f) << "block " << b << ", " << i;
            }
        }
    }
}

TEST (ZozeruProcessor, WetStageAppliesItsPanToTheRepeatsOnly)
{
    // With every step firing and the wet stage panned fully left, the right
    // output channel carries the dry input alone, the left the repeats too.
    Effect rig;

    fireEveryStep (rig.effect);

    rig.setReal (ZozeruProcessor::lengthIndex, 1.0 / 16.0);
    rig.effect.wetNode.panParam->setValueFromReal (-100.0);

    double leftDifference = 0.0;

    for (int b = 0; b < 64; ++b)
    {
        const auto input = sawBlock (2, rig.n, rig.samples);
        auto block = input;
        rig.process (block);

        if (b == 0)
            continue; // the dry gain's fade-in

        for (int i = 0; i < rig.n; ++i)
        {
            ASSERT_NEAR (block.getSample (1, i), input.getSample (1, i), 1.0e-6f) << "block " << b << ", " << i;
            leftDifference += std::abs (block.getSample (0, i) - input.getSample (0, i));
        }
    }

    EXPECT_GT (leftDifference, 1.0);
}

TEST (ZozeruProcessor, MutedWetStageLeavesOnlyTheDrySignal)
{
    Effect rig;

    fireEveryStep (rig.effect);

    rig.effect.wetNode.muteParam->setValueFromReal (1.0);

    for (int b = 0; b < 40; ++b)
    {
        const auto input = sawBlock (2, rig.n, rig.samples);
        auto block = input;
        rig.process (block);

        if (b == 0)
            continue; // the dry gain's fade-in

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rig.n; ++i)
                ASSERT_EQ (block.getSample (c, i), input.getSample (c, i));
    }
}

TEST (ZozeruProcessor, MetersFollowAQuarterSecondAndNeverGoNegative)
{
    Effect rig;
    const auto share = (float) rig.n / (48000.0f * 0.25f);

    auto loud = testsupport::constantBlock (2, rig.n, 0.5f);
    rig.process (loud);
    loud = testsupport::constantBlock (2, rig.n, 0.5f);
    rig.process (loud);
    EXPECT_NEAR (rig.effect.inputLevels[0].load(), 0.5f, 1.0e-6f);

    auto silent = testsupport::constantBlock (2, rig.n, 0.0f);
    rig.process (silent);
    EXPECT_NEAR (rig.effect.inputLevels[0].load(), (1.0f - share) * 0.5f, 1.0e-6f);
    EXPECT_EQ (rig.effect.wetLevels[0].load(), 0.0f);

    // A block of half a second would give a share of 2: the meter takes the
    // block's level instead of going below 0.
    auto longSilence = testsupport::constantBlock (2, 24000, 0.0f);
    rig.process (longSilence);
    EXPECT_EQ (rig.effect.inputLevels[0].load(), 0.0f);
    EXPECT_EQ (rig.effect.inputLevels[1].load(), 0.0f);
}

TEST (ZozeruProcessor, TailIsRepeatsTimesTheSliceLength)
{
    Effect rig;
    rig.effect.chanceSequence.setStep (0, 1.0f);
    rig.setReal (ZozeruProcessor::lengthIndex, 0.25);
    rig.setReal (ZozeruProcessor::repeatsIndex, 8.0);

    for (int b = 0; b < 20; ++b)
    {
        auto block = sawBlock (2, rig.n, rig.samples);
        rig.process (block);
    }

    // 8 passes of a quarter bar (about 24000 samples) at 48 kHz: about 4 s.
    const auto length = (double) rig.param (ZozeruProcessor::lengthIndex).getRawValue();
    const auto slice = (int) (length * 96000.0);
    EXPECT_NEAR (rig.effect.getTailLengthSeconds(), 8.0 * slice / 48000.0, 1.0e-5);
    EXPECT_NEAR (rig.effect.getTailLengthSeconds(), 4.0, 1.0e-3);

    rig.shared->sampleRate = 0.0;
    EXPECT_EQ (rig.effect.getTailLengthSeconds(), 0.0);
    rig.shared->sampleRate = 48000.0;
}

TEST (ZozeruProcessor, PlayPositionIsTheReadPositionOverTheBar)
{
    Effect rig;
    rig.effect.chanceSequence.setStep (0, 1.0f);
    rig.setReal (ZozeruProcessor::lengthIndex, 0.25);

    for (int b = 0; b < 24; ++b)
    {
        auto block = sawBlock (2, rig.n, rig.samples);
        rig.process (block);
    }

    // The stutter started at t = 5999 on ring position 0 and has moved one
    // sample per sample since.
    const auto readPosition = (double) (24 * 375 - 1 - 5999);
    EXPECT_NEAR (rig.effect.getPlayPosition(), readPosition / 96000.0, 1.0e-6);
}

namespace
{
struct HostCase
{
    double sampleRate;
    double bpm;
    int blockSize;
};
} // namespace

TEST (ZozeruProcessor, EveryStepRepeatedOnceIsTheInputAConstantLagLate)
{
    // Every step fires a pass of the sixteenth just recorded, the dry at its
    // lowest setting, the filter off. The boundary into a sixteenth is met
    // on the last sample of the one before, which plays the recorded
    // sixteenth's first sample: from there every output sample is the input
    // a sixteenth less one sample late (at the wet stage's centre-pan gain),
    // plus the dry at -80 dB. The input's samples are all far apart, so a
    // sample from any other position shows. With four passes allowed each
    // pass still ends on the next boundary, so the passes join the same way.
    for (const auto c : { HostCase { 48000.0, 128.0, 64 },
                          HostCase { 48000.0, 128.0, 512 },
                          HostCase { 44100.0, 126.0, 441 },
                          HostCase { 44100.0, 126.0, 128 },
                          HostCase { 48000.0, 120.0, 1 } })
    {
        for (const auto repeats : { 1.0, 4.0 })
        {
            const auto where = std::to_string ((int) c.sampleRate) + " Hz, " + std::to_string ((int) c.bpm) + " bpm, blocks of "
                               + std::to_string (c.blockSize) + ", repeats " + std::to_string ((int) repeats);
            Effect rig (c.blockSize, c.sampleRate, c.bpm);
            fireEveryStep (rig.effect);
            rig.setReal (ZozeruProcessor::dryIndex, -80.0);
            rig.setReal (ZozeruProcessor::firstFilterIndex, 0.0); // "Filter Enabled"
            rig.setReal (ZozeruProcessor::lengthIndex, 1.0 / 16.0);
            rig.setReal (ZozeruProcessor::repeatsIndex, repeats);

            const auto bar = (int) std::lround (240.0 / c.bpm * c.sampleRate);
            const auto sixteenth = bar / 16;
            ASSERT_EQ (sixteenth * 16, bar) << where;
            const auto lag = sixteenth - 1;

            // A bar and two sixteenths: every boundary of a bar, the bar's
            // wrap included.
            const auto total = bar + 2 * sixteenth;
            const auto x = [] (juce::int64 t)
            { return (float) (0.9 * (2.0 * std::fmod ((double) t * 0.6180339887498949, 1.0) - 1.0)); };

            std::vector<float> output ((size_t) total);
            juce::AudioBuffer<float> block (2, c.blockSize);

            for (int offset = 0; offset < total; offset += c.blockSize)
            {
                for (int i = 0; i < c.blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, x (offset + i));

                rig.process (block);

                for (int i = 0; i < c.blockSize && offset + i < total; ++i)
                    output[(size_t) (offset + i)] = block.getSample (0, i);
            }

            const auto dry = std::pow (10.0f, -80.0f * 0.05f);
            const auto centrePan = (float) juce::Decibels::decibelsToGain (-3.0);
            int wrong = 0, firstWrong = -1;

            for (int t = lag; t < total; ++t)
            {
                const auto expected = centrePan * x (t - lag) + dry * x (t);

                if (std::abs (output[(size_t) t] - expected) > 1.0e-5f)
                {
                    if (wrong++ == 0)
                        firstWrong = t;
                }
            }

            EXPECT_EQ (wrong, 0) << where << ", first at t = " << firstWrong;
        }
    }
}

TEST (ZozeruProcessor, NullPlayHeadKeepsThePreviousOne)
{
    ZozeruProcessor effect;
    testsupport::TestPlayHead head { testsupport::transportAt (120.0), 48000.0 };
    effect.setPlayHead (&head);
    effect.setPlayHead (nullptr);
    EXPECT_EQ (effect.getPlayHead(), &head);
    EXPECT_EQ (effect.autoFilter.getPlayHead(), &head);
}

TEST (ZozeruProcessor, MonoBlocksGetTheRepeatsOnTheirOneChannel)
{
    Effect rig;

    fireEveryStep (rig.effect);

    double difference = 0.0;

    for (int b = 0; b < 40; ++b)
    {
        const auto input = sawBlock (1, rig.n, rig.samples);
        auto block = input;
        rig.process (block);

        for (int i = 0; i < rig.n && b > 0; ++i)
        {
            ASSERT_TRUE (std::isfinite (block.getSample (0, i)));
            difference += std::abs (block.getSample (0, i) - input.getSample (0, i));
        }
    }

    EXPECT_GT (difference, 1.0);
    EXPECT_EQ (rig.effect.engine.getWetBuffer().getMagnitude (1, 0, rig.n), 0.0f);
}

TEST (ZozeruProcessor, ExtraStateCarriesTheSteps)
{
    ZozeruProcessor effect;
    effect.chanceSequence.setStep (3, 1.0f);
    effect.chanceSequence.setStep (9, 0.25f);

    juce::ValueTree state ("Zembla");
    effect.saveExtraState (state);

    EXPECT_EQ ((double) state["prob3"], 1.0);
    EXPECT_EQ ((double) state["prob9"], 0.25);

    ZozeruProcessor other;
    other.loadExtraState (state);
    EXPECT_EQ (other.chanceSequence.getStep (3), 1.0f);
    EXPECT_EQ (other.chanceSequence.getStep (9), 0.25f);
    EXPECT_EQ (other.chanceSequence.getStep (0), 0.0f);
}

TEST (ZozeruProcessor, ALoadedStateWithRefusedValuesSavesAndLoadsAgainTheSame)
{
    // Once seen by the state fuzzer: steps that are not finite or lie outside
    // 0..1, and an automator's oscillator with a "pan" of "inf", made a
    // state that, loaded, saved and loaded again, differed from itself
    // (a NaN step is never equal to itself).
    ZozeruProcessor effect;
    auto tree = effect.buildStateTree (true);
    tree.setProperty ("prob0", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty ("prob1", std::numeric_limits<double>::infinity(), nullptr);
    tree.setProperty ("prob2", -3.0, nullptr);
    tree.setProperty ("prob3", 1.0e300, nullptr);
    tree.setProperty ("prob4", "0.5", nullptr);
    tree.setProperty ("prob5", "half", nullptr);
    auto automator = tree.getChildWithName ("Repeats").getOrCreateChildWithName ("Automator", nullptr);
    automator.setProperty ("enabled", true, nullptr);
    automator.setProperty ("pan", "inf", nullptr);

    juce::MemoryOutputStream fuzzed;
    tree.writeToStream (fuzzed);
    effect.setStateInformation (fuzzed.getData(), (int) fuzzed.getDataSize());

    const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (effect.chanceSequence.getStep (i), expected[i]) << i;

    const auto loaded = effect.buildStateTree (true);
    juce::MemoryOutputStream saved;
    loaded.writeToStream (saved);
    effect.setStateInformation (saved.getData(), (int) saved.getDataSize());
    EXPECT_TRUE (effect.buildStateTree (true).isEquivalentTo (loaded));
    testsupport::pumpMessages (50);
}

TEST (ZozeruProcessor, TheOneProgramIsNamedAfterTheCurrentPreset)
{
    // A host's program scan finds one program with a name: "Default" until
    // a preset is loaded, then the preset's.
    ZozeruProcessor effect;
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getProgramName (0), "Default");

    effect.metaTree.setProperty ("name", "Broken Tape", nullptr);
    EXPECT_EQ (effect.getProgramName (0), "Broken Tape");
}

TEST (ZozeruProcessor, LoadingAStateImposesTheFixedSettingsAgain)
{
    ZozeruProcessor effect;
    auto& length = *effect.getParam (ZozeruProcessor::lengthIndex);
    auto& repeats = *effect.getParam (ZozeruProcessor::repeatsIndex);
    auto& shift = *effect.getParam (ZozeruProcessor::pitchShiftIndex);

    // What a loaded parameter state might have left.
    length.setBeatQuantization (0);
    length.getValueObject()->setRange (0.0f, 4.0f);
    length.setUnits ("ms");
    repeats.getValueObject()->integerOnly = false;
    repeats.getValueObject()->setRange (0.0f, 100.0f);
    shift.setPitchQuantization (1);
    shift.getValueObject()->setRange (-48.0f, 48.0f);

    effect.loadExtraState (juce::ValueTree ("Zembla"));

    EXPECT_EQ (length.getLabel(), "meas");
    EXPECT_NEAR (length.getCurrentRangeStart(), 1.0f / 64.0f, 1.0e-6f);
    EXPECT_EQ (length.getCurrentRangeEnd(), 1.0f);
    EXPECT_EQ (length.getTag(), "1/");
    EXPECT_TRUE (repeats.getValueObject()->integerOnly.load());
    EXPECT_EQ (repeats.getCurrentRangeStart(), 1.0f);
    EXPECT_EQ (repeats.getCurrentRangeEnd(), 16.0f);
    EXPECT_EQ (shift.getLabel(), "semis");
    EXPECT_EQ (shift.getCurrentRangeStart(), -12.0f);
    EXPECT_EQ (shift.getCurrentRangeEnd(), 12.0f);
}

TEST (ZozeruProcessor, SurvivesExtremeRatesAndBlockSizes)
{
    for (const auto rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const auto blockSize : { 1, 37, 4096 })
        {
            ZozeruProcessor effect;
            testsupport::TestPlayHead head { testsupport::transportAt (120.0), 48000.0 };
            head.countingRate = rate;
            effect.setPlayHead (&head);
            effect.prepareToPlay (rate, blockSize);
            ASSERT_TRUE (testsupport::pumpUntil ([&]
                                                 { return ! effect.isBusy(); }));

            fireEveryStep (effect);

            effect.getParam (ZozeruProcessor::pitchChanceIndex)->setValueFromReal (50.0);
            effect.getParam (ZozeruProcessor::reverseChanceIndex)->setValueFromReal (50.0);
            effect.getParam (ZozeruProcessor::pitchShiftIndex)->setValueFromReal (-7.0);

            juce::MidiBuffer midi;
            const auto total = (int) (rate * 0.6);

            for (int done = 0; done < total; done += blockSize)
            {
                auto block = sawBlock (2, blockSize, done);
                head.samples = done;
                effect.processBlock (block, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << rate << " Hz, block " << blockSize;
            }

            effect.setPlayHead (nullptr);
        }
    }
}

TEST (ZozeruProcessor, PlayingStutterAllocatesNothingOnTheAudioThread)
{
    ZozeruProcessor effect;
    testsupport::TestPlayHead head { testsupport::transportAt (120.0), 48000.0 };
    effect.setPlayHead (&head);
    effect.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! effect.isBusy(); }));

    fireEveryStep (effect);

    effect.getParam (ZozeruProcessor::pitchChanceIndex)->setValueFromReal (50.0);
    effect.getParam (ZozeruProcessor::reverseChanceIndex)->setValueFromReal (50.0);
    effect.getParam (ZozeruProcessor::pitchShiftIndex)->setValueFromReal (7.0);

    std::size_t allocations = 0;
    std::thread audio ([&]
                       {
                           juce::MidiBuffer midi;
                           midi.ensureSize (1024);

                           for (int b = 0; b < 400; ++b)
                           {
                               auto block = juce::AudioBuffer<float> (2, 512);
                               juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.25f, 512);
                               juce::FloatVectorOperations::fill (block.getWritePointer (1), -0.25f, 512);
                               head.samples = (juce::int64) b * 512;

                               // The first bar sizes the ring to the bar.
                               const ScopedAllocationCounter counter;
                               effect.processBlock (block, midi);

                               if (b >= 200)
                                   allocations += counter.getCount();
                           } });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_GE (effect.chanceSequence.getCurrentStep(), 0);
    effect.setPlayHead (nullptr);
}

class ZozeruEditor : public WebServiceFixture
{
};

TEST_F (ZozeruEditor, EveryEditorSendsAUsagePing)
{
    ZozeruProcessor effect;

    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (effect.createEditor());
        auto* window = dynamic_cast<AP_Editor*> (editor.get());
        ASSERT_NE (window, nullptr);

        // The effect's own panel, at its size.
        auto& panel = window->getLayout().getContent();
        EXPECT_NE (dynamic_cast<ZemblaUI*> (&panel), nullptr);
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (4, 26, 900, 380));
    }

    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.requestCountTo ("/usage/start_session/") == 2; }));
}

TEST (ZozeruProcessor, WetPanSurvivesASaveBesideTheGainStagePan)
{
    // The processor's state holds the array parameters, then its own gain
    // stage, then the extra state: both pans are named "Pan", the gain
    // stage's written last.
    ZozeruProcessor effect;
    effect.getParam (ZozeruProcessor::panIndex)->setValueFromReal (-40.0);
    effect.node.panParam->setValueFromReal (20.0);

    juce::ValueTree state ("Zembla");
    effect.getParam (ZozeruProcessor::panIndex)->saveState (state);
    effect.node.saveState (state);
    effect.saveExtraState (state);

    EXPECT_NEAR ((double) state.getChildWithName ("Pan")["value"], 20.0, 1.0e-4);
    EXPECT_NEAR ((double) state.getChildWithName ("WetPan")["value"], -40.0, 1.0e-4);

    ZozeruProcessor other;
    other.getParam (ZozeruProcessor::panIndex)->loadState (state);
    other.node.loadState (state);
    other.loadExtraState (state);
    EXPECT_NEAR (other.wetNode.panParam->getRawValue(), -40.0f, 1.0e-4f);
    EXPECT_NEAR (other.node.panParam->getRawValue(), 20.0f, 1.0e-4f);

    // A state from before the wet pan had its own child loads as it did.
    state.removeChild (state.getChildWithName ("WetPan"), nullptr);
    ZozeruProcessor older;
    older.getParam (ZozeruProcessor::panIndex)->loadState (state);
    older.node.loadState (state);
    older.loadExtraState (state);
    EXPECT_NEAR (older.wetNode.panParam->getRawValue(), 20.0f, 1.0e-4f);
}

TEST (ZozeruProcessor, TheFiltersTreeIsTheFirstChildOfTheState)
{
    ZozeruProcessor effect;
    effect.autoFilter.setFilterType (7);
    effect.autoFilter.lfo.oscillator.setWaveType (3);

    const auto state = effect.buildStateTree (true);
    ASSERT_GT (state.getNumChildren(), 0);

    const auto filter = state.getChild (0);
    EXPECT_EQ (filter.getType().toString(), "AutoFilter");
    EXPECT_EQ ((int) filter.getProperty ("filterType"), 7);
    ASSERT_GT (filter.getNumChildren(), 0);
    EXPECT_EQ (filter.getChild (0).getType().toString(), "LFO");
    EXPECT_EQ ((int) filter.getChild (0).getChildWithName ("WaveGenProcessor").getProperty ("waveType"), 3);

    // Applied to a fresh effect, the filter's tree arrives whole.
    ZozeruProcessor other;
    other.loadExtraState (state);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return other.autoFilter.filterType.load() == 7 && other.autoFilter.lfo.oscillator.getWaveType() == 3
                                                  && ! other.autoFilter.isStateWorkPending() && ! other.autoFilter.lfo.isStateWorkPending(); }));
}

TEST (ZozeruProcessor, AStateWithoutTheFiltersTreeGivesTheFilterItsDefaults)
{
    // States saved before the filter kept its own tree: the filter's
    // parameters come from their linked copies; its type and the LFO's
    // shape go back to what a fresh effect has.
    ZozeruProcessor effect;
    effect.autoFilter.setFilterType (2);
    effect.autoFilter.lfo.oscillator.setWaveType (3);

    effect.loadExtraState (juce::ValueTree ("Zembla"));

    EXPECT_EQ (effect.autoFilter.filterType.load(), 4);
    EXPECT_EQ (effect.autoFilter.lfo.oscillator.getWaveType(), 0);
}

TEST (ZozeruProcessor, EachInstancePlaysByItsOwnHostsTransport)
{
    // The shared play head holds another instance's transport (120 bpm);
    // this instance's host runs at 90 bpm. The engine and the filter's LFO
    // follow this instance's host.
    Effect e;
    e.head.position->setBpm (90.0);

    testsupport::TestPlayHead other { testsupport::transportAt (120.0), 48000.0 };
    juce::AudioBuffer<float> block (2, e.n);

    for (int i = 0; i < 4; ++i)
    {
        e.head.samples = e.samples;
        e.shared->playHead.syncToHost (&other);
        block.clear();
        juce::MidiBuffer midi;
        e.effect.process (block, midi);
        e.samples += e.n;
    }

    EXPECT_EQ (e.effect.engine.getRingLength(), 128000);
    EXPECT_EQ (e.effect.autoFilter.lfo.lastBpm, 90.0);
}
