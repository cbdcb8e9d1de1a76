// What hosts and strict validators check of the built bundle, loaded through
// JUCE's VST3 hosting: a restored state is in force at once (also while audio
// runs on another thread), mono works, switches hold 0 or 1, typed values
// mean what they say, instances can be created, restored and deleted in a
// tight loop, and the host tool refuses what it cannot do.

#include "BundleSupport.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Compiled in from the build. Tests that need a ready instance go through loadPrepared; the mono
// test loads this path itself, and the host tool tests pass it on the command line.
const juce::File bundle { ZEMBLA_VST3_BUNDLE };

using bundlesupport::loadPrepared;

/** The plug-in's own parameters: without JUCE's MIDI controller parameters
    and the client's "Bypass", which validators leave alone too. */
juce::Array<juce::AudioProcessorParameter*> ownParametersOf (juce::AudioPluginInstance& plugin)
{
    // The plug-in keeps ownership of the pointers, so the list must not be used after the instance
    // is gone.
    juce::Array<juce::AudioProcessorParameter*> own;

    for (auto* parameter : plugin.getParameters())
        if (const auto name = parameter->getName (128); ! name.startsWith ("MIDI CC ") && name != "Bypass")
            own.add (parameter);

    return own;
}

// Keeps the order of the given list, so two snapshots of one list can be compared as a whole or
// index by index.
std::vector<float> valuesOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<float> values;

    for (auto* parameter : parameters)
        values.push_back (parameter->getValue());

    return values;
}

/** Pumps messages until the host's view of the values has not moved for a
    while (the plug-in reports quantised values back asynchronously). */
void settle (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    auto last = valuesOf (parameters);
    auto stableSince = juce::Time::getMillisecondCounterHiRes();
    // Gives up quietly after ten seconds; values still moving then are left for the caller's own
    // comparisons to report. A last change seen at 300 ms lets the wait end a little after 1300
    // ms.
    const auto end = stableSince + 10000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // The reports arrive as messages, so sleeping here instead of pumping would leave them
        // undelivered and the values would look stable too soon.
        testsupport::pumpMessages (20);
        const auto now = valuesOf (parameters);

        // The floats are compared exactly, so even the smallest move of a single value starts the
        // quiet second again.
        if (now != last)
        {
            last = now;
            stableSince = juce::Time::getMillisecondCounterHiRes();
        }
        // Long enough for the plug-in's report of a value it holds otherwise
        // than set (quantised, a switch) to reach the host on a loaded
        // sanitizer build: the host's view is what this compares.
        else if (juce::Time::getMillisecondCounterHiRes() - stableSince > 1000.0)
        {
            return;
        }
    }
}

// The generator comes by reference so that a second call continues its sequence. A copy would
// write the same values again and a restore between the two calls would prove nothing.
void setRandomValues (const juce::Array<juce::AudioProcessorParameter*>& parameters, juce::Random& random)
{
    for (auto* parameter : parameters)
    {
        // Begin and end must pair up for each parameter; JUCE asserts in debug builds on a gesture
        // left open or begun twice.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (random.nextFloat());
        parameter->endChangeGesture();
    }
}

// The restore check compares these blocks byte for byte, which also catches differences that the
// parameter values alone would not show.
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

