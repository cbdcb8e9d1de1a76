#pragma once

#include "ColorShiftingComponent.h"

/** The small pop-up panel with which the user re-colours the whole editor.
    Its sliders pick the seed's hue and brightness and the scheme's
    saturation; every move rebuilds the look's colour scheme and makes the
    whole window re-read its colours. The chosen scheme is stored by the
    editor window when it closes, not here.

    The opener creates it with new, adds it and gives it keyboard focus. The
    panel stays until the user presses a mouse button anywhere in the program
    outside it, or Escape while it has the keyboard focus; then it deletes
    itself within 100 ms. A window that closes with the panel open deletes it
    with itself. Keyboard focus alone does not close it: a host's window may
    keep the focus or take it back as soon as the menu that opened the panel
    has gone. Message thread only. */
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
    bool keyPressed (const juce::KeyPress& key) override;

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

    /** Hears every press of the program's windows, to close the panel on
        one outside it. A listener of its own, so that drags elsewhere do not
        reach the panel's mouseDrag. */
    struct OutsidePresses : public juce::MouseListener
    {
        explicit OutsidePresses (ColorShifter& p)
            : panel (p)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        ColorShifter& panel;
    };

    OutsidePresses outsidePresses { *this };
    // Set by a press outside or Escape; the timer closes the panel, outside
    // the event that asked for it.
    bool closeRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
