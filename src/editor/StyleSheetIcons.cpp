// The look's icon set: every pictogram of the editor is drawn here from fixed
// coordinates, mostly in a 20 by 20 box. Consumers scale the drawables to the
// space they give them, so only proportions and the ratio of stroke to size
// matter.

#include "StyleSheet.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::FillType;
using juce::Line;
using juce::Path;
using juce::Point;

constexpr float pi = juce::MathConstants<float>::pi;

const Colour white (0xffffffff);
const Colour grey (0xff808080);
const Colour lightGrey (0xffd3d3d3);
const Colour gold (0xffffd700);
const Colour goldenrod (0xffdaa520);
const Colour darkGoldenrod (0xffb8860b);
const Colour lightBlue (0xffadd8e6);
const Colour skyBlue (0xff87ceeb);
const Colour green (0xff008000);
const Colour darkGreen (0xff006400);
const Colour lightGreen (0xff90ee90);
const Colour yellowGreen (0xff9acd32);
const Colour red (0xffff0000);
const Colour darkRed (0xffaa0000);
const Colour blue (0xff0000ff);
const Colour orange (0xffffa500);
const Colour transparent (0x00000000);

/** Thickness, then the two fills, then the path: the drawable recomputes its
    stroke once, with everything in place. */
void style (juce::DrawablePath& icon, float thickness, const FillType& stroke, const FillType& fill, const Path& path)
{
    icon.setStrokeThickness (thickness);
    icon.setStrokeFill (stroke);
    icon.setFill (fill);
    icon.setPath (path);
}

Path flippedLeftRight (Path path, float width)
{
    path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (width, 0.0f));
    return path;
}

Path flippedUpsideDown (Path path, float height)
{
    path.applyTransform (juce::AffineTransform::scale (1.0f, -1.0f).translated (0.0f, height));
    return path;
}

/** A polyline through the points, closed into a polygon when asked. */
void addPolyline (Path& path, std::initializer_list<Point<float>> points, bool closed)
{
    auto it = points.begin();
    path.startNewSubPath (*it);

    while (++it != points.end())
        path.lineTo (*it);

    if (closed)
        path.closeSubPath();
}

Path polyline (std::initializer_list<Point<float>> points, bool closed)
{
    Path p;
    addPolyline (p, points, closed);
    return p;
}

/** An arc round (cx, cy), angles clockwise from twelve o'clock, ending in an
    arrow head that points along the way the arc runs. */
void addArcWithHead (Path& path, Point<float> centre, float radius, float from, float to, float head)
{
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);

    const Point<float> end (centre.x + radius * std::sin (to), centre.y - radius * std::cos (to));
    const auto sign = to > from ? 1.0f : -1.0f;
    const Point<float> along (sign * std::cos (to), sign * std::sin (to));
    const Point<float> across (-along.y, along.x);
    path.addTriangle (end + along * head, end + across * (head * 0.6f), end - across * (head * 0.6f));
}

//==============================================================================
Path powerSymbol()
{
    Path p;
    p.addCentredArc (10.0f, 11.0f, 8.0f, 8.0f, 0.0f, 0.2f * pi, 1.8f * pi, true);
    addPolyline (p, { { 10, 1 }, { 10, 10 } }, false);
    return p;
}

/** A dot sending waves to both sides. */
Path broadcast()
{
    Path p;
    p.addEllipse (8.5f, 8.5f, 3.0f, 3.0f);

    for (auto radius : { 5.0f, 9.0f })
    {
        p.addCentredArc (10.0f, 10.0f, radius, radius, 0.0f, 0.25f * pi, 0.75f * pi, true);
        p.addCentredArc (10.0f, 10.0f, radius, radius, 0.0f, 1.25f * pi, 1.75f * pi, true);
    }

    return p;
}

Path speakerBody()
{
    return polyline ({ { 1, 7 }, { 5, 7 }, { 10, 3 }, { 10, 17 }, { 5, 13 }, { 1, 13 } }, true);
}

Path mutedSpeaker()
{
    auto p = speakerBody();
    addPolyline (p, { { 13, 7 }, { 19, 13 } }, false);
    addPolyline (p, { { 19, 7 }, { 13, 13 } }, false);
    return p;
}

Path soundingSpeaker()
{
    auto p = speakerBody();

    for (auto radius : { 4.0f, 7.0f })
        p.addCentredArc (10.0f, 10.0f, radius, radius, 0.0f, 0.25f * pi, 0.75f * pi, true);

    return p;
}