/** Renders blocks of a saw on its own thread until it is destroyed. */
class AudioThread
{
public:
    // Keeps a reference to the plug-in, which must already be prepared for the block size in the
    // settings and must outlive this object.
    AudioThread (juce::AudioPluginInstance& pluginToUse, const zhost::RenderSettings& settings)
        : plugin (pluginToUse)
        , playHead (settings)
    {
        // Set before the thread starts, so that the very first block already finds a transport.
        plugin.setPlayHead (&playHead);
        // The settings are captured by value, so the thread does not depend on the caller's
        // object. It does use the members through this, so the destructor has to join it.
        thread = std::thread ([this, settings]
                              {
            const auto input = zhost::makeSignal ("saw:110", 1.0, settings.sampleRate, 2);
            juce::AudioBuffer<float> block (2, settings.blockSize);
            juce::MidiBuffer midi;

            // The modulo keeps start below the signal's length less one block, so the copy never
            // reads past the end. With 48000 samples and blocks of 128, start climbs to 47744 and
            // then returns to 0.
            for (int start = 0; ! stop.load(); start = (start + settings.blockSize) % (input.getNumSamples() - settings.blockSize))
            {
                // processBlock writes its output over the block, so the input is copied in afresh
                // each time.
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, start, settings.blockSize);

                plugin.processBlock (block, midi);
                // The transport runs on without a jump although the input wraps round. Only this
                // thread moves it while audio runs.
                playHead.samplePosition += settings.blockSize;

                // The flag is only ever raised, so one NaN or infinity in any block is still known
                // when the test looks.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < settings.blockSize; ++i)
                        if (! std::isfinite (block.getSample (c, i)))
                            nonFinite = true;

                // Counted last, so a block counts only once it has been rendered and examined.
                ++blocks;
            } });
    }

    ~AudioThread()
    {
        // The order matters: the thread ends after the block it is in, and only then is the play
        // head taken away. The play head is a member, so leaving it set would give the plug-in a
        // dangling pointer.
        stop = true;
        thread.join();
        plugin.setPlayHead (nullptr);
    }

    juce::AudioPluginInstance& plugin;
    zhost::TransportPlayHead playHead;
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** What strict validators do: random values, save, other random values,
    restore, read every parameter at once, save again. */
void checkRestoreIsInForceAtOnce (juce::AudioPluginInstance& plugin, int seed)
{
    const auto parameters = ownParametersOf (plugin);
    ASSERT_FALSE (parameters.isEmpty());
    // The fixed seed gives every run the same values, so a failing round can be repeated.
    juce::Random random (seed);

    for (int round = 0; round < 3; ++round)
    {
        setRandomValues (parameters, random);
        // Until the reports are in, the host may still show a switch as the 0.81 that was written,
        // not the 1 the plug-in holds, and the saved values would not match the saved state.
        settle (parameters);
        const auto saved = valuesOf (parameters);
        const auto blob = hostStateOf (plugin);

        // Moves the values away from the saved ones; otherwise a restore that did nothing would
        // pass.
        setRandomValues (parameters, random);
        settle (parameters);

        // No messages are pumped between the restore and the two reads below. A settle here would
        // hide a restore that takes effect only later.
        plugin.setStateInformation (blob.getData(), (int) blob.getSize());
        const auto restored = valuesOf (parameters);
        const auto again = hostStateOf (plugin);

        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_EQ (restored[i], saved[i]) << parameters[(int) i]->getName (100) << " in round " << round;

        EXPECT_EQ (again, blob) << "round " << round;

        // The plug-in's own follow-up of the restore changes nothing of it.
        settle (parameters);
        EXPECT_EQ (hostStateOf (plugin), blob) << "round " << round << ", after the follow-up";
    }
}
} // namespace

TEST (HostContract, ARestoredStateIsInForceWhenSetStateInformationReturns)
{
    zhost::RenderSettings settings;
    auto plugin = loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);
    checkRestoreIsInForceAtOnce (*plugin, 18);
}

TEST (HostContract, ARestoredStateIsInForceWhileAudioRunsOnAnotherThread)
{
    zhost::RenderSettings settings;
    // Short blocks bring many process calls, so that saves and restores fall among them.
    settings.blockSize = 128;
    auto plugin = loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);

    {
        // The inner scope stops and joins the audio thread before releaseResources, which must not
        // run while a block is being processed.
        AudioThread audio (*plugin, settings);
        checkRestoreIsInForceAtOnce (*plugin, 81);
        // Shows that audio really ran beside the restores; without it the test could pass with a
        // stalled thread.
        EXPECT_GT (audio.blocks.load(), 10);
        EXPECT_FALSE (audio.nonFinite.load());
    }

    plugin->releaseResources();
}

