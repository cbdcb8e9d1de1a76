/*
 * Checks preset rows and the column that stacks them by comparing real layout, rendered pixels and
 * drag contents with values worked out here. The column tests feed it value trees and read back
 * row bounds, identity and selection. The row tests wrap one row with fixed colours, render it to
 * an image and compare a background pixel or the right-edge square with a reference drawing. Hover
 * and drag tests need the row in its own window, because their events travel through that window.
 * Files created on disk decide which colour and mark a row shows, so the fixture clears them
 * around each test.
 */
#include "TestSupport.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "presets/SearchCols_PresetItem.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

namespace
{
using PresetColumn = SearchCols::PresetColumn;
using PresetItem = SearchCols::PresetColumn::PresetItem;

// Opaque, with a brightness of about 0.5, so the 0.75, 1.5 and 2.0 factors used below stay under
// the 1.0 limit and remain distinguishable.
constexpr juce::uint32 panel = 0xff406080;
constexpr int rowWidth = 200;
constexpr int rowHeight = 20;

// Builds one child per name in the given order, so child k is the node row k should show. The
// nodes carry nothing but a name, and no undo manager is involved.
juce::ValueTree groupOf (std::initializer_list<const char*> names)
{
    juce::ValueTree group ("presets");

    for (const auto* name : names)
        group.appendChild (juce::ValueTree ("Preset", { { "name", name } }), nullptr);

    return group;
}

juce::Colour withBrightnessTimes (juce::Colour colour, float factor)
{
    // Scaling brightness keeps hue, saturation and alpha. The cap matters for colours that are
    // already bright: pure red times 1.5 stays pure red.
    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
}

// Compares channel by channel, alpha included, so a translucent background can't pass for an
// opaque one. The small tolerance absorbs rounding when colours are stored as 8-bit pixels.
bool isClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** A row in fixed colours, 200 by 20, on a window of its own when asked. */
struct Row
{
    explicit Row (juce::ValueTree item, bool onDesktop = false)
        : row (item)
    {
        // The style sheet is put in place before rendering. Colours set on the row itself then win
        // over those of the look, which makes the expected pixels predictable.
        ensureStyleSheetIsDefault();
        row.setColour (StyleSheet::panelColourId, juce::Colour (panel));
        row.setColour (StyleSheet::textColourId, juce::Colours::white);
        row.setColour (StyleSheet::raisedPanelColourId, juce::Colours::grey);
        row.setBounds (0, 0, rowWidth, rowHeight);

        // Only tests that send mouse events need a window; rendering works without one.
        if (onDesktop)
        {
            row.addToDesktop (0);
            row.setVisible (true);
        }
    }

    // At scale 1.0 an image pixel is a component coordinate, which the fixed sampling points and
    // mark area rely on.
    juce::Image render() { return row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f); }

    /** A spot of plain background, clear of the text and the marks. */
    juce::Colour background() { return render().getPixelAt (120, 10); }

    /** Moves the pointer itself (hover tests read where it really is) and
        tells the window. */
    void moveMouseTo (juce::Point<int> where)
    {
        // Converting to screen coordinates needs the row to be on the desktop. The pointer moves
        // before the event is sent, so both agree when the row handles it. The pumping afterwards
        // also lets timers run, so a fade may already have advanced when this returns.
        juce::Desktop::setMousePosition (row.localPointToGlobal (where));
        testsupport::sendMouseThroughPeer (row, where, {});
        testsupport::pumpMessages (20);
    }

    PresetItem row;
};

// A row whose file exists shows the panel colour at three quarters brightness: (64, 96, 128)
// becomes (48, 72, 96).
juce::Colour presentColour() { return withBrightnessTimes (juce::Colour (panel), 0.75f); }

/** The right-edge square of a row over a plain background with one icon
    in it, drawn as the row draws it. */
juce::Image expectedMark (juce::Colour background, const juce::Drawable* icon)
{
    // Starts fully transparent so that a translucent background keeps its own alpha after filling.
    juce::Image image (juce::Image::ARGB, rowWidth, rowHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // A null icon leaves plain background, which is how "no mark" is expected. Otherwise the icon
    // is centred in a 16 by 16 box at (180, 2), shrunk if larger but never enlarged, at half
    // opacity.
    if (icon != nullptr)
        icon->drawWithin (g, { 180.0f, 2.0f, 16.0f, 16.0f }, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 0.5f);

    return image;
}

// Limiting comparisons to the last 20 pixels keeps the row's text out of them.
const juce::Rectangle<int> markArea { 180, 0, 20, 20 };
} // namespace