Path pauseBars()
{
    Path p;
    p.addRectangle (4.0f, 2.0f, 4.0f, 16.0f);
    p.addRectangle (12.0f, 2.0f, 4.0f, 16.0f);
    return p;
}

Path skipBack()
{
    Path p;
    p.addRectangle (2.0f, 3.0f, 3.0f, 14.0f);
    p.addTriangle (17.0f, 3.0f, 17.0f, 17.0f, 6.0f, 10.0f);
    return p;
}

Path playTriangle()
{
    Path p;
    p.addTriangle (0.0f, 0.0f, 0.0f, 40.0f, 35.0f, 20.0f);
    return p;
}

Path headphones()
{
    Path p;
    p.addCentredArc (10.0f, 12.0f, 8.0f, 8.0f, 0.0f, -0.5f * pi, 0.5f * pi, true);
    p.addRoundedRectangle (1.0f, 11.0f, 4.0f, 8.0f, 1.5f);
    p.addRoundedRectangle (15.0f, 11.0f, 4.0f, 8.0f, 1.5f);
    return p;
}

Path heart()
{
    Path p;
    p.startNewSubPath (10.0f, 18.0f);
    p.cubicTo (0.0f, 10.0f, 0.0f, 2.0f, 5.5f, 2.0f);
    p.cubicTo (8.0f, 2.0f, 10.0f, 4.0f, 10.0f, 6.0f);
    p.cubicTo (10.0f, 4.0f, 12.0f, 2.0f, 14.5f, 2.0f);
    p.cubicTo (20.0f, 2.0f, 20.0f, 10.0f, 10.0f, 18.0f);
    p.closeSubPath();
    return p;
}

Path cross()
{
    Path p;
    p.addLineSegment ({ 3.0f, 3.0f, 17.0f, 17.0f }, 2.0f);
    p.addLineSegment ({ 17.0f, 3.0f, 3.0f, 17.0f }, 2.0f);
    return p;
}

/** A download arrow over an open tray. */
/** An arrow along the line over an open tray. */
Path trayWithArrow (Line<float> arrow)
{
    auto p = polyline ({ { 0, 7 }, { 0, 10 }, { 10, 10 }, { 10, 7 } }, false);
    p.addArrow (arrow, 1.0f, 2.0f, 1.5f);
    return p;
}

Path folderWithPlus()
{
    auto p = polyline ({ { 0, 3 }, { 3, 0 }, { 8, 0 }, { 11, 3 }, { 20, 3 }, { 20, 20 }, { 0, 20 } }, true);
    p.addLineSegment ({ 5.0f, 12.0f, 15.0f, 12.0f }, 1.5f);
    p.addLineSegment ({ 10.0f, 7.0f, 10.0f, 17.0f }, 1.5f);
    return p;
}

/** Three circles joined by a polyline. */
Path share()
{
    auto p = polyline ({ { 15, 3 }, { 4, 10 }, { 15, 17 } }, false);

    for (auto centre : { Point<float> (15.0f, 3.0f), Point<float> (4.0f, 10.0f), Point<float> (15.0f, 17.0f) })
        p.addEllipse (centre.x - 2.5f, centre.y - 2.5f, 5.0f, 5.0f);

    return p;
}

Path trashCan()
{
    Path p;
    p.addLineSegment ({ 2.0f, 4.0f, 18.0f, 4.0f }, 1.5f);
    addPolyline (p, { { 7, 3 }, { 7, 1 }, { 13, 1 }, { 13, 3 } }, false);
    addPolyline (p, { { 4, 6 }, { 16, 6 }, { 15, 19 }, { 5, 19 } }, true);
    addPolyline (p, { { 8, 9 }, { 8, 16 } }, false);
    addPolyline (p, { { 12, 9 }, { 12, 16 } }, false);
    return p;
}

Path pencil()
{
    Path p;
    p.addRectangle (0.0f, -2.0f, 13.0f, 4.0f);
    p.addTriangle (13.0f, -2.0f, 13.0f, 2.0f, 17.0f, 0.0f);
    p.applyTransform (juce::AffineTransform::rotation (-0.25f * pi).translated (3.0f, 17.0f));
    return p;
}

