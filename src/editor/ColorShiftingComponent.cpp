/*
 * Derives a component's colours from those of its parent, so that each nested level builds on the
 * one above. updateColours turns the distance from the monitor's centre into hueShift, passes each
 * listed colour through shiftColour and stores the result on the component. setShift only keeps
 * its two values, so colours already stored stay as they are until the next updateColours. The
 * mouse handlers just ask for a repaint.
 */
#include "ColorShiftingComponent.h"

#include "MonitorArea.h"
#include "StyleSheet.h"

#include <cmath>

const std::array<int, 13> ColorShiftingComponent::shiftedColourIds {
    StyleSheet::textColourId,
    StyleSheet::panelColourId,
    StyleSheet::raisedPanelColourId,
    StyleSheet::backgroundColourId,
    StyleSheet::accentColourId,
    StyleSheet::complementColourId,
    StyleSheet::captionFillColourId,
    StyleSheet::captionTextColourId,
    juce::ComboBox::outlineColourId,
    juce::ComboBox::textColourId,
    juce::ListBox::backgroundColourId,
    juce::ListBox::outlineColourId,
    juce::ListBox::textColourId
};

ColorShiftingComponent::ColorShiftingComponent() = default;

juce::Colour ColorShiftingComponent::shiftColour (juce::Colour colour, float amount, float factor) const
{
    // A hue is a fraction of a full turn, and juce::Colour wraps it, so a sum past 1 needs no
    // check here.
    const auto rotated = juce::Colour (colour.getHue() + (amount + hueShift) * factor,
                                       colour.getSaturation(),
                                       colour.getBrightness(),
                                       colour.getAlpha());

    const auto saturated = juce::Colour (rotated.getHue(),
                                         juce::jmin (factor * saturationFactor * rotated.getSaturation(), 1.0f),
                                         rotated.getBrightness(),
                                         colour.getAlpha());

    return saturated.withMultipliedBrightness (brightnessFactor);
}

void ColorShiftingComponent::setShift (float newHueOffset, float newSaturationFactor)
{
    hueOffset = newHueOffset;
    saturationFactor = newSaturationFactor;
}

void ColorShiftingComponent::updateColours()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto topLeft = localPointToGlobal (juce::Point<int>());
    const auto cx = (float) (topLeft.x + getWidth() / 2);
    const auto cy = (float) (topLeft.y + getHeight() / 2);

    const auto monitor = getMonitorArea (this);
    const auto distance = std::hypot (cx - (float) (monitor.getX() + monitor.getWidth() / 2),
                                      cy - (float) (monitor.getY() + monitor.getHeight() / 2));

    // On a monitor 1920 wide, a component 960 pixels from the centre gets 960 * 0.15 / 1920 =
    // 0.075, plus the default hueOffset of 0.02, so 0.095.
    hueShift = (float) ((double) distance * 0.15 / (double) monitor.getWidth() + (double) hueOffset);

    // The false keeps the lookup to the parent's own colours and then its look, so the parent must
    // have updated first.
    for (const auto id : shiftedColourIds)
        setColour (id, shiftColour (parent->findColour (id, false), 0.0f, 1.0f));
}

void ColorShiftingComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ColorShiftingComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}
