#pragma once

#include "effect/ChanceSequence.h"
#include "effect/SingleReaderHandOver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The heart of the glitch effect, apart from its gain, filter and meter
    stages: it records the input into a ring one bar long, finds the
    boundaries between the 16 steps of the bar, lets the chance sequence
    decide whether the step just recorded is repeated, and plays the repeated
    slice (forwards or backwards, at normal speed or pitched with a glide back
    to normal, each pass quieter than the last) into its wet buffer.

    It takes the transport as a position and a sample rate, so it runs the same
    under the host, the shared play head or a test's own counter.

    Positions. Hosts compute the musical position from their sample count
    (ppq = t / rate x bpm / 60), so the bar position of a block start that
    should be a whole sample often comes out a hair below it. The engine
    snaps such positions to the whole sample, and while the transport plays
    on it carries the step of the bar from one block into the next, so that
    every block is recorded where it belongs and every step boundary fires
    once, on its sample, whatever the host's block size.

    Threads: process, triggerStep and prepare are the audio side (prepare runs
    under the owning processor's callback lock, so never at the same time as
    process). The ring's storage is made by prepare with room for a bar of
    several seconds, and a change of the bar length within that room only
    moves the ring's atomic length. The audio thread never allocates or frees
    a ring: a bar longer than the storage asks the process-wide "Ring Maker"
    thread for a larger ring (ringRequest), which it hands over through
    deliveredRing; the audio thread takes it at the start of a block and hands
    the rings it replaced back through a lock-free FIFO for the same thread to
    free. Until the larger ring arrives the engine neither records nor plays:
    the wet path is silent. The editor reads the ring through readCapture,
    which keeps the ring it got alive while it reads, and reads the loop
    bounds, the read position and the ring length through atomics published
    at the end of every block. */
class StutterEngine
{
public:
    /** The parameter values the engine reads, each in the parameter's own
        range; sanitised() limits them and replaces values that are not
        finite by the parameters' initial values. */
    struct Settings
    {
        double length = 0.5;        // "Length", bars, 1/64..1
        float repeats = 8.0f;       // "Repeats", 1..16, truncated where used
        float decay = 0.2f;         // "Decay", dB per pass, 0..3
        float reverseChance = 0.0f; // "Reverse Chance", normalised 0..1
        float pitchChance = 0.0f;   // "Pitch Chance", normalised 0..1
        float pitchShift = 0.0f;    // "Pitch Shift", semitones, -12..12
        float pitchRamp = 0.5f;     // "Pitch Ramp", normalised 0..1

        Settings sanitised() const;
    };

    /** Longest ring the engine will make, in samples per channel. */
    static constexpr int maximumRingLength = 1 << 24;

    /** Bars up to this long (4 s: 4/4 at 60 bpm) fit the ring prepare makes. */
    static constexpr double preparedRingSeconds = 4.0;

    /** Two channels of samples that the audio side records while the editor
        reads them. Relaxed atomics, as the display FIFO's samples are: a
        display accepts a sample from either side of a write, and on common
        processors these are plain loads and stores. */
    class SharedSamples
    {
    public:
        SharedSamples (int numChannels, int numSamples);

        int getNumChannels() const noexcept { return channels; }
        int getNumSamples() const noexcept { return size; }
        float getSample (int channel, int index) const noexcept { return data[channel * size + index].load (std::memory_order_relaxed); }
        /** The samples of a channel, for reading many (relaxed loads). */
        const std::atomic<float>* getChannel (int channel) const noexcept { return data.get() + channel * size; }
        void setSample (int channel, int index, float value) noexcept { data[channel * size + index].store (value, std::memory_order_relaxed); }

        /** The largest absolute value of n samples of a channel from start on. */
        float getMagnitude (int channel, int start, int n) const noexcept;
        void clear (int start, int n) noexcept;
        void copyFrom (int channel, int start, const juce::AudioBuffer<float>& source, int sourceChannel, int sourceStart, int n) noexcept;

    private:
        const int channels, size;
        juce::HeapBlock<std::atomic<float>> data;
    };

    /** The bar's recording: two channels of storage, of which the first
        `length` samples are the ring. The storage never changes size; length
        is written by the audio side and read by the editor. */
    struct Ring
    {
        explicit Ring (int capacity);

        int getCapacity() const noexcept { return samples.getNumSamples(); }
        int getLength() const noexcept { return length.load (std::memory_order_acquire); }

        SharedSamples samples;
        std::atomic<int> length { 0 };
    };

    explicit StutterEngine (ChanceSequence& sequenceToUse);
    ~StutterEngine();

    /** Sizes the wet buffer to the block size and the ring to barHint (the
        bar the shared transport has now; the block size without one) and
        clears both, the ring's whole storage included; the ring gets room
        for the longest of the block, barHint and preparedRingSeconds at
        sampleRate. */
    void prepare (int blockSize, int barHint = 0, double sampleRate = 0.0);

