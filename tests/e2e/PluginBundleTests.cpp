// The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it.

#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
const juce::File bundle { ZEMBLA_VST3_BUNDLE };

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = zhost::loadPlugin (bundle, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

TEST (PluginBundle, DescribesItselfAsZMZembla)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    const auto desc = plugin->getPluginDescription();
    EXPECT_EQ (desc.name, "ZM Zembla");
    EXPECT_EQ (desc.manufacturerName, "Pellomar Software");
    EXPECT_EQ (desc.version, "8.2.7");
    EXPECT_EQ (desc.category, "Fx|Filter");
    EXPECT_EQ (desc.pluginFormatName, "VST3");
    EXPECT_TRUE (plugin->acceptsMidi());
}

TEST (PluginBundle, AcceptsMonoAndStereoOnly)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (testsupport::layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (testsupport::layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (testsupport::layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (testsupport::layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (testsupport::layoutOf (Set::create5point1(), Set::create5point1())));

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST (PluginBundle, ExposesTheEffectParameters)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    const juce::StringArray expected { "Enabled", "Dry", "Wet", "Length", "Repeats", "Decay", "Pan", "Reverse Chance", "Pitch Chance", "Pitch Shift", "Pitch Ramp", "Filter Enabled", "Filter Mix", "Filter Freq", "Filter Res", "Filter LFO F", "Filter LFO %", "Filter Warp", "Filter Phase", "Bypass" };
    juce::StringArray names;

    // JUCE's VST3 wrapper adds MIDI controller parameters of its own, and a
    // bypass parameter after the plug-in's.
    for (auto* parameter : plugin->getParameters())
        if (! parameter->getName (128).startsWith ("MIDI CC "))
            names.add (parameter->getName (128));

    EXPECT_EQ (names.joinIntoString (", "), expected.joinIntoString (", "));

    // The framework's dry/wet "Mix" stays inside, at its maximum.
    EXPECT_EQ (zhost::findParameter (*plugin, "Mix"), nullptr);
    EXPECT_EQ (zhost::findParameter (*plugin, "Length")->getLabel(), "meas");
    EXPECT_EQ (zhost::findParameter (*plugin, "Dry")->getLabel(), "dB");
}

namespace
{
// The gain stage's pan law at the centre: -3 dB on both channels.
const float centreGain = std::pow (10.0f, -3.0f / 20.0f);

/** The processor is silent while it loads its settings right after it is
    made: renders short tones until sound comes out. */
bool waitUntilSettled (juce::AudioPluginInstance& plugin, const zhost::RenderSettings& settings)
{
    const auto tone = zhost::makeSignal ("sine:440", 0.05, settings.sampleRate, 2);

    return testsupport::pumpUntil ([&]
                                   {
        const auto output = zhost::render (plugin, tone, settings);
        return output.getMagnitude (0, output.getNumSamples()) > 0.0f; },
                                   10000);
}

/** Renders a sine with the given parameter settings and returns the output
    with the input, both without the first block (which ramps from the
    previous gains). */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderWith (const juce::StringPairArray& parameters)
{
    auto plugin = loadBundle();

    if (plugin == nullptr)
        return {};

    zhost::RenderSettings settings;
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);
    EXPECT_TRUE (waitUntilSettled (*plugin, settings));

    for (const auto& name : parameters.getAllKeys())
        EXPECT_TRUE (zhost::setParameter (*plugin, name, parameters[name])) << name;

    const auto input = zhost::makeSignal ("sine:440", 0.25, settings.sampleRate, 2);
    const auto output = zhost::render (*plugin, input, settings);
    plugin->releaseResources();

    const auto length = input.getNumSamples() - settings.blockSize;
    juce::AudioBuffer<float> in (2, length), out (2, length);

    for (int c = 0; c < 2; ++c)
    {
        in.copyFrom (c, 0, input, c, settings.blockSize, length);
        out.copyFrom (c, 0, output, c, settings.blockSize, length);
    }

    return { in, out };
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gainOfB)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - gainOfB * b.getSample (c, i)));

    return largest;
}
} // namespace

TEST (PluginBundle, WithoutStepsTheInputPassesAtTheDryGain)
{
    // No step fires in a fresh state: the output is the input times "Dry",
    // then the gain stage's pan law. With "Enabled" off the framework's mix
    // passes the untouched input instead.
    const auto [plainIn, plainOut] = renderWith ({});
    ASSERT_GT (plainIn.getNumSamples(), 0);
    EXPECT_LT (largestDifference (plainOut, plainIn, centreGain), 1.0e-5f);

    juce::StringPairArray quieter;
    quieter.set ("Dry", "-6");
    const auto [quietIn, quietOut] = renderWith (quieter);
    EXPECT_LT (largestDifference (quietOut, quietIn, centreGain * std::pow (10.0f, -6.0f / 20.0f)), 1.0e-5f);

    quieter.set ("Enabled", "=0");
    const auto [offIn, offOut] = renderWith (quieter);
    EXPECT_LT (largestDifference (offOut, offIn, centreGain), 1.0e-5f);
}

