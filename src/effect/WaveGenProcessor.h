#pragma once

#include "core/InternalPlugin.h"
#include "effect/BlepOscillator.h"

#include <atomic>

class WaveGeneratorGraph;

/** The LFO: a processor named "LFO" around one BlepOscillator with seven
    parameters: "Freq" (hertz, or measures of the host's tempo), "Amp",
    "Warp" (shown "Skew"), "Phase", "Tone" (hard-sync tone), "Tone Depth"
    (brightness) and "Pitch Offset". On its own it renders the oscillator as
    band-limited audio and restarts in phase with the bar when the transport
    starts; as the filter's member it is read once per block at control rate.

    Threads. prepare, process, renderBlock and syncToTransport run on the
    audio thread (as a member, inside the owner's audio callback).
    parameterValueChanged runs on whatever thread changed the parameter; it
    writes only the oscillator's atomic settings. lastBpm, lastAmp and
    wasPlaying belong to the audio thread (the owning filter reads and writes
    lastBpm there too). Change messages asked for off the message thread are
    left in an atomic flag that the message-thread hub sends, so the
    audio thread never posts a message itself. */
class WaveGenProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        freqIndex = 0,
        ampIndex,
        warpIndex,
        phaseIndex,
        toneIndex,
        toneDepthIndex,
        pitchOffsetIndex
    };

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    const juce::String getName() const override { return "LFO"; }
    void releaseResources() override {}

    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** A new LFOUI on this processor (the caller owns it). */
    juce::Component* createUI() override;
    juce::AudioProcessorEditor* createEditor() override;

    /** A new graph of the oscillator, bound to "Freq" and "Amp"; the caller owns it. */
    WaveGeneratorGraph* createGraph();
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    /** Derives the oscillator's increments from "Freq" and the shared transport. */
    void updateFrequency();

    /** The same from the transport of the block being processed (a copy the
        audio thread took once for the block). */
    void updateFrequency (const juce::AudioPlayHead::PositionInfo& position);

    /** Takes "Freq", "Warp" and "Phase" into the oscillator. An owner that
        reads the LFO at control rate calls it at the start of every block,
        so automation of these controls arrives on time. Audio thread. */
    void readControls (const juce::AudioPlayHead::PositionInfo& position);

    /** The oscillator's settings and the parameters no owner shares
        ("Tone", "Tone Depth", "Pitch Offset") back at their defaults, for a
        state that has no LFO tree. State-loading or message thread. */
    void restoreOwnDefaults();

    /** Set by an owner that calls readControls every block: parameter
        changes then leave "Freq", "Warp" and "Phase" to it, so the oscillator
        has one writer for them. Set once at construction. */
    bool controlsReadByOwner = false;
    void renderBlock (int n);
    void syncToTransport (const juce::AudioPlayHead::PositionInfo& position);

    BlepOscillator oscillator;

    // Audio thread (this processor's, or its owner's).
    double lastBpm = 0.0;
    double lastAmp = 0.0;
    bool wasPlaying = false;
    juce::AudioBuffer<float> blockBuffer;

protected:
    void handleMessageThreadWork() override;

private:
    static BusesProperties buses();

    void announceChange();
    double rateInHertz (MidiParam& freq, const juce::AudioPlayHead::PositionInfo& position) const;

    // Set by announceChange off the message thread; sent by the message-thread hub.
    std::atomic<bool> changePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
