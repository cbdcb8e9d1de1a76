#pragma once

#include "parameters/MidiParam.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>

class MySharedData;

/** The output stage and level meter every processor owns: "Volume", "Pan",
    "Solo" and "Mute" (saved with the processor's state, never registered
    with the host), input and output levels, and the volume gain with its
    pan law.

    Threads: measuring and gain run on the host's audio thread and neither
    allocate nor lock; construction, prepare and the state operations run on
    the message or load thread. The level meters are atomics written by the
    audio thread and read by the editor's displays. */
class AudioNode : public juce::Value::Listener
{
public:
    static constexpr int maxChannels = 2;

    AudioNode();
    ~AudioNode() override;

    /** Gives "Solo" and "Mute" their colours and "Mute" its icon from the
        default look (made the style sheet first). Message thread. */
    void takeLook();

    /** Grows the node's own buffer to the block size; call before audio runs. */
    void prepare (int blockSize);

    void measureInput (const juce::AudioBuffer<float>& block) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& block) noexcept;

    /** Sets the two channel-gain targets from "Mute", "Pan" and "Volume". */
    void updateGain() noexcept;

    /** Multiplies the channels present (at most two) by their gains. */
    void applyGain (juce::AudioBuffer<float>& block) noexcept;

    /** "Volume", "Pan", "Mute" and "Solo", in this order, into or from the tree. */
    void saveState (juce::ValueTree tree);
    void loadState (juce::ValueTree tree);

    void valueChanged (juce::Value&) override {}

    std::shared_ptr<MySharedData> sharedData;

    /** The node's block buffer; cleared by the processor while it loads. Audio thread. */
    juce::AudioBuffer<float> buffer { maxChannels, 512 };

    std::array<juce::SmoothedValue<float>, maxChannels> channelGains;

    using Levels = std::array<std::atomic<float>, maxChannels>;
    Levels inputRms {}, inputPeak {}, outputRms {}, outputPeak {};

    std::unique_ptr<MidiParam> volumeParam, panParam, muteParam, soloParam;

    /** The four parameters in their saved order. */
    std::array<MidiParam*, 4> getNodeParameters() const { return { volumeParam.get(), panParam.get(), muteParam.get(), soloParam.get() }; }

private:
    void prepareRamps() noexcept;

    // The channel-gain targets of "Pan" and "Volume" as they were last read
    // (NaN: not yet); audio thread.
    float gainsPan = std::numeric_limits<float>::quiet_NaN();
    float gainsVolume = std::numeric_limits<float>::quiet_NaN();
    std::array<float, maxChannels> gainTargets {};
    static void measure (const juce::AudioBuffer<float>& block, Levels& rmsLevels, Levels& peakLevels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNode)
};