Path openPadlock()
{
    Path p;
    p.addRectangle (2.0f, 10.0f, 16.0f, 10.0f);
    p.startNewSubPath (13.0f, 10.0f);
    p.lineTo (13.0f, 6.0f);
    p.addCentredArc (9.0f, 6.0f, 4.0f, 4.0f, 0.0f, 0.5f * pi, -0.5f * pi);
    return p;
}

Path eye()
{
    Path p;
    p.startNewSubPath (1.0f, 10.0f);
    p.cubicTo (6.0f, 3.0f, 14.0f, 3.0f, 19.0f, 10.0f);
    p.cubicTo (14.0f, 17.0f, 6.0f, 17.0f, 1.0f, 10.0f);
    p.closeSubPath();
    p.addEllipse (7.0f, 7.0f, 6.0f, 6.0f);
    return p;
}

Path bell()
{
    Path p;
    p.startNewSubPath (3.0f, 15.0f);
    p.cubicTo (5.0f, 13.0f, 4.0f, 3.0f, 10.0f, 3.0f);
    p.cubicTo (16.0f, 3.0f, 15.0f, 13.0f, 17.0f, 15.0f);
    p.closeSubPath();
    p.addEllipse (8.5f, 16.0f, 3.0f, 3.0f);
    addPolyline (p, { { 10, 1 }, { 10, 3 } }, false);
    return p;
}

Path info()
{
    Path p;
    p.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    p.addEllipse (9.25f, 4.5f, 1.5f, 1.5f);
    addPolyline (p, { { 10, 8.5f }, { 10, 15 } }, false);
    return p;
}

/** Two arrows pointing opposite ways. */
Path opposedArrows()
{
    Path p;
    p.addLineSegment ({ 20.0f, 0.0f, 0.0f, 0.0f }, 1.0f);
    p.addLineSegment ({ 0.0f, 0.0f, 5.0f, -3.0f }, 1.0f);
    p.addLineSegment ({ 0.0f, 5.0f, 20.0f, 5.0f }, 1.0f);
    p.addLineSegment ({ 20.0f, 5.0f, 15.0f, 8.0f }, 1.0f);
    return p;
}

Path refresh()
{
    Path p;
    addArcWithHead (p, { 10.0f, 10.0f }, 7.0f, 0.1f * pi, 0.85f * pi, 3.0f);
    addArcWithHead (p, { 10.0f, 10.0f }, 7.0f, 1.1f * pi, 1.85f * pi, 3.0f);
    return p;
}

Path chainLink()
{
    Path p;
    p.addRoundedRectangle (0.0f, -3.0f, 11.0f, 6.0f, 3.0f);
    p.addRoundedRectangle (7.0f, -3.0f, 11.0f, 6.0f, 3.0f);
    p.applyTransform (juce::AffineTransform::rotation (-0.25f * pi).translated (3.5f, 16.5f));
    return p;
}

Path clockFace()
{
    Path p;
    p.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    addPolyline (p, { { 10, 4 }, { 10, 10 }, { 14, 12 } }, false);
    return p;
}

Path microphone()
{
    Path p;
    p.addRoundedRectangle (7.0f, 1.0f, 6.0f, 11.0f, 3.0f);
    p.addCentredArc (10.0f, 9.0f, 6.0f, 6.0f, 0.0f, 0.5f * pi, 1.5f * pi, true);
    addPolyline (p, { { 10, 15 }, { 10, 19 } }, false);
    addPolyline (p, { { 6, 19 }, { 14, 19 } }, false);
    return p;
}

Path musicNote()
{
    Path p;
    p.addEllipse (2.0f, 13.0f, 7.0f, 5.0f);
    p.addLineSegment ({ 8.4f, 15.5f, 8.4f, 2.0f }, 1.2f);
    p.addLineSegment ({ 8.4f, 2.0f, 15.0f, 6.0f }, 2.0f);
    return p;
}

/** Three bullets and three lines: six line segments. */
Path bulletList()
{
    Path p;

    for (auto y : { 0.0f, 10.0f, 20.0f })
    {
        p.addLineSegment ({ 0.0f, y, 1.0f, y }, 2.0f);
        p.addLineSegment ({ 10.0f, y, 25.0f, y }, 2.0f);
    }

    return p;
}

Path threeBars()
{
    Path p;

    for (auto y : { 0.0f, 10.0f, 20.0f })
        p.addLineSegment ({ 0.0f, y, 25.0f, y }, 4.0f);

    return p;
}

