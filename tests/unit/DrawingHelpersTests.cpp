#include "editor/DrawingHelpers.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A black component that draws one helper; colours of the scheme ids it
    reads are set on it so that expected pixels follow from the formulas. */
struct Canvas : juce::Component
{
    explicit Canvas (std::function<void (juce::Graphics&, juce::Component&)> drawWith)
        : draw (std::move (drawWith))
    {
        ensureStyleSheetIsDefault();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        draw (g, *this);
    }

    juce::Image render()
    {
        return createComponentSnapshot (getLocalBounds(), true, 1.0f);
    }

    std::function<void (juce::Graphics&, juce::Component&)> draw;
};

bool isBlack (juce::Colour c)
{
    return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0;
}

int grey (juce::Colour c)
{
    return c.getRed();
}
} // namespace

TEST (DrawingHelpers, CaptionPlateWithCentredUpperCaseText)
{
    const juce::Rectangle<float> area (20.0f, 10.0f, 100.0f, 20.0f);
    Canvas canvas ([area] (juce::Graphics& g, juce::Component& c)
                   { drawCaption (g, c, "ab", area); });
    canvas.setSize (140, 40);
    canvas.setColour (StyleSheet::captionFillColourId, juce::Colour (0xff204080));
    canvas.setColour (StyleSheet::captionTextColourId, juce::Colour (0xffffffff));

    const auto image = canvas.render();

    EXPECT_EQ (image.getPixelAt (25, 20), juce::Colour (0xff204080));
    EXPECT_TRUE (isBlack (image.getPixelAt (10, 20)));
    EXPECT_TRUE (isBlack (image.getPixelAt (125, 20)));

    // The ink sits in the middle of the plate.
    const auto ink = testsupport::inkBounds (image, [] (juce::Colour c)
                                             { return c.getGreen() > 0xa0; });

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (area.toNearestInt().contains (ink));
    EXPECT_NEAR (ink.getCentreX(), area.getCentreX(), 2.0);
    EXPECT_NEAR (ink.getCentreY(), area.getCentreY(), 3.0);
}

TEST (DrawingHelpers, BevelFrameGlintsInTheTopLeftBandOnly)
{
    Canvas canvas ([] (juce::Graphics& g, juce::Component& c)
                   { drawBevelFrame (g, c); });
    canvas.setSize (200, 100);
    canvas.setColour (StyleSheet::textColourId, juce::Colours::white);

    const auto image = canvas.render();

    EXPECT_GT (grey (image.getPixelAt (8, 14)), 10);    // in the band, near the corner
    EXPECT_TRUE (isBlack (image.getPixelAt (3, 3)));    // outside the band
    EXPECT_TRUE (isBlack (image.getPixelAt (100, 50))); // the middle
    EXPECT_TRUE (isBlack (image.getPixelAt (150, 12))); // in the band, where the glint has faded
}

TEST (DrawingHelpers, LitPanelShadesItsEdgesByScreenPosition)
{
    // A 200 x 200 panel right of and above the centre of a 1280 x 1024 monitor.
    juce::Component monitor;
    monitor.setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
    ASSERT_EQ (monitor.getBounds(), juce::Rectangle<int> (0, 0, 1280, 1024));

    Canvas canvas ([] (juce::Graphics& g, juce::Component& c)
                   { drawLitPanel (g, c, juce::Colour (0xff808080)); });
    monitor.addAndMakeVisible (canvas);
    canvas.setBounds (1000, 400, 200, 200);

    // theta = atan2 (dx, -cy) + pi with dx = 1100 - 640 and cy = 500;
    // edges: top 0.6 - 0.4 cos, bottom 0.6 + 0.4 cos, right 0.6 - 0.4 sin, left 0.6 + 0.4 sin.
    const auto theta = std::atan2 (460.0, -500.0) + juce::MathConstants<double>::pi;
    const auto k = -std::cos (theta), s = -std::sin (theta);
    const auto level = [] (double factor)
    { return 128.0 * factor; };

    const auto image = canvas.render();
    EXPECT_NEAR (grey (image.getPixelAt (100, 0)), level (0.6 + 0.4 * k), 3.0);
    EXPECT_NEAR (grey (image.getPixelAt (100, 199)), level (0.6 - 0.4 * k), 3.0);
    EXPECT_NEAR (grey (image.getPixelAt (199, 100)), level (0.6 + 0.4 * s), 3.0);
    EXPECT_NEAR (grey (image.getPixelAt (0, 100)), level (0.6 - 0.4 * s), 3.0);
    EXPECT_GT (grey (image.getPixelAt (199, 100)), grey (image.getPixelAt (0, 100)));

    // The bevel is min (w, h) / 25 = 8, held to 5.32; the middle stays unfilled.
    EXPECT_FALSE (isBlack (image.getPixelAt (4, 100)));
    EXPECT_TRUE (isBlack (image.getPixelAt (6, 100)));
    EXPECT_TRUE (isBlack (image.getPixelAt (100, 100)));
}

