/*
 * Checks the vector icons a StyleSheet holds: their outlines, strokes, fills and sizes, and what
 * happens to them when the colour scheme changes. A table of plain values drives the parameterised
 * test, which turns each row into framework fills only while it runs. The other tests build a
 * look, keep references to its icons and call setColourScheme, which shows that icons are updated
 * in place and keep their addresses. The last test follows icon paths into a processor's
 * parameters, where the look has to exist before the processor is built.
 */
#include "StateTestProcessor.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using juce::Colour;
using juce::FillType;

/** Move-to and line-to points; the noise icon has nothing else. */
int countVertices (const juce::Path& path)
{
    // A curve makes the result -1, which can equal no expected count, so a path of the wrong kind
    // fails the same comparison as one with the wrong number of points. Closing a sub-path adds no
    // point and is passed over.
    juce::Path::Iterator it (path);
    int vertices = 0;

    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ++vertices;
        else if (it.elementType != juce::Path::Iterator::closePath)
            return -1;
    }

    return vertices;
}

// Used for failure messages only. A gradient is described by its first two colours and its end
// points, which is all that linear() can express.
juce::String describe (const FillType& fill)
{
    if (fill.isColour())
        return "colour 0x" + juce::String::toHexString (fill.colour.getARGB());

    if (fill.isGradient())
        return "gradient from 0x" + juce::String::toHexString (fill.gradient->getColour (0).getARGB()) + " at "
               + fill.gradient->point1.toString() + " to 0x" + juce::String::toHexString (fill.gradient->getColour (1).getARGB())
               + " at " + fill.gradient->point2.toString();

    return "image";
}

/** A fill as plain numbers: one colour, or a linear gradient between two
    colours at two points. The table keeps no framework objects, since the
    test framework keeps its parameters to the end of the process. */
struct Paint
{
    // A single value in braces makes a solid colour, because the remaining members keep their
    // defaults and isGradient stays false. The points and the second colour are read only for a
    // gradient.
    juce::uint32 colour;
    juce::uint32 toColour = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool isGradient = false;

    // Builds the framework object on demand, so it lives no longer than the comparison that needs
    // it. The last argument, false, makes the gradient linear and not radial.
    FillType toFill() const
    {
        if (isGradient)
            return juce::ColourGradient (Colour (colour), x1, y1, Colour (toColour), x2, y2, false);

        return Colour (colour);
    }
};

Paint linear (Colour from, float x1, float y1, Colour to, float x2, float y2)
{
    return { from.getARGB(), to.getARGB(), x1, y1, x2, y2, true };
}

Paint solid (Colour c)
{
    return { c.getARGB() };
}

// These constants must stay above the table. Objects at namespace level in one source file are
// initialised in the order they are defined, and the rows of fixedIcons copy these colours while
// it is being built.
const Colour white (0xffffffff), grey (0xff808080), lightGrey (0xffd3d3d3), gold (0xffffd700), lightBlue (0xffadd8e6),
    green (0xff008000), darkGreen (0xff006400), lightGreen (0xff90ee90), transparent (0x00000000);

/** What a drawable that only ever received a path keeps from its
    construction: black for both fills, with no stroke thickness. */
const Paint plain { 0xff000000 };

// The extent of an icon's path, without its stroke thickness. Four numbers leave given at true;
// anySize sets it to false, and the test then skips the extent.
struct Box
{
    float x, y, w, h;
    bool given = true;
};

const Box anySize { 0, 0, 0, 0, false };

// One row of the table. The index picks the icon through getIcon; the role only names the row in
// messages.
struct IconCase
{
    int index;
    const char* role;
    float thickness;
    Paint stroke;
    Paint fill;
    Box bounds;
};

// The test framework finds this function through the argument's type and uses it to name a row in
// its output, which would otherwise be a dump of the structure's bytes.
void PrintTo (const IconCase& c, std::ostream* os)
{
    *os << c.index << " (" << c.role << ")";
}