//==============================================================================
TEST (PresetColumn, RowsSitTwentyFourApartWithMoreBelowAndTheColumnFitsThem)
{
    PresetColumn column;
    // Position and width are kept, but the height of 50 is replaced once items are set.
    column.setBounds (10, 5, 200, 50);
    column.setItems (groupOf ({ "a", "b", "c" }));

    ASSERT_EQ (column.getNumRows(), 3);

    // Each row is 20 high with a gap of 4 below it, hence the step of 24.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (column.getRow (k)->getBounds(), juce::Rectangle<int> (0, 24 * k, 200, 20)) << k;

    auto& more = column.getMoreButton();
    EXPECT_EQ (more.getParentComponent(), &column);
    EXPECT_FALSE (more.isVisible());
    EXPECT_EQ (more.getButtonText(), "more");
    EXPECT_EQ (more.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff008000));
    // Three rows take 72 pixels and a gap of 8 puts the button at 80. Its 20 pixels and a margin
    // of 16 give the column height of 116. The space is reserved even while the button is hidden.
    EXPECT_EQ (more.getBounds(), juce::Rectangle<int> (0, 80, 200, 20));
    EXPECT_EQ (column.getBounds(), juce::Rectangle<int> (10, 5, 200, 116));

    // The owner's choice of visibility stays through later layouts.
    more.setVisible (true);
    column.setItems (groupOf ({ "a" }));
    EXPECT_TRUE (more.isVisible());
    EXPECT_EQ (column.getHeight(), 24 + 8 + 20 + 16);
}

TEST (PresetColumn, SetItemsReusesTheRowsItHas)
{
    PresetColumn column;
    column.setSize (200, 10);
    auto group = groupOf ({ "a", "b", "c" });
    column.setItems (group);

    // Kept only to compare addresses later, which tells a reused row from a new one at the same
    // index.
    const auto* first = column.getRow (0);
    const auto* second = column.getRow (1);

    // The same group again keeps every row as it was.
    column.setItems (group);
    EXPECT_EQ (column.getRow (0), first);
    // Value trees compare equal only when they refer to the same node, so a copy with identical
    // properties would fail here.
    EXPECT_EQ (column.getRow (0)->getItem(), group.getChild (0));

    // Another, shorter group: the rows are given its children, the rest go.
    auto other = groupOf ({ "x", "y" });
    column.setItems (other);
    ASSERT_EQ (column.getNumRows(), 2);
    EXPECT_EQ (column.getRow (0), first);
    EXPECT_EQ (column.getRow (1), second);
    EXPECT_EQ (column.getRow (1)->getItem(), other.getChild (1));
    // Two rows plus the "more" button; a higher count would mean the dropped row was still
    // attached.
    EXPECT_EQ (column.getNumChildComponents(), 3);

    // An empty group empties the column, the "more" button included.
    column.setItems (juce::ValueTree ("presets"));
    EXPECT_EQ (column.getNumRows(), 0);
    EXPECT_EQ (column.getMoreButton().getParentComponent(), &column); // the layout puts it back
    // An invalid tree is accepted and treated like an empty group.
    column.setItems ({});
    EXPECT_EQ (column.getNumRows(), 0);
}

TEST (PresetColumn, AddItemInsertsARowAtTheChildsPlace)
{
    PresetColumn column;
    column.setSize (200, 10);
    auto group = groupOf ({ "a", "c" });
    column.setItems (group);

    juce::ValueTree b ("Preset", { { "name", "b" } });
    // The node must be in the group first, because its index there decides where the new row goes.
    group.addChild (b, 1, nullptr);
    column.addItem (b);

    ASSERT_EQ (column.getNumRows(), 3);
    EXPECT_EQ (column.getRow (1)->getItem(), b);
    // The row for "c" has moved from index 1 to 2, so the later rows are laid out again: 2 * 24 =
    // 48.
    EXPECT_EQ (column.getRow (2)->getBounds().getY(), 48);

    // A node outside the group has no place in it and adds no row.
    column.addItem (juce::ValueTree ("Preset"));
    EXPECT_EQ (column.getNumRows(), 3);
}

