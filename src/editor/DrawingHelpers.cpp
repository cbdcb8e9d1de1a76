/*
 * Paints the shared plates, bevels, frames, handles and curves straight into the caller's
 * Graphics. Sizes come from the component or from a given rectangle, and the shading comes from
 * gradients whose brightness or hue follows size, position or mouse and focus state. Most
 * functions stand alone, but drawCurveArea finishes with drawBevelFrame. After any call but
 * drawHandle the caller must set its own colour or fill again, and after drawCaption its font too.
 */
#include "DrawingHelpers.h"

#include "MonitorArea.h"
#include "StyleSheet.h"

#include <cmath>

void drawCaption (juce::Graphics& g, juce::Component& component, const juce::String& text, juce::Rectangle<float> area)
{
    const auto fill = component.findColour (StyleSheet::captionFillColourId);
    const auto ink = component.findColour (StyleSheet::captionTextColourId);

    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.setColour (ink);
    // The false means that text too wide for the plate is cut without an ellipsis.
    g.drawText (text.toUpperCase(), area, juce::Justification::centred, false);
}

void drawBevelFrame (juce::Graphics& g, juce::Component& component)
{
    const auto w = (float) component.getWidth();
    const auto h = (float) component.getHeight();

    const auto highlight = component.findColour (StyleSheet::textColourId)
                               .interpolatedWith (juce::Colours::white, 0.5f)
                               .withAlpha ((juce::uint8) 0x1a);
    // Keeping the same red, green and blue with zero alpha lets the glint fade out without
    // changing its tint.
    const auto clear = highlight.withAlpha ((juce::uint8) 0);

    // The band is an L with two arms 12 pixels thick, from 6 to 18 in from the left and top edges,
    // joined by a curved corner.
    juce::Path band;
    band.startNewSubPath (6.0f, h - 6.0f);
    band.lineTo (6.0f, 12.0f);
    band.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    band.lineTo (w - 6.0f, 6.0f);
    band.lineTo (w - 6.0f, 18.0f);
    band.lineTo (w / 3.0f, 18.0f);
    band.quadraticTo (12.0f, 12.0f, 18.0f, h / 3.0f);
    band.lineTo (18.0f, h - 6.0f);
    band.closeSubPath();

    // This gradient lights the top arm and the next one the left arm. Along the top arm's outer
    // edge, y = 6, it turns clear where 6x + 24 * 6 = 612, at x = 78; the second mirrors this down
    // the side.
    g.setGradientFill (juce::ColourGradient (highlight, 0.0f, 0.0f, clear, 6.0f, 24.0f, false));
    g.fillPath (band);
    g.setGradientFill (juce::ColourGradient (highlight, 0.0f, 0.0f, clear, 24.0f, 6.0f, false));
    g.fillPath (band);
}

