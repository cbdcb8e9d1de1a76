/*
 * These tests exercise the InternalPlugin base class through small subclasses that override its
 * hooks to invert, record, spin or stall. The audio tests mostly follow one path: build the
 * processor, attach a play head, call prepareToPlay, pass constant blocks to processBlock, then
 * read back samples or public members. Effects that reach the message thread or the loader thread
 * are awaited with testsupport::pumpUntil. Where the point is that nothing more happens,
 * pumpMessages runs for a while before the check. The first block after preparing ramps the mix up
 * from 0, so sample values are asserted on a later block.
 */
#include "AllocationCounter.h"
#include "TestBuffers.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "core/InternalPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A processor on the base whose processing inverts the polarity, with the
    framework parameters and one own parameter registered. */
class TestEffect final : public InternalPlugin
{
public:
    // The default of false builds a member of a chain; passing true builds a main instance. The
    // flag is set before finishConstruction runs.
    explicit TestEffect (bool main = false)
    {
        mainInstance = main;
        // The order of these calls fixes the parameter indices: Enabled 0, Mix 1, Live 2, Drive 3.
        // Tests below use index 3 for Drive, so a new parameter belongs after it.
        addParam (std::make_unique<MidiParam> ("Enabled", enabledParam.get()));
        addParam (std::make_unique<MidiParam> ("Mix", mixParam.get()));
        addParam (std::make_unique<MidiParam> ("Live", liveParam.get()));
        // Ownership moves into the processor; the reference that addParam returns is kept as a
        // plain pointer so that tests can reach the parameter.
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        finishConstruction();
    }

    // As every processor with members of its own does: the load/save thread
    // may still be calling this processor's overrides.
    ~TestEffect() override { stopBackgroundWork(); }

    void prepare (double, int) override { ++prepareCalls; }
    // Inverting makes wet and dry easy to tell apart: an input of 0.5 comes back as -0.5 when wet
    // and 0.5 when dry, before any gain.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (-1.0f); }
    juce::Component* createUI() override { return nullptr; }
    // Steps are logged by sign, so a test can check both the direction and the order of preset
    // changes without real presets.
    void selectNextPreset() override { steps.add (+1); }
    void selectPreviousPreset() override { steps.add (-1); }
    void loadPreset (const juce::String& name) override { loaded.add (name); }

    MidiParam* drive = nullptr;
    int prepareCalls = 0;
    juce::Array<int> steps;
    juce::StringArray loaded;
};

// This is 10^(-0.15), about 0.708, so an input of 0.5 leaves processBlock at about 0.354 in
// magnitude.
const float centreGain = std::pow (10.0f, -3.0f / 20.0f); // the gain stage's pan law at the centre

// Sets a parameter in its own units. setValueInternal is given the 0 to 1 position, so the value
// goes through the parameter's own range first; a mix of 100 % becomes 1.0.
void setReal (MidiParam& param, float real)
{
    const auto& range = param.getNormalisableRange();
    param.setValueInternal (range.convertTo0to1 (real), true, 0.0);
}
} // namespace