TEST (HostContract, SwitchesHaveTwoStepsAndHoldOffOrOn)
{
    zhost::RenderSettings settings;
    auto plugin = loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ownParametersOf (*plugin);

    for (const auto* name : { "Enabled", "Filter Enabled" })
    {
        auto* parameter = zhost::findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->getNumSteps(), 2) << name;
        EXPECT_TRUE (parameter->isDiscrete()) << name;

        // 0.5 pins the boundary: it counts as on, while 0.37 is off. The expected values
        // alternate, so from the second write on a lost write would show as the previous value.
        for (const auto& [written, held] : { std::pair { 0.81f, 1.0f }, { 0.37f, 0.0f }, { 0.5f, 1.0f }, { 0.0f, 0.0f } })
        {
            parameter->setValueNotifyingHost (written);
            settle (parameters);
            EXPECT_EQ (parameter->getValue(), held) << name << " written as " << written;

            // The state holds it the same way.
            const auto state = hostStateOf (*plugin);
            // Read back without settling, as the restored switch must hold exactly 0 or 1 as soon
            // as the call returns.
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (parameter->getValue(), held) << name << " written as " << written << ", restored";
        }
    }
}

TEST (HostContract, TheTextOfEveryValueReadsBackAsTheSameText)
{
    zhost::RenderSettings settings;
    auto plugin = loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);

    for (auto* parameter : ownParametersOf (*plugin))
    {
        for (const auto proportion : { 0.0f, 0.013f, 0.1f, 0.25f, 0.5f, 0.618f, 0.77f, 0.9f, 0.999f, 1.0f })
        {
            // Texts are compared, not proportions, because the text may be rounded. 0.618 may read
            // back as a slightly different value, but that value has to print the same text again.
            const auto text = parameter->getText (proportion, 64);
            const auto value = parameter->getValueForText (text);
            EXPECT_EQ (parameter->getText (value, 64), text)
                << parameter->getName (100) << " at " << proportion << " (read back as " << value << ")";
        }
    }
}

TEST (HostContract, TypedValuesMeanWhatTheySay)
{
    zhost::RenderSettings settings;
    auto plugin = loadPrepared (settings);
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* parameter;
        const char* typed;
        const char* shown;
    };

    // The last column is what the parsed value prints as, in the parameter's own unit: "2k"
    // becomes 2000 and "1/16" becomes 0.0625.
    const Case cases[] = {
        { "Filter Freq", "20", "20" },
        { "Filter Freq", "1000", "1000" },
        { "Filter Freq", "2k", "2000" },
        { "Filter Freq", "2.5 kHz", "2500" },
        { "Filter Freq", "440 Hz", "440" },
        { "Length", "1/16", "0.0625" },
        { "Length", "1/4", "0.25" },
        { "Length", "0.5 meas", "0.5" },
        { "Dry", "-6 dB", "-6" },
        { "Reverse Chance", "25%", "25" },
        { "Pitch Shift", "-7", "-7" },
        { "Repeats", "4", "4" },
        { "Enabled", "off", "Off" },
        { "Enabled", "on", "On" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = zhost::findParameter (*plugin, c.parameter);
        ASSERT_NE (parameter, nullptr) << c.parameter;
        // The result is a normalised value from 0 to 1 and nothing is set on the parameter, so the
        // cases do not affect each other.
        const auto value = parameter->getValueForText (c.typed);
        EXPECT_EQ (parameter->getText (value, 64), c.shown) << c.parameter << " typed as " << c.typed;
    }

    // Unreadable text leaves the value as it is.
    auto* dry = zhost::findParameter (*plugin, "Dry");
    ASSERT_NE (dry, nullptr);

    // The current value is the answer to text that cannot be read. "inf" must not pass as a
    // number, and "-6 furlongs" is refused whole although it starts with a readable one.
    for (const auto* typed : { "loud", "", "dB", "inf", "-6 furlongs" })
        EXPECT_EQ (dry->getValueForText (typed), dry->getValue()) << typed;
}

