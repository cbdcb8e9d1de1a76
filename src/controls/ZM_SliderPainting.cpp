// The drawing of ZM_Slider: its working colours and the rotary knob, the two
// bars and the fader. Every coordinate is in component pixels. The drawing is
// kept as a picture and made again only when what it is drawn from changed.

#include "ZM_Slider.h"

#include "NameAndValueLabel.h"
#include "editor/DrawingHelpers.h"
#include "editor/MonitorArea.h"
#include "editor/StyleSheet.h"
#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// JUCE measures these angles clockwise from twelve o'clock: 225 degrees is the lower left, and 495
// degrees is 135, the lower right, one turn on. The end stays above the start so that the sweep
// passes over the top.
constexpr float travelStart = 5.0f * pi / 4.0f;
constexpr float travelEnd = 11.0f * pi / 4.0f;

/** The knob's angle of a normalised value: 270 degrees from lower left to lower right. */
float angleOf (float v)
{
    // The middle value 0.5 gives 5/4 pi + 3/4 pi = 2 pi, which points straight up.
    return travelStart + v * 1.5f * pi;
}

juce::Colour brighter (juce::Colour c, float factor)
{
    // The limit matters for bright colours: 0.9 times 1.3 would be 1.17 and is held at 1.
    return c.withBrightness (juce::jlimit (0.0f, 1.0f, c.getBrightness() * factor));
}

juce::Path pieSegment (juce::Rectangle<float> box, float from, float to, float innerProportion)
{
    // innerProportion is the size of the hole: 0.6 leaves a band over the outer 40 percent of the
    // radius.
    juce::Path path;
    path.addPieSegment (box, from, to, innerProportion);
    return path;
}

/** A radial gradient that stays drawable when its two points meet. */
juce::ColourGradient radial (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2)
{
    if (p1.getDistanceFrom (p2) < 0.5f)
        p2 = p1 + juce::Point<float> (0.5f, 0.5f);

    return juce::ColourGradient (c1, p1, c2, p2, true);
}

juce::ColourGradient linear (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2)
{
    // At a value of 0 the knob's face asks for a gradient from x = 0 to x = 0; its end is then
    // moved to x = 0.5.
    if (p1.getDistanceFrom (p2) < 0.5f)
        p2 = p1 + juce::Point<float> (0.5f, 0.0f);

    return juce::ColourGradient (c1, p1, c2, p2, false);
}

juce::ColourGradient recoloured (juce::ColourGradient gradient, juce::Colour first, juce::Colour last)
{
    // The gradient comes in by value, so the caller's stays as it was. The two points are kept,
    // and only the first and the last colour change.
    gradient.setColour (0, first);
    gradient.setColour (gradient.getNumColours() - 1, last);
    return gradient;
}
} // namespace

//==============================================================================
void ZM_Slider::deriveColours()
{
    const auto base = findColour (StyleSheet::raisedPanelColourId, false);
    // Light, body and shade hang on this one brightness. A base brightness of 0.5 gives e = 0.75,
    // so without a tint they get 0.75, 0.375 and 0.1125.
    const auto e = juce::jlimit (0.65f, 0.85f, 0.65f + 0.2f * base.getBrightness());
    const auto* object = param->getValueObject();
    const auto tint = object != nullptr ? object->getColour() : juce::Colours::white;

    // Plain white counts as no tint, which also covers a parameter without a value object.
    if (tint == juce::Colour (0xffffffff))
    {
        lightColour = base.withBrightness (e);
        bodyColour = base.withBrightness (0.5f * e);
    }
    else
    {
        // The brightness is set after the blend, so a dark or a bright tint changes the hue but
        // not the contrast between the colours.
        lightColour = base.interpolatedWith (tint, 0.5f).withBrightness (e).withSaturation (0.75f);
        bodyColour = base.interpolatedWith (tint, 0.25f).withBrightness (0.5f * e);
    }

    shadeColour = base.withBrightness (0.15f * e);

    // Children count as well, so the knob stays lit while the mouse is over its caption.
    if (isMouseOverOrDragging (true) && isEnabled())
    {
        lightColour = brighter (lightColour, 1.3f);
        bodyColour = brighter (bodyColour, 1.3f);
        shadeColour = brighter (shadeColour, 1.3f);
    }

    if (! isEnabled())
    {
        lightColour = lightColour.withAlpha ((juce::uint8) 128);
        bodyColour = bodyColour.withAlpha ((juce::uint8) 128);
        shadeColour = shadeColour.withAlpha ((juce::uint8) 128);
    }

    if (param->isLearning())
    {
        // The same orange (mapped) and green (not mapped yet) as the learning glow, mixed in at 30
        // percent after the other adjustments.
        const auto lean = param->getNumMapEntries() > 0 ? juce::Colour (0xffffa500) : juce::Colour (0xff008000);
        lightColour = lightColour.interpolatedWith (lean, 0.3f);
        bodyColour = bodyColour.interpolatedWith (lean, 0.3f);
        shadeColour = shadeColour.interpolatedWith (lean, 0.3f);
    }
}

