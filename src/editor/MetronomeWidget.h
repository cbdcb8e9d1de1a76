#pragma once

#include "ColorShiftingComponent.h"
#include "MetronomeDisplay.h"

#include <functional>
#include <memory>
#include <optional>

class MySharedData;

/** A 130 x 18 strip for the top bar: "BPM", a "Tap" button for tap tempo, the
    tempo (edited with a single click) and the beat boxes. The tempo tapped or
    typed here becomes the shared transport's tempo for every instance in the
    process; a host that sends its own tempo overrides it at its next block.

    Two taps set the tempo from the time between them; a first tap that gets
    no second one within two seconds is forgotten. Checks the transport every
    50 ms. Message thread only. */
class MetronomeWidget : public ColorShiftingComponent,
                        private juce::Timer,
                        private juce::Button::Listener,
                        private juce::Label::Listener
{
public:
    using MillisecondClock = std::function<double()>;

    MetronomeWidget();
    ~MetronomeWidget() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Replaces the clock that times the taps (the high-resolution
        millisecond counter by default). */
    void setClock (MillisecondClock newClock);

    juce::TextButton& getTapButton() noexcept { return tapButton; }
    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    MetronomeDisplay& getDisplay() noexcept { return display; }

    /** Shows the transport's tempo when it changed and forgets a first tap
        older than two seconds; the timer calls it every 50 ms. */
    void refresh();

    /** Whether a first tap waits for its second. */
    bool isTapPending() const noexcept { return firstTapTime.has_value(); }

    static constexpr int refreshIntervalMs = 50;
    static constexpr double tapExpiryMs = 2000.0;
    static constexpr float minBpm = 20.0f;
    static constexpr float maxBpm = 300.0f;

    /** The whole number the tempo field shows for a tempo: 120 for one that
        is not finite. */
    static int shownTempo (double bpm);

private:
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;

    void setTapColours (juce::Colour button, juce::Colour text);
    void setTempo (float bpm);

    juce::Label tempoLabel;
    juce::TextButton tapButton;
    MetronomeDisplay display;
    std::shared_ptr<MySharedData> sharedData;

    /** The tempo last written into tempoLabel; none forces the next check to
        write it. */
    std::optional<double> shownBpm { 120.0 };
    /** When the pending first tap came, by the clock. */
    std::optional<double> firstTapTime;
    MillisecondClock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