void drawLitPanel (juce::Graphics& g, juce::Component& component, juce::Colour base)
{
    if (base.getARGB() == 0)
        base = component.findColour (StyleSheet::raisedPanelColourId);

    const auto wi = component.getWidth();
    const auto hi = component.getHeight();
    const auto w = (float) wi;
    const auto h = (float) hi;
    // The bevel is a 25th of the shorter side within limits: 100 pixels give 4, anything under 50
    // gives 2 and anything over 133 gives 5.32.
    const auto t = juce::jlimit (2.0f, 5.32f, (float) juce::jmin (wi, hi) / 25.0f);

    const auto screen = component.getScreenBounds();
    const auto monitor = getMonitorArea (&component);
    const auto dx = (float) ((screen.getX() + wi / 2) - (monitor.getX() + monitor.getWidth() / 2));
    const auto cy = (float) (screen.getY() + hi / 2);

    // Here s and k are the sine and cosine parts of one angle, so both stay within -1 and 1 and
    // the edge factors within 0.2 and 1. With dx = 0 and cy = 500, theta is a full turn, s is 0
    // and k is -1: the top edge gets 0.2, the bottom 1.0 and both sides 0.6.
    const auto theta = (float) ((double) std::atan2 (dx, -cy) + juce::MathConstants<double>::pi);
    const auto s = -std::sin (theta);
    const auto k = -std::cos (theta);

    struct Edge
    {
        float factor;
        juce::Point<float> from, to;
        juce::Point<float> corners[4];
    };

    // The order is top, bottom, right, left. The slanted ends meet on the corner diagonals, so
    // neighbouring edges do not paint over each other.
    const Edge edges[] = {
        { 0.6f + 0.4f * k, { 0.0f, 0.0f }, { 0.0f, t }, { { 0.0f, 0.0f }, { t, t }, { w - t, t }, { w, 0.0f } } },
        { 0.6f - 0.4f * k, { 0.0f, h }, { 0.0f, h - t }, { { 0.0f, h }, { t, h - t }, { w - t, h - t }, { w, h } } },
        { 0.6f + 0.4f * s, { w, 0.0f }, { w - t, 0.0f }, { { w, 0.0f }, { w - t, t }, { w - t, h - t }, { w, h } } },
        { 0.6f - 0.4f * s, { 0.0f, 0.0f }, { t, 0.0f }, { { 0.0f, 0.0f }, { t, t }, { t, h - t }, { 0.0f, h } } }
    };

    for (const auto& edge : edges)
    {
        const auto lit = base.withMultipliedBrightness (edge.factor);
        juce::ColourGradient gradient (lit, edge.from, base.withAlpha ((juce::uint8) 0), edge.to, false);
        // The lit colour holds for the outer 60 percent of the thickness, 2.4 of 4 pixels, and
        // then fades out inwards.
        gradient.addColour (0.6, lit);

        juce::Path trapezoid;
        trapezoid.addQuadrilateral (edge.corners[0].x, edge.corners[0].y, edge.corners[1].x, edge.corners[1].y, edge.corners[2].x, edge.corners[2].y, edge.corners[3].x, edge.corners[3].y);
        g.setGradientFill (gradient);
        g.fillPath (trapezoid);
    }
}

void drawPanelBackground (juce::Graphics& g, juce::Component& component)
{
    const auto w = component.getWidth();
    const auto h = component.getHeight();

    if (w < 8 || h < 8)
        return;

    const auto raised = component.findColour (StyleSheet::raisedPanelColourId);
    auto dim = raised.withMultipliedBrightness (0.5f);
    // A component 300 pixels wide has its bright end turned by 300 / 15000 = 0.02 of the colour
    // wheel.
    auto bright = raised.withRotatedHue ((float) w / 15000.0f);

    // Hover and focus also count when they are on a child, and their factors multiply: with both,
    // bright is raised by 1.25 * 1.5 = 1.875, up to full brightness.
    if (component.isMouseOverOrDragging (true))
    {
        dim = dim.withMultipliedBrightness (1.2f);
        bright = bright.withMultipliedBrightness (1.25f);
    }

    if (component.hasKeyboardFocus (true))
    {
        bright = bright.withMultipliedBrightness (1.5f);
        dim = dim.withMultipliedBrightness (1.4f);
    }

    // The gradient is radial, from dim at the top-left corner to bright at the distance of (w, 2h
    // / 3), which is reached before the bottom-right corner.
    g.setGradientFill (juce::ColourGradient (dim, 0.0f, 0.0f, bright, (float) w, 2.0f * (float) h / 3.0f, true));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f), 1.0f);
}

void drawHandle (juce::Graphics& g, juce::Component& component, float x, float y)
{
    const auto w = component.getWidth();
    const auto h = component.getHeight();

    if (w < 10 || h < 10)
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // The clip keeps the outermost pixel free, so a handle at 0 or 1 is cut off rather than drawn
    // over the component's border.
    g.reduceClipRegion (1, 1, w - 2, h - 2);

    // The flip puts y = 0.25 in a component 100 high at pixel row 75.
    const auto centre = juce::Point<float> ((float) w * x, (float) h - (float) h * y);
    const auto circle = juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre);
    const auto colour = component.findColour (StyleSheet::complementColourId);

    g.setColour (colour.withAlpha ((juce::uint8) 0x99));
    g.fillEllipse (circle);
    g.setColour (colour);
    g.drawEllipse (circle, 1.3f);
}

