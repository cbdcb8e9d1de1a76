#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
/** A host's transport for tests: playing at a fixed tempo and time
    signature, its musical position following a sample counter that the test
    advances as it hands blocks over. Read by the processor on the thread that
    processes; the test changes it only between blocks of that thread. */
struct CountingPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    double sampleRate = 48000.0;
    juce::int64 samples = 0;
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
};
} // namespace testsupport
