#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The base of the components the program draws itself. Each keeps its own
    shifted copy of the look's main colours, re-derived from its parent when it
    paints: a fixed darkening and saturation boost, and a hue rotation that
    grows with the component's distance from the centre of its monitor. Nested
    components therefore drift further from the base scheme, and a panel's hue
    changes slightly as its window moves. Message thread only. */
class ColorShiftingComponent : public juce::Component
{
public:
    ColorShiftingComponent();
    ~ColorShiftingComponent() override = default;

    /** The colour rotated in hue by (amount + hueShift) * factor, its
        saturation multiplied by factor * saturationFactor (at most 1) and its
        brightness by brightnessFactor (at most 1); the alpha is kept. */
    juce::Colour shiftColour (juce::Colour colour, float amount, float factor) const;

    /** Sets the constant part of the hue shift (used from the next
        updateColours) and the saturation factor. */
    void setShift (float newHueOffset, float newSaturationFactor);

    /** Recomputes the hue shift from the component's place on its monitor and
        sets shifted copies of the parent's colours on this component.
        Subclasses call it first in paint. Does nothing without a parent. */
    void updateColours();

    float getHueShift() const noexcept { return hueShift; }

    /** The colour ids that updateColours derives, in order. */
    static const std::array<int, 13> shiftedColourIds;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void childrenChanged() override {}

protected:
    float hueShift = 0.01f;
    float saturationFactor = 1.01f;
    float brightnessFactor = 0.95f;
    float hueOffset = 0.02f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
