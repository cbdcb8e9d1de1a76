// The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it.

#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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

    const juce::StringArray expected { "Enabled", "Dry", "Wet", "Length", "Repeats", "Decay", "Pan",
                                       "Reverse Chance", "Pitch Chance", "Pitch Shift", "Pitch Ramp",
                                       "Filter Enabled", "Filter Mix", "Filter Freq", "Filter Res",
                                       "Filter LFO F", "Filter LFO %", "Filter Warp", "Filter Phase",
                                       "Bypass" };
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
        return output.getMagnitude (0, output.getNumSamples()) > 0.0f;
    }, 10000);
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

TEST (PluginBundle, HostToolDescribesAndRendersTheBundle)
{
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render", ".wav");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { ZEMBLA_HOST_TOOL, bundle.getFullPathName(), "--info", "--signal", "sine:220",
                                                 "--seconds", "0.25", "--rate", "44100", "--block", "128", "--out", out.getFullPathName() }));
    const auto text = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << text;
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