void ZM_Slider::paint (juce::Graphics& g)
{
    if (param == nullptr)
    {
        g.fillAll (findColour (StyleSheet::deepBackgroundColourId).withAlpha ((juce::uint8) 191));
        return;
    }

    updateColours();

    if (getWidth() < 5 || getHeight() < 5)
        return;

    // Done on every paint, even when the stored picture is then reused: the three colours are part
    // of the key that decides this.
    deriveColours();

    if (param->getValueObject() == nullptr)
    {
        g.setColour (findColour (StyleSheet::deepBackgroundColourId).withAlpha ((juce::uint8) 128));
        g.fillRect (getLocalBounds().reduced (2).toFloat());
        return;
    }

    // b is what the user and host see; m the real value as it is now
    // (modulation and snapping included), turned the same way as b so that
    // the two meet when nothing modulates, inverted or not.
    const auto b = param->getValue();
    auto m = param->getNormalisedValue();

    // The pointer uses b and the automation arc joins it to m, so both must run the same way: a
    // real position of 0.3 on an inverted parameter is shown at 0.7.
    if (param->isInverted())
        m = 1.0f - m;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The control is drawn again only when something it is drawn from
    // changed; the editor's other repaints over it copy the picture.
    picture.paint (g, getWidth(), getHeight(), pictureKey (b, m), true, [&] (juce::Graphics& pg)
                   {
        // With style 7 the shape decides: 90 x 60 is a horizontal bar, 60 x 91 a vertical one, and
        // a square a knob. The fader gets only m and shows no separate base value.
        if (style != 7)
            drawFader (pg, m);
        else if (w >= 1.5f * h && ! forceRotary)
            drawBar (pg, b, m, false);
        else if (h > 1.5f * w && ! forceRotary)
            drawBar (pg, b, m, true);
        else
            drawRotary (pg, b, m); });
}

// Holds what the drawing functions read. Whatever they start to read must be added here as well,
// or a change of it would leave the old picture on the screen. The size is not in the key because
// it is handed to the picture separately.
CachedLayer::Key ZM_Slider::pictureKey (float b, float m) const
{
    // Both ranges count because the knob marks the current one on the full one.
    const auto& full = param->getNormalisableRange();
    const auto& current = param->getCurrentRange();
    const auto screen = getScreenPosition();
    const auto monitor = getMonitorArea (this);

    CachedLayer::Key key {
        style,
        forceRotary ? 1 : 0,
        nameLabel != nullptr ? nameLabel->getHeight() : -1,
        CachedLayer::keyOf (b),
        CachedLayer::keyOf (m),
        param->isAutomationEnabled() ? 1 : 0,
        CachedLayer::keyOf (current.start),
        CachedLayer::keyOf (current.end),
        CachedLayer::keyOf (full.start),
        CachedLayer::keyOf (full.end),
        CachedLayer::keyOf (lightColour),
        CachedLayer::keyOf (bodyColour),
        CachedLayer::keyOf (shadeColour),
        // The light falls according to where the control sits on its monitor.
        screen.x,
        screen.y,
        monitor.getX(),
        monitor.getY(),
        monitor.getWidth(),
        monitor.getHeight(),
        // The frame of the bars brightens under the mouse and with the focus.
        isMouseOverOrDragging (true) ? 1 : 0,
        hasKeyboardFocus (true) ? 1 : 0,
    };

    // The drawing functions look these up directly, besides the three derived colours above.
    for (const auto id : { StyleSheet::deepBackgroundColourId, StyleSheet::backgroundColourId, StyleSheet::panelColourId, StyleSheet::raisedPanelColourId })
        key.push_back (CachedLayer::keyOf (findColour (id)));

    return key;
}