TEST (InternalPlugin, FrameworkParametersAndHostFacingDefaults)
{
    TestEffect effect;

    EXPECT_FALSE (effect.mainInstance);
    // The raw value is in the parameter's units, here percent, while getDefaultValue below gives
    // the same setting normalised to 1.0.
    EXPECT_FLOAT_EQ (effect.mixParam->getRawValue(), 100.0f);
    EXPECT_EQ (effect.mixParam->getLabel(), "%");
    EXPECT_EQ (effect.mixParam->getDefaultValue(), 1.0f);
    EXPECT_EQ (effect.enabledParam->getRawValue(), 1.0f);
    EXPECT_EQ (effect.enabledParam->getStateIdentifier().toString(), "intPlugEnabled");
    EXPECT_EQ (effect.enabledParam->getName (100), "Enabled");
    EXPECT_EQ (effect.enabledParam->buttonMode.load(), MidiParam::ButtonMode::toggle);
    EXPECT_EQ (effect.enabledParam->saveMode, MidiParam::SaveMode::withSession);
    EXPECT_EQ (effect.enabledParam->getValueObject()->getColour(), juce::Colours::gold.withAlpha (0.5f));
    EXPECT_EQ (effect.liveParam->getRawValue(), 0.0f);
    EXPECT_EQ (effect.liveParam->getStateIdentifier().toString(), "live");
    EXPECT_EQ (effect.liveParam->getName (100), "Live");
    EXPECT_EQ (effect.liveParam->getValueObject()->getColour(), juce::Colour (0xffadd8e6));

    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getCurrentProgram(), 1);
    // Channel indices count from 0 but the names shown count from 1.
    EXPECT_EQ (InternalPlugin::getChannelName (0), "1");
    EXPECT_EQ (InternalPlugin::getChannelName (1), "2");
    EXPECT_EQ (effect.getArrayParameterName (3), "Drive");
    // Four parameters are registered, at indices 0 to 3, so 9 is out of range and must give an
    // empty name rather than fail.
    EXPECT_EQ (effect.getArrayParameterName (9), "");

    const auto description = effect.getPluginDescription();
    EXPECT_EQ (description.name, "Plugin");
    EXPECT_EQ (description.pluginFormatName, "custom");
    EXPECT_EQ (description.manufacturerName, "Pellomar Software");
    EXPECT_EQ (description.category, "Native");
    EXPECT_EQ (description.version, "8.2.7");
    EXPECT_EQ (description.uniqueId, -1);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_FALSE (description.isInstrument);

    // The framework parameters themselves are not host parameters.
    for (auto* parameter : effect.getParameters())
    {
        EXPECT_NE (parameter, effect.enabledParam.get());
        EXPECT_NE (parameter, effect.mixParam.get());
    }
}

TEST (InternalPlugin, AcceptsMonoAndStereoOnly)
{
    TestEffect effect;
    using Set = juce::AudioChannelSet;

    EXPECT_TRUE (effect.isBusesLayoutSupported (testsupport::layoutOf (Set::mono(), Set::mono())));
    EXPECT_TRUE (effect.isBusesLayoutSupported (testsupport::layoutOf (Set::stereo(), Set::stereo())));
    // Mono to stereo is refused although each side is acceptable alone: input and output must
    // match. The next two cases show that matching is not enough either, since disabled buses and
    // three channels are refused as well.
    EXPECT_FALSE (effect.isBusesLayoutSupported (testsupport::layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (effect.isBusesLayoutSupported (testsupport::layoutOf (Set::disabled(), Set::disabled())));
    EXPECT_FALSE (effect.isBusesLayoutSupported (testsupport::layoutOf (Set::createLCR(), Set::createLCR())));
}

TEST (InternalPlugin, FinishConstructionAndInitialLoadHappenOnce)
{
    TestEffect effect (true);
    // The constructor has already called this once. A second call must register nothing again, so
    // the count stays at Enabled, Mix, Live and Drive.
    effect.finishConstruction();
    EXPECT_EQ (effect.getParameters().size(), 4);

    effect.requestInitialLoad();
    effect.requestInitialLoad();
    // A main instance records its load as a single "loaded" property. The tree is read without
    // pumping messages, so the property must be there when requestInitialLoad returns.
    EXPECT_EQ (effect.settingsTree.getNumProperties(), 1);
    EXPECT_TRUE ((bool) effect.settingsTree["loaded"]);

    // Built with the default flag, this one is not a main instance, so the same request leaves its
    // settings tree empty.
    TestEffect member;
    member.requestInitialLoad();
    EXPECT_EQ (member.settingsTree.getNumProperties(), 0);
}

TEST (InternalPlugin, WithoutSampleRateOrPlayHead)
{
    TestEffect effect (true);
    auto buffer = testsupport::constantBlock (2, 128, 0.5f);
    juce::MidiBuffer midi;

    // The buffer keeps its 0.5 here, which the next step relies on: the silence after preparing
    // then has to come from processBlock clearing it.
    effect.processBlock (buffer, midi); // never prepared: untouched
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);

    effect.prepareToPlay (48000.0, 128);
    effect.processBlock (buffer, midi); // no play head: silence
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (InternalPlugin, AMemberRunsItsMidiLearnAutomationAndProcessWithoutTheHostDuties)
{
    TestEffect member;
    testsupport::TestPlayHead head { testsupport::transportAt (120.0) };
    auto buffer = testsupport::constantBlock (2, 64, 0.5f);
    juce::MidiBuffer midi;
    // Channel 1, controller 7, at its top value of 127 and at sample 3 of the block. The map entry
    // added further down names the same channel and controller.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 3);

    member.processAsMember (buffer, midi); // never prepared: untouched
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);

    member.prepareToPlay (48000.0, 64);
    member.processAsMember (buffer, midi); // no play head: silence
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    member.setPlayHead (&head);
    member.drive->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 0), {}));
    member.drive->getOrCreateAutomator().setEnabled (true);
    // The call without a play head cleared the buffer, so it is filled again; otherwise the
    // inverted output would be 0 and prove nothing.
    buffer = testsupport::constantBlock (2, 64, 0.5f);
    // The meter is compared with its value from before the block, so the check does not depend on
    // what it starts at.
    const auto meterBefore = member.node.outputRms[0].load();

    member.processAsMember (buffer, midi);

    // The match is exact. With the gain stage the sample would be about -0.354, and a mix ramp
    // from 0 would pull it further away from -0.5.
    EXPECT_EQ (buffer.getSample (1, 10), -0.5f) << "process ran, without the mix and gain stages";
    EXPECT_EQ (midi.getNumEvents(), 1) << "the MIDI stays as process left it";
    EXPECT_NE (member.drive->getRawValue(), 0.0f) << "learned controller or automation moved the parameter";
    EXPECT_EQ (member.node.outputRms[0].load(), meterBefore) << "a member keeps no meters";
    // The play head is declared after the member and is destroyed first, so it is detached before
    // that happens.
    member.setPlayHead (nullptr);
}

