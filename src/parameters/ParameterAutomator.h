#pragma once

#include "ParameterValueObject.h"
#include "effect/BlepOscillator.h"

#include <atomic>
#include <memory>

class MidiParam;
class MySharedData;

/** The LFO automation of one parameter: every audio block it advances its own
    oscillator at control rate and moves the parameter around a base value by
    a depth, with the rate in measures of the host's tempo.

    Its four settings ("Range" depth in percent, "Freq" measures per cycle,
    "Skew" phase warp in percent, "Phase" offset in degrees) are value objects,
    so ordinary controls can be bound to them.

    Threads: process runs on the audio thread and neither locks nor allocates.
    baseValue, enabled and lastBpm are atomics because the message thread
    (panels), the load thread and any thread that edits the parameter meet
    the audio thread there; the oscillator's settings are its own atomics. */
class ParameterAutomator : public ParameterValueObject::Listener,
                           public juce::ChangeBroadcaster
{
public:
    explicit ParameterAutomator (MidiParam* targetToAutomate);
    ~ParameterAutomator() override;

    /** One automation step for a block of numSamples. Audio thread. */
    void process (int numSamples, juce::AudioPlayHead* playHead);

    void valueObjectChanged (ParameterValueObject* changed) override;

    /** Derives the oscillator's rate from "Freq" and the shared transport. */
    void resync();

    void setBaseValue (float value) noexcept;
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.load(); }

    /** True while at least one automator of the process is enabled: a
        processor's block skips its walk over the parameters' automators
        when none is. Any thread. */
    static bool anyEnabled() noexcept { return numEnabled.load (std::memory_order_acquire) > 0; }

    void saveState (juce::ValueTree tree);
    void loadState (juce::ValueTree tree);

    std::shared_ptr<MySharedData> sharedData;
    BlepOscillator oscillator;
    MidiParam* const target;
    std::atomic<float> baseValue { 0.5f };
    std::atomic<bool> enabled { false };
    std::atomic<double> lastBpm { 120.0 };

    ParameterValueObject::Ptr rangeValue, freqValue, skewValue, phaseValue;

private:
    // Automators of the process that are enabled (kept by setEnabled and
    // the destructor, the only writers of `enabled` once constructed).
    static inline std::atomic<int> numEnabled { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterAutomator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAutomator)
};

/** Puts a rate setting in measures per cycle: its beat mode made available
    from 1/64 to 4 measures with half a measure at the centre, and active. */
void useMeasuresPerCycle (ParameterValueObject& rate);