//==============================================================================
juce::Point<float> ZM_Slider::getLightOffset (juce::Point<float> knobCentre, float xFactor, float yFactor) const
{
    // The offset is 0 in the middle of the monitor and reaches the factors at its edges. On a 1920
    // x 1080 monitor at the origin, a knob centred at (1440, 540) gets xFactor * 480 / 960, half
    // its factor, and 0 vertically.
    const auto monitor = getMonitorArea (this);
    const auto centre = getScreenPosition().toFloat() + knobCentre;
    // At least 1, so that an empty monitor area does not lead to a division by zero.
    const auto halfWidth = (float) juce::jmax (1, monitor.getWidth() / 2);
    const auto halfHeight = (float) juce::jmax (1, monitor.getHeight() / 2);
    const auto monitorX = (float) (monitor.getX() + monitor.getWidth() / 2);
    const auto monitorY = (float) (monitor.getY() + monitor.getHeight() / 2);

    return { xFactor * (centre.x - monitorX) / halfWidth, yFactor * (centre.y - monitorY) / halfHeight };
}

void ZM_Slider::drawRotary (juce::Graphics& g, float b, float m)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // Below this size there is no room for a ring, and a value that is not a number has no angle.
    if (height < 20 || width < 12 || std::isnan (b))
        return;

    const auto w = (float) width;
    const auto h = (float) height;
    const auto captionHeight = nameLabel != nullptr ? nameLabel->getHeight() : 0;
    const auto cx = (float) (width / 2);
    // Half the caption's height moves the knob down to make room above it. For 60 x 70 with a
    // caption of 12 the centre is (30, 42) and the radius is min (29, 30) - 2 = 27. Whole-number
    // division keeps the centre on whole pixels.
    const auto cy = (float) (captionHeight / 2 + height / 2 + 1);
    const auto r = (float) (juce::jmin ((height - captionHeight) / 2, width / 2) - 2);
    const auto ring = juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r);
    const auto pointerAngle = angleOf (juce::jlimit (0.0f, 1.0f, b));

    // Under a diameter of 24 the bands would be too thin to read, so the small version shows only
    // the pointer and leaves out the value arc, the range and the automation.
    if (r < 12.0f)
    {
        drawSmallRotary (g, ring, pointerAngle);
        return;
    }

    const auto shownAngle = angleOf (juce::jlimit (0.0f, 1.0f, m));
    const auto deep = findColour (StyleSheet::deepBackgroundColourId).withAlpha ((juce::uint8) 178);
    const auto diameter = 2.0f * r;
    const auto arcBox = ring.reduced (diameter / 20.0f);

    // 1. The track over the whole travel.
    const auto trackColour = deep.interpolatedWith (lightColour, 0.1f + 0.6f * m);
    // The colour stays flat up to the middle stop and then falls to the dark one. The end point
    // lies 0.75 * sqrt (2), about 1.06 radii from the centre, just outside the ring.
    auto track = radial (trackColour, { cx, cy }, deep, { cx + 0.75f * r, cy + 0.75f * r });
    track.addColour (0.5, trackColour);
    g.setGradientFill (track);
    g.fillPath (pieSegment (ring, travelStart, travelEnd, 0.6f));

    // 2. The value arc.
    g.setColour (lightColour.withBrightness (0.5f + 0.5f * m));
    // Narrower than the track: arcBox has 0.9 of the ring's radius, so the arc runs from 0.72 to
    // 0.9 r inside a band from 0.6 to 1 r.
    g.fillPath (pieSegment (arcBox, travelStart, pointerAngle, 0.8f));

    // 3. The current range, when it is narrower than the full one, marked on the full travel.
    const auto& full = param->getNormalisableRange();
    const auto& current = param->getCurrentRange();

    if (current.start != full.start || current.end != full.end)
    {
        // The ends are limited to the full range before the conversion, which expects a value
        // inside it. A current range of 25 to 75 in a linear 0 to 100 gives 0.25 and 0.75. The
        // smaller and larger are sorted out below, so a range that runs backwards is marked too.
        const auto from = juce::jlimit (0.0f, 1.0f, full.convertTo0to1 (juce::jlimit (full.start, full.end, current.start)));
        const auto to = juce::jlimit (0.0f, 1.0f, full.convertTo0to1 (juce::jlimit (full.start, full.end, current.end)));
        // About 30 percent opaque, so the value arc under it stays visible.
        g.setColour (juce::Colour (0x4cffff00));
        g.fillPath (pieSegment (arcBox, angleOf (juce::jmin (from, to)), angleOf (juce::jmax (from, to)), 0.8f));
    }

    // 4. Automation: the arc between the base value and the modulated one.
    if (param->isAutomationEnabled())
    {
        g.setColour (lightColour.withAlpha ((juce::uint8) 191));
        // The modulated value may lie on either side of the base one, hence the smaller angle
        // first.
        g.fillPath (pieSegment (ring, juce::jmin (pointerAngle, shownAngle), juce::jmax (pointerAngle, shownAngle), 0.6f));
    }

    // 5. The drop shadow.
    const auto k = r / 5.0f;
    // The shadow starts k right of and below the centre and must fade out before the edges. For
    // the 60 x 70 knob k is 5.4 and the reach min (15.1, 24.6) = 15.1.
    const auto reach = juce::jmin (h - 7.5f - cy - k, w - cx - k);

    // Without room the gradient would end nearer to the centre than it starts, so a cramped knob
    // has no shadow.
    if (reach > k)
    {
        const auto s1 = shadeColour.withRotatedHue (0.1f).withSaturation (1.0f).withBrightness (0.5f);
        g.setGradientFill (radial (s1.withBrightness (0.0f).withAlpha (1.0f), { cx + k, cy + k }, s1.withAlpha (0.0f), { cx + reach, cy + reach }));
        g.fillAll();
    }

    const auto light = getLightOffset ({ cx, cy }, 3.0f, 2.0f);

    // 6. The face, with its value wedge.
    const auto face = ring.reduced (diameter / 6.0f);
    auto faceFill = linear (bodyColour, { 0.0f, 0.0f }, shadeColour, { m * w, 0.0f });
    // The extra stop moves with the value, from 0.2 at 0 to 0.99 at 1, so the lit part of the face
    // widens as the value rises.
    faceFill.addColour (juce::jlimit (0.0, 1.0, 0.2 + 0.79 * (double) m), shadeColour);
    g.setGradientFill (faceFill);
    g.fillEllipse (face);

    g.setGradientFill (linear (brighter (bodyColour, 0.7f + 0.4f * m), { 0.0f, 0.0f }, brighter (bodyColour, 0.7f + 0.7f * m), { w, 0.0f }));
    g.fillPath (pieSegment (face, travelStart, pointerAngle, 0.1f));

    // 7. The cap, shifted towards the light, with its rim and pointer.
    const auto cap = face.translated (1.5f * light.x, 1.5f * light.y);
    // The cap is as large as the face, so with opaque colours the face and its wedge show only
    // where the shift uncovers them. At a monitor's edge the shift reaches 1.5 * 3 = 4.5 pixels
    // across or 1.5 * 2 = 3 down.
    g.setColour (bodyColour);
    g.fillEllipse (cap);

    g.setGradientFill (radial (lightColour, cap.getTopLeft(), shadeColour.withAlpha ((juce::uint8) 128), { 0.6f * w + light.x, 0.6f * h + light.y }));
    g.fillPath (pieSegment (cap, 0.0f, 2.0f * pi, 0.85f));

    g.setColour (lightColour.withSaturation (lightColour.getSaturation() * 0.5f));
    // 0.09 radians to each side make a pointer about 10 degrees wide, from half the radius to the
    // rim.
    g.fillPath (pieSegment (cap, pointerAngle - 0.09f, pointerAngle + 0.09f, 0.5f));
}

