#pragma once

#include "effect/SampleFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <vector>

/** The waveform generator behind every LFO: six shapes read from a phase
    angle, with a phase warp, a smoothed phase offset, a pitch offset against a
    sync master and hard sync to it.

    It runs either as a block renderer (renderBlock), which removes the
    aliasing of every step and corner of the naive waveform with minimum-phase
    band-limited step and ramp residuals, or at control rate (advance, then
    valueAt of warpPhase of getPhase). Both feed one value every 20 samples
    into the display FIFO once a waveform display has asked for it
    (getDisplayFifo); an oscillator no display shows feeds nothing and holds
    no FIFO.

    Threads. The rendering side (prepare's effects, renderBlock, advance, the
    events, the phase-offset ramp, the tone filter, the random walk) belongs to
    one thread at a time, normally the audio thread. The settings (wave type,
    skew, ratios, increments, depth, volume, pan, stereo, hard sync, render
    mode, bandwidth, phase-offset target, sample rate) are atomics that
    parameter listeners write from any thread; the renderer reads each once
    per block or per sample. Requests that would touch renderer-owned state
    from another thread (dropping the events, re-starting the phase-offset ramp
    after prepare) are handed over through atomic flags that the renderer
    honours at its next call, so nothing waits. The display FIFO has the
    renderer as its writer and one display as its reader; it is made once, by
    the first display that asks, sized for the highest supported sample rate,
    and never re-sized or freed while the oscillator lives. */
class BlepOscillator
{
public:
    /** One pending correction of a discontinuity. */
    struct BlepEvent
    {
        float position = 0.0f;    // time of the discontinuity relative to sample 0 of the block
        float tableStep = 0.0f;   // table entries per sample
        float stepHeight = 0.0f;  // value before minus value after; 0 for none
        float slopeHeight = 0.0f; // corner correction; 0 for none
    };

    enum WaveType
    {
        sine = 0,
        fallingSaw = 1,
        risingSaw = 2,
        triangle = 3,
        square = 4,
        randomWalk = 5
    };

    enum RenderMode
    {
        bandLimited = 0,
        plain = 2
    };

    static constexpr int tableSize = 161;
    static constexpr int sineTableSize = 100;
    static constexpr int maxPendingEvents = 512;
    static constexpr double highestDisplayRate = 192000.0;

    BlepOscillator();
    ~BlepOscillator();

    void prepare (float newSampleRate);

    /** Makes room for blocks of up to this many samples, so that rendering
        them allocates nothing. Not while the renderer runs. */
    void reserveBlock (int maximumSamples);

    void setWaveType (int type);
    int getWaveType() const noexcept { return waveType.load (std::memory_order_relaxed); }

    /** x = 2 pi f / sample rate of the base frequency; returns the master increment. */
    float setIncrement (float x);
    float setPitchOffset (float semitones);
    float getPitchOffset() const;
    void setOvertoneDepth (float depth) noexcept { blepOvertoneDepth.store (depth); }
    float getOvertoneDepth() const noexcept { return blepOvertoneDepth.load(); }
    void setBandwidth (float b);
    float getBandwidth() const noexcept { return bandwidth.load(); }
    float getFrequencyHz() const;
    float getMasterIncrement() const noexcept { return masterIncrement.load(); }
    float getIncrement() const noexcept { return increment.load(); }
    void setIncrements (float newIncrement, float newMasterIncrement);

    float getPhase() const noexcept { return phase.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate.load(); }

    void setSkew (float newSkew) noexcept { skew.store (newSkew); }
    float getSkew() const noexcept { return skew.load(); }
    void setMasterRatio (float ratio) noexcept { masterRatio.store (ratio); }
    float getMasterRatio() const noexcept { return masterRatio.load(); }
    void setPitchRatio (float ratio) noexcept { pitchRatio.store (ratio); }
    float getPitchRatio() const noexcept { return pitchRatio.load(); }
    void setHardSync (bool on) noexcept { hardSync.store (on); }
    bool getHardSync() const noexcept { return hardSync.load(); }
    void setRenderMode (int mode) noexcept { renderMode.store (mode); }
    int getRenderMode() const noexcept { return renderMode.load(); }
    void setVolume (float v) noexcept { volume.store (v); }
    float getVolume() const noexcept { return volume.load(); }
    void setPan (float p) noexcept { pan.store (p); }
    float getPan() const noexcept { return pan.load(); }
    void setStereo (bool on) noexcept { stereo.store (on); }
    bool isStereo() const noexcept { return stereo.load(); }
    void setPhaseOffsetTarget (float radians) noexcept { phaseOffsetTarget.store (radians); }
    float getPhaseOffsetTarget() const noexcept { return phaseOffsetTarget.load(); }

