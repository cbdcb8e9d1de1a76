/*
 * Renders menu entries into images and measures the pixels, so that layout and colours are checked
 * as they appear. A backdrop owns the entry, lends it a look with a fixed scheme and paints black
 * beneath it; helpers then find the bounds of the bright pixels or predict the blend of
 * half-opaque layers. Entry options such as highlighting have to be set before the snapshot is
 * taken. The last test puts entries into a real popup menu instead and has to pump messages for
 * the menu to appear and to close.
 */
#include "TestSupport.h"
#include "editor/CustomMenuItem.h"
#include "editor/StyleSheet.h"
#include "shared/MySharedData.h"

#include <gtest/gtest.h>

namespace
{
using juce::Colour;

/** A black backdrop holding one entry at its origin and drawing with a look
    of a fixed scheme, so that the expected colours follow from the look's. */
struct Backdrop : juce::Component
{
    // The look gets its scheme and is attached before the entry is added, so the entry inherits it
    // from its parent. The entry then fills the backdrop, which makes image coordinates equal to
    // entry coordinates.
    Backdrop (std::unique_ptr<CustomMenuItem> entry, int w, int h)
        : item (std::move (entry))
    {
        look.setColourScheme (StyleSheet::getDefaultSeed(), 1.0f, 0.0f);
        setLookAndFeel (&look);
        addAndMakeVisible (*item);
        setSize (w, h);
        item->setBounds (getLocalBounds());
    }

    // The look is a member and is destroyed before the Component base, so the base must stop
    // referring to it first.
    ~Backdrop() override { setLookAndFeel (nullptr); }

    // An opaque, known background is what lets halfOver predict the result of translucent layers.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // A scale of 1 gives one pixel per unit whatever the display's scale, which the exact pixel
    // positions in the tests rely on.
    juce::Image render() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

    // Declared before the item so that the item is destroyed first, while the look it draws with
    // still exists.
    StyleSheet look;
    std::unique_ptr<CustomMenuItem> item;
};

/** A solid white square icon with an invisible outline, so that its ink is
    exactly the area it is fitted into. */
juce::DrawablePath whiteSquare (float side = 10.0f)
{
    juce::DrawablePath icon;
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, side, side);
    icon.setPath (square);
    icon.setFill (juce::Colours::white);
    // JUCE leaves an invisible stroke out of a drawable's bounds, so the thickness of 5 does not
    // enlarge the area that gets fitted.
    icon.setStrokeFill (Colour (0x00000000));
    icon.setStrokeThickness (5.0f);
    return icon;
}

/** A colour laid at half opacity (alpha 128) over another. */
Colour halfOver (Colour below, Colour above)
{
    // Weighs the upper colour by 128/255, about 0.502: a channel of 200 over one of 100 gives 150.
    const auto a = 128.0f / 255.0f;
    const auto mix = [a] (juce::uint8 lo, juce::uint8 hi)
    { return (juce::uint8) juce::roundToInt (hi * a + lo * (1.0f - a)); };
    return Colour (mix (below.getRed(), above.getRed()), mix (below.getGreen(), above.getGreen()), mix (below.getBlue(), above.getBlue()));
}

void expectNear (Colour actual, Colour expected)
{
    // Two units of slack per channel absorb the rounding to 8 bits, which happens once for each
    // blended layer.
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

/** The smallest rectangle holding every pixel whose red is above the level. */
juce::Rectangle<int> inkOf (const juce::Image& image, int level = 0xf0)
{
    // The first bright pixel starts the box, since a union with the empty rectangle would stretch
    // it to the origin. Pixels from (6, 6) to (18, 18) give a box of 13 by 13. An image with
    // nothing above the level returns an empty rectangle.
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getRed() > level)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink;
}

struct MarkCase
{
    bool highlighted;
    bool ticked;
};
} // namespace

TEST (CustomMenuItem, IsTwentyFiveHighAndWideEnoughForItsWholeText)
{
    const auto icon = whiteSquare();

    for (auto text : { "", "A", "Change Colors", "A very long entry text that would never fit into a hundred pixels" })
    {
        // In a backdrop of the ideal size, the text's ink ends clear of the
        // right edge (where the menu's border is).
        auto entry = std::make_unique<CustomMenuItem> (icon, text, false);
        int w = 0, h = 0;
        entry->getIdealSize (w, h);
        EXPECT_EQ (h, 25) << text;
        EXPECT_GE (w, 100) << text;

        // With one character at most, the text needs less than the minimum, so the width is
        // exactly 100.
        if (juce::String (text).length() <= 1)
        {
            EXPECT_EQ (w, 100) << text;
        }

        Backdrop backdrop (std::move (entry), w, h);
        // The first 25 columns hold the icon and are cut off, which is why 25 is added back to the
        // ink's right edge below. The lower level of 0x60 also catches glyph edges that are only
        // partly covered. Without text the icon reaches into this part, so the ink is judged only
        // when there is text.
        const auto ink = inkOf (backdrop.render().getClippedImage ({ 25, 0, w - 25, h }), 0x60);

        if (juce::String (text).isNotEmpty())
        {
            ASSERT_FALSE (ink.isEmpty()) << text;
            EXPECT_LE (ink.getRight() + 25, w - 4) << text;
        }
    }
}