void ZM_Slider::drawSmallRotary (juce::Graphics& g, juce::Rectangle<float> ring, float pointerAngle)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Made opaque again, so the dark ring keeps its strength on a disabled knob, whose shade
    // colour is half transparent.
    const auto dark = shadeColour.withBrightness (0.05f).withAlpha (1.0f);
    g.setGradientFill (radial (dark, { 0.7f * w, 0.7f * h }, dark.withAlpha (0.0f), { w, h }));
    g.fillPath (pieSegment (ring, 0.0f, 2.0f * pi, 0.7f));

    const auto light = getLightOffset (ring.getCentre(), 4.0f, 3.0f);

    // A quarter of the width off each side leaves a face of half the ring's radius: 5 pixels for a
    // radius of 10.
    const auto face = ring.reduced (ring.getWidth() / 4.0f);
    g.setGradientFill (radial (shadeColour.withBrightness (0.35f), { 0.0f, 0.0f }, shadeColour.withBrightness (0.01f), { w, h }));
    g.fillEllipse (face);

    const auto cap = face.translated (light.x, light.y);
    g.setColour (shadeColour);
    g.fillEllipse (cap);

    g.setGradientFill (radial (brighter (bodyColour, 1.33f), cap.getTopLeft(), bodyColour.withAlpha (0.0f), { 0.6f * w + light.x, 0.6f * h + light.y }));
    g.fillPath (pieSegment (cap, 0.0f, 2.0f * pi, 0.85f));

    g.setColour (lightColour);
    g.fillPath (pieSegment (cap, pointerAngle - 0.05f, pointerAngle + 0.05f, 0.5f));
}

