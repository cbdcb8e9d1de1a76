// The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it.

#include "PluginHost.h"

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

juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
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
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST (PluginBundle, AudioPassesThrough)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    zhost::RenderSettings settings;
    plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    const auto input = zhost::makeSignal ("sine:440", 0.5, settings.sampleRate, 2);
    const auto output = zhost::render (*plugin, input, settings);

    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.1f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));

    plugin->releaseResources();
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
