#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace testsupport
{
/** Every sample of every channel at the value. */
inline juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);

    return buffer;
}

/** The same sine on every channel: hz at the sample rate, starting at sample
    firstSample of a sine that began at phase zero. */
inline juce::AudioBuffer<float> sineBlock (int channels,
                                           int samples,
                                           double hz,
                                           double sampleRate,
                                           float amplitude = 1.0f,
                                           juce::int64 firstSample = 0)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int i = 0; i < samples; ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (firstSample + i) / sampleRate);

        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }

    return buffer;
}
} // namespace testsupport