void drawCurveArea (juce::Graphics& g, juce::Component& component, juce::Path curve)
{
    const auto w = (float) component.getWidth();
    const auto h = (float) component.getHeight();

    if (component.getWidth() < 20)
        return;

    const auto deep = component.findColour (StyleSheet::deepBackgroundColourId);
    g.setColour (deep);
    g.fillRect (0.0f, 0.0f, w, h);

    const auto bounds = curve.getBounds();

    // Without these tests a flat curve would divide by zero below, and infinite points would spoil
    // the scale.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f && std::isfinite (bounds.getWidth()) && std::isfinite (bounds.getHeight()))
    {
        // The order matters: move to the origin, scale, then add the margin. With w = 116 and a
        // curve from x = 5 to 55, the scale is 100 / 50 = 2, and the ends land at 8 and 108.
        curve.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                  .scaled ((w - 16.0f) / bounds.getWidth(), (h - 16.0f) / bounds.getHeight())
                                  .translated (8.0f, 8.0f));

        // Adding half and wrapping keeps the stroke apart from the background whether that is dark
        // or light: 0.1 becomes 0.6 and 0.8 becomes 0.3.
        const auto x = deep.withBrightness (std::fmod (deep.getBrightness() + 0.5f, 1.0f));
        const auto y = x.withRotatedHue (0.2f).withAlpha ((juce::uint8) 0x33);

        juce::ColourGradient gradient (x, w / 2.0f, h / 2.0f, y, 0.0f, 0.0f, true);
        gradient.addColour (0.7, x.withAlpha ((juce::uint8) 0xcc));
        g.setGradientFill (gradient);
        g.strokePath (curve, juce::PathStrokeType (1.3f));
    }

    // Drawn last, so that the glint lies over the curve.
    drawBevelFrame (g, component);
}

void drawBevelledBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill)
{
    // The size stops at zero, so a box smaller than its insets collapses instead of turning
    // negative.
    const auto inset = [&r] (float amount)
    {
        return juce::Rectangle<float> (r.getX() + amount,
                                       r.getY() + amount,
                                       juce::jmax (r.getWidth() - 2.0f * amount, 0.0f),
                                       juce::jmax (r.getHeight() - 2.0f * amount, 0.0f));
    };

    g.setColour (fill);
    g.fillRoundedRectangle (inset (1.0f), 4.0f);

    // The hue follows the box's place, so boxes side by side differ slightly: a left edge at 150
    // turns light by 0.01, and a right edge at 300 turns dark by 0.02.
    const auto light = fill.withMultipliedBrightness (1.35f).withRotatedHue (r.getX() / 15000.0f);
    const auto dark = fill.withMultipliedBrightness (0.75f).withRotatedHue ((r.getX() + r.getWidth()) / 15000.0f);
    const juce::Point<float> first (0.2f * r.getWidth(), 0.2f * r.getHeight());
    const juce::Point<float> second (0.9f * r.getWidth(), 0.9f * r.getHeight());

    g.setGradientFill (juce::ColourGradient (light, first, dark, second, true));
    g.drawRoundedRectangle (inset (1.5f), 4.0f, 1.5f);

    // The colours are swapped against the first outline, so one ring darkens where the other
    // lightens. This ring covers 0 to 1.5 pixels in and the first 0.75 to 2.25, so it must come
    // second to win where they overlap.
    g.setGradientFill (juce::ColourGradient (dark, first, light, second, true));
    g.drawRoundedRectangle (inset (0.75f), 4.0f, 1.5f);
}

void drawWindowPanel (juce::Graphics& g, juce::Component& component)
{
    const auto area = component.getLocalBounds().toFloat();
    const auto width = area.getWidth();

    // Wider windows drift a little further round the colour wheel.
    const auto shift = width / 15000.0f;

    const auto fill = component.findColour (StyleSheet::panelColourId);
    // At 900 pixels wide the right end is turned by 0.06 and a brightness of 0.8 falls to 0.6; the
    // outline turns equally but keeps its brightness.
    const auto fillEnd = fill.withBrightness (juce::jmin (fill.getBrightness() * 0.75f, 1.0f)).withRotatedHue (shift);
    const auto outline = component.findColour (StyleSheet::accentColourId);
    const auto outlineEnd = outline.withRotatedHue (shift);

    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, fillEnd, width, 0.0f, false));
    g.fillRoundedRectangle (area, 4.0f);

    // Inset by half the line so that the outline covers the edge pixels whole.
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outlineEnd, width, 0.0f, false));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
}
