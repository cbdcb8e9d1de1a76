#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The program's common finishes, drawn from a component's paint. Every colour
    is a scheme id looked up on the component being painted, so a component's
    shifted colours carry into them. None of them keeps state, and only
    drawHandle saves and restores the graphics state. Message thread only. */

/** A caption plate (colour 10031) with the text upper-cased in the italic
    face (colour 10032), centred in the area. */
void drawCaption (juce::Graphics& g, juce::Component& component, const juce::String& text, juce::Rectangle<float> area);

/** A faint glint along the top-left inner edge of the component. */
void drawBevelFrame (juce::Graphics& g, juce::Component& component);

/** A bevel whose four edges are shaded by where the component sits on its
    monitor. A transparent-black base means the component's colour 10020. */
void drawLitPanel (juce::Graphics& g, juce::Component& component, juce::Colour base = juce::Colour());

/** A one-pixel gradient frame that brightens on hover and on keyboard focus. */
void drawPanelBackground (juce::Graphics& g, juce::Component& component);

/** A round handle at (x, y) in 0..1 of the component, y counted from the bottom. */
void drawHandle (juce::Graphics& g, juce::Component& component, float x, float y);

/** The curve fitted into the component with an 8-pixel margin, over the deep
    background, with the bevel frame. A curve without extent in both
    directions has no fit: it is not stroked, the rest is drawn. */
void drawCurveArea (juce::Graphics& g, juce::Component& component, juce::Path curve);

/** A filled, rounded box with a double bevelled outline. */
void drawBevelledBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill);

/** The panel behind a hosted plug-in's editor: the whole component as a
    rounded box filled with colour 10001 running into a darker, slightly
    hue-shifted copy from left to right, outlined in colour 10002 shifted the
    same way. */
void drawWindowPanel (juce::Graphics& g, juce::Component& component);