TEST (PluginBundle, NaNInputComesOutSilent)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    zhost::RenderSettings settings;
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    auto input = zhost::makeSignal ("sine:220", 0.1, settings.sampleRate, 2);

    for (int i = 0; i < input.getNumSamples(); i += 100)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, std::numeric_limits<float>::quiet_NaN());

    const auto output = zhost::render (*plugin, input, settings);
    plugin->releaseResources();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;
}

namespace
{
struct ToolRun
{
    bool ended = false;
    juce::uint32 exitCode = 1;
    juce::String text;
};

/** Runs the host tool on the built bundle with these arguments. */
ToolRun runHostTool (const juce::StringArray& args)
{
    juce::StringArray command { ZEMBLA_HOST_TOOL, bundle.getFullPathName() };
    command.addArray (args);
    juce::ChildProcess tool;
    ToolRun run;

    if (! tool.start (command))
        return run;

    // The tool's output fits in the pipe, so it can end before it is read.
    // Once seen not to end at all: what it printed says how far it got.
    run.ended = tool.waitForProcessToFinish (120000);

    if (! run.ended)
        tool.kill();

    run.text = tool.readAllProcessOutput();
    run.exitCode = run.ended ? tool.getExitCode() : 1;
    return run;
}
} // namespace

TEST (PluginBundle, HostToolDescribesAndRendersTheBundle)
{
    const auto out = testsupport::sandboxFolder().getNonexistentChildFile ("render", ".wav");
    const auto tool = runHostTool ({ "--info", "--signal", "sine:220", "--seconds", "0.25", "--rate", "44100", "--block", "128", "--out", out.getFullPathName() });
    ASSERT_TRUE (tool.ended) << "the host tool did not end within 120 s; it printed:\n"
                             << tool.text;

    const auto& text = tool.text;
    EXPECT_EQ (tool.exitCode, 0u) << text;
    EXPECT_TRUE (text.contains ("name: ZM Zembla")) << text;
    EXPECT_TRUE (text.contains ("category: Fx|Filter")) << text;

    juce::AudioBuffer<float> rendered;
    double rate = 0.0;
    ASSERT_TRUE (zhost::readAudioFile (out, rendered, rate));
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (rendered.getNumSamples(), 11025);
    EXPECT_GT (rendered.getRMSLevel (0, 0, rendered.getNumSamples()), 0.1f);
    out.deleteFile();
}

TEST (PluginBundle, HostToolTakesStepChancesThatThePluginKeepsAsFloats)
{
    // The steps are kept in single precision, so most chances come back from
    // the plug-in as the double nearest their float (0.6 as
    // 0.6000000238418579): the tool still sees them taken. One run sets
    // them all, each on a step of its own.
    const juce::StringArray chances { "0", "1", "0.5", "0.6", "0.4", "0.1", "0.001", juce::String (1.0 / 3.0, 17) };
    const auto folder = testsupport::sandboxFolder().getNonexistentChildFile ("chances", {});
    ASSERT_TRUE (folder.createDirectory());
    const auto state = folder.getChildFile ("state.bin");
    const auto out = folder.getChildFile ("out.wav");

    juce::StringArray args { "--signal", "drums", "--seconds", "0.1", "--save-state", state.getFullPathName(), "--out", out.getFullPathName() };

    for (int step = 0; step < chances.size(); ++step)
        args.addArray ({ "--state-set", "prob" + juce::String (step) + "=" + chances[step] });

    const auto tool = runHostTool (args);
    ASSERT_TRUE (tool.ended) << tool.text;
    EXPECT_EQ (tool.exitCode, 0u) << args.joinIntoString (" ") << "\n"
                                  << tool.text;
    EXPECT_TRUE (out.existsAsFile()) << tool.text;

    juce::MemoryBlock saved;
    ASSERT_TRUE (state.loadFileAsData (saved));
    const auto tree = zhost::readComponentTree (saved);
    ASSERT_TRUE (tree.isValid());

    for (int step = 0; step < chances.size(); ++step)
        EXPECT_EQ ((double) tree["prob" + juce::String (step)], (double) (float) chances[step].getDoubleValue())
            << "prob" << step << "=" << chances[step];

    folder.deleteRecursively();
}