TEST (DrawingHelpers, LitPanelBaseColours)
{
    Canvas implicit ([] (juce::Graphics& g, juce::Component& c)
                     { drawLitPanel (g, c); });
    Canvas explicitGrey ([] (juce::Graphics& g, juce::Component& c)
                         { drawLitPanel (g, c, juce::Colour (0xff808080)); });
    Canvas transparentRed ([] (juce::Graphics& g, juce::Component& c)
                           { drawLitPanel (g, c, juce::Colour (0x00ff0000)); });

    for (auto* c : { &implicit, &explicitGrey, &transparentRed })
        c->setSize (25, 25);

    // Transparent black stands for the component's colour 10020; any other
    // transparent colour is used as it is (and so shows nothing).
    implicit.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff808080));

    const auto a = implicit.render();
    const auto b = explicitGrey.render();
    for (int x = 0; x < 25; ++x)
        EXPECT_EQ (a.getPixelAt (x, 12), b.getPixelAt (x, 12)) << x;

    // A 25-pixel panel has the smallest bevel, 2.
    EXPECT_FALSE (isBlack (b.getPixelAt (0, 12)));
    EXPECT_TRUE (isBlack (b.getPixelAt (3, 12)));

    const auto red = transparentRed.render();
    EXPECT_TRUE (isBlack (red.getPixelAt (0, 12)));
}

TEST (DrawingHelpers, BevelledBoxFillsInsideItsOutline)
{
    Canvas canvas ([] (juce::Graphics& g, juce::Component&)
                   { drawBevelledBox (g, { 10.0f, 10.0f, 100.0f, 50.0f }, juce::Colour (0xff336699)); });
    canvas.setSize (120, 70);

    const auto image = canvas.render();
    EXPECT_EQ (image.getPixelAt (60, 35), juce::Colour (0xff336699));
    EXPECT_NE (image.getPixelAt (11, 35), juce::Colour (0xff336699)); // the outline
    EXPECT_TRUE (isBlack (image.getPixelAt (5, 5)));
    EXPECT_TRUE (isBlack (image.getPixelAt (115, 35)));
}

TEST (DrawingHelpers, PanelBackgroundFramesComponentsOfEightPixelsOrMore)
{
    Canvas canvas ([] (juce::Graphics& g, juce::Component& c)
                   { drawPanelBackground (g, c); });
    canvas.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff8090a0));

    canvas.setSize (100, 7);
    auto image = canvas.render();
    for (int x = 0; x < 100; ++x)
        ASSERT_TRUE (isBlack (image.getPixelAt (x, 0))) << x;

    canvas.setSize (100, 50);
    image = canvas.render();
    EXPECT_FALSE (isBlack (image.getPixelAt (0, 25)));
    EXPECT_FALSE (isBlack (image.getPixelAt (99, 25)));
    EXPECT_TRUE (isBlack (image.getPixelAt (50, 25)));
}

