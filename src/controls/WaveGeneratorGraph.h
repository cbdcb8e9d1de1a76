#pragma once

#include "WaveformComboBox.h"
#include "editor/ColorShiftingComponent.h"

#include <memory>

class BlepOscillator;
class MidiParam;
class MySharedData;

/** The live view of a low-frequency oscillator: a scrolling trace of the
    oscillator's recent output, a handle for its rate (x) and amount (y) that
    the user drags, and a wave-shape selector in the top-right corner that
    fades in while the pointer is over the graph.

    The trace lives in an off-screen image: each frame moves the picture left
    by the strip the new values need and draws only that strip. The values
    come from the oscillator's display FIFO, which this view asks for (an
    oscillator no view shows feeds none), the audio thread fills and this
    view alone reads (lock-free, one reader); nothing else of the
    oscillator is read off its settings' atomics. Either parameter may be
    missing: without the rate nothing is dragged, without the amount the
    trace is drawn at full scale; the handle needs both.

    Repaints at 20 Hz while showing and only when something moved. Message
    thread only. */
class WaveGeneratorGraph : public ColorShiftingComponent,
                           public juce::ChangeListener,
                           private juce::Timer
{
public:
    /** oscillator may be null: then no wave is drawn. */
    explicit WaveGeneratorGraph (BlepOscillator* oscillatorToShow);
    ~WaveGeneratorGraph() override;

    /** Shows another oscillator (null: none); the selector takes its wave type. */
    void setOscillator (BlepOscillator* oscillatorToShow);
    BlepOscillator* getOscillator() const noexcept { return oscillator; }

    /** The parameters of the handle: rate on x, amount on y (and the
        trace's scale). Either may be null. */
    void setParameters (MidiParam* rate, MidiParam* amount);
    MidiParam* getRateParameter() const noexcept { return rateParam; }
    MidiParam* getAmountParameter() const noexcept { return amountParam; }

    /** The wave-shape selector; its index is the oscillator's wave type. */
    WaveformComboBox& getWaveSelector() noexcept { return waveSelector; }

    /** Whether the selector fades out while the user drags on the graph. */
    void setAutoHideSelector (bool shouldHide) noexcept { autoHideSelector = shouldHide; }
    bool isAutoHidingSelector() const noexcept { return autoHideSelector; }

    /** The trace picture as it stands. */
    const juce::Image& getTraceImage() const noexcept { return image; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    static constexpr int historySize = 512;

private:
    void timerCallback() override;
    void drawNewTrace();
    juce::Point<float> getHandlePosition() const;

    WaveformComboBox waveSelector { "wave" };
    std::shared_ptr<MySharedData> sharedData;
    juce::Array<float> history;
    int writePos = 0;
    BlepOscillator* oscillator = nullptr;
    bool autoHideSelector = true;
    MidiParam* rateParam = nullptr;
    MidiParam* amountParam = nullptr;
    juce::Image image;
    float lastY = 0.0f;
    juce::ComponentAnimator animator;

    // Where the handle was last painted, so the timer repaints only on a move.
    juce::Point<float> paintedHandle { -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
