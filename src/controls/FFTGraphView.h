#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FFTProcessor;

/** The spectrum of an FFTProcessor's input on a Mel axis from 20 Hz to
    20 kHz, drawn into an off-screen picture that fades, drifts up and to the
    right and (while the input is silent) turns grey, so that recent spectra
    leave a trail. The curve fades in while audio arrives and out when it
    stops. It takes no mouse clicks, so whatever lies behind it gets them.

    Message thread only: it reads the processor's atomics (signal flag,
    activity stamp) and its spectrum reads every 50 ms while it is showing
    and something moves, and repaints then. */
class FFTGraphView : public juce::Component,
                     private juce::Timer
{
public:
    /** What one activity tick gives. */
    struct Activity
    {
        bool signalActive = false;
        float level = 0.0f;
    };

    /** One tick of the fade: while the processor was busy within the last
        100 ms the level rises by 10 toward maximum, otherwise it falls by 5
        toward 0. Millisecond counters, wrap-safe. */
    static Activity nextActivity (float level, float maximum, juce::uint32 now, juce::uint32 lastActivity);

    /** The number of bands drawn at a component width. */
    static int bandCountForWidth (int width);

    explicit FFTGraphView (FFTProcessor* processorToShow);
    ~FFTGraphView() override;

    /** The timer's work at a given millisecond counter: the activity tick,
        then, while anything on screen moves, one frame of the trail (the
        newest curve drawn in, older ones faded, greyed while silent, moved
        on) and a repaint, which only shows the trail. */
    void tick (juce::uint32 now);

    const juce::Image& getTrailImage() const noexcept { return *image; }
    const juce::Path& getSpectrumPath() const noexcept { return spectrumPath; }
    float getActivity() const noexcept { return activity; }
    bool isSignalActive() const noexcept { return signalActive; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
    void buildCurve();
    void advanceTrail();

    FFTProcessor* processor = nullptr;
    std::unique_ptr<juce::Image> image;
    std::unique_ptr<juce::Graphics> imageGraphics;
    juce::Path spectrumPath;
    juce::ColourGradient spectrumGradient;

    bool signalActive = false;
    float activity = 0.0f;
    const float activityMax = 100.0f;
    const float trailFade = 0.85f;

    // Frames made since the curve went dark; once the trail has faded
    // away nothing on screen moves and the view stops repainting.
    int darkFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTGraphView)
};
