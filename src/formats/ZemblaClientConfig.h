#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ZemblaVersion.h"

/** What the plug-in clients announce to hosts, and which bus layouts the
    processor accepts. The CMake side of the same configuration lives beside
    this file (ClientConfig.cmake, AAXClientConfig.cmake). */
namespace ZemblaClientConfig
{
inline constexpr const char* productName = "ZM Zembla";
inline constexpr const char* vendorName = "Pellomar Software";
inline constexpr const char* versionString = ZemblaVersion::text;
inline constexpr const char* vst3Category = "Fx|Filter";
inline constexpr const char* aaxIdentifier = "com.PellomarSoftware.ZemblaAAX";
inline constexpr int midiInputChannels = 16;

/** Mono-to-mono and stereo-to-stereo only: the gain stage and the effect
    handle at most two channels, and a host must not hand them more. */
inline bool isSupportedLayout (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}
} // namespace ZemblaClientConfig