//==============================================================================
namespace
{
/** The colour of the band between the base and the modulated value: its hue
    moves with the band's width. */
juce::Colour modulationBandColour (juce::Colour light, float lo, float hi)
{
    // A band over the whole bar turns the hue by 0.25, one from 0.2 to 0.6 by 0.1.
    return brighter (light.withSaturation (0.75f), 0.75f)
        .withAlpha ((juce::uint8) 115)
        .withRotatedHue (0.25f * (hi - lo));
}
} // namespace

void ZM_Slider::drawBar (juce::Graphics& g, float b, float m, bool vertical)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The part of the bar between two values: along x for a horizontal bar,
    // growing upwards from the bottom for a vertical one.
    const auto span = [&] (float from, float to)
    {
        // y grows downwards, so the upper value sets the top edge. At a height of 106 the span
        // from 0.2 to 0.7 starts at 3 + 100 * 0.3 = 33 and is 50 high.
        if (vertical)
            return juce::Rectangle<float> (3.0f, 3.0f + (h - 6.0f) * (1.0f - to), w - 6.0f, (h - 6.0f) * (to - from));

        return juce::Rectangle<float> (3.0f + (w - 6.0f) * from, 3.0f, (w - 6.0f) * (to - from), h - 6.0f);
    };

    g.fillAll (findColour (StyleSheet::deepBackgroundColourId));

    // At least one percent is filled, so a bar at 0 still shows a sliver; a value that is not a
    // number is drawn like 0.
    const auto u = juce::jlimit (0.01f, 1.0f, std::isnan (b) ? 0.0f : b);
    const auto fill = radial (brighter (bodyColour, 0.9f), { w / 2.0f, std::trunc ((1.0f - u) * (h - 4.0f)) }, bodyColour, { w / 2.0f, h });
    const auto value = span (0.0f, u);
    g.setGradientFill (fill);
    g.fillRect (value);

    g.setGradientFill (recoloured (fill, brighter (bodyColour, 1.1f), brighter (bodyColour, 1.3f)));
    g.drawRect (value, 1.0f);

    // The band needs two different values. Its ends are sorted, as the modulation can pull either
    // way, and limited so that it stays inside the bar.
    if (m != b && ! std::isnan (b))
    {
        const auto lo = juce::jlimit (0.0f, 1.0f, juce::jmin (b, m));
        const auto hi = juce::jlimit (0.0f, 1.0f, juce::jmax (b, m));
        const auto band = span (lo, hi);
        const auto colour = modulationBandColour (lightColour, lo, hi);

        g.setColour (colour);
        g.fillRect (band);
        // The outline has twice the opacity of the filling, 230 against 115, which keeps a narrow
        // band visible.
        g.setColour (colour.withAlpha ((juce::uint8) 230));
        g.drawRect (band, 1.0f);
    }

    drawPanelBackground (g, *this);
}