TEST (PresetColumn, SelectionMarksTheRowThatShowsTheNode)
{
    PresetColumn column;
    column.setSize (200, 10);
    auto group = groupOf ({ "a", "b" });
    column.setItems (group);

    column.setSelectedItem (group.getChild (1));
    EXPECT_FALSE (column.getRow (0)->isSelected());
    EXPECT_TRUE (column.getRow (1)->isSelected());
    EXPECT_EQ (column.getSelectedItem(), group.getChild (1));

    // An invalid tree clears the selection.
    column.setSelectedItem ({});
    EXPECT_FALSE (column.getRow (1)->isSelected());
    EXPECT_EQ (column.indexOfRow (column.getRow (1)), 1);
    // The button is a child of the column too, but it doesn't count as a row.
    EXPECT_EQ (column.indexOfRow (&column.getMoreButton()), -1);
}

//==============================================================================
class PresetRows : public ::testing::Test
{
protected:
    // Starts from an empty folder even if an interrupted run left files behind. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        scratch.deleteRecursively();
        ASSERT_TRUE (scratch.createDirectory());
    }

    // Rows look for files in the shared preset and download folders, so what the tests put there
    // must go as well, or later tests would find it.
    void TearDown() override
    {
        scratch.deleteRecursively();
        userPresetsFolder.getChildFile ("Row Test").deleteRecursively();
        userPresetsFolder.getChildFile ("lead.fx").deleteFile();
        downloadsFolder.getChildFile ("rows").deleteRecursively();
    }

    // Creating a file also creates its missing parent folders. A function that returns a value
    // can't use ASSERT, so a failure is recorded and the test carries on.
    static juce::File created (const juce::File& file)
    {
        EXPECT_TRUE (file.create().wasOk());
        return file;
    }

    const juce::File scratch = testsupport::sandboxFolder().getChildFile ("preset-rows");
};

TEST_F (PresetRows, TheBackgroundTellsWhetherTheFileIsOnDisk)
{
    created (userPresetsFolder.getChildFile ("Row Test").getChildFile ("Core").getChildFile ("lead.fx"));
    // This is where product "Row Test" with pack ".." would lead. Since the file exists, the red
    // expected for that case proves the path is refused, not merely absent.
    created (userPresetsFolder.getChildFile ("lead.fx"));
    const auto original = created (scratch.getChildFile ("original.wav"));
    const auto download = created (juce::File (downloadFileFor (juce::URL ("https://example.com/rows/full.wav"))));
    // Never created, so the case that also has an original file shows the fallback to it.
    const auto missing = scratch.getChildFile ("missing.wav").getFullPathName();
    // Red stands for neither file nor link, black for a link whose file isn't on disk; both have
    // an alpha of 0x40.
    const auto red = juce::Colour (0x40ff0000);
    const auto black = juce::Colour (0x40000000);

    const struct
    {
        const char* what;
        juce::ValueTree item;
        juce::Colour expected;
    } cases[] = {
        { "its preset file", juce::ValueTree ("Preset", { { "name", "lead" }, { "product_name", "Row Test" }, { "pack", "Core" } }), presentColour() },
        { "its original file", juce::ValueTree ("Sample", { { "name", "o" }, { "path", missing }, { "originalFile", original.getFullPathName() } }), presentColour() },
        { "its download", juce::ValueTree ("object", { { "name", "d" }, { "download_link", "https://example.com/rows/full.wav" } }), presentColour() },
        { "no link and no file", juce::ValueTree ("Sample", { { "name", "n" }, { "path", missing } }), red },
        { "nothing at all", juce::ValueTree ("object"), red },
        { "a link without file", juce::ValueTree ("object", { { "name", "l" }, { "preview_link", "https://example.com/rows/gone_p.mp3" } }), black },
        { "a preset path leaving its folder", juce::ValueTree ("Preset", { { "name", "lead" }, { "product_name", "Row Test" }, { "pack", ".." } }), red },
        { "a preset name with a separator", juce::ValueTree ("Preset", { { "name", "Core/lead" }, { "product_name", "Row Test" }, { "pack", "x" } }), red },
    };

    juce::ignoreUnused (download);

    for (const auto& c : cases)
    {
        Row row (c.item);
        EXPECT_TRUE (isClose (row.background(), c.expected)) << c.what << ": " << row.background().toDisplayString (true);
    }
}