    /** Records the block and renders the repeated audio of its n samples into
        the wet buffer (2 channels of n samples). */
    void process (const juce::AudioBuffer<float>& input,
                  const juce::AudioPlayHead::PositionInfo& position,
                  double sampleRate,
                  const Settings& settings);

    /** Draws for a step boundary; true when a new stutter starts. */
    bool triggerStep (double step, const Settings& settings);

    juce::AudioBuffer<float>& getWetBuffer() noexcept { return wetBuffer; }
    juce::Random& getEffectRandom() noexcept { return effectRandom; }

    /** The bar length in samples for a position: 60 / bpm x numerator (2..20)
        x sample rate, with 120 bpm for a tempo that is absent, not positive or
        not finite; 44100 without a sample rate or a time signature; always
        1 .. maximumRingLength. */
    static int samplesPerBar (const juce::AudioPlayHead::PositionInfo& position, double sampleRate);

    /** The bar phase 0..1 of a position (0 for a tempo of exactly 0). */
    static double barPhase (const juce::AudioPlayHead::PositionInfo& position);

    // Audio side: the playback state.
    int getLoopStart() const noexcept { return loopStart; }
    int getLoopEnd() const noexcept { return loopEnd; }
    int getRepeatCount() const noexcept { return repeatCount; }
    double getReadPosition() const noexcept { return readPosition; }
    float getPlaybackRate() const noexcept { return playbackRate; }
    float getStartRate() const noexcept { return startRate; }
    int getRingLength() const noexcept;
    int getRingCapacity() const noexcept { return ring.getForOwner()->getCapacity(); }

    /** True while the bar is longer than the ring and a larger one is being
        made: the engine is silent meanwhile. Audio side. */
    bool isWaitingForRing() const noexcept { return waitingForRing; }

    // Editor side.
    SingleReaderHandOver<Ring>::Reader readCapture() const { return ring.read(); }
    int getDisplayLoopStart() const noexcept { return shownLoopStart.load (std::memory_order_relaxed); }
    int getDisplayLoopEnd() const noexcept { return shownLoopEnd.load (std::memory_order_relaxed); }
    double getDisplayReadPosition() const noexcept { return shownReadPosition.load (std::memory_order_relaxed); }
    int getDisplayRingLength() const noexcept { return shownRingLength.load (std::memory_order_relaxed); }

private:
    class RingMaker;

    void resizeRing (int length, int capacity);
    bool takeLargerRing (int length);
    void returnRing (Ring* old) noexcept;
    void serveRingRequests();
    /** The step of the bar (0..15, then 16 and on past the bar's end) that
        the sample after bar position `position` lies in. */
    static int stepAfter (double position, double spb) noexcept;
    void record (const juce::AudioBuffer<float>& input, int writePosition);
    void publishForDisplay() noexcept;
    /** The gain of pass repeatCount: 0 dB, then "Decay" dB less per pass. */
    static float passGainFor (int repeatCount, float decay);

    ChanceSequence& sequence;
    juce::Random effectRandom;

    // Audio side only.
    juce::AudioBuffer<float> wetBuffer;
    int loopStart = 0;
    int loopEnd = 0;
    int repeatCount = 0;
    double readPosition = 0.0;
    double passTravel = 0.0; // ring samples moved since the pass began
    float playbackRate = 1.0f;
    float startRate = 1.0f;
    int barLength = 1; // samples per bar of the current block
    bool waitingForRing = false;
    bool ringIsSilent = false; // nothing recorded since prepare cleared the whole ring

    // Where the previous block left the bar: its length, the bar position the
    // next block starts at when the transport plays on (-1 when unknown), and
    // the step of the bar (modulo 16) its last sample led into.
    int carriedBarLength = 0;
    double nextBarPosition = -1.0;
    int carriedStep = 0;

    // Replaced by the audio side, read by the editor.
    SingleReaderHandOver<Ring> ring;

    // The hand-over of larger rings. ringRequest: the capacity the audio side
    // needs (0 for none), raised by the audio side and cleared by the Ring
    // Maker once it has made one. deliveredRing: a ring the Ring Maker made,
    // taken (exchanged for null) by the audio side. returnedRings: rings the
    // audio side no longer uses; it writes, the Ring Maker reads and frees.
    static constexpr int returnedCapacity = 8;
    std::atomic<int> ringRequest { 0 };
    std::atomic<Ring*> deliveredRing { nullptr };
    juce::AbstractFifo returnedFifo { returnedCapacity };
    std::array<Ring*, returnedCapacity> returnedRings {};
    std::shared_ptr<RingMaker> ringMaker;

    // Written by the audio side once per block, read by the editor.
    std::atomic<int> shownLoopStart { 0 };
    std::atomic<int> shownLoopEnd { 0 };
    std::atomic<double> shownReadPosition { 0.0 };
    std::atomic<int> shownRingLength { 1 };

    JUCE_DECLARE_NON_COPYABLE (StutterEngine)
};
