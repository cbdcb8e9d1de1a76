#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{
/** A host transport at the tempo in 4/4, at the start of the song, playing or
    stopped. */
inline juce::AudioPlayHead::PositionInfo transportAt (double bpm, bool playing = true)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setPpqPosition (0.0);
    info.setIsPlaying (playing);
    return info;
}

/** A host's play head that reports the position a test sets: by default an
    empty one (a host that knows nothing), or none at all once position is
    cleared. When countingRate is above zero it reports a running song: the
    time in samples is `samples` (which the test moves on) and the quarter
    note position follows it at the position's tempo (120 bpm when it has
    none). */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    TestPlayHead() = default;

    explicit TestPlayHead (const PositionInfo& positionToReport, double rateToCountAt = 0.0)
        : position (positionToReport)
        , countingRate (rateToCountAt)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position.hasValue() || countingRate <= 0.0)
            return position;

        auto info = *position;
        const auto bpm = info.getBpm().orFallback (120.0);
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / countingRate * bpm / 60.0);
        return info;
    }

    juce::Optional<PositionInfo> position { PositionInfo() };
    double countingRate = 0.0;
    juce::int64 samples = 0;
};
} // namespace testsupport