Path grid()
{
    Path p;

    for (auto x : { 1.0f, 11.0f })
        for (auto y : { 1.0f, 11.0f })
            p.addRectangle (x, y, 8.0f, 8.0f);

    return p;
}

Path envelope()
{
    Path p;
    p.addRectangle (1.0f, 4.0f, 18.0f, 12.0f);
    addPolyline (p, { { 1, 4 }, { 10, 11 }, { 19, 4 } }, false);
    return p;
}

Path questionMark()
{
    Path p;
    p.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    p.addCentredArc (10.0f, 7.5f, 3.5f, 3.5f, 0.0f, -0.5f * pi, 0.75f * pi, true);
    p.lineTo (10.0f, 12.5f);
    p.addEllipse (9.2f, 14.2f, 1.6f, 1.6f);
    return p;
}

Path speechBubble()
{
    Path p;
    p.addRoundedRectangle (1.0f, 1.0f, 18.0f, 13.0f, 4.0f);
    p.addTriangle (5.0f, 13.0f, 10.0f, 13.0f, 4.0f, 19.0f);
    return p;
}

Path dice()
{
    Path p;
    p.addRoundedRectangle (1.0f, 1.0f, 18.0f, 18.0f, 3.0f);

    for (auto centre : { Point<float> (5.5f, 5.5f), Point<float> (14.5f, 5.5f), Point<float> (10.0f, 10.0f), Point<float> (5.5f, 14.5f), Point<float> (14.5f, 14.5f) })
        p.addEllipse (centre.x - 1.2f, centre.y - 1.2f, 2.4f, 2.4f);

    return p;
}

Path flag()
{
    Path p;
    addPolyline (p, { { 3, 1 }, { 3, 19 } }, false);
    p.addTriangle (3.0f, 1.0f, 18.0f, 5.0f, 3.0f, 9.0f);
    return p;
}

Path bookmark()
{
    return polyline ({ { 4, 1 }, { 16, 1 }, { 16, 19 }, { 10, 14 }, { 4, 19 } }, true);
}

Path house()
{
    return polyline ({ { 10, 0 }, { 4, 6 }, { 5, 6 }, { 5, 15 }, { 15, 15 }, { 15, 6 }, { 16, 6 } }, true);
}

