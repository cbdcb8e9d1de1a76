#pragma once

#include "editor/CachedLayer.h"
#include "editor/ColorShiftingComponent.h"

#include <array>
#include <memory>

class ChanceSequence;
class MySharedData;

/** The 16-step chance grid of the glitch effect: one bar per sixteenth of
    the bar, as high as the chance that the step is repeated. The user draws
    the chances with the mouse; the bar of the step that is repeating takes
    the accent colour, and a thin cursor shows where the shared transport is
    inside the bar.

    Threads: message thread only. It writes single steps through
    ChanceSequence::setStep and reads the steps and the current step, all
    atomics the audio thread reads or writes as well, and the shared
    transport through CustomPlayHead's race-free copy. Looks every 100 ms
    while showing and repaints only what changed: the bars whose chance or
    accent changed and the cursor's old and new columns. */
class ChanceSequenceUI : public ColorShiftingComponent,
                         private juce::Timer
{
public:
    explicit ChanceSequenceUI (ChanceSequence* sequenceToEdit);
    ~ChanceSequenceUI() override;

    /** Sets the step under the pointer to the chance its height gives: the
        top edge 1, the bottom 0, clamped above and below; a pointer left or
        right of the grid sets nothing. */
    void setStepFromMouse (const juce::MouseEvent& e);

    /** The transport's place in the bar, 0..1: fmod (ppq / numerator, 1),
        with 4 for a numerator below 1 and 0 for a position that is not
        finite. */
    static double barPhaseOf (double ppq, int numerator);

    /** A step's chance as drawn: limited to 0..1, NaN as 0. */
    static float drawnChance (float chance);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;

    /** Everything paint reads that can change without a mouse action. */
    struct Shown
    {
        std::array<float, 16> steps {};
        int currentStep = -1;
        int cursorX = -1;

        bool operator== (const Shown& other) const noexcept
        {
            return steps == other.steps && currentStep == other.currentStep && cursorX == other.cursorX;
        }
    };

    Shown readShown() const;
    void showNow();
    juce::Rectangle<int> getStepArea (int step) const;

    ChanceSequence* sequence = nullptr;
    std::shared_ptr<MySharedData> sharedData;
    Shown painted;
    bool looked = false;
    CachedLayer underLayer, overLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChanceSequenceUI)
};
