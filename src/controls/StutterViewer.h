#pragma once

#include "editor/ColorShiftingComponent.h"

#include <memory>
#include <vector>

class MySharedData;
class ZozeruProcessor;

/** The glitch effect's capture view: the level envelope of the bar-long ring
    the effect records and repeats from, mirrored about the centre line, with
    the part of the bar outside the running loop shaded, the two loop bounds
    and the repeat's play position.

    Threads: message thread only. It reads the ring only through
    StutterEngine::readCapture, which keeps the ring alive while it is read;
    its length once per frame, every index bounded by it; the samples as
    relaxed atomics. The loop bounds and read position come from the engine's
    display atomics, the transport from CustomPlayHead's race-free copy.

    The levels of the columns are kept between frames: every 100 ms while it
    is showing, the view measures again only the columns the effect recorded
    into since the last look (found from the transport's place in the bar),
    plus a sixteenth of the others in turn so that nothing stays stale for
    long, and all of them when the ring, its length, the width or the
    transport jumped. It then repaints only the columns whose level changed,
    the stretches the loop bounds moved over and the play position's old and
    new columns. */
class StutterViewer : public ColorShiftingComponent,
                      private juce::Timer
{
public:
    explicit StutterViewer (ZozeruProcessor* processorToShow);
    ~StutterViewer() override;

    /** The envelope level of a column: rms 0 gives 0, otherwise
        (log2 (rms) + 9) / 15, never below 0. */
    static float levelOf (double rms);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    /** What the loop bounds and the play position look like in the view. */
    struct LoopMarks
    {
        bool shown = false;
        float start = 0.0f, end = 0.0f;
        int playX = -1;

        bool operator== (const LoopMarks& other) const noexcept
        {
            return shown == other.shown && start == other.start && end == other.end && playX == other.playX;
        }
    };

    void timerCallback() override;
    void drawEnvelope (juce::Graphics& g);
    void drawLoop (juce::Graphics& g, const LoopMarks& marks);
    LoopMarks readLoopMarks() const;
    void repaintMovedMarks (const LoopMarks& from, const LoopMarks& to);

    /** Brings the kept column levels up to date with the ring; returns the
        columns whose level changed (empty when none did). */
    juce::Range<int> updateLevels();
    void repaintColumns (juce::Range<int> columns);

    ZozeruProcessor* processor = nullptr;
    std::shared_ptr<MySharedData> sharedData;

    // The level of every column (NaN where a sample is not a number), and
    // what they were measured from: the ring, its length, the view's width
    // and the transport's position (in quarter notes and in the bar).
    std::vector<float> levels;
    const void* measuredRing = nullptr;
    int measuredLength = -1;
    double measuredPpq = 0.0, measuredPhase = 0.0;
    int nextSweptColumn = 0;

    // The loop marks drawn: on screen the timer moves them (and repaints
    // where they moved), so that every paint draws the same ones.
    LoopMarks paintedMarks;

    // The running base colour of the envelope, darkened column by column;
    // what is left of it colours the outline. Paint only.
    juce::Colour base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterViewer)
};