TEST (InternalPlugin, MixRampsBetweenWetAndDryOverOneBlock)
{
    TestEffect effect (true);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    // A block of 100 samples puts sample i at exactly i/100 of the ramp, which keeps the expected
    // values easy to work out.
    effect.prepareToPlay (48000.0, 100);
    juce::MidiBuffer midi;

    // The first block ramps from the initial mix 0 to 100 %; the second is all wet.
    for (int block = 0; block < 2; ++block)
    {
        auto buffer = testsupport::constantBlock (2, 100, 0.5f);
        effect.processBlock (buffer, midi);

        // Block 0 still carries the ramp up from mix 0, so it is run but not asserted.
        if (block == 1)
        {
            for (const auto i : { 0, 50, 99 })
                EXPECT_NEAR (buffer.getSample (1, i), -0.5f * centreGain, 1.0e-5f);
        }
    }

    setReal (*effect.mixParam, 0.0f);
    auto buffer = testsupport::constantBlock (2, 100, 0.5f);
    effect.processBlock (buffer, midi);

    // Wet gain 1 -> 0 and dry gain 0 -> 1, linearly across the block.
    for (const auto i : { 0, 25, 50, 99 })
    {
        const auto t = (float) i / 100.0f;
        // At i = 25, t is 0.25: wet gives -0.375 and dry 0.125, together -0.25, or about -0.177
        // after the gain. At i = 50 the two halves cancel to 0.
        const auto expected = (-0.5f * (1.0f - t) + 0.5f * t) * centreGain;
        EXPECT_NEAR (buffer.getSample (0, i), expected, 1.0e-4f) << i;
    }

    // "Enabled" off gives the dry signal.
    setReal (*effect.mixParam, 100.0f);
    // Mix is back at 100 %, so a dry result can come only from Enabled being off.
    setReal (*effect.enabledParam, 0.0f);

    // Two blocks are run so that a ramp in the first is over before sample 50 of the second is
    // read.
    for (int block = 0; block < 2; ++block)
    {
        buffer = testsupport::constantBlock (2, 100, 0.5f);
        effect.processBlock (buffer, midi);
    }

    EXPECT_NEAR (buffer.getSample (0, 50), 0.5f * centreGain, 1.0e-5f);
}

TEST (InternalPlugin, UnsafeInputOrOutputSilencesOnlyThatChannel)
{
    TestEffect effect (true);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    setReal (*effect.mixParam, 100.0f);
    juce::MidiBuffer midi;

    // The cases are not-a-number, infinity and a finite sample far above full scale, so a check
    // for finite values alone would not pass.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 25.0f })
    {
        for (int block = 0; block < 2; ++block)
        {
            auto buffer = testsupport::constantBlock (2, 64, 0.25f);
            // One sample out of 64 is bad, and only in channel 0; that must be enough to silence
            // the whole channel.
            buffer.setSample (0, 17, bad);
            effect.processBlock (buffer, midi);

            if (block == 1)
            {
                EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0f) << bad;
                // The other channel is still processed as usual: 0.25 inverted and scaled by 0.708
                // gives about -0.177.
                EXPECT_NEAR (buffer.getSample (1, 17), -0.25f * centreGain, 1.0e-5f) << bad;
            }
        }
    }
}