TEST_F (PresetRows, ADownloadableRowShowsTheCloudAndClipsShowTheirOwnership)
{
    auto* look = StyleSheet::getDefault();
    ensureStyleSheetIsDefault();
    look = StyleSheet::getDefault();
    ASSERT_NE (look, nullptr);

    const juce::String link ("https://example.com/rows/kick.wav");

    {
        Row row (juce::ValueTree ("object", { { "title", "kick" }, { "download_link", link } }));
        // With a link but no downloaded file, the row has the translucent black background and
        // this icon.
        const auto expected = expectedMark (juce::Colour (0x40000000), &look->getIcon (64));
        EXPECT_LE (testsupport::largestDifference (row.render(), expected, markArea), 2);
    }

    // Must follow the block above: once this file exists, the same link counts as downloaded.
    created (juce::File (downloadFileFor (juce::URL (link))));

    {
        // The link sits on the child asset, not on the clip, and its file is enough for the tick
        // and the present colour.
        juce::ValueTree owned ("object", { { "title", "kick" } });
        owned.appendChild (juce::ValueTree ("asset", { { "download_link", link } }), nullptr);
        Row row (owned);
        EXPECT_LE (testsupport::largestDifference (row.render(), expectedMark (presentColour(), &look->tickIcon()), markArea), 2);
    }

    {
        // A clip that is not owned: the padlock, and the dollar only while
        // the pointer is in the rightmost 20 pixels.
        Row row (juce::ValueTree ("object", { { "title", "kick" } }), true);
        // This red already has full brightness, so the hover factor can't change it and one
        // background serves all three checks.
        const auto background = juce::Colour (0x40ff0000);
        EXPECT_LE (testsupport::largestDifference (row.render(), expectedMark (background, &look->buyIcon()), markArea), 2);

        // x = 190 lies within the last 20 pixels. 170 is still over the row but outside them, so
        // the padlock returns there.
        row.moveMouseTo ({ 190, 10 });
        EXPECT_LE (testsupport::largestDifference (row.render(), expectedMark (background, &look->dollarIcon()), markArea), 2);

        row.moveMouseTo ({ 170, 10 });
        EXPECT_LE (testsupport::largestDifference (row.render(), expectedMark (background, &look->buyIcon()), markArea), 2);
        row.moveMouseTo ({ 400, 300 });
    }

    {
        // A preset without a file and without links has no mark.
        Row row (juce::ValueTree ("Preset", { { "name", "lead" } }));
        EXPECT_LE (testsupport::largestDifference (row.render(), expectedMark (juce::Colour (0x40ff0000), nullptr), markArea), 2);
    }
}

TEST_F (PresetRows, TheHoverBrightnessFadesBackInFiftySteps)
{
    const auto file = created (scratch.getChildFile ("here.wav"));
    Row row (juce::ValueTree ("Sample", { { "name", "a" }, { "path", file.getFullPathName() } }), true);
    // A row that was never hovered has this value instead of a step count, and draws at normal
    // brightness.
    EXPECT_EQ (row.row.getFadeStep(), PresetItem::noFade);
    EXPECT_TRUE (isClose (row.background(), presentColour()));

    row.moveMouseTo ({ 50, 10 });
    EXPECT_TRUE (isClose (row.background(), withBrightnessTimes (presentColour(), 1.5f)));
    // The step stays at 0 while the pointer is over the row; counting starts when it leaves.
    EXPECT_EQ (row.row.getFadeStep(), 0);

    row.moveMouseTo ({ 400, 300 });
    // How many steps passed during the pumping isn't known, so the value is read and the expected
    // factor derived from it: step 10 gives 1.4, step 50 gives 1.0.
    const auto step = row.row.getFadeStep();
    ASSERT_LT (step, PresetItem::fadeSteps);
    EXPECT_TRUE (isClose (row.background(), withBrightnessTimes (presentColour(), 1.5f - (float) step * 0.01f)));

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return row.row.getFadeStep() == PresetItem::fadeSteps; }));
    // Extra time after the last step shows that the count stops there and doesn't wrap or restart.
    testsupport::pumpMessages (50);
    EXPECT_EQ (row.row.getFadeStep(), PresetItem::fadeSteps);
    EXPECT_TRUE (isClose (row.background(), presentColour()));

    // A selected row is twice as bright.
    row.row.setSelected (true);
    EXPECT_TRUE (isClose (row.background(), withBrightnessTimes (presentColour(), 2.0f)));
}

