#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

/** The 16-step probability pattern of the stutter: for each sixteenth of the
    bar, the chance (0..1) that the step, once recorded, is repeated.

    Threads: the audio thread draws (reading the steps and advancing the
    generator, which only it touches) and writes the current step; the step
    editor writes single steps on the message thread and a state load writes
    them on the load thread. Each step and the current step are atomics, so a
    draw sees either the old or the new probability of a step and nobody
    waits. */
class ChanceSequence
{
public:
    static constexpr int numSteps = 16;

    ChanceSequence();

    int getNumSteps() const noexcept { return numSteps; }
    float getStep (int index) const noexcept;
    /** Sets one step, limited to 0..1 (the editor's write). */
    void setStep (int index, float probability) noexcept;

    /** The step whose stutter is playing; -1 when none plays. */
    int getCurrentStep() const noexcept { return currentStep.load (std::memory_order_relaxed); }
    void setCurrentStep (int step) noexcept { currentStep.store (step, std::memory_order_relaxed); }

    /** Audio thread: draws against step k (probability 0 outside the pattern);
        true when the step fires. The generator advances on every call. */
    bool draw (int k) noexcept;

    /** Writes "prob0" .. "prob15" as doubles. */
    void saveToTree (juce::ValueTree tree) const;
    /** Reads "prob0" .. "prob15"; a missing key reads as 0, further keys are ignored. */
    void loadFromTree (juce::ValueTree tree);

    /** The generator of the draws; audio thread only once processing runs. */
    juce::Random& getRandom() noexcept { return random; }

    static juce::Identifier keyFor (int index);

private:
    std::array<std::atomic<float>, numSteps> steps;
    juce::Random random;
    std::atomic<int> currentStep { -1 };

    JUCE_DECLARE_NON_COPYABLE (ChanceSequence)
};