TEST (InternalPlugin, ProgramChangesStepThroughPresetsWithinTen)
{
    TestEffect effect (true);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    effect.stateApplied = true; // no first-block preset in this test

    // 5 comes first and gives no step. 5 to 6 is +1 and steps forward, 6 to 16 is +10 and still
    // steps forward, 16 to 27 is +11 and is ignored, 27 to 17 is -10 and steps back. The ignored
    // 27 still becomes the reference for the next change.
    for (const auto program : { 5, 6, 16, 27, 17 })
    {
        auto buffer = testsupport::constantBlock (2, 64, 0.0f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 3);
        effect.processBlock (buffer, midi);
    }

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.steps.size() >= 3; }));
    // Three steps have arrived; pumping on gives a wrongly queued fourth one time to show up
    // before the exact comparison.
    testsupport::pumpMessages (60);
    EXPECT_EQ (effect.steps, juce::Array<int> ({ 1, 1, -1 }));
    // The monitor is a ring of 20 slots whose index points at the next one to write. Adding 19
    // modulo 20 goes back one slot without turning negative: index 0 gives 19, index 5 gives 4.
    // The newest message is the last program change, 17.
    EXPECT_EQ (effect.sharedData->midiMonitorMessages.getMessage ((effect.sharedData->midiMonitorMessages.getIndex() + 19) % 20).getProgramChangeNumber(), 17);
}

TEST (InternalPlugin, FirstBlockAsksForTheDefaultPresetOnce)
{
    TestEffect effect (true);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);

    // Three blocks are processed but one request is expected, so a request per block would show as
    // extra names in the list.
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = testsupport::constantBlock (2, 64, 0.0f);
        juce::MidiBuffer midi;
        effect.processBlock (buffer, midi);
    }

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! effect.loaded.isEmpty(); }));
    testsupport::pumpMessages (60);
    EXPECT_EQ (effect.loaded, juce::StringArray ({ "Default" }));

    // A state restored before the first block prevents it.
    TestEffect restored (true);
    // Even a null pointer with size 0 counts as a restored state and rules out the default preset.
    restored.setStateInformation (nullptr, 0);
    restored.setPlayHead (&playHead);
    restored.prepareToPlay (44100.0, 64);
    auto buffer = testsupport::constantBlock (2, 64, 0.0f);
    juce::MidiBuffer midi;
    restored.processBlock (buffer, midi);
    // There is no event to wait for when nothing should happen, so messages are pumped for a fixed
    // time before the list is checked.
    testsupport::pumpMessages (80);
    EXPECT_TRUE (restored.loaded.isEmpty());
}

TEST (InternalPlugin, TheLoadFigureIsTheBlockTimeOverTheBlockLength)
{
    // Processing that takes a known time: 1.45 ms, about half of a
    // 128-sample block at 44100 Hz (2.902 ms).
    struct TimedEffect final : InternalPlugin
    {
        void prepare (double, int) override {}
        juce::Component* createUI() override { return nullptr; }

        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
        {
            const auto start = juce::Time::getHighResolutionTicks();

            // Spinning on the clock guarantees that at least busySeconds pass, which the lower
            // bound below needs, and avoids the large overshoot a sleep could add.
            while (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) < busySeconds)
            {
            }
        }

        double busySeconds = 0.00145;
    };

    TimedEffect effect;
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 128);
    // A known figure is planted so that the next block can be seen to leave it alone: the
    // 64-sample block must not update the load, whereas the 128-sample one must.
    effect.cpuLoad = 0.25f;
    juce::MidiBuffer midi;

    auto small = testsupport::constantBlock (2, 64, 0.1f);
    effect.processBlock (small, midi);
    EXPECT_EQ (effect.cpuLoad.load(), 0.25f);

    // The figure lies between the processing time and the whole call's time,
    // each over the block's length.
    const auto blockSeconds = 128.0 / 44100.0;
    auto large = testsupport::constantBlock (2, 128, 0.1f);
    const auto start = juce::Time::getHighResolutionTicks();
    effect.processBlock (large, midi);
    const auto callSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

    // 0.00145 s over about 0.0029025 s is roughly 0.4996. The small tolerance covers rounding to
    // float.
    EXPECT_GE (effect.cpuLoad.load(), (float) (effect.busySeconds / blockSeconds) - 1.0e-6f);
    // The upper bound uses the measured call rather than a constant, so a thread that is preempted
    // inside the call raises both sides.
    EXPECT_LE (effect.cpuLoad.load(), (float) (callSeconds / blockSeconds) + 1.0e-6f);
    EXPECT_NEAR (effect.busySeconds / blockSeconds, 0.5, 0.01);
}