/** A price tag with a punched hole. */
Path priceTag()
{
    auto p = polyline ({ { 1, 1 }, { 10, 1 }, { 19, 10 }, { 10, 19 }, { 1, 10 } }, true);
    p.addEllipse (4.0f, 4.0f, 3.0f, 3.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

Path knob()
{
    Path p;
    p.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    p.addLineSegment ({ 10.0f, 10.0f, 10.0f, 3.0f }, 2.0f);
    return p;
}

Path pianoKeys()
{
    Path p;
    p.addRectangle (0.0f, 0.0f, 8.0f, 15.0f);
    p.addRectangle (8.0f, 0.0f, 8.0f, 15.0f);
    p.addRectangle (16.0f, 0.0f, 8.0f, 15.0f);
    p.addLineSegment ({ 8.0f, 0.0f, 8.0f, 6.0f }, 4.0f);
    p.addLineSegment ({ 16.0f, 0.0f, 16.0f, 6.0f }, 4.0f);
    return p;
}

Path levelBars()
{
    Path p;
    const float heights[] = { 4.0f, 9.0f, 14.0f, 7.0f, 17.0f, 11.0f, 5.0f, 13.0f, 8.0f, 3.0f };

    for (int i = 0; i < 10; ++i)
    {
        const auto x = 1.0f + 2.0f * (float) i;
        p.addLineSegment ({ x, 10.0f - heights[i] / 2.0f, x, 10.0f + heights[i] / 2.0f }, 1.2f);
    }

    return p;
}

Path metronome()
{
    auto p = polyline ({ { 4, 19 }, { 16, 19 }, { 12.5f, 1 }, { 7.5f, 1 } }, true);
    p.addLineSegment ({ 10.0f, 15.0f, 16.0f, 4.0f }, 1.2f);
    return p;
}

/** A plus sign placed in a 20 by 20 box by two lone points. */
Path plusSign()
{
    Path p;
    p.addLineSegment ({ 10.0f, 5.0f, 10.0f, 15.0f }, 2.0f);
    p.addLineSegment ({ 5.0f, 10.0f, 15.0f, 10.0f }, 2.0f);
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (20.0f, 20.0f);
    return p;
}

Path minusSign()
{
    Path p;
    p.addLineSegment ({ 3.0f, 10.0f, 17.0f, 10.0f }, 2.0f);
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (20.0f, 20.0f);
    return p;
}

Path faders()
{
    Path p;
    const float knobTops[] = { 12.0f, 4.0f, 9.0f };
    const float xs[] = { 4.0f, 10.0f, 16.0f };

    for (int i = 0; i < 3; ++i)
    {
        addPolyline (p, { { xs[i], 1.0f }, { xs[i], 19.0f } }, false);
        p.addRectangle (xs[i] - 2.0f, knobTops[i], 4.0f, 3.0f);
    }

    return p;
}

Path undoArrow()
{
    Path p;
    addArcWithHead (p, { 10.0f, 12.0f }, 7.0f, 0.5f * pi, -0.5f * pi, 3.0f);
    return p;
}

Path padlock()
{
    Path p;
    p.addRectangle (0.0f, 12.0f, 20.0f, 20.0f);
    p.startNewSubPath (2.0f, 12.0f);
    p.lineTo (2.0f, 8.0f);
    p.addArc (2.0f, 0.0f, 16.0f, 16.0f, -0.5f * pi, 0.5f * pi);
    p.lineTo (18.0f, 12.0f);
    return p;
}

Path tick()
{
    Path p;
    p.addLineSegment ({ 0.0f, 5.0f, 5.0f, 10.0f }, 2.0f);
    p.addLineSegment ({ 5.0f, 10.0f, 10.0f, 0.0f }, 2.0f);
    return p;
}

Path magnifyingGlass()
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    addPolyline (p, { { 8, 8 }, { 15, 15 } }, false);
    return p;
}

Path globe()
{
    Path p;
    p.addEllipse (1.0f, 1.0f, 18.0f, 18.0f);
    p.addEllipse (6.0f, 1.0f, 8.0f, 18.0f);
    addPolyline (p, { { 1, 10 }, { 19, 10 } }, false);
    addPolyline (p, { { 3, 5.5f }, { 17, 5.5f } }, false);
    addPolyline (p, { { 3, 14.5f }, { 17, 14.5f } }, false);
    return p;
}

Path camera()
{
    Path p;
    p.addRoundedRectangle (0.0f, 6.0f, 30.0f, 20.0f, 3.0f);
    p.addRectangle (10.0f, 2.0f, 10.0f, 4.0f);
    p.addEllipse (9.0f, 10.0f, 12.0f, 12.0f);
    p.addEllipse (23.0f, 9.0f, 3.0f, 3.0f);
    return p;
}

/** Three bumps over a flat base. */
Path cloud()
{
    Path p;
    p.startNewSubPath (5.0f, 16.0f);
    p.addCentredArc (5.0f, 12.0f, 4.0f, 4.0f, 0.0f, pi, 2.0f * pi);
    p.addCentredArc (10.5f, 9.0f, 5.5f, 5.5f, 0.0f, -1.2f, 1.4f);
    p.addCentredArc (15.5f, 12.5f, 3.5f, 3.5f, 0.0f, 0.0f, pi);
    p.closeSubPath();
    return p;
}

/** A head over a pair of shoulders. */
Path person()
{
    Path p;
    p.addEllipse (3.0f, 1.0f, 6.0f, 7.0f);
    p.addArc (0.0f, 10.0f, 10.0f, 12.0f, -0.5f * pi, 0.5f * pi, true);
    return p;
}

Path twoPeople()
{
    Path p;
    p.addEllipse (2.0f, 2.0f, 5.0f, 6.0f);
    p.addArc (0.0f, 10.0f, 9.0f, 10.0f, -0.5f * pi, 0.5f * pi, true);
    p.addEllipse (12.0f, 2.0f, 5.0f, 6.0f);
    p.addArc (10.0f, 10.0f, 9.0f, 10.0f, -0.5f * pi, 0.5f * pi, true);
    return p;
}

/** Vertical faders with their caps: a mixing desk. */
Path mixingDesk()
{
    Path p;
    const float xs[] = { 5.0f, 12.0f, 19.0f, 26.0f };
    const float caps[] = { 5.0f, 13.0f, 8.0f, 10.0f };

    for (int i = 0; i < 4; ++i)
    {
        p.addLineSegment ({ xs[i], 0.0f, xs[i], 15.0f }, 1.0f);
        p.addLineSegment ({ xs[i] - 2.0f, caps[i], xs[i] + 2.0f, caps[i] }, 4.0f);
    }

    return p;
}

/** A polyline of 40 random points and one at rest, scaled to 200 by 100. */
Path noise()
{
    Path p;
    auto& random = juce::Random::getSystemRandom();

    for (int j = 0; j < 40; ++j)
    {
        const Point<float> point ((float) j, random.nextFloat() * 200.0f - 100.0f);

        if (j == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }

    p.lineTo (41.0f, 0.0f);
    p.scaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false);
    return p;
}

Path sine()
{
    Path p;
    p.startNewSubPath (0.0f, 0.0f);

    for (int i = 0; i < 20; ++i)
        p.lineTo ((float) i, 10.0f * std::sin (2.2f * pi * (float) i / 20.0f));

    return p;
}

Path square()
{
    Path p;
    p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    return p;
}

/** Ten arcs round the centre, a tenth of a turn each, on alternating radii,
    with a round hole. */
Path cog()
{
    Path p;

    for (int i = 0; i < 10; ++i)
    {
        const auto radius = i % 2 == 0 ? 10.0f : 7.0f;
        p.addCentredArc (10.0f, 10.0f, radius, radius, 0.0f, 0.2f * pi * (float) i, 0.2f * pi * (float) (i + 1), i == 0);
    }

    p.closeSubPath();
    p.addEllipse (7.5f, 7.5f, 5.0f, 5.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

Path lightning()
{
    return polyline ({ { 12, 1 }, { 3, 11 }, { 9, 11 }, { 7, 19 }, { 17, 8 }, { 11, 8 } }, true);
}

//==============================================================================
// The filter responses, about 30 wide, level with the pass band at y 10.

Path lowPassCurve()
{
    Path p;
    p.startNewSubPath (0.0f, 10.0f);
    p.lineTo (14.0f, 10.0f);
    p.cubicTo (18.0f, 10.0f, 19.0f, 3.0f, 21.0f, 3.0f);
    p.cubicTo (23.0f, 3.0f, 24.0f, 14.0f, 30.0f, 20.0f);
    return p;
}

Path bandPassCurve()
{
    Path p;
    p.startNewSubPath (0.0f, 20.0f);
    p.cubicTo (10.0f, 20.0f, 12.0f, 2.0f, 15.0f, 2.0f);
    p.cubicTo (18.0f, 2.0f, 20.0f, 20.0f, 30.0f, 20.0f);
    return p;
}

Path stepDownCurve()
{
    Path p;
    p.startNewSubPath (0.0f, 6.0f);
    p.lineTo (10.0f, 6.0f);
    p.cubicTo (15.0f, 6.0f, 15.0f, 16.0f, 20.0f, 16.0f);
    p.lineTo (30.0f, 16.0f);
    return p;
}

Path peakCurve()
{
    Path p;
    p.startNewSubPath (0.0f, 16.0f);
    p.lineTo (8.0f, 16.0f);
    p.cubicTo (12.0f, 16.0f, 13.0f, 2.0f, 15.0f, 2.0f);
    p.cubicTo (17.0f, 2.0f, 18.0f, 16.0f, 22.0f, 16.0f);
    p.lineTo (30.0f, 16.0f);
    return p;
}

/** Three stacked squares: the front one whole, two behind showing their top
    and right edges. */
Path pack()
{
    Path p;
    p.addRectangle (0.0f, 10.0f, 20.0f, 20.0f);

    for (auto offset : { 5.0f, 10.0f })
    {
        addPolyline (p, { { offset, 10.0f - offset }, { offset + 20.0f, 10.0f - offset }, { offset + 20.0f, 30.0f - offset } }, false);
    }

    return p;
}
} // namespace

//==============================================================================
void StyleSheet::buildIcons()
{
    const FillType none (transparent);

    // Transport, switches and media.
    style (getIcon (0), 2.0f, white, none, powerSymbol());
    style (getIcon (1), 1.0f, white, white.withAlpha (0.5f), pauseBars());
    style (getIcon (2), 1.5f, orange, none, broadcast());
    {
        Path stop;
        stop.addRectangle (3.0f, 3.0f, 14.0f, 14.0f);
        style (getIcon (3), 1.0f, red, red.withAlpha (0.5f), stop);
    }
    {
        Path record;
        record.addEllipse (2.0f, 2.0f, 16.0f, 16.0f);
        style (getIcon (4), 1.5f, darkRed, red, record);
    }
    style (getIcon (5), 1.0f, white, white.withAlpha (0.3f), skipBack());
    style (getIcon (6), 1.0f, white, white.withAlpha (0.3f), flippedLeftRight (skipBack(), 20.0f));
    {
        Path loop;
        addArcWithHead (loop, { 10.0f, 10.0f }, 7.0f, 0.25f * pi, 2.0f * pi, 3.0f);
        style (getIcon (7), 1.5f, skyBlue, none, loop);
    }
    style (getIcon (8), 3.0f, green, darkGreen, playTriangle());
    style (getIcon (9), 1.2f, white, none, soundingSpeaker());
    style (getIcon (10), 1.5f, lightGrey, none, headphones());
    style (getIcon (11), 1.0f, red, red.withAlpha (0.6f), heart());
    {
        Path star;
        star.addStar ({ 10.0f, 10.5f }, 5, 4.0f, 9.5f);
        style (getIcon (12), 1.0f, gold, goldenrod, star);
    }

    // Plain shapes; 13 and 16 are one square in two colourings.
    Path square16;
    square16.addRectangle (2.0f, 2.0f, 16.0f, 16.0f);
    style (getIcon (13), 1.0f, white, grey, square16);
    {
        Path circle;
        circle.addEllipse (2.0f, 2.0f, 16.0f, 16.0f);
        style (getIcon (14), 1.0f, lightBlue, lightBlue.withAlpha (0.3f), circle);
    }
    {
        Path triangle;
        triangle.addTriangle (10.0f, 2.0f, 18.0f, 18.0f, 2.0f, 18.0f);
        style (getIcon (15), 1.0f, yellowGreen, yellowGreen.withAlpha (0.4f), triangle);
    }
    style (getIcon (16), 1.0f, grey, lightGrey, square16);
    style (getIcon (17), 0.5f, darkRed, red, cross());

    // Files, editing and navigation.
    style (getIcon (18), 1.0f, white, none, trayWithArrow ({ 5.0f, 0.0f, 5.0f, 7.0f }));
    style (getIcon (19), 1.5f, white, none, folderWithPlus());
    style (getIcon (20), 1.5f, textColour, backgroundColour, share());
    style (getIcon (21), 0.5f, white, white, minusSign());
    {
        Path up;
        up.addArrow ({ 10.0f, 18.0f, 10.0f, 2.0f }, 2.0f, 7.0f, 6.0f);
        style (getIcon (22), 0.5f, skyBlue, skyBlue, up);
    }
    {
        Path left;
        left.addArrow ({ 18.0f, 10.0f, 2.0f, 10.0f }, 2.0f, 7.0f, 6.0f);
        style (getIcon (23), 0.5f, white, white, left);
        style (getIcon (24), 0.5f, white, white, flippedLeftRight (left, 20.0f));
    }
    style (getIcon (25), 1.2f, grey, none, trashCan());
    style (getIcon (26), 1.0f, goldenrod, gold.withAlpha (0.5f), pencil());
    style (getIcon (27), 2.0f, darkGoldenrod, none, openPadlock());
    style (getIcon (28), 1.2f, lightBlue, skyBlue.withAlpha (0.3f), eye());
    style (getIcon (29), 1.5f, lightBlue, lightBlue.withAlpha (0.3f), mutedSpeaker());
    style (getIcon (30), 1.2f, gold, gold.withAlpha (0.4f), bell());
    style (getIcon (31), 1.2f, skyBlue, none, info());
    {
        const FillType greyFade (juce::ColourGradient (grey.withBrightness (0.8f), 0.0f, 0.0f, grey.withBrightness (0.2f), 0.0f, 20.0f, false));
        style (getIcon (32), 1.0f, greyFade, none, opposedArrows());
    }
    style (getIcon (33), 1.5f, lightGreen, none, refresh());
    style (getIcon (34), 1.5f, lightGrey, none, chainLink());
    style (getIcon (35), 1.2f, white, none, clockFace());
    style (getIcon (36), 1.2f, lightGrey, none, microphone());
    style (getIcon (37), 0.8f, gold, gold, musicNote());
    style (getIcon (38), 4.0f, grey, none, bulletList());
    style (getIcon (39), 4.0f, lightBlue, none, bulletList());
    style (getIcon (40), 1.5f, lightBlue, lightBlue, threeBars());
    style (getIcon (41), 1.0f, skyBlue, skyBlue.withAlpha (0.3f), grid());
    style (getIcon (42), 1.2f, white, none, envelope());
    style (getIcon (43), 1.5f, orange, none, questionMark());
    style (getIcon (44), 1.0f, white, white.withAlpha (0.2f), speechBubble());
    style (getIcon (45), 1.2f, white, none, dice());
    style (getIcon (46), 1.0f, red, red.withAlpha (0.6f), flag());
    style (getIcon (47), 1.2f, goldenrod, goldenrod.withAlpha (0.5f), bookmark());
    style (getIcon (48), 2.0f, lightBlue, lightBlue.withAlpha (0.3f), house());
    style (getIcon (49), 1.2f, yellowGreen, yellowGreen.withAlpha (0.3f), priceTag());
    style (getIcon (50), 1.5f, lightGrey, grey.withAlpha (0.5f), knob());
    style (getIcon (51), 1.0f, lightGreen, none, pianoKeys());
    style (getIcon (52), 0.5f, skyBlue, skyBlue, levelBars());
    style (getIcon (53), 1.0f, darkGoldenrod, goldenrod.withAlpha (0.6f), metronome());
    style (getIcon (54), 0.0f, complementColour, complementColour.withAlpha (0.0f), plusSign());
    style (getIcon (55), 1.0f, lightBlue, lightBlue.withAlpha (0.5f), faders());
    style (getIcon (56), 1.5f, white, none, undoArrow());
    style (getIcon (57), 1.5f, white, none, flippedLeftRight (undoArrow(), 20.0f));

    // The store: buy, the price and owned.
    style (getIcon (58), 2.0f, gold, gold.withAlpha (0.5f), padlock());
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typefaces->regular).withHeight (25.0f), "$", 0.0f, 0.0f);
        Path dollar;
        glyphs.createPath (dollar);

        auto& icon = getIcon (59);
        icon.setStrokeFill (green);
        icon.setFill (green);
        icon.setPath (dollar);
    }
    {
        auto& icon = getIcon (60);
        icon.setStrokeFill (green);
        icon.setFill (green);
        icon.setPath (tick());
    }

    browsePath = magnifyingGlass();
    style (getIcon (61), 1.0f, white, none, browsePath);
    style (getIcon (62), 1.0f, skyBlue, none, globe());
    style (getIcon (63), 1.5f, lightGrey, grey.withAlpha (0.3f), camera());
    style (getIcon (64), 1.5f, skyBlue, skyBlue.withAlpha (0.3f), cloud());
    style (getIcon (65), 1.0f, white, none, trayWithArrow ({ 5.0f, 8.0f, 5.0f, 1.0f }));
    style (getIcon (67), 1.0f, lightGrey, grey.withAlpha (0.5f), twoPeople());
    style (getIcon (68), 2.0f, lightGrey, none, mixingDesk());

    // Wave shapes keep the plain drawable's black fill and no stroke: their
    // users choose their own colours.
    getIcon (69).setPath (noise());
    style (getIcon (70), 1.0f, white, none, sine());
    {
        const FillType redToBlue (juce::ColourGradient (red, 0.0f, 0.0f, blue, 10.0f, 10.0f, false));
        style (getIcon (71), 2.0f, redToBlue, redToBlue, square());
    }
    style (getIcon (72), 1.2f, grey, grey.withAlpha (0.6f), cog());
    style (getIcon (73), 1.0f, gold, orange, lightning());
    getIcon (74).setPath (polyline ({ { 0, 10 }, { 5, 0 }, { 15, 20 }, { 20, 10 } }, false));

    // 75 stays empty. The filter choices, in the order of their selector:
    // low pass, high pass, band pass, band stop, low shelf, high shelf, peak.
    getIcon (76).setPath (lowPassCurve());
    getIcon (77).setPath (flippedLeftRight (lowPassCurve(), 30.0f));
    getIcon (78).setPath (bandPassCurve());
    getIcon (79).setPath (flippedUpsideDown (bandPassCurve(), 22.0f));
    getIcon (80).setPath (stepDownCurve());
    getIcon (81).setPath (flippedUpsideDown (stepDownCurve(), 22.0f));
    getIcon (82).setPath (peakCurve());

    style (packDrawable, 2.0f, goldenrod, none, pack());
    style (getIcon (66), 1.0f, lightGrey, grey.withAlpha (0.5f), person());
}