namespace
{
/** The demo that scripts/run.sh renders, read from the settings file it
    reads, turned into the host tool's arguments the way the script does. */
struct Demo
{
    juce::StringArray render, glitch;
    juce::StringPairArray settings;
};

Demo readDemo()
{
    Demo demo;
    juce::StringArray lines;
    lines.addLines (juce::File (ZEMBLA_DEMO_SETTINGS).loadFileAsString());

    for (const auto& line : lines)
    {
        const auto option = line.trim().upToFirstOccurrenceOf (" ", false, false);
        const auto value = line.trim().fromFirstOccurrenceOf (" ", false, false).trim();

        if (option.isEmpty() || option.startsWithChar ('#'))
            continue;

        if (option == "state-set" || option == "set")
            demo.glitch.addArray ({ "--" + option, value });
        else
        {
            demo.render.addArray ({ "--" + option, value });
            demo.settings.set (option, value);
        }
    }

    return demo;
}

double energyOf (const juce::AudioBuffer<float>& buffer, int from)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = from; i < buffer.getNumSamples(); ++i)
            sum += juce::square ((double) buffer.getSample (c, i));

    return sum;
}

/** The energy of a - gainOfB * b from sample from on. */
double energyOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gainOfB, int from)
{
    juce::AudioBuffer<float> difference;
    difference.makeCopyOf (a);

    for (int c = 0; c < a.getNumChannels(); ++c)
        difference.addFrom (c, 0, b, c, 0, a.getNumSamples(), -gainOfB);

    return energyOf (difference, from);
}
} // namespace

TEST (PluginBundle, TheDemoRendersTheDrumsPlainAndGlitching)
{
    const auto demo = readDemo();
    ASSERT_EQ (demo.settings["signal"], "drums");
    ASSERT_FALSE (demo.glitch.isEmpty());

    const auto folder = testsupport::sandboxFolder().getNonexistentChildFile ("demo", {});
    ASSERT_TRUE (folder.createDirectory());
    const auto plainFile = folder.getChildFile ("zembla-plain.wav");
    const auto glitchFile = folder.getChildFile ("zembla-glitch.wav");

    auto plainArgs = demo.render;
    plainArgs.addArray ({ "--out", plainFile.getFullPathName() });
    auto glitchArgs = demo.render;
    glitchArgs.addArray (demo.glitch);
    glitchArgs.addArray ({ "--out", glitchFile.getFullPathName() });

    for (const auto& args : { plainArgs, glitchArgs })
    {
        const auto tool = runHostTool (args);
        ASSERT_TRUE (tool.ended) << args.joinIntoString (" ") << "\n"
                                 << tool.text;
        ASSERT_EQ (tool.exitCode, 0u) << args.joinIntoString (" ") << "\n"
                                      << tool.text;
    }

    juce::AudioBuffer<float> plain, glitch;
    double plainRate = 0.0, glitchRate = 0.0;
    ASSERT_TRUE (zhost::readAudioFile (plainFile, plain, plainRate));
    ASSERT_TRUE (zhost::readAudioFile (glitchFile, glitch, glitchRate));

    const auto rate = demo.settings["rate"].getDoubleValue();
    const auto drums = zhost::makeSignal ("drums", demo.settings["seconds"].getDoubleValue(), rate, 2, demo.settings["bpm"].getDoubleValue());
    EXPECT_EQ (plainRate, rate);
    EXPECT_EQ (glitchRate, rate);
    ASSERT_EQ (plain.getNumChannels(), 2);
    ASSERT_EQ (plain.getNumSamples(), drums.getNumSamples());
    ASSERT_EQ (glitch.getNumChannels(), 2);
    ASSERT_EQ (glitch.getNumSamples(), drums.getNumSamples());

    // No step set: the drums through the gain stage's pan law at the centre
    // (the WAV files hold 24 bits), after the first block's gain ramp.
    const auto from = demo.settings["block"].getIntValue();
    const auto plainEnergy = energyOf (plain, from);
    ASSERT_GT (plainEnergy, 0.0);
    EXPECT_LT (energyOfDifference (plain, drums, centreGain, from) / plainEnergy, 1.0e-8);

    // The glitching take adds its filtered repeats to the dry drums (about
    // -20 dB of the plain take's energy, most of which is the kicks); the
    // plain take against itself would differ by nothing.
    EXPECT_GT (energyOfDifference (glitch, plain, 1.0f, from) / plainEnergy, 1.0e-3);
    folder.deleteRecursively();
}

