#pragma once

#include "core/AudioNode.h"
#include "core/InternalPlugin.h"
#include "effect/AutoFilterProcessor.h"
#include "effect/ChanceSequence.h"
#include "effect/StutterEngine.h"

#include <array>
#include <atomic>
#include <limits>

/** The glitch effect: the processor the plug-in factory creates. It records
    the input into a ring one bar long, repeats the sixteenth steps its chance
    sequence fires (StutterEngine), sends the repeats through its filter
    (autoFilter) and its wet gain stage (wetNode), applies the "Dry" and "Wet"
    gains, measures both signals and adds the repeats to the input.

    Threads. process runs on the host's audio thread and neither allocates
    nor waits once prepared; prepare runs under the callback lock. The editor
    reads the ring through engine.readCapture, the loop bounds, read position
    and ring length through the engine's display atomics, the meters
    (atomics written once per block) and the chance sequence (atomics), and
    writes single chance steps; none of it makes the audio thread wait. The
    state hooks run on the load/save thread or wherever the state is built. */
class ZozeruProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        enabledIndex = 0,
        dryIndex,
        wetIndex,
        lengthIndex,
        repeatsIndex,
        decayIndex,
        panIndex,
        reverseChanceIndex,
        pitchChanceIndex,
        pitchShiftIndex,
        pitchRampIndex,
        firstFilterIndex
    };

    ZozeruProcessor();
    ~ZozeruProcessor() override;

    const juce::String getName() const override { return "Zembla"; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createUI() override;
    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;

    /** The filter (and its LFO) take their part of a state after this
        processor: until they have, the state is still being applied. */
    bool isStateWorkPending() const override;

    /** The repeat's read position as a fraction of the bar; 0 while the shared
        transport is at or before its start or there is no shared sample rate.
        Message thread. */
    float getPlayPosition() const;

    /** The engine's parameter values as the parameters hold them now. */
    StutterEngine::Settings readSettings() const;

    /** The filter's type in a fresh effect: the band-pass with 0 dB peak. */
    static constexpr int defaultFilterType = 4;

    AudioNode wetNode;
    AutoFilterProcessor autoFilter;
    ChanceSequence chanceSequence;
    StutterEngine engine { chanceSequence };

    // Linear gains of the previous block: audio thread only.
    float lastDryGain = 0.0f;
    float lastWetGain = 0.0f;

    using Levels = std::array<std::atomic<float>, 2>;
    // Level meters (left, right): written by the audio thread once per
    // block, read by the editor's meters.
    Levels wetLevels {};
    Levels inputLevels {};

private:
    static BusesProperties buses();
    static void configureLength (MidiParam& length, bool initialValue);
    static void configureRepeats (MidiParam& repeats, bool initialValue);
    static void configurePitchShift (MidiParam& shift, bool initialValue);
    MidiParam& param (int index) const { return *getParam (index); }
    juce::AudioPlayHead::PositionInfo blockPosition() const;
    /** A gain in dB and its linear value, so that the power is worked out
        only when the dB value moves (audio thread only). */
    struct DecibelCache
    {
        float db = std::numeric_limits<float>::quiet_NaN();
        float gain = 1.0f;
    };

    DecibelCache dryCache, wetCache;

    float decibelGain (int index, DecibelCache& cache) const;
    static void measure (const juce::AudioBuffer<float>& block, int channels, double sharedRate, Levels& levels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZozeruProcessor)
};