TEST_F (PresetRows, AClipOrAnAssetWithAPreviewGetsThePlayMark)
{
    ensureStyleSheetIsDefault();
    // Finds the play mark in the leftmost 20 pixels by its green. The text is made transparent so
    // it can't hide or add ink. The margin of 40 is above what the panel colour itself has, 96 -
    // 64 = 32, so the background doesn't count.
    const auto playInk = [] (const juce::ValueTree& item)
    {
        Row row (item);
        row.row.setColour (StyleSheet::textColourId, juce::Colours::transparentBlack);
        const auto image = row.render();
        return testsupport::inkBounds (image.getClippedImage ({ 0, 0, 20, 20 }), [] (juce::Colour c)
                                       { return c.getGreen() > c.getRed() + 40; });
    };

    juce::ValueTree withAsset ("Preset", { { "name", "p" } });
    withAsset.appendChild (juce::ValueTree ("asset", { { "preview_link", "https://example.com/rows/p_p.mp3" } }), nullptr);

    EXPECT_FALSE (playInk (juce::ValueTree ("object", { { "title", "t" }, { "preview_link", "https://example.com/rows/t_p.mp3" } })).isEmpty());
    EXPECT_FALSE (playInk (withAsset).isEmpty());
    // A preset's own preview link gives no mark; only the link on its asset child did.
    EXPECT_TRUE (playInk (juce::ValueTree ("Preset", { { "name", "p" }, { "preview_link", "https://example.com/rows/x_p.mp3" } })).isEmpty());
}

TEST_F (PresetRows, ADragStartsAfterTenPixelsAndCarriesThePathOrALink)
{
    // Each case drops the source that won before it, which shows the order of preference. An empty
    // path is passed over, and the path that is carried needn't exist on disk.
    const struct
    {
        const char* what;
        juce::ValueTree item;
        const char* carried;
    } cases[] = {
        { "path first", juce::ValueTree ("Sample", { { "title", "t" }, { "path", "/tmp/a.wav" }, { "download_link", "https://e/a.wav" } }), "/tmp/a.wav" },
        { "then the full link", juce::ValueTree ("object", { { "name", "n" }, { "path", "" }, { "download_link", "https://e/a.wav" }, { "preview_link", "https://e/a_p.mp3" } }), "https://e/a.wav" },
        { "then the preview", juce::ValueTree ("object", { { "name", "n" }, { "preview_link", "https://e/a_p.mp3" } }), "https://e/a_p.mp3" },
        { "else nothing", juce::ValueTree ("object", { { "name", "n" } }), "" },
    };

    for (const auto& c : cases)
    {
        Row row (c.item, true);
        testsupport::sendMouseThroughPeer (row.row, { 20, 10 }, juce::ModifierKeys::leftButtonModifier);
        // Nine pixels from the press at x = 20 is still short of a drag; x = 30 makes it exactly
        // ten.
        testsupport::sendMouseThroughPeer (row.row, { 29, 10 }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_FALSE (row.row.isDragAndDropActive()) << c.what;

        testsupport::sendMouseThroughPeer (row.row, { 30, 10 }, juce::ModifierKeys::leftButtonModifier);
        // A drag starts even when there is nothing to carry; its description is then empty.
        EXPECT_TRUE (row.row.isDragAndDropActive()) << c.what;
        EXPECT_EQ (row.row.getCurrentDragDescription().toString(), c.carried) << c.what;

        testsupport::sendMouseThroughPeer (row.row, { 30, 10 }, {});
        // The drag may end only after further messages, so the test waits for it instead of
        // checking at once.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! row.row.isDragAndDropActive(); }))
            << c.what;
        testsupport::pumpMessages (300);
    }
}