TEST (InternalPlugin, MidiActivityLevels)
{
    TestEffect effect (true);
    testsupport::TestPlayHead playHead { testsupport::transportAt (120.0) };
    effect.setPlayHead (&playHead);
    effect.prepareToPlay (44100.0, 64);
    effect.stateApplied = true;

    auto buffer = testsupport::constantBlock (2, 64, 0.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    effect.processBlock (buffer, midi);
    // The level is velocity over 127, here 100/127 or about 0.787, and the note-off later in the
    // same block does not lower it.
    EXPECT_FLOAT_EQ (effect.midiInLevel.load(), 100.0f / 127.0f);

    midi.clear();
    effect.processBlock (buffer, midi);
    // A block without MIDI lets the level fall to 0.9 of its last value, about 0.709.
    EXPECT_FLOAT_EQ (effect.midiInLevel.load(), 0.9f * 100.0f / 127.0f);
}

TEST (InternalPlugin, LiveModeEnablesWhileAParameterIsHeld)
{
    TestEffect effect;
    auto& drive = *effect.drive;

    // Live off: gestures only keep the list.
    drive.beginGesture();
    // The list holds parameter indices; 3 is Drive, registered last in TestEffect.
    EXPECT_EQ (effect.touchedParameters, juce::Array<int> ({ 3 }));
    drive.endGesture();
    EXPECT_TRUE (effect.touchedParameters.isEmpty());
    // Releasing a parameter switches Enabled off only in live mode, so with Live off it must still
    // be on here.
    EXPECT_EQ (effect.enabledParam->getRawValue(), 1.0f);

    setReal (*effect.liveParam, 1.0f);
    setReal (*effect.enabledParam, 0.0f);

    drive.beginGesture();
    // Enabled was switched off just above, so the 1 comes from the gesture; ending the gesture
    // takes it back to 0.
    EXPECT_EQ (effect.enabledParam->getRawValue(), 1.0f);
    drive.endGesture();
    EXPECT_EQ (effect.enabledParam->getRawValue(), 0.0f);

    // Switching "Enabled" goes through its registered linked copy too; its
    // own gestures never count as a held parameter.
    EXPECT_TRUE (effect.touchedParameters.isEmpty());
}

TEST (InternalPlugin, DirtyFlagReadsAtOnceAndTheTreesFollowOnTheMessageThread)
{
    TestEffect effect;
    effect.setPresetDirty (false);
    EXPECT_FALSE ((bool) effect.metaTree["dirty"]);

    std::thread other ([&]
                       { effect.setPresetDirty (true); });
    // Joining first makes sure the flag was set before it is read. No messages have been pumped
    // yet, so isPresetDirty cannot depend on the trees.
    other.join();
    EXPECT_TRUE (effect.isPresetDirty());

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return (bool) effect.metaTree["dirty"]; }));
    // This is read without more pumping: once metaTree shows the flag, stateTree must show it too.
    EXPECT_TRUE ((bool) effect.stateTree["dirty"]);

    // A parameter change reported by the host marks the preset dirty.
    effect.setPresetDirty (false);
    setReal (*effect.drive, 0.7f);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.isPresetDirty(); }));
}