// Colours and thicknesses are expected exactly. In row 32, for example, grey at brightness 0.8 and
// 0.2 makes a gradient from 0xffcccccc at the top to 0xff333333 at y = 20. A box may start off the
// origin: row 40 reaches from y = -2 to y = 22.
const std::vector<IconCase> fixedIcons {
    { 8, "preview mark", 3.0f, solid (green), solid (darkGreen), { 0, 0, 35, 40 } },
    { 18, "download", 1.0f, solid (white), solid (transparent), { 0, 0, 10, 10 } },
    { 19, "save preset", 1.5f, solid (white), solid (transparent), { 0, 0, 20, 20 } },
    { 32, "invert", 1.0f, linear (grey.withBrightness (0.8f), 0, 0, grey.withBrightness (0.2f), 0, 20), solid (transparent), anySize },
    { 38, "pack view", 4.0f, solid (grey), solid (transparent), { 0, -1, 25, 22 } },
    { 40, "menu", 1.5f, solid (lightBlue), solid (lightBlue), { 0, -2, 25, 24 } },
    { 48, "my account", 2.0f, solid (lightBlue), solid (lightBlue.withAlpha (0.3f)), { 4, 0, 12, 15 } },
    { 51, "piano keys", 1.0f, solid (lightGreen), solid (transparent), { 0, 0, 24, 15 } },
    { 58, "buy", 2.0f, solid (gold), solid (gold.withAlpha (0.5f)), { 0, 0, 20, 32 } },
    { 59, "dollar", 0.0f, solid (green), solid (green), anySize },
    { 60, "tick", 0.0f, solid (green), solid (green), anySize },
    { 61, "browse presets", 1.0f, solid (white), solid (transparent), { 0, 0, 15, 15 } },
    { 66, "profile", 1.0f, solid (lightGrey), solid (grey.withAlpha (0.5f)), { 0, 1, 10, 15 } },
    { 68, "admin", 2.0f, solid (lightGrey), solid (transparent), { 3, 0, 25, 15 } },
    { 69, "noise", 0.0f, plain, plain, { 0, 0, 200, 100 } },
    { 70, "automation", 1.0f, solid (white), solid (transparent), anySize },
    { 71, "change colours", 2.0f, linear (Colour (0xffff0000), 0, 0, Colour (0xff0000ff), 10, 10), linear (Colour (0xffff0000), 0, 0, Colour (0xff0000ff), 10, 10), { 0, 0, 10, 10 } },
    { 72, "audio and midi", 1.2f, solid (grey), solid (grey.withAlpha (0.6f)), anySize },
    { 76, "low pass", 0.0f, plain, plain, anySize },
    { 77, "high pass", 0.0f, plain, plain, anySize },
    { 78, "band pass", 0.0f, plain, plain, anySize },
    { 79, "band stop", 0.0f, plain, plain, anySize },
    { 80, "low shelf", 0.0f, plain, plain, anySize },
    { 81, "high shelf", 0.0f, plain, plain, anySize },
    { 82, "band shelf", 0.0f, plain, plain, anySize }
};

// Compares the four edges instead of position and size, so the tolerance applies to where each
// side really lies.
void expectRectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getRight(), expected.getRight(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), tolerance) << actual.toString();
}
} // namespace

class IconStyle : public ::testing::TestWithParam<IconCase>
{
};

