#pragma once

#include "ColorShiftingComponent.h"

#include <memory>

class MySharedData;

/** The beat boxes of the metronome: one box per beat of the shared
    transport's bar, lit up to the current beat. Checks the transport every
    50 ms and repaints when the boxes change. Message thread only. */
class MetronomeDisplay : public ColorShiftingComponent,
                         private juce::Timer
{
public:
    MetronomeDisplay();
    ~MetronomeDisplay() override;

    void paint (juce::Graphics& g) override;

    /** What the boxes show of a transport: the number of boxes (beats per
        bar) and how many are lit (0 before the start of the timeline).
        Nothing is drawn at a tempo of exactly 0. */
    struct Beats
    {
        int boxes = 4;
        int lit = 0;
        bool hidden = false;

        bool operator== (const Beats& other) const noexcept;
        bool operator!= (const Beats& other) const noexcept { return ! operator== (other); }
    };

    /** The boxes for a tempo, a position in quarter notes and a time
        signature's numerator, as read from the transport. */
    static Beats beatsFor (double bpm, double ppq, int numerator);

    /** The boxes for the shared transport as it is now. */
    Beats currentBeats() const;

    static constexpr int refreshIntervalMs = 50;

private:
    void timerCallback() override;

    std::shared_ptr<MySharedData> sharedData;
    Beats shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};