namespace
{
/** The effect at 44.1 kHz and 120 bpm with steps 0, 4, 8 and 12 sure to
    fire, "Repeats" 4, "Decay" 3 dB and "Length" 1/16, rendering an impulse
    on every beat, 1000 samples after the beat starts. */
juce::AudioBuffer<float> renderBeatImpulses (int blockSize, const juce::StringPairArray& extraParameters)
{
    zhost::RenderSettings settings;
    settings.sampleRate = 44100.0;
    settings.blockSize = blockSize;
    settings.bpm = 120.0;

    juce::String error;
    auto plugin = zhost::loadPlugin (bundle, settings.sampleRate, settings.blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);
    EXPECT_TRUE (waitUntilSettled (*plugin, settings));

    // The chance steps are state only.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto tree = zhost::readComponentTree (state).createCopy();

    for (int step = 0; step < 16; ++step)
        tree.setProperty ("prob" + juce::String (step), step % 4 == 0 ? 1.0 : 0.0, nullptr);

    const auto changed = zhost::withComponentTree (state, tree);
    plugin->setStateInformation (changed.getData(), (int) changed.getSize());
    testsupport::pumpMessages (500);

    juce::StringPairArray parameters;
    parameters.set ("Repeats", "4");
    parameters.set ("Decay", "3");
    parameters.set ("Length", "0.0625");
    parameters.addArray (extraParameters);

    for (const auto& name : parameters.getAllKeys())
        EXPECT_TRUE (zhost::setParameter (*plugin, name, parameters[name])) << name;

    testsupport::pumpMessages (200);

    const auto input = zhost::makeSignal ("impulse:22050:1000", 6.0, settings.sampleRate, 2);
    auto output = zhost::render (*plugin, input, settings);
    plugin->releaseResources();
    return output;
}

/** Where the impulse of a beat's stutter pass comes out (see below). */
int passImpulse (int beat, int pass)
{
    const auto trigger = 22050 * beat + 5512;
    return trigger + 5512 * pass + 1000;
}

juce::StringPairArray filterOff (const char* name)
{
    juce::StringPairArray parameters;
    parameters.set (name, "=0");
    return parameters;
}
} // namespace

TEST (PluginBundle, RepeatsLandOnTheSixteenthsInDecayStepsAtEveryBlockSize)
{
    // Beat b starts at 22050 b. The boundary after its first sixteenth
    // (5512.5 samples) is met on sample T = 22050 b + 5512, where the stutter
    // of that sixteenth starts; the slice is int (88200 / 16) = 5512 samples.
    // The trigger's sample plays the slice's first sample, so every pass
    // starts 5512 samples after the one before, 3 dB quieter. The
    // impulse lies 1000 samples into the slice. With the filter off, the
    // repeats pass it unchanged.
    const auto reference = renderBeatImpulses (441, filterOff ("Filter Enabled"));
    ASSERT_EQ (reference.getNumSamples(), 6 * 44100);

    std::map<int, int> expected; // sample -> pass (-1 for the dry impulse)

    for (int beat = 0; beat < 12; ++beat)
    {
        expected[22050 * beat + 1000] = -1;

        for (int pass = 0; pass < 4; ++pass)
            expected[passImpulse (beat, pass)] = pass;
    }

    const auto check = [&] (const juce::AudioBuffer<float>& output, const juce::String& where)
    {
        // From the second bar on; the first passes over the processor's
        // settling.
        const auto from = 88200;
        int unexpected = 0;

        for (int t = from; t < output.getNumSamples(); ++t)
            if (std::abs (output.getSample (0, t)) > 1.0e-6f && expected.count (t) == 0)
                ++unexpected;

        EXPECT_EQ (unexpected, 0) << where;

        for (int beat = 4; beat < 11; ++beat)
        {
            const auto first = output.getSample (0, passImpulse (beat, 0));
            EXPECT_GT (first, 0.1f) << where << ", beat " << beat;

            for (int pass = 1; pass < 4; ++pass)
            {
                const auto level = output.getSample (0, passImpulse (beat, pass));
                EXPECT_NEAR (20.0f * std::log10 (level / first), -3.0f * (float) pass, 0.01f)
                    << where << ", beat " << beat << ", pass " << pass;
            }
        }
    };

    check (reference, "blocks of 441");

    const auto small = renderBeatImpulses (64, filterOff ("Filter Enabled"));
    check (small, "blocks of 64");
    EXPECT_EQ (largestDifference (small, reference, 1.0f), 0.0f);

    // "Filter Mix" at 0 leaves the repeats unfiltered too; with the filter
    // on they are filtered.
    const auto dry = renderBeatImpulses (441, filterOff ("Filter Mix"));
    EXPECT_EQ (largestDifference (dry, reference, 1.0f), 0.0f);

    const auto filtered = renderBeatImpulses (441, {});
    EXPECT_GT (largestDifference (filtered, reference, 1.0f), 0.01f);
}