TEST_P (IconStyle, HasItsStrokeFillThicknessAndExtent)
{
    const auto& c = GetParam();
    // A look of the test's own, so the scheme changes below do not touch the default one.
    StyleSheet look;

    // The fixed colours hold in any scheme.
    for (auto seed : { StyleSheet::getDefaultSeed(), Colour (0xff87ceeb) })
    {
        // The second pass replaces the scheme of the same look, so a colour that was taken from
        // the scheme by mistake would match the table in one pass at most.
        look.setColourScheme (seed, 0.2f, 0.3f);
        const auto& icon = look.getIcon (c.index);

        EXPECT_FALSE (icon.getPath().isEmpty());
        EXPECT_FLOAT_EQ (icon.getStrokeType().getStrokeThickness(), c.thickness);
        // Comparing whole fills covers the kind as well as the colours: a gradient never equals a
        // solid colour, even one that matches its first colour.
        EXPECT_TRUE (icon.getStrokeFill() == c.stroke.toFill()) << describe (icon.getStrokeFill());
        EXPECT_TRUE (icon.getFill() == c.fill.toFill()) << describe (icon.getFill());

        if (c.bounds.given)
            expectRectNear (icon.getPath().getBounds(), { c.bounds.x, c.bounds.y, c.bounds.w, c.bounds.h }, 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P (StyleSheet, IconStyle, ::testing::ValuesIn (fixedIcons));

TEST (StyleSheetIcons, EveryIconButSeventyFiveIsDrawnAndTheUnassignedOnesFitTwentyUnits)
{
    StyleSheet look;

    // The glyph, the lit pack-view list, the camera and the noise have sizes
    // of their own.
    std::set<int> specified { 39, 59, 63, 69 };
    // Adds each icon with a row in the table, whose size is covered there where it is known.
    // Indices that are in the set already, such as 59 and 69, do no harm.
    for (const auto& c : fixedIcons)
        specified.insert (c.index);

    for (int i = 0; i < StyleSheet::numIcons; ++i)
    {
        const auto& path = look.getIcon (i).getPath();

        // This one has to be empty. The loop moves on here because the checks that follow require
        // a path.
        if (i == 75)
        {
            EXPECT_TRUE (path.isEmpty());
            EXPECT_TRUE (look.getIcon (i).getDrawableBounds().isEmpty());
            continue;
        }

        ASSERT_FALSE (path.isEmpty()) << i;
        const auto bounds = path.getBounds();
        // Width and height are added so that a straight line, which has no extent in one
        // direction, still passes, while a mere dot does not.
        EXPECT_GT (bounds.getWidth() + bounds.getHeight(), 5.0f) << i;

        if (specified.count (i) == 0)
        {
            // The rectangle runs from -0.5 to 20.5 both ways: 20 units with half a unit to spare
            // on each side.
            EXPECT_TRUE (juce::Rectangle<float> (-0.5f, -0.5f, 21.0f, 21.0f).contains (bounds)) << i << " spans " << bounds.toString();
        }
    }
}

TEST (StyleSheetIcons, NoiseHasFortyOnePointsSpreadOverTwoHundredByHundredAndChangesWithTheScheme)
{
    StyleSheet look;
    auto& noise = look.getIcon (69);
    // This is a copy, not a reference. The icon is redrawn in place by the scheme change, so a
    // reference would end up being compared with itself.
    const auto first = noise.getPath();

    EXPECT_EQ (countVertices (first), 41);
    // The points must touch all four sides of the 200 x 100 area, so the bounds are exact for any
    // shape the noise takes.
    EXPECT_FLOAT_EQ (first.getBounds().getX(), 0.0f);
    EXPECT_FLOAT_EQ (first.getBounds().getY(), 0.0f);
    EXPECT_FLOAT_EQ (first.getBounds().getWidth(), 200.0f);
    EXPECT_FLOAT_EQ (first.getBounds().getHeight(), 100.0f);

    look.setColourScheme (Colour (0xff87ceeb), 0.2f, 0.3f);

    // Code that holds a reference to the icon sees the new shape, because the object stays and
    // only its path is replaced.
    EXPECT_EQ (&look.getIcon (69), &noise);
    const auto second = noise.getPath();
    EXPECT_EQ (countVertices (second), 41);
    EXPECT_FLOAT_EQ (second.getBounds().getWidth(), 200.0f);
    EXPECT_FLOAT_EQ (second.getBounds().getHeight(), 100.0f);
    EXPECT_FALSE (first == second);
}

TEST (StyleSheetIcons, SchemeIconsFollowANewSeedInPlaceWhileFixedOnesKeepTheirColours)
{
    StyleSheet look;
    // References to two icons that take their colours from the scheme. They are fetched once,
    // before any change, so the checks in the loop also prove that the icons were updated where
    // they are.
    auto& share = look.getIcon (20);
    auto& plus = look.getIcon (54);
    const auto* house = &look.getIcon (48);
    const auto* cog = &look.getIcon (72);

    // The fills are copied before the first change. Read later through the pointers, they would
    // only show the current state.
    const auto houseStroke = house->getStrokeFill(), houseFill = house->getFill();
    const auto cogStroke = cog->getStrokeFill(), cogFill = cog->getFill();
    const auto oldText = look.findColour (StyleSheet::textColourId);
    const auto oldComplement = look.findColour (StyleSheet::complementColourId);

    // Two seeds in a row, one light and one with a brightness of 96 / 255 = 0.38, show that an
    // icon follows each change and not just the first.
    for (auto seed : { Colour (0xff87ceeb), Colour (0xff602040) })
    {
        look.setColourScheme (seed, 0.2f, 0.3f);

        const auto text = look.findColour (StyleSheet::textColourId);
        const auto background = look.findColour (StyleSheet::backgroundColourId);
        const auto complement = look.findColour (StyleSheet::complementColourId);

        EXPECT_EQ (share.getStrokeFill().colour, text);
        EXPECT_EQ (share.getFill().colour, background);
        EXPECT_FLOAT_EQ (share.getStrokeType().getStrokeThickness(), 1.5f);
        EXPECT_EQ (plus.getStrokeFill().colour, complement);
        // The fill keeps the complement's colour channels with an alpha of 0, and the whole fill
        // colour has to match, not merely be invisible.
        EXPECT_EQ (plus.getFill().colour, complement.withAlpha (0.0f));
        EXPECT_FLOAT_EQ (plus.getStrokeType().getStrokeThickness(), 0.0f);
        expectRectNear (plus.getPath().getBounds(), { 0, 0, 20, 20 }, 0.0f);

        EXPECT_EQ (&look.getIcon (48), house);
        EXPECT_EQ (&look.getIcon (72), cog);
        EXPECT_TRUE (house->getStrokeFill() == houseStroke);
        EXPECT_TRUE (house->getFill() == houseFill);
        EXPECT_TRUE (cog->getStrokeFill() == cogStroke);
        EXPECT_TRUE (cog->getFill() == cogFill);
    }

    // The seeds were chosen so that the scheme colours really moved.
    EXPECT_NE (share.getStrokeFill().colour, oldText);
    EXPECT_NE (plus.getStrokeFill().colour, oldComplement);
}

TEST (StyleSheetIcons, NamedIconsAreTheirIndexedOnesAndThePackIsItsOwn)
{
    StyleSheet look;

    // Addresses are compared, so the named functions must return the indexed objects themselves. A
    // copy with equal contents would miss later scheme changes.
    EXPECT_EQ (&look.buyIcon(), &look.getIcon (58));
    EXPECT_EQ (&look.dollarIcon(), &look.getIcon (59));
    EXPECT_EQ (&look.tickIcon(), &look.getIcon (60));
    EXPECT_EQ (&look.profileIcon(), &look.getIcon (66));
    // This function gives a path and not an icon, so here the contents are compared.
    EXPECT_TRUE (look.getBrowseIconPath() == look.getIcon (61).getPath());

    // The "$" comes from the look's own typeface: its size belongs to the
    // font file, so only that it has an outline is checked here.
    EXPECT_GT (look.dollarIcon().getPath().getBounds().getHeight(), 10.0f);

    const auto& pack = look.packIcon();
    // The pack is a separate object: no index leads to it.
    for (int i = 0; i < StyleSheet::numIcons; ++i)
        EXPECT_NE (&pack, &look.getIcon (i));

    EXPECT_FLOAT_EQ (pack.getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_FALSE (pack.getStrokeFill().isInvisible());
    expectRectNear (pack.getPath().getBounds(), { 0, 0, 30, 30 }, 0.0f);

    // The front square is whole: its bottom-left corner is on the outline.
    EXPECT_TRUE (pack.getPath().contains (1.0f, 29.0f));
    EXPECT_FALSE (pack.getPath().contains (27.0f, 27.0f));
}

TEST (StyleSheetIcons, FrameworkParametersOfAProcessorBuiltAfterTheLookCarryItsIcons)
{
    // Held to the end of the test so that the shared object, and the look that comes with it,
    // stays alive while the processor is in use.
    const auto shared = MySharedData::getInstance();
    ensureStyleSheetIsDefault();
    const auto* look = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (look, nullptr);

    // The source paths must hold something first, because two empty paths are equal and would let
    // the comparisons below pass for parameters without icons.
    for (int index : { 0, 2, 29 })
        EXPECT_FALSE (look->getIcon (index).getPath().isEmpty()) << index;

    // Built last on purpose: its parameters take their icons from the look during construction, so
    // a processor made before the look could not have them.
    StateTestMember processor;

    EXPECT_TRUE (processor.enabledParam->getValueObject()->icon == look->getIcon (0).getPath());
    EXPECT_TRUE (processor.liveParam->getValueObject()->icon == look->getIcon (2).getPath());
    EXPECT_TRUE (processor.node.muteParam->getValueObject()->icon == look->getIcon (29).getPath());
}