    /** The shape of the current wave type at an angle in 0..2 pi (0 for an
        angle that is not finite). The random walk takes one step per call. */
    float valueAt (float angle);
    float warpPhase (float angle) const;
    static float sineAt (float angle);
    static float sineAt (float ignored, float angle);
    static float triangleAt (float angle);

    void renderRaw (int n);
    void mixEvents (float* block, int n);
    void addEvent (BlepEvent event);
    void clearEvents();
    /** Events waiting to be mixed, as the renderer will see them next. */
    int getNumPendingEvents() const;
    BlepEvent getPendingEvent (int index) const { return events[(size_t) index]; }

    /** Renders n samples and adds them into channels 0 and 1 of out. */
    void renderBlock (juce::AudioBuffer<float>& out, int n);
    /** Moves the phase by n samples without rendering; feeds the display. */
    void advance (int n);

    const float* getRenderBuffer() const noexcept { return renderBuffer.data(); }

    void saveState (juce::ValueTree tree) const;
    void loadState (juce::ValueTree tree);

    /** Builds the shared step and ramp tables once per process. */
    void buildBlepTable() const;
    static const std::array<float, tableSize>& getStepTable();
    static const std::array<float, tableSize>& getRampTable();
    static const std::array<float, sineTableSize>& getSineTable();

    /** Decimated output for a display (one value every 20 samples), made on
        the first call; from then on the renderer feeds it. The display's
        thread. */
    SampleFifo& getDisplayFifo();

    /** The display FIFO when a display has asked for it, else null. Any thread. */
    SampleFifo* findDisplayFifo() const noexcept { return displayFifo.load (std::memory_order_acquire); }

private:
    /** Second-order high-pass run over the rendered block (transposed direct
        form II). Renderer-owned. */
    struct ToneFilter
    {
        void setCoefficients (double b0, double b1, double b2, double a1, double a2) noexcept;
        void process (float* samples, int n) noexcept;

        float c0 = 1.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
        float v1 = 0.0f, v2 = 0.0f;
    };

    void applyPendingRequests();
    void addEventAt (float position, float stepHeight, float slopeHeight);

    // Settings: written from any thread, read by the renderer.
    const float oversampling = 8.0f;
    const int zeroCrossings = 10;
    std::atomic<float> bandwidth { 0.5f };
    std::atomic<float> blepOvertoneDepth { 128.0f };
    std::atomic<float> masterIncrement { 0.0f };
    std::atomic<float> masterRatio { 1.0f };
    std::atomic<float> increment { 0.0f };
    std::atomic<float> pitchRatio { 1.0f };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> pan { 0.5f };
    std::atomic<float> skew { 0.0f };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<bool> stereo { false };
    std::atomic<bool> hardSync { true };
    std::atomic<int> waveType { square };
    std::atomic<int> renderMode { plain };
    std::atomic<float> phaseOffsetTarget { 0.0f };

    // Hand-overs to the renderer: a request to drop every pending event, and
    // the ramp length a prepare asked for (-1 when none is pending).
    std::atomic<bool> clearRequested { false };
    std::atomic<int> pendingRampSteps { -1 };

    // The phase: written by the renderer, read by owners on any thread.
    std::atomic<float> phase { 0.01f };

    // Renderer-owned state.
    std::array<BlepEvent, maxPendingEvents> events {};
    int numEvents = 0;
    float masterPhase = 0.0f;
    float warpedAngle = 0.0f;
    float previousWarpedAngle = 0.0f;
    float lastOutput = 0.0f;
    float lastGain[2] { 0.0f, 0.0f };
    std::vector<float> renderBuffer;
    int displayCounter = 0;

    // Made (exchanged in) by getDisplayFifo, read by the renderer, deleted
    // with the oscillator.
    std::atomic<SampleFifo*> displayFifo { nullptr };
    juce::SmoothedValue<float> phaseOffset;
    ToneFilter toneFilter;
    juce::Random walkRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlepOscillator)
};