//==============================================================================
void ZM_Slider::drawFader (juce::Graphics& g, float m)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = (float) width;
    const auto h = (float) height;
    const auto x = juce::jlimit (0.0f, 1.0f, std::isnan (m) ? 0.0f : m);
    const auto bg = findColour (StyleSheet::deepBackgroundColourId);
    const auto background = findColour (StyleSheet::backgroundColourId);
    const auto raised = findColour (StyleSheet::raisedPanelColourId);

    // Wider than high gives a slot that runs across; a square fader falls through to the upright
    // one.
    if (height < width)
    {
        const juce::Rectangle<float> slot (2.0f, (float) (height / 2 - 5), w - 4.0f, 10.0f);
        g.setColour (bg.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (slot, 5.0f);

        const auto edge = linear (background, slot.getTopLeft(), findColour (StyleSheet::panelColourId), slot.getBottomLeft());
        g.setGradientFill (edge);
        g.drawRoundedRectangle (slot, 5.0f, 1.0f);

        // The limit is on the thumb's centre, so the thumb of 12 stays inside: at a width of 100,
        // 0 puts it at 0 to 12, 0.5 at 44 to 56 and 1 at 88 to 100. jmax keeps the upper limit
        // from falling below the lower one on a very narrow control.
        const auto tx = juce::jlimit (6.0f, juce::jmax (6.0f, w - 6.0f), w * x) - 6.0f;
        const juce::Rectangle<float> thumb (tx, 1.0f, 12.0f, h - 2.0f);
        g.setColour (background);
        g.fillRoundedRectangle (thumb, 5.0f);
        // The outer and the inner outline use the same two colours in opposite order, which makes
        // the edge look bevelled.
        g.setGradientFill (recoloured (edge, raised, bg));
        g.drawRoundedRectangle (thumb, 5.0f, 1.0f);
        g.setGradientFill (recoloured (edge, bg, raised));
        g.drawRoundedRectangle ({ tx + 1.0f, 2.0f, 10.0f, h - 4.0f }, 4.0f, 1.0f);
        return;
    }

    const juce::Rectangle<float> slot ((float) (width / 2 - 3), 2.0f, 6.0f, h - 4.0f);
    g.setColour (bg.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (slot, 5.0f);

    const auto brightness = bg.getBrightness();
    // The remainder wraps instead of clipping: a background brightness of 0.9 gives an edge of
    // 0.1, so the slot stays visible on a bright scheme as well.
    g.setGradientFill (linear (bg.withBrightness (std::fmod (brightness + 0.2f, 1.0f)), slot.getTopLeft(), bg.withBrightness (std::fmod (brightness + 0.5f, 1.0f)), { (float) (width / 2 + 3), h - 2.0f }));
    g.drawRoundedRectangle (slot, 3.0f, 1.3f);

    // A twentieth of the height but never under 10 pixels: 15 at a height of 300, 10 at 200 and
    // below.
    const auto thumbHeight = height / 20 <= 10 ? 10 : height / 20;
    const auto th = (float) thumbHeight;
    // The value grows upwards, hence 1 - x. At a height of 300 with a thumb of 15, a value of 0.25
    // centres it at 225, within the limits of 8.5 and 291.5 that keep it one pixel inside.
    const auto centre = juce::jlimit (th / 2.0f + 1.0f, juce::jmax (th / 2.0f + 1.0f, h - th / 2.0f - 1.0f), h * (1.0f - x));
    const auto corner = (h - 4.0f) / 3.0f;
    const juce::Rectangle<float> thumb (1.0f, centre - th / 2.0f, w - 2.0f, th);

    const auto thumbFill = linear (shadeColour.withAlpha ((juce::uint8) 178), { 1.0f, centre }, background.withAlpha ((juce::uint8) 178), { 1.0f, centre + th });
    g.setGradientFill (thumbFill);
    g.fillRoundedRectangle (thumb, corner);
    g.setGradientFill (recoloured (thumbFill, raised, bg));
    g.drawRoundedRectangle (thumb, corner, 1.0f);
    g.setGradientFill (recoloured (thumbFill, bg, raised));
    g.drawRoundedRectangle ({ 2.0f, centre - th / 2.0f + 1.0f, w - 4.0f, th - 2.0f }, corner, 1.0f);
}