TEST (InternalPlugin, ProcessBlockDoesNotAllocate)
{
    // Mono and stereo are both run, each on a fresh processor, so neither starts with what the
    // other left behind.
    for (const auto channels : { 1, 2 })
    {
        TestEffect effect (true);
        const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (effect.setBusesLayout (testsupport::layoutOf (layout, layout)));

        // A mapped controller and automation from MIDI take the learn path too.
        effect.drive->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 0), {}));

        AllocationCheckSettings settings;
        settings.numChannels = channels;
        EXPECT_EQ (countProcessBlockAllocations (effect, settings), 0u) << channels << " channels";

        // And with the parameter automated by its LFO.
        effect.drive->getOrCreateAutomator().setEnabled (true);
        // The automator was created before the counted call, so its own allocation is not in the
        // figure; what counts is running it.
        EXPECT_EQ (countProcessBlockAllocations (effect, settings), 0u) << channels << " channels, automated";
        // A moved parameter shows that the controller or the automator really acted, so the zero
        // counts do not come from an idle path.
        EXPECT_NE (effect.drive->getRawValue(), 0.0f);

        // And while a mapping is being learned.
        effect.drive->startLearning();
        EXPECT_EQ (countProcessBlockAllocations (effect, settings), 0u) << channels << " channels, learning";
        // One entry was added by hand above, so the learned one makes two. It is waited for here,
        // before the processor is destroyed at the end of the pass.
        testsupport::pumpUntil ([&]
                                { return effect.drive->getNumMapEntries() == 2; });
    }
}

namespace
{
/** A processor whose jobs are slow and use a member of its own: the extra
    state it loads and saves goes through a scratch buffer, and keeps using
    it a little after it has been asked to stop. */
class SlowJobEffect final : public InternalPlugin
{
public:
    SlowJobEffect()
    {
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        finishConstruction();
    }

    // The stop has to happen in this destructor: scratch is destroyed right after its body, and a
    // job still in work() would then write to freed memory.
    ~SlowJobEffect() override { stopBackgroundWork(); }

    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    void loadExtraState (juce::ValueTree) override { work(); }
    void saveExtraState (juce::ValueTree) override { work(); }

    // Takes about 50 ms, or ends early when its thread is asked to exit. Even then it sleeps 2 ms
    // and touches scratch once more, so the destructor has to wait for the job to end and not just
    // signal it.
    void work()
    {
        // Set before the slow part, so the test can destroy the processor while the job is still
        // running.
        started = true;

        for (int pass = 0; pass < 50 && ! juce::Thread::currentThreadShouldExit(); ++pass)
        {
            juce::Thread::sleep (1);
            touchScratch();
        }

        juce::Thread::sleep (2);
        touchScratch();
    }

    void touchScratch()
    {
        for (auto& x : scratch)
            x += 1.0f;
    }

    MidiParam* drive = nullptr;
    std::vector<float> scratch = std::vector<float> (4096, 0.0f);
    std::atomic<bool> started { false };
};

/** A main instance whose settings read stalls (as a disk can) until released. */
class StalledReadEffect final : public InternalPlugin
{
public:
    StalledReadEffect() { finishConstruction(); }
    ~StalledReadEffect() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Stalled"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    void loadSettings() override
    {
        started = true;
        // The work captures its own copy of the shared pointer, so the event outlives the
        // processor if the read is abandoned. The wait has no time limit; the call returns false
        // when it gives up on the work.
        completed = PlugLoadSave::runFileWork ([disk = disk]
                                               { disk->wait (-1); });
    }

    // A manual-reset event stays signalled, so the read ends even if the signal comes before it
    // starts to wait.
    std::shared_ptr<juce::WaitableEvent> disk = std::make_shared<juce::WaitableEvent> (true);
    // completed starts as true, so a false seen by the test can come only from a read that was
    // given up.
    std::atomic<bool> started { false }, completed { true };
};
} // namespace

TEST (InternalPlugin, ClosingDuringASlowStateApplyOrPresetSaveIsSafe)
{
    // The two jobs reach the subclass from opposite sides: applying a state loads the extra state,
    // saving a preset writes it.
    for (const auto job : { InternalPlugin::PlugLoadSave::Job::applyState, InternalPlugin::PlugLoadSave::Job::savePreset })
    {
        // Where the job is when the processor goes depends on thread timing, so the attempt is
        // repeated to hit different moments.
        for (int round = 0; round < 20; ++round)
        {
            auto effect = std::make_unique<SlowJobEffect>();
            auto state = effect->buildStateTree (false);
            effect->loader->request (job, state);

            ASSERT_TRUE (testsupport::pumpUntil ([&]
                                                 { return effect->started.load(); }))
                << (int) job;

            // The job is under way, in the subclass: the processor goes now.
            effect.reset();
        }
    }
}