TEST (HostContract, MonoBusesCarryTheInput)
{
    zhost::RenderSettings settings;
    juce::String error;
    auto plugin = zhost::loadPlugin (bundle, settings.sampleRate, settings.blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The buses have to be chosen before prepareToPlay, which is why this test loads the plug-in
    // itself.
    ASSERT_TRUE (plugin->setBusesLayout (testsupport::layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    // Silent while the settings load right after creation.
    const auto tone = zhost::makeSignal ("sine:440", 0.05, settings.sampleRate, 1);
    // Renders the short tone again and again, with messages pumped in between, until a sample is
    // not zero or ten seconds have passed.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         {
        const auto output = zhost::render (*plugin, tone, settings);
        return output.getMagnitude (0, output.getNumSamples()) > 0.0f; },
                                         10000));

    const auto input = zhost::makeSignal ("sine:440", 0.25, settings.sampleRate, 1);
    const auto output = zhost::render (*plugin, input, settings);
    ASSERT_EQ (output.getNumChannels(), 1);

    // No step fires: the input at the dry gain (0 dB) through the gain
    // stage's pan law at the centre (-3 dB), after the first block's ramp.
    const auto centreGain = std::pow (10.0f, -3.0f / 20.0f);
    float largest = 0.0f;

    for (int i = settings.blockSize; i < input.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (output.getSample (0, i) - centreGain * input.getSample (0, i)));

    // The level keeps the comparison from passing on two silent signals. The tolerance below it is
    // 100 dB under full scale.
    EXPECT_GT (output.getRMSLevel (0, settings.blockSize, input.getNumSamples() - settings.blockSize), 0.2f);
    EXPECT_LT (largest, 1.0e-5f);
    plugin->releaseResources();
}

TEST (HostContract, InstancesCreatedRestoredAndDeletedAtOnceDoNotCrashTheHost)
{
    zhost::RenderSettings settings;
    juce::MemoryBlock blob;

    {
        // This instance is gone before the loop starts, so the loop restores a state whose source
        // no longer exists.
        auto source = loadPrepared (settings);
        ASSERT_NE (source, nullptr);
        juce::Random random (7);
        setRandomValues (ownParametersOf (*source), random);
        settle (ownParametersOf (*source));
        blob = hostStateOf (*source);
    }

    juce::Random random (8);

    // The two conditions repeat every six rounds: 0 has edits and pumping, 1 neither, 2 and 4 only
    // edits, 3 only pumping, 5 neither. Getting through the loop alive is the result.
    for (int i = 0; i < 24; ++i)
    {
        auto plugin = loadPrepared (settings);
        ASSERT_NE (plugin, nullptr);

        // Some with host edits still on their way back, some restored at once.
        if (i % 2 == 0)
            setRandomValues (ownParametersOf (*plugin), random);

        plugin->setStateInformation (blob.getData(), (int) blob.getSize());

        // Waits 0 to 14 ms. In the other rounds the instance is deleted straight after its
        // restore, with no messages handled in between.
        if (i % 3 == 0)
            testsupport::pumpMessages (random.nextInt (15));
    }
}

