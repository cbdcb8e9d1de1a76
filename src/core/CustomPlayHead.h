#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The process-wide transport: tempo, time signature and musical position.

    Thread use: written once per block by the main instance on the host's audio
    thread (syncToHost or advance); read by other processors on the audio
    thread and by displays on the message thread. Readers never see a position
    that is half written: the writer publishes each new position through a
    sequence counter and atomics, and every reader takes a whole copy
    (getPosition, getPositionInfo, the helpers below), retrying in the rare
    case that a write overlapped its read. The writer never waits: when two
    host instances update the transport at the same moment, the second one
    skips its update (both copy the same host transport). */
class CustomPlayHead : public juce::AudioPlayHead,
                       public juce::ChangeBroadcaster
{
public:
    CustomPlayHead();
    ~CustomPlayHead() override = default;

    /** Always a value: a copy of the published position. Any thread. */
    juce::Optional<PositionInfo> getPosition() const override;

    /** The same copy without the optional wrapper. Any thread. */
    PositionInfo getPositionInfo() const;

    // Writer side (one thread at a time; see the class comment).
    void setBpm (float bpm);
    void syncToHost (juce::AudioPlayHead* host);
    void advance (int numSamples, float sampleRate);

    /** Replaces the whole position, absent values included (a free-running
        transport, tests). */
    void setPosition (const PositionInfo& newPosition);

    // Readers, any thread.
    double getBpmOrDefault() const;
    double getPpqPositionOrZero() const;
    int getTimeSigNumeratorOrDefault() const;

private:
    void publish() noexcept;

    // Writer side only, under writerLock.
    juce::SpinLock writerLock;
    PositionInfo held;
    double lastPpq = 0.0;

    // The published position: written by the writer between two increments
    // of sequence (odd while a write is under way), read by any thread.
    enum Flags : juce::uint32
    {
        hasTimeSignature = 1u << 0,
        hasBpm = 1u << 1,
        hasPpq = 1u << 2,
        hasLastBarStart = 1u << 3,
        hasFrameRate = 1u << 4,
        hasTimeInSeconds = 1u << 5,
        hasTimeInSamples = 1u << 6,
        isPlaying = 1u << 7,
        isRecording = 1u << 8,
        isLooping = 1u << 9,
        frameDrop = 1u << 10,
        framePullDown = 1u << 11
    };

    std::atomic<juce::uint32> sequence { 0 };
    std::atomic<juce::uint32> flags { 0 };
    std::atomic<int> numerator { 4 }, denominator { 4 }, frameBase { 0 };
    std::atomic<double> bpm { 120.0 }, ppq { 0.0 }, lastBarStart { 0.0 }, timeInSeconds { 0.0 };
    std::atomic<juce::int64> timeInSamples { 0 };
};

/** The same helpers for any position, for callers that hold a copy. */
double getBpmOrDefault (const juce::AudioPlayHead::PositionInfo& position);
double getPpqPositionOrZero (const juce::AudioPlayHead::PositionInfo& position);
int getTimeSigNumeratorOrDefault (const juce::AudioPlayHead::PositionInfo& position);