TEST (DrawingHelpers, HandleSitsAtItsValueInsideAOnePixelInset)
{
    float x = 0.0f, y = 0.0f;
    Canvas canvas ([&x, &y] (juce::Graphics& g, juce::Component& c)
                   { drawHandle (g, c, x, y); });
    canvas.setColour (StyleSheet::complementColourId, juce::Colour (0xffff0000));
    canvas.setSize (100, 100);

    // At (0, 0) the handle is centred on the bottom-left corner; the clip keeps
    // only the quarter inside the inset.
    auto image = canvas.render();
    EXPECT_GT (image.getPixelAt (2, 97).getRed(), 100);
    EXPECT_TRUE (isBlack (image.getPixelAt (0, 99)));
    EXPECT_TRUE (isBlack (image.getPixelAt (50, 50)));

    x = 0.5f;
    y = 0.75f;
    image = canvas.render();
    // Filled at alpha 0x99 over black.
    EXPECT_NEAR (image.getPixelAt (50, 25).getRed(), 0x99, 4);
    EXPECT_TRUE (isBlack (image.getPixelAt (2, 97)));

    canvas.setSize (9, 9);
    image = canvas.render();
    EXPECT_TRUE (isBlack (image.getPixelAt (4, 4)));
}

TEST (DrawingHelpers, CurveAreaFitsTheCurveAndSurvivesAFlatOne)
{
    juce::Path curve;
    Canvas canvas ([&curve] (juce::Graphics& g, juce::Component& c)
                   { drawCurveArea (g, c, curve); });
    canvas.setColour (StyleSheet::deepBackgroundColourId, juce::Colour (0xff102030));
    canvas.setColour (StyleSheet::textColourId, juce::Colours::black);

    canvas.setSize (19, 60);
    curve.addLineSegment ({ 0.0f, 0.0f, 10.0f, 10.0f }, 0.0f);
    auto image = canvas.render();
    EXPECT_TRUE (isBlack (image.getPixelAt (10, 30)));

    // A sloped curve runs corner to corner of the 8-pixel margin.
    canvas.setSize (100, 60);
    curve.clear();
    curve.startNewSubPath (0.0f, 0.0f);
    curve.lineTo (10.0f, 10.0f);
    image = canvas.render();
    EXPECT_NE (image.getPixelAt (50, 30), juce::Colour (0xff102030));
    EXPECT_EQ (image.getPixelAt (80, 15), juce::Colour (0xff102030));
    EXPECT_EQ (image.getPixelAt (3, 57), juce::Colour (0xff102030));

    // A flat one has no fit: the area is filled and nothing is stroked.
    curve.clear();
    curve.startNewSubPath (0.0f, 5.0f);
    curve.lineTo (10.0f, 5.0f);
    image = canvas.render();
    for (int xx = 20; xx < 100; xx += 7)
        for (int yy = 20; yy < 60; yy += 5)
            ASSERT_EQ (image.getPixelAt (xx, yy), juce::Colour (0xff102030)) << xx << ", " << yy;
}

TEST (DrawingHelpers, WindowPanelRunsFromThePanelColourToADarkerShiftedOneInsideItsOutline)
{
    // 750 pixels wide: the far end's hue is shifted by 750 / 15000 = 0.05.
    Canvas canvas ([] (juce::Graphics& g, juce::Component& c)
                   { drawWindowPanel (g, c); });
    canvas.setSize (750, 60);

    const juce::Colour panel (0xff4060a0), outline (0xffe0a020);
    canvas.setColour (StyleSheet::panelColourId, panel);
    canvas.setColour (StyleSheet::accentColourId, outline);

    const auto image = canvas.render();

    const auto near = [] (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
               && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    };

    const auto panelEnd = panel.withBrightness (panel.getBrightness() * 0.75f).withRotatedHue (0.05f);
    const auto outlineEnd = outline.withRotatedHue (0.05f);

    // The fill at both ends of its gradient, and half way.
    EXPECT_TRUE (near (image.getPixelAt (2, 30), panel, 3)) << image.getPixelAt (2, 30).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (747, 30), panelEnd, 3)) << image.getPixelAt (747, 30).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (375, 30), panel.interpolatedWith (panelEnd, 0.5f), 3));

    // The outline on the edge pixels, shifted the same way along its length.
    EXPECT_TRUE (near (image.getPixelAt (0, 30), outline, 3)) << image.getPixelAt (0, 30).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (749, 30), outlineEnd, 3)) << image.getPixelAt (749, 30).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (375, 0), outline.interpolatedWith (outlineEnd, 0.5f), 3));
    EXPECT_TRUE (near (image.getPixelAt (375, 59), outline.interpolatedWith (outlineEnd, 0.5f), 3));

    // Rounded corners leave the very corner pixel to what lies beneath.
    EXPECT_TRUE (isBlack (image.getPixelAt (0, 0)));
}
