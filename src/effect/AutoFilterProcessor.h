#pragma once

#include "core/InternalPlugin.h"
#include "effect/FFTProcessor.h"
#include "effect/WaveGenProcessor.h"
#include "effect/filters/FilterDesignExchange.h"

#include <atomic>
#include <limits>

/** A resonant cookbook filter whose cut-off an LFO moves once per block. It
    owns its LFO (a WaveGenProcessor read at control rate) and an
    FFTProcessor that captures the filtered signal for the response display.

    Parameters: the linked "Enabled" and "Mix" of the base, "Freq" (20 Hz to
    20 kHz on the Mel range), "Res", and four parameters shared with the LFO
    ("LFO Freq", "LFO Amp" shown "LFO %", "LFO Warp" shown "Warp",
    "LFO Phase" shown "Phase").

    Its own "Enabled" and "Mix" act inside an owner too: at "Enabled" 0 or
    "Mix" 0 the block leaves the filter as it came in.

    Threads. process runs on the audio thread and neither allocates nor
    waits; it reads every control ("Freq", "Res" and the LFO's) at the start
    of the block, so automation arrives on time and an offline render does
    not depend on how fast the message thread runs. setFilterType runs on the
    message thread or the state-loading thread; parameterValueChanged on
    whichever thread changed the parameter.
    None of them touches the design the audio thread filters with: designs are
    built off the audio thread and swapped in at the start of a block, and
    parameter values reach it through atomics (see Dsp::FilterDesignExchange).
    Change messages asked for off the message thread are left in an atomic
    flag that the message-thread hub sends. */
class AutoFilterProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex
    };

    /** The design transition of every parameter change, in samples. */
    static constexpr int transitionSamples = 1024;

    AutoFilterProcessor();
    ~AutoFilterProcessor() override;

    const juce::String getName() const override { return "AutoFilter"; }
    void releaseResources() override {}
    void reset() override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createUI() override;
    void loadExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    /** Counts the LFO's state work as the filter's own. */
    bool isStateWorkPending() const override;

    /** The owner's transport for the next block (a copy it took once for
        the block), used in place of this processor's own play head. Audio
        thread, just before processAsMember. */
    void setBlockPosition (const juce::AudioPlayHead::PositionInfo& position) noexcept;

    /** Selects a design by number: 1 low-pass, 2 high-pass, 3 band-pass with
        constant skirt gain, 4 band-pass with 0 dB peak, 5 band-stop, 6 low
        shelf, 7 high shelf, 8 band shelf, 9 all-pass. Another number is
        stored but keeps the current design. Either way the cut-off and Q are
        set again from "Freq" and "Res". Message or state-loading thread. */
    void setFilterType (int type);

    /** For a state without the filter's own tree: selects the type and
        gives the LFO its own settings' defaults (its shape and the
        parameters the filter does not share). The shared parameters are
        left to the owner's tree. State-loading or message thread. */
    void restoreOwnDefaults (int type);

    /** The design of a type number 1 to 9. */
    static Dsp::RBJ::Design designForType (int type);

    /** The filter's complex gain at a frequency in Hz, from the chosen design
        and the values last set (without the LFO's movement), at the filter's
        sample rate: what the response chart draws. Any thread. */
    std::complex<double> getResponse (double hz) const;

    /** The same with the cut-off at cutoffHz in place of "Freq": with
        appliedCutoff, the response the audio thread is filtering with, LFO
        included. Any thread; it never touches the live design. */
    std::complex<double> getResponse (double hz, double cutoffHz) const;

    /** The position on the Mel range of a frequency, the exact inverse of the
        range's conversion from 0..1 to Hz. */
    static double exactMelNormalised (double hz);

    /** The type last selected (1 to 9, or whatever number was asked for):
        written by setFilterType, read anywhere. */
    std::atomic<int> filterType { 1 };

    /** The cut-off in Hz last sent to the design by the LFO; audio thread. */
    float lastCutoff = 0.0f;

    /** "Freq" as the LFO path last read it and its place on the Mel range
        (a logarithm), kept while "Freq" stays put; audio thread. */
    float melOfHz = std::numeric_limits<float>::quiet_NaN();
    double melNormalised = 0.0;

    /** The cut-off in Hz the audio thread last gave the design (0 before the
        first block): written by the audio thread, read by the response chart. */
    std::atomic<float> appliedCutoff { 0.0f };

    /** The filter and its hand-over between threads. */
    Dsp::FilterDesignExchange design;

    FFTProcessor analyser;
    WaveGenProcessor lfo;

protected:
    void handleMessageThreadWork() override;

private:
    static BusesProperties buses();
    void announceChange();
    void applyCutoffAndQ();
    juce::AudioPlayHead::PositionInfo takeBlockPosition();
    void readResonance();

    // The owner's transport for the next block: audio thread only.
    juce::AudioPlayHead::PositionInfo ownerPosition;
    bool hasOwnerPosition = false;

    // The "Res" proportion the design has last been given (through the
    // control mapping, or as Q by a type change); the audio thread maps "Res"
    // again only when it differs. Written by the audio thread and by the
    // threads that change the type or "Res", each after giving the design.
    std::atomic<float> appliedResonance { -1.0f };
    MidiParam& param (int index) const { return *getParam (index); }

    // Raised by any thread; the message thread sends the change message.
    std::atomic<bool> changePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterProcessor)
};
