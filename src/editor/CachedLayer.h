#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A picture of what a component draws that changes seldom (a background, a
    frame over its children), kept in an image and drawn again only when what
    it was drawn from changes: the key, the size and the scale the component
    is drawn at on the screen. Repeated paints then copy the image, which
    costs far less than filling gradients and paths again.

    The image is made at the physical pixel scale of the paint, so that a
    window scaled by its host shows it as sharp as drawing it directly.
    Message thread only. */
class CachedLayer
{
public:
    /** Values the picture depends on, in any order the owner keeps. */
    using Key = std::vector<juce::int64>;

    /** Draws the picture of size (w, h) at the component's origin, first
        drawing it anew with draw when the key, the size or the scale
        changed. An ARGB picture starts transparent, so a layer drawn over
        children keeps its transparency; an opaque one must cover its area. */
    void paint (juce::Graphics& g, int w, int h, const Key& key, bool transparent, const std::function<void (juce::Graphics&)>& draw);

    /** Forgets the picture (the next paint draws it again). */
    void clear() { image = {}; }

    /** A colour as part of a key. */
    static juce::int64 keyOf (juce::Colour colour) noexcept { return (juce::int64) colour.getARGB(); }

    /** A float as part of a key, exact to its bits. */
    static juce::int64 keyOf (float value) noexcept;

private:
    juce::Image image;
    Key drawnKey;
    float drawnScale = 0.0f;
};