TEST (InternalPlugin, StoppingDoesNotWaitForAStalledDisk)
{
    StalledReadEffect effect;
    effect.markMainAndLoad();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.started.load(); }));

    // The job gives up waiting for its read as soon as it is asked to stop.
    EXPECT_TRUE (effect.loader->stopForGood (3000));
    // The event has not been signalled yet, so the job cannot have ended because its read
    // finished.
    EXPECT_FALSE (effect.completed.load());
    EXPECT_FALSE (effect.loader->isThreadRunning());

    // A job that gave up while still holding the processor's lock would make this attempt fail.
    const juce::ScopedTryLock tl (effect.lock);
    EXPECT_TRUE (tl.isLocked());

    // The read itself finishes on its own thread once the disk answers.
    effect.disk->signal();
    // A count of 1 leaves just the processor's own pointer, so the read has ended and released its
    // copy.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect.disk.use_count() == 1; }));
}

TEST (InternalPlugin, FileWorkIsWaitedForUpToItsTimeOut)
{
    auto disk = std::make_shared<juce::WaitableEvent> (true);
    auto finished = std::make_shared<std::atomic<bool>> (false);

    // Nobody has signalled the event, so the call has to come back by its time-out of 50 and
    // report false.
    EXPECT_FALSE (InternalPlugin::PlugLoadSave::runFileWork ([disk, finished]
                                                             {
                                                                 disk->wait (-1);
                                                                 finished->store (true); },
                                                             50));
    EXPECT_FALSE (finished->load());
    disk->signal();
    // Timing out abandons the wait, not the work: after the signal it still runs to its end and
    // then drops its captured pointer.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return finished->load() && disk.use_count() == 1; }));

    // Shared ownership keeps the target alive for work that might outlast the call. A plain int is
    // enough because it is read only after the call has reported completion.
    auto value = std::make_shared<int> (0);
    EXPECT_TRUE (InternalPlugin::PlugLoadSave::runFileWork ([value]
                                                            { *value = 42; }));
    EXPECT_EQ (*value, 42);
}

TEST (InternalPlugin, BuiltOnAWorkerWhileTheMessageThreadWaitsForIt)
{
    // A host that builds the processor on a worker and waits for it on the
    // message thread: construction must not need the message thread.
    std::unique_ptr<TestEffect> effect;
    std::thread worker ([&]
                        { effect = std::make_unique<TestEffect> (true); });
    // This blocks the message thread without dispatching anything, so a constructor that waited
    // for it would hang the test here.
    worker.join();
    ASSERT_NE (effect, nullptr);

    // The look and the listeners follow on the message thread: the "Live"
    // parameter's change message reaches the processor.
    testsupport::pumpMessages (50);
    setReal (*effect->liveParam, 1.0f);
    // Live mode turns the Enabled button from toggle to momentary, a visible sign that the
    // listener was attached after construction.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return effect->enabledParam->buttonMode == MidiParam::ButtonMode::momentary; }));

    // A processor gone before that step is left alone by it.
    effect.reset();
    // No messages are pumped between building and destroying this one, so its deferred step is
    // still queued when it goes; the final pumpMessages lets that step run and find the processor
    // gone.
    std::thread other ([&]
                       { effect = std::make_unique<TestEffect>(); });
    other.join();
    effect.reset();
    testsupport::pumpMessages (50);
}

TEST (InternalPlugin, HostAutomationWhileTheParameterArrayGrows)
{
    TestEffect effect;
    std::atomic<bool> done { false };

    // The host's automation thread reports changes of a registered parameter
    // (a clean preset, so each report reads the parameter list).
    std::thread automation ([&]
                            {
        // Runs against the loop below until done is set, so reads of the parameter list overlap
        // with its growth. The flag is atomic because two threads use it.
        while (! done.load())
        {
            effect.setPresetDirty (false);
            effect.drive->sendValueChangedMessageToListeners (0.5f);
        } });

    for (int i = 0; i < 200; ++i)
    {
        effect.addParam (std::make_unique<MidiParam> ("Extra" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
        // Called again after each addition so that the new parameter is registered with the host
        // list while the other thread is reporting changes.
        effect.finishConstruction();
    }

    done = true;
    automation.join();
    // The four parameters of TestEffect and the 200 added here, each registered once.
    EXPECT_EQ (effect.getParameters().size(), 204);
    testsupport::pumpMessages (50);
}
