#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The process-wide transport: tempo, time signature and musical position.

    Thread use: written once per block by the main instance on the host's audio
    thread (syncToHost or advance); read without a lock by other processors on
    the audio thread and by displays on the message thread. A reader may see a
    position that is being updated; every reader goes through the helpers
    below, which supply defaults for missing values. */
class CustomPlayHead : public juce::AudioPlayHead,
                       public juce::ChangeBroadcaster
{
public:
    CustomPlayHead();
    ~CustomPlayHead() override = default;

    juce::Optional<PositionInfo> getPosition() const override;

    void setBpm (float bpm);
    void syncToHost (juce::AudioPlayHead* host);
    void advance (int numSamples, float sampleRate);

    double getBpmOrDefault() const;
    double getPpqPositionOrZero() const;
    int getTimeSigNumeratorOrDefault() const;

    PositionInfo position;
    double lastPpq = 0.0;
};

/** The same helpers for any position, for callers that hold a copy. */
double getBpmOrDefault (const juce::AudioPlayHead::PositionInfo& position);
double getPpqPositionOrZero (const juce::AudioPlayHead::PositionInfo& position);
int getTimeSigNumeratorOrDefault (const juce::AudioPlayHead::PositionInfo& position);
