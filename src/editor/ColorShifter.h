#pragma once

#include "ColorShiftingComponent.h"

/** The small pop-up panel with which the user re-colours the whole editor.
    Its sliders pick the seed's hue and brightness and the scheme's
    saturation; every move rebuilds the look's colour scheme and makes the
    whole window re-read its colours. The chosen scheme is stored by the
    editor window when it closes, not here.

    The opener creates it with new, adds it and gives it keyboard focus; it is
    never deleted by its opener. The panel deletes itself within 100 ms once
    keyboard focus has left it. Where a host's window never lets keyboard
    focus reach the panel, it stays open until focus shows up somewhere else
    in the program. Message thread only. */
class ColorShifter : public ColorShiftingComponent,
                     private juce::Button::Listener,
                     private juce::Slider::Listener,
                     private juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    /** The seed is the scheme's current seed (the look's tint colour). */
    explicit ColorShifter (juce::Colour seed);
    ~ColorShifter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** Rebuilds the look's scheme from the sliders and sends a look-and-feel
        change to the top-level component that holds the panel. */
    void applyScheme();

    /** "Light" and on for a light scheme, "Dark" and off for a dark one. It
        only tells which kind of scheme was open; it takes no part in the
        scheme. */
    const juce::TextButton& getThemeButton() const noexcept { return themeButton; }
    juce::Slider& getHueSlider() noexcept { return hueSlider; }
    juce::Slider& getSaturationSlider() noexcept { return saturationSlider; }
    juce::Slider& getBrightnessSlider() noexcept { return brightnessSlider; }
    /** Never visible: it carries the scheme's contrast through the panel. */
    juce::Slider& getContrastSlider() noexcept { return contrastSlider; }

    static constexpr int closeCheckIntervalMs = 100;

private:
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    juce::TextButton themeButton { "Light" };
    juce::Slider hueSlider, contrastSlider, saturationSlider, brightnessSlider;

    // Whether keyboard focus has been inside the panel since it opened; until
    // then, focus owned by nothing in the program does not close it.
    bool hasHadFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
