#pragma once

// Helpers of the end-to-end tests, which load the built bundle through
// JUCE's VST3 hosting (ZEMBLA_VST3_BUNDLE names it).

#include "PluginHost.h"

#include <gtest/gtest.h>

namespace bundlesupport
{
/** The built bundle, loaded and prepared with the given settings; null (and
    a failed expectation saying why) when it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPrepared (const zhost::RenderSettings& settings)
{
    juce::String error;
    auto plugin = zhost::loadPlugin (juce::File (ZEMBLA_VST3_BUNDLE), settings.sampleRate, settings.blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin != nullptr)
        plugin->prepareToPlay (settings.sampleRate, settings.blockSize);

    return plugin;
}
} // namespace bundlesupport
