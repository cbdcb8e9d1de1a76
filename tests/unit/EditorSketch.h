#pragma once

// Expected renderings for editor tests: the drawing a component should make,
// done by hand on a plain component of the same size, so that a snapshot of
// the real one can be compared with it pixel by pixel.

#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <functional>

/** A component that paints with the given drawing; colours the drawing reads
    from it are copied onto it from the component under test. */
struct EditorSketch final : juce::Component
{
    using Drawing = std::function<void (juce::Graphics&, juce::Component&)>;

    EditorSketch (juce::Rectangle<int> bounds, Drawing drawingToUse)
        : drawing (std::move (drawingToUse))
    {
        ensureStyleSheetIsDefault();
        setBounds (bounds);
    }

    /** Copies the colours of these ids from another component. */
    EditorSketch& withColoursOf (const juce::Component& other, std::initializer_list<int> ids)
    {
        for (const auto id : ids)
            setColour (id, other.findColour (id));

        return *this;
    }

    void paint (juce::Graphics& g) override { drawing (g, *this); }

    juce::Image render() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

    Drawing drawing;
};

/** A snapshot of a component at scale 1. */
inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Whether any pixel of the area differs from the colour. */
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                return true;

    return false;
}