TEST (CustomMenuItem, CopiesTheIconWithAStrokeOfOne)
{
    juce::DrawablePath source;
    juce::Path frame;
    frame.addRectangle (0.0f, 0.0f, 79.0f, 19.0f);
    source.setPath (frame);
    source.setStrokeType (juce::PathStrokeType (4.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    source.setFill (Colour (0xff0000ff));
    source.setStrokeFill (Colour (0xffff0000));

    // Only the stroke's thickness may differ in the copy: 4 becomes 1, while the joint and end
    // styles, both fills and the path stay as in the source.
    auto entry = std::make_unique<CustomMenuItem> (source, juce::String(), true);
    const auto& copy = entry->getIcon();
    EXPECT_EQ (copy.getStrokeType(), juce::PathStrokeType (1.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    EXPECT_TRUE (copy.getFill() == source.getFill());
    EXPECT_TRUE (copy.getStrokeFill() == source.getStrokeFill());
    EXPECT_TRUE (copy.getPath() == frame);
    EXPECT_EQ (&copy, &entry->getIcon());
    EXPECT_EQ (entry->getText(), "");
    EXPECT_TRUE (entry->isTicked());

    // Stroked 1 thick, the frame measures 80 by 20 and fits the icon box of a
    // 100 by 26 entry at one pixel per unit: a one-pixel red edge, then blue.
    Backdrop backdrop (std::move (entry), 100, 26);
    const auto image = backdrop.render();

    // The icon box covers columns 10 to 89, and row 13 runs through its middle, so the outer
    // columns show the stroke and their inner neighbours the fill.
    EXPECT_EQ (image.getPixelAt (10, 13).getRed(), 0xff);
    EXPECT_EQ (image.getPixelAt (11, 13).getBlue(), 0xff);
    EXPECT_EQ (image.getPixelAt (11, 13).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (89, 13).getRed(), 0xff);
    EXPECT_EQ (image.getPixelAt (88, 13).getRed(), 0);
}

class CustomMenuItemMarks : public ::testing::TestWithParam<MarkCase>
{
};

TEST_P (CustomMenuItemMarks, TintsOverTheHighlightFromTheAccentColour)
{
    const auto [highlighted, ticked] = GetParam();
    Backdrop backdrop (std::make_unique<CustomMenuItem> (whiteSquare(), "Entry", ticked), 100, 25);
    backdrop.item->setHighlighted (highlighted);

    const auto image = backdrop.render();
    const auto accent = backdrop.look.findColour (StyleSheet::accentColourId);

    // Follows the paint order, highlight first and tick on top. The order shows in the result:
    // with both on, the tick's tint weighs about one half and the highlight's about a quarter.
    auto expected = Colour (0xff000000);
    if (highlighted)
        expected = halfOver (expected, accent);
    if (ticked)
        expected = halfOver (expected, accent.withRotatedHue (0.15f));

    // Both points lie in the tinted box but clear of the icon, which starts at (6, 6), and of the
    // text. The box is inset by 2, so (97, 22) is its last pixel in a 100 by 25 entry.
    expectNear (image.getPixelAt (5, 5), expected);
    expectNear (image.getPixelAt (97, 22), expected);

    // Nothing outside the inset box: the menu's background shows there.
    for (auto corner : { juce::Point<int> (1, 1), juce::Point<int> (98, 23), juce::Point<int> (0, 12) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), Colour (0xff000000)) << corner.toString();
}

INSTANTIATE_TEST_SUITE_P (CustomMenuItem, CustomMenuItemMarks, ::testing::Values (MarkCase { false, false }, MarkCase { true, false }, MarkCase { false, true }, MarkCase { true, true }));

TEST (CustomMenuItem, WithTextTheIconFillsTheLeftSquareAndTheTextSharesItsCentreLine)
{
    Backdrop backdrop (std::make_unique<CustomMenuItem> (whiteSquare(), "Invert", false), 120, 25);
    const auto text = backdrop.look.findColour (StyleSheet::textColourId);
    const auto image = backdrop.render();

    // The square icon fills (6, 6, h - 12, h - 12).
    const auto iconInk = inkOf (image.getClippedImage ({ 0, 0, 25, 25 }));
    EXPECT_EQ (iconInk, juce::Rectangle<int> (6, 6, 13, 13));

    // Judges by brightness instead of red, so that text of another hue is found as well. It scans
    // part of the picture but reports positions in the whole picture, so no offset has to be added
    // back.
    const auto brightInk = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> ink;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y).getBrightness() > 0.2f)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    };

    // The text from x = h, in the text colour, its middle on the icon's.
    const auto textInk = brightInk (image, { 25, 0, 95, 25 });
    ASSERT_FALSE (textInk.isEmpty());
    EXPECT_LE (textInk.getX(), 28);
    EXPECT_NEAR (textInk.toFloat().getCentreY(), iconInk.toFloat().getCentreY(), 2.0f);

    // Starts at the largest possible sum of channel differences. Antialiased edges are mixtures,
    // so the closest pixel decides: at least one must be covered almost fully by the text colour.
    auto closest = 255 * 3;

    for (int y = 0; y < 25; ++y)
        for (int x = 25; x < 120; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            closest = juce::jmin (closest, std::abs (p.getRed() - text.getRed()) + std::abs (p.getGreen() - text.getGreen()) + std::abs (p.getBlue() - text.getBlue()));
        }

    EXPECT_LE (closest, 12);

    // As large as the same text in one of the menu's own entries of that
    // height.
    juce::Image own (juce::Image::RGB, 120, 25, true);
    {
        juce::Graphics g (own);
        // White on the cleared black image stands out for brightInk whatever the scheme. The
        // entry's own snapshot was taken earlier and is not affected.
        backdrop.look.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
        backdrop.look.drawPopupMenuItem (g, own.getBounds(), false, true, false, false, false, "Invert", {}, nullptr, nullptr);
    }

    const auto ownInk = brightInk (own, own.getBounds());
    ASSERT_FALSE (ownInk.isEmpty());
    EXPECT_NEAR (textInk.getHeight(), ownInk.getHeight(), 1);
    EXPECT_NEAR (textInk.getWidth(), ownInk.getWidth(), 2);
}

TEST (CustomMenuItem, WithoutTextTheIconIsStretchedOverItsBox)
{
    struct Case
    {
        int w, h;
    };

    // The proportions differ on purpose: the square has to give up its shape to fill the box. At
    // 150 by 12 it becomes 130 by 6, starting at (10, 3).
    for (auto [w, h] : { Case { 100, 25 }, Case { 60, 40 }, Case { 150, 12 } })
    {
        Backdrop backdrop (std::make_unique<CustomMenuItem> (whiteSquare (7.0f), juce::String(), false), w, h);
        EXPECT_EQ (inkOf (backdrop.render()), juce::Rectangle<int> (10, 3, w - 20, h - 6)) << w << " x " << h;
    }
}

TEST (CustomMenuItem, EntriesTooSmallForTheirIconStillPaint)
{
    struct Case
    {
        int w, h;
        const char* text;
    };

    // With text the icon's side is the height less 12, which is -2 at a height of 10. The smallest
    // cases leave no room for the marks either and only have to paint without failing.
    for (auto [w, h, text] : { Case { 100, 10, "Small" }, Case { 100, 10, "" }, Case { 10, 10, "Small" }, Case { 3, 3, "" }, Case { 20, 4, "" } })
    {
        Backdrop backdrop (std::make_unique<CustomMenuItem> (whiteSquare(), text, true), w, h);
        backdrop.item->setHighlighted (true);
        const auto image = backdrop.render();
        const auto accent = backdrop.look.findColour (StyleSheet::accentColourId);
        const auto marked = halfOver (halfOver (Colour (0xff000000), accent), accent.withRotatedHue (0.15f));

        // The tinted box is inset by 2 on each side, so (2, 2) lies in it only if both dimensions
        // exceed 4.
        if (w > 4 && h > 4)
            expectNear (image.getPixelAt (2, 2), marked);

        // An entry whose icon square has no size shows no icon.
        if (juce::String (text).isNotEmpty())
        {
            EXPECT_TRUE (inkOf (image.getClippedImage ({ 0, 0, juce::jmin (w, h), h })).isEmpty()) << w << " x " << h;
        }
    }
}

TEST (CustomMenuItem, ShowsInAPopupMenuAndIsDismissed)
{
    ensureStyleSheetIsDefault();
    // The cast to a reference throws if the default look is not a StyleSheet, so the look must
    // have been installed by the call above.
    const auto& look = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());

    juce::PopupMenu menu;
    auto withText = std::make_unique<CustomMenuItem> (look.getIcon (48), "My Account", false);
    auto iconOnly = std::make_unique<CustomMenuItem> (look.getIcon (72), juce::String(), true);
    // Ownership moves into the menu below; these pointers stay valid because the menu, which
    // outlives the last check, keeps its items.
    auto* first = withText.get();
    auto* second = iconOnly.get();
    menu.addCustomItem (1, std::move (withText), nullptr, "My Account");
    menu.addCustomItem (2, std::move (iconOnly), nullptr, "Audio & Midi");

    // Shared with the callback, so the value exists for as long as either side needs it. Starting
    // at -1 tells a callback that has not run from the 0 that JUCE reports for a menu closed
    // without a choice.
    auto result = std::make_shared<int> (-1);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }),
                        [result] (int chosen)
                        { *result = chosen; });

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return first->isShowing() && second->isShowing(); }));
    EXPECT_EQ (first->getHeight(), 25);
    EXPECT_EQ (second->getHeight(), 25);
    EXPECT_EQ (first->getWidth(), second->getWidth());

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The callback arrives through the message loop after the dismissal, so it has to be waited
    // for before the entries are checked.
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return *result == 0; }));
    EXPECT_FALSE (first->isShowing());
    EXPECT_FALSE (second->isShowing());
}
