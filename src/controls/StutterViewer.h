#pragma once

#include "editor/ColorShiftingComponent.h"

#include <memory>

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
    Repaints every 100 ms while showing. */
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
    void timerCallback() override;
    void drawEnvelope (juce::Graphics& g);
    void drawLoop (juce::Graphics& g);

    ZozeruProcessor* processor = nullptr;
    std::shared_ptr<MySharedData> sharedData;

    // The running base colour of the envelope, darkened column by column;
    // what is left of it colours the outline. Paint only.
    juce::Colour base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterViewer)
};
