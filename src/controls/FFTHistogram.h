#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FFTProcessor;

/** A scrolling spectrogram of an FFTProcessor's input: every 50 ms the
    picture moves up one row and the newest linear spectrum is drawn as the
    bottom row, low frequencies on the left, each pixel's brightness the
    level from -20 dB to 60 dB and its hue rising across the width.

    Message thread only, like FFTGraphView, whose activity rule it shares. */
class FFTHistogram : public juce::Component,
                     private juce::Timer
{
public:
    explicit FFTHistogram (FFTProcessor* processorToShow);
    ~FFTHistogram() override;

    /** The timer's work at a given millisecond counter: the activity tick,
        one new row and a repaint. */
    void tick (juce::uint32 now);

    /** Draws the spectrum as the image's bottom row. */
    void drawRow (const juce::Array<float>& spectrum);

    const juce::Image& getImage() const noexcept { return *image; }
    float getActivity() const noexcept { return activity; }
    bool isSignalActive() const noexcept { return signalActive; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    FFTProcessor* processor = nullptr;
    std::unique_ptr<juce::Image> image;

    bool signalActive = false;
    float activity = 0.0f;
    const float activityMax = 100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTHistogram)
};