TEST (HostContract, TheHostToolRefusesWhatItCannotDo)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("refusals", {});
    ASSERT_TRUE (folder.createDirectory());

    // A WAV file whose data ends early, one that is no audio at all, and a
    // state file that is no state.
    const auto wav = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (zhost::writeWavFile (wav, zhost::makeSignal ("sine:220", 0.5, 48000.0, 2), 48000.0));
    juce::MemoryBlock data;
    ASSERT_TRUE (wav.loadFileAsData (data));
    const auto truncated = folder.getChildFile ("truncated.wav");
    // The first half keeps the header, which still announces the full half second, while only
    // about half of the samples follow it.
    ASSERT_TRUE (truncated.replaceWithData (data.getData(), data.getSize() / 2));
    const auto noise = folder.getChildFile ("noise.wav");
    ASSERT_TRUE (noise.replaceWithText ("these bytes are no audio at all"));
    const auto notAState = folder.getChildFile ("state.bin");
    ASSERT_TRUE (notAState.replaceWithText ("not a state"));
    const auto out = folder.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        // A part of the message that the tool has to print, not the whole of it.
        const char* says;
    };

    // "Dry==1.5" is split at the first equals sign, so the refused value is "=1.5". For the state
    // keys, a number out of range and text that is no number have to give different messages.
    const Case cases[] = {
        { { "--in", truncated.getFullPathName(), "--out", out }, "truncated" },
        { { "--in", noise.getFullPathName(), "--out", out }, "not an audio file" },
        { { "--in", folder.getChildFile ("missing.wav").getFullPathName(), "--out", out }, "no such file" },
        { { "--set", "Dry=loud", "--out", out }, "cannot read the value 'loud' of Dry" },
        { { "--set", "Dry==1.5", "--out", out }, "cannot read the value '=1.5' of Dry" },
        { { "--set", "Nothing=1", "--out", out }, "no parameter named Nothing" },
        { { "--state-set", "nosuchkey=1", "--out", out }, "unknown state key nosuchkey" },
        { { "--state-set", "prob3=1.5", "--out", out }, "prob3=1.5 is outside 0..1" },
        { { "--state-set", "prob3=-0.1", "--out", out }, "prob3=-0.1 is outside 0..1" },
        { { "--state-set", "prob3=half", "--out", out }, "cannot read the value 'half' of state key prob3" },
        { { "--signal", "hum", "--out", out }, "unknown signal 'hum'" },
        { { "--signal", "sine:fast", "--out", out }, "needs a frequency" },
        { { "--seconds", "0", "--out", out }, "--seconds must be" },
        { { "--seconds", "-2", "--out", out }, "--seconds must be" },
        { { "--load-state", notAState.getFullPathName(), "--out", out }, "is not a plug-in state" },
        { { "--rate", "10", "--out", out }, "--rate must be" },
        { { "--block", "0", "--out", out }, "--block must be" },
        { { "--bpm", "fast", "--out", out }, "--bpm must be" },
        { { "--timesig", "4-4", "--out", out }, "--timesig must be" },
        { { "--channels", "3", "--out", out }, "--channels must be" },
        { { "--out" }, "--out needs a value" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { ZEMBLA_HOST_TOOL, bundle.getFullPathName() };
        command.addArray (c.args);
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (command));
        // Reading until the tool closes its output comes before the wait; a tool blocked on a full
        // pipe would otherwise never finish.
        const auto text = tool.readAllProcessOutput();
        EXPECT_TRUE (tool.waitForProcessToFinish (30000));
        EXPECT_NE (tool.getExitCode(), 0u) << c.args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.says)) << c.args.joinIntoString (" ") << "\n"
                                             << text;
    }

    // The cases share one output path, so a single look at the end shows that no refused run left
    // a file.
    EXPECT_FALSE (juce::File (out).exists());
    folder.deleteRecursively();
}

TEST (HostContract, TheHostToolSetsParametersAfterAStateAndRendersDrumsInMono)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("toolstate", {});
    ASSERT_TRUE (folder.createDirectory());
    const auto state = folder.getChildFile ("state.bin").getFullPathName();
    const auto saved = folder.getChildFile ("saved.bin").getFullPathName();
    const auto out = folder.getChildFile ("mono.wav");

    // Takes the arguments by value because it changes them. The second insert at 0 pushes the
    // bundle back, which gives tool, bundle, options.
    const auto run = [] (juce::StringArray args)
    {
        args.insert (0, bundle.getFullPathName());
        args.insert (0, ZEMBLA_HOST_TOOL);
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (args));
        const auto text = tool.readAllProcessOutput();
        EXPECT_TRUE (tool.waitForProcessToFinish (30000));
        EXPECT_EQ (tool.getExitCode(), 0u) << text;
        return text;
    };

    run ({ "--set", "Length=1/4", "--save-state", state });

    // The parameter set after the state, and the state key, both hold.
    for (int i = 0; i < 3; ++i)
    {
        // The loaded state holds a Length of 0.25, so the 0.0625 expected below shows that the
        // parameter won over the state. The open bracket in the expected text keeps 20000 from
        // passing as 2000.
        const auto text = run ({ "--load-state", state, "--state-set", "prob5=0.5", "--set", "Filter Freq=2k", "--set", "Length=1/16", "--save-state", saved, "--info" });
        EXPECT_TRUE (text.contains ("Filter Freq = 2000 (")) << text;
        EXPECT_TRUE (text.contains ("Length = 0.0625 (")) << text;
    }

    run ({ "--signal", "drums", "--seconds", "1", "--channels", "1", "--out", out.getFullPathName() });
    juce::AudioBuffer<float> rendered;
    double rate = 0.0;
    ASSERT_TRUE (zhost::readAudioFile (out, rendered, rate));
    EXPECT_EQ (rendered.getNumChannels(), 1);
    // Well above silence, so an empty render in the right format does not pass.
    EXPECT_GT (rendered.getRMSLevel (0, 0, rendered.getNumSamples()), 0.05f);
    folder.deleteRecursively();
}
