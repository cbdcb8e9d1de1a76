// The pack column and its tiles: tiles matched by name, the automatic
// selection and the layout, what a tile draws (price, count, the "All"
// overlay, which buttons show), the buttons' requests at the stand-in
// service, the administrators' picture drop, and artwork that is still being
// downloaded or does not read.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "presets/BrowserTrees.h"
#include "presets/SearchCols_PackItem.h"
#include "shared/EngineLook.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
using PackColumn = SearchCols::PackColumn;
using PackItem = SearchCols::PackColumn::PackItem;
using standin::Reply;

// Opaque ARGB. Its green never passes isGreenInk(): 0x60 is 96, below the 0x40 + 60 = 124 that it
// would have to exceed.
constexpr juce::uint32 panel = 0xff406080;

// The extra properties are set after name and id, so an extra called "name" or "id" replaces the
// argument. Without extras the pack has no price, count or links.
juce::ValueTree packNode (const juce::String& name, int id, juce::NamedValueSet extra = {})
{
    juce::ValueTree pack ("pack", { { "name", name }, { "id", id } });

    for (const auto& property : extra)
        pack.setProperty (property.name, property.value, nullptr);

    return pack;
}

// Appends the nodes themselves, not copies: a ValueTree refers to shared data, so a test can later
// compare a tile's pack with the node it passed in.
juce::ValueTree packsOf (std::initializer_list<juce::ValueTree> nodes)
{
    juce::ValueTree packs ("packs");

    for (const auto& node : nodes)
        packs.appendChild (node, nullptr);

    return packs;
}

// Colours set on the component itself take precedence over its look and feel, so the pixels a test
// reads do not depend on the active style.
void useFixedColours (juce::Component& c)
{
    c.setColour (StyleSheet::panelColourId, juce::Colour (panel));
    c.setColour (StyleSheet::textColourId, juce::Colours::white);
    c.setColour (StyleSheet::deepBackgroundColourId, juce::Colours::black);
}

/** A tile of that size in fixed colours. */
struct Tile
{
    Tile (juce::ValueTree node, int w, int h, bool selected = false)
        : tile (node)
    {
        // Style and colours are in place before the first paint, and the bounds come last, so a
        // layout done on resizing already sees the selection.
        ensureStyleSheetIsDefault();
        useFixedColours (tile);
        tile.setSelected (selected);
        tile.setBounds (0, 0, w, h);
    }

    // Paints at once, without a window; at scale 1 image pixels are the tile's own coordinates.
    // Some tests call it only for the paint, which loads finished artwork and asks for a missing
    // file.
    juce::Image render() { return tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f); }

    PackItem tile;
};

// Green must lead both other channels by more than 60, so white and greys fail because their
// channels are equal, while 0xff008000 passes with 128 against 60.
bool isGreenInk (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 60; }

/** Where the tile's price text puts fully covered pixels. */
std::vector<juce::Point<int>> priceInk (const juce::String& text, int w, int h)
{
    // Starts transparent, so a pixel's alpha is the coverage of the text. The Graphics object ends
    // with the inner block, before any pixel is read.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        // The top right corner of the tile's square. For 120 x 120, y is 60 - 60 + 4 = 4 and the
        // box runs from x = 60 for 52 pixels, ending 8 short of the edge. For 120 x 60, y is -26
        // and the box lies above the image.
        const auto y = (int) ((double) (h / 2 - w / 2) + 4.0);
        g.drawText (text, juce::Rectangle<int> (w / 2, y, (int) ((double) (w / 2) - 8.0), 10), juce::Justification::right, true);
    }

    // Partly covered edge pixels are left out: in the tile they blend with the background, so
    // their colour is not a sure green.
    std::vector<juce::Point<int>> ink;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                ink.push_back ({ x, y });

    return ink;
}

int countGreenInk (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += isGreenInk (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

// Orange has full red and no blue while the panel colour has more blue than red, so a test can
// tell the artwork from the background.
std::string pngBytes()
{
    juce::Image picture (juce::Image::RGB, 120, 120, false);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    // The length is passed because PNG data contains zero bytes, where a plain C string would end.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// The reference points into the shared object, and the pointer from getInstance() is gone on
// return. It is valid only while someone else holds the object, as the fixture below does.
API_Adaptor& libraryClient() { return MySharedData::getInstance()->getLibraryManager()->api; }

/** A request field from the form body or, failing that, the query. */
std::string fieldOf (const standin::Request& request, const std::string& name)
{
    // The form body is searched first, so it wins if both carry the name. An absent field gives
    // the same empty string as an empty one.
    for (const auto* fields : { &request.formFields, &request.queryFields })
        for (const auto& f : *fields)
            if (f.name == name)
                return f.value;

    return {};
}

juce::ValueTree account (const juce::String& email) { return juce::ValueTree ("userData", { { "email", email }, { "id", 12 } }); }
} // namespace

//==============================================================================
TEST (PackColumn, TilesAreMatchedByNameAndTheFirstIsSelectedOnlyWhenNothingIs)
{
    ensureStyleSheetIsDefault();
    PackColumn column;
    column.setBounds (0, 0, 100, 10);

    const auto all = packNode ("All", -1);
    const auto first = packNode ("Drums", 4);
    // Four nodes but three names: the second "Drums" gets no tile, so from there on the indices
    // differ, and "Keys" is child 3 but tile 2.
    auto packs = packsOf ({ all, first, packNode ("Drums", 5), packNode ("Keys", 6) });
    column.updatePacks (packs);

    ASSERT_EQ (column.getNumTiles(), 3);
    // ValueTree equality asks whether both refer to the same node, so even a copy with equal
    // properties would not pass.
    EXPECT_EQ (column.getTile (1)->getPack(), first) << "the first node of a name gives its tile";
    EXPECT_EQ (column.getSelectedPack(), all);
    EXPECT_TRUE (column.getTile (0)->isSelected());
    EXPECT_FALSE (column.getTile (1)->isSelected());

    // A selection other than the first tile is needed here, or keeping it could not be told from
    // choosing the first one again.
    column.setSelectedPack (packs.getChild (3));
    packs.appendChild (packNode ("Bass", 7), nullptr);
    column.updatePacks (packs);

    ASSERT_EQ (column.getNumTiles(), 4);
    EXPECT_EQ (column.getSelectedPack(), packs.getChild (3)) << "a later update keeps the selection";
    EXPECT_TRUE (column.getTile (2)->isSelected());
    EXPECT_EQ (column.getTile (3)->getPack()["name"].toString(), "Bass");

    column.setSelectedPack ({});
    for (int i = 0; i < column.getNumTiles(); ++i)
        EXPECT_FALSE (column.getTile (i)->isSelected());

    column.clearTiles();
    EXPECT_EQ (column.getNumTiles(), 0);
    EXPECT_FALSE (column.getSelectedPack().isValid());
}

TEST (PackColumn, TheSelectedTileIsSquareTheOthersHalfAsHighAndTheColumnFitsThem)
{
    ensureStyleSheetIsDefault();
    PackColumn column;
    column.setBounds (7, 3, 101, 10);
    auto packs = packsOf ({ packNode ("All", -1), packNode ("A", 1), packNode ("B", 2) });
    column.updatePacks (packs);

    // The odd width shows the rounding: half of 101 is 50. With gaps of 2 the tops are 0, 103 and
    // 155, the last gap ends at 207, and 16 more pixels make the column 223 high.
    EXPECT_EQ (column.getTile (0)->getBounds(), juce::Rectangle<int> (0, 0, 101, 101));
    EXPECT_EQ (column.getTile (1)->getBounds(), juce::Rectangle<int> (0, 103, 101, 50));
    EXPECT_EQ (column.getTile (2)->getBounds(), juce::Rectangle<int> (0, 155, 101, 50));
    EXPECT_EQ (column.getBounds(), juce::Rectangle<int> (7, 3, 101, 207 + 16));

    column.setSelectedPack (packs.getChild (2));
    // The new selection is laid out without another update: two tiles of 50 and two gaps put the
    // last one at 104.
    EXPECT_EQ (column.getTile (0)->getBounds(), juce::Rectangle<int> (0, 0, 101, 50));
    EXPECT_EQ (column.getTile (2)->getBounds(), juce::Rectangle<int> (0, 104, 101, 101));
}

//==============================================================================
TEST (PackItem, ASelectedTileShowsThePriceInGreenAndTheCount)
{
    struct Row
    {
        const char* what;
        juce::NamedValueSet extra;
        const char* price;
        int count;
    };

    // There is no preset_count here, only a "presets" child with two nodes, so the count has to
    // come from those.
    auto withPresets = packNode ("Keys", 3, { { "price", 12 } });
    juce::ValueTree presets ("presets");
    presets.appendChild (juce::ValueTree ("Preset"), nullptr);
    presets.appendChild (juce::ValueTree ("Preset"), nullptr);
    withPresets.appendChild (presets, nullptr);

    // These packs have no loaded presets. The last has no properties beyond name and id, so a
    // missing price must read like a price of 0, and a missing count as 0.
    const std::vector<Row> rows {
        { "free", { { "price", 0 }, { "preset_count", 9 } }, "FREE", 9 },
        { "twelve dollars", { { "price", 12 }, { "preset_count", 9 } }, "$12", 9 },
        { "no price is free", {}, "FREE", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Tile t (packNode ("Keys", 3, row.extra), 120, 120, true);
        EXPECT_EQ (t.tile.getPriceText(), juce::String (row.price));
        EXPECT_EQ (t.tile.getPresetCount(), row.count);

        const auto image = t.render();
        const auto ink = priceInk (row.price, 120, 120);
        // Without this guard an empty list would let the loop below pass without checking a pixel.
        ASSERT_GT (ink.size(), 10u);

        // Comparing pixel by pixel checks text, font and position together. The count that follows
        // takes only the top half, above the buttons, and allows four times the reference because
        // partly covered edges can pass as green too.
        for (const auto& p : ink)
            EXPECT_TRUE (isGreenInk (image.getPixelAt (p.x, p.y))) << p.toString();

        // Nothing else is green: the price is drawn exactly where it belongs.
        EXPECT_LE ((size_t) countGreenInk (image.getClippedImage ({ 0, 0, 120, 60 })), ink.size() * 4);
    }

    Tile counted (withPresets, 120, 120, true);
    EXPECT_EQ (counted.tile.getPresetCount(), 2) << "without a count, the loaded presets";
}

TEST (PackItem, AllGetsTheDarkOverlayAndAllAndUserShowNoButtonsCountOrPrice)
{
    // The link here and the price on the next tile are present on purpose: what stays hidden is
    // then due to the kind of pack, not to missing data. "Synths" is the ordinary pack to compare
    // with.
    Tile all (packNode ("All", -1, { { "installer_link_win", "https://example.com/a.exe" } }), 120, 60);
    Tile user (packNode ("User", 0, { { "price", 3 } }), 120, 60);
    Tile plain (packNode ("Synths", 2, { { "price", 3 } }), 120, 60);

    const auto allImage = all.render();
    const auto userImage = user.render();
    // The expected background is the panel colour at 66% of its brightness: 0x40, 0x60 and 0x80
    // become about 42, 63 and 84.
    const auto background = juce::Colour (panel).withBrightness (juce::Colour (panel).getBrightness() * 0.66f);

    // Away from the name and the frame.
    for (const auto p : { juce::Point<int> (10, 50), juce::Point<int> (100, 8), juce::Point<int> (60, 52) })
    {
        // The "User" pixel is the reference: it must match the plain background, and "All" must be
        // more than 30% darker at the same place.
        const auto u = userImage.getPixelAt (p.x, p.y);
        EXPECT_NEAR (u.getRed(), background.getRed(), 3) << p.toString();
        EXPECT_NEAR (u.getBlue(), background.getBlue(), 3) << p.toString();
        EXPECT_LT (allImage.getPixelAt (p.x, p.y).getBrightness(), u.getBrightness() * 0.7f) << p.toString();
    }

    for (auto* t : { &all, &user })
    {
        EXPECT_TRUE (t->tile.isSpecialPack());
        // Selected and square is the state in which an ordinary tile shows its price, so a missing
        // price is not just the effect of a collapsed tile.
        t->tile.setSelected (true);
        t->tile.setSize (120, 120);
        EXPECT_EQ (countGreenInk (t->render()), 0) << "no price";
        EXPECT_FALSE (t->tile.getViewButton().isVisible());
        EXPECT_FALSE (t->tile.getBuyButton().isVisible());
        EXPECT_FALSE (t->tile.getDownloadButton().isVisible());
    }

    EXPECT_TRUE (plain.tile.getViewButton().isVisible());
    EXPECT_TRUE (plain.tile.getBuyButton().isVisible());
}

TEST (PackItem, ButtonsSitOnTheSquareAndDownloadShowsOnlyWithAnInstallerLink)
{
    Tile without (packNode ("Synths", 2), 120, 60);
    // The link only has to be present for the button to show; whether it is a web address matters
    // when the button is pressed.
    Tile with (packNode ("Synths", 2, { { "installer_link_win", "not a web address" } }), 120, 120, true);

    // s = 20, gap = 10, y = 60 + 60 - 20 - 4 (the square's bottom edge).
    EXPECT_EQ (with.tile.getViewButton().getBounds(), juce::Rectangle<int> (15, 96, 20, 20));
    // The lefts 15, 50 and 85 leave 15 pixels before, between and after the 20 pixel buttons: 4 *
    // 15 + 3 * 20 = 120.
    EXPECT_EQ (with.tile.getDownloadButton().getBounds(), juce::Rectangle<int> (50, 96, 20, 20));
    EXPECT_EQ (with.tile.getBuyButton().getBounds(), juce::Rectangle<int> (85, 96, 20, 20));
    // For a height of 60 the sum is 30 + 60 - 20 - 4 = 66, past the tile's bottom edge, so its
    // bounds clip the buttons away.
    EXPECT_EQ (without.tile.getViewButton().getY(), 66) << "below a collapsed tile's edge";

    without.render();
    with.render();
    EXPECT_FALSE (without.tile.getDownloadButton().isVisible());
    EXPECT_TRUE (with.tile.getDownloadButton().isVisible());

    EXPECT_EQ (with.tile.getViewButton().getTooltip(), "Explore");
    EXPECT_EQ (with.tile.getBuyButton().getTooltip(), "Unlock");
    EXPECT_EQ (with.tile.getDownloadButton().getTooltip(), "Download");
    EXPECT_EQ (with.tile.getViewButton().findColour (StyleSheet::raisedPanelColourId), juce::Colour (0xffffd700));
    EXPECT_EQ (with.tile.getBuyButton().findColour (StyleSheet::raisedPanelColourId), juce::Colour (0xff008000));
}

//==============================================================================
class PackTileService : public WebServiceFixture
{
protected:
    std::shared_ptr<MySharedData> shared;

    void SetUp() override
    {
        WebServiceFixture::SetUp();
        // Held for the whole test: the library client is a member of the
        // shared object, which goes as soon as nobody holds it.
        shared = MySharedData::getInstance();
        ensureStyleSheetIsDefault();
        // Tests wait for a file to exist, so one left by an earlier test would pass for a finished
        // download.
        downloadsFolder.deleteRecursively();
        // A thread still running from an earlier test could change the query after the reset
        // below. The result is not checked, so running out of time does not fail the test here.
        pumpUntil ([]
                   { return ! libraryClient().isThreadRunning(); },
                   10000);
        libraryClient().currentQuery = {};
    }

    void TearDown() override
    {
        // This wait comes first because a running transfer could write into the folder after it is
        // deleted, or still need the client when the shared object is released.
        pumpUntil ([]
                   { return ! libraryClient().isThreadRunning() && ! libraryClient().isDownloading ({}); },
                   10000);
        notificationwindows::closeAll();
        downloadsFolder.deleteRecursively();
        shared.reset();
        WebServiceFixture::TearDown();
    }

    // Succeeds once at least that many requests have come in, so it cannot show that there were no
    // more; tests that need an exact number compare requestCountTo() afterwards.
    bool waitForRequest (const std::string& path, size_t count = 1)
    {
        return pumpUntil ([&]
                          { return service.requestCountTo (path) >= count; },
                          10000);
    }
};

TEST_F (PackTileService, ViewAsksForThePacksPresetsOrForAnAudioPacksClips)
{
    Tile presets (packNode ("Keys", 31), 120, 60);
    // triggerClick() only posts a message, so nothing is sent until the wait below pumps the
    // queue, and the tile has to live until then.
    presets.tile.getViewButton().triggerClick();
    ASSERT_TRUE (waitForRequest ("/presets/get_presets/"));
    EXPECT_EQ (fieldOf (service.requestsTo ("/presets/get_presets/")[0], "pack_id"), "31");

    // The producer makes this an audio pack, which goes to another address and sends its id as
    // "pack" instead of "pack_id".
    Tile clips (packNode ("Beats", 32, { { "producer", "Kim" } }), 120, 60);
    clips.tile.explore();
    ASSERT_TRUE (waitForRequest ("/audioclip/search_audio/"));
    const auto request = service.requestsTo ("/audioclip/search_audio/")[0];
    EXPECT_EQ (fieldOf (request, "pack"), "32");
    EXPECT_EQ (libraryClient().currentQuery.packId, 32);
}

TEST_F (PackTileService, BuyPostsThePackPurchaseAndShowsItsOwnNotifications)
{
    const ScopedUserData user (account ("ann@example.com"));
    // Drops the connection, so the client gets no answer at all rather than an empty one.
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    // An error_message is shown word for word, while an empty, malformed or absent answer gives
    // one common failure text.
    const std::vector<std::pair<Reply, const char*>> rows {
        { Reply::json (R"({"balance": 7})"), "Purchase Complete!" },
        { Reply::json (R"({"error_message": "Already Owned"})"), "Already Owned" },
        { Reply::json (""), "Purchase Failed!" },
        { Reply::json ("{broken"), "Purchase Failed!" },
        { closed, "Purchase Failed!" },
    };

    for (const auto& [reply, shown] : rows)
    {
        SCOPED_TRACE (shown);
        // Each row starts clean: a request left from the previous row would satisfy the wait below
        // before this row's click is handled.
        notificationwindows::closeAll();
        service.clearRequests();
        service.setReply ("/presets/purchase_pack/", reply);

        const auto node = packNode ("Keys", 44, { { "price", 12 } });
        // The tile shares this node, so a change made through the tile would show in it; the deep
        // copy keeps the state to compare with.
        const auto before = node.createCopy();
        Tile t (node, 120, 120, true);
        t.tile.getBuyButton().triggerClick();
        pumpUntil ([this]
                   { return service.requestCountTo ("/presets/purchase_pack/") == 1; },
                   3000);

        ASSERT_EQ (service.requestCountTo ("/presets/purchase_pack/"), 1u);
        const auto request = service.requestsTo ("/presets/purchase_pack/")[0];
        EXPECT_EQ (request.method, "POST");
        // Compares the complete list, so an additional field fails too. The user id 12 comes from
        // account().
        EXPECT_EQ (fieldsOf (request), (Fields { { "user_id", "12" }, { "pack_id", "44" } }));
        EXPECT_EQ (notificationwindows::shownSoon(), juce::String (shown));
        EXPECT_TRUE (node.isEquivalentTo (before)) << "the answer changes no tile";
    }
}

TEST_F (PackTileService, DownloadOnlyFetchesAnInstallerThatIsAWebAddress)
{
    service.setReply ("/installers/keys.exe", Reply::bytes ("PK-installer"));
    const auto link = juce::String (service.baseAddress()) + "installers/keys.exe";

    // The same path as the real link but without scheme and host, so only its form keeps it from
    // being fetched.
    Tile nothing (packNode ("Keys", 1, { { "installer_link_win", "installers/keys.exe" } }), 120, 120, true);
    nothing.tile.getDownloadButton().triggerClick();

    Tile real (packNode ("Keys", 1, { { "installer_link_win", link } }), 120, 120, true);
    real.tile.getDownloadButton().triggerClick();

    const juce::File target (downloadFileFor (juce::URL (link)));
    // The file exists as soon as a transfer starts writing, so the client must also have finished
    // before the contents are read.
    ASSERT_TRUE (pumpUntil ([&]
                            { return target.existsAsFile() && ! libraryClient().isDownloading ({}); },
                            10000));
    EXPECT_EQ (target.loadFileAsString(), "PK-installer");
    EXPECT_TRUE (target.isAChildOf (downloadsFolder));
    // Leaves time for a surplus request to arrive before the count is checked.
    pumpMessages (50);
    EXPECT_EQ (service.requestCountTo ("/installers/keys.exe"), 1u) << "the link that is no web address asked for nothing";
}

TEST_F (PackTileService, AnAdministratorsPictureDropUploadsItAndAsksForThePackAgain)
{
    // Lies beside the downloads folder, so clearing that folder does not touch it. The test
    // removes it itself, first in case an earlier run stopped midway and again at the end.
    const auto picture = downloadsFolder.getSiblingFile ("drop");
    picture.deleteRecursively();
    ASSERT_TRUE (picture.createDirectory());

    // The contents are plain text, so the tile can only be choosing files by name.
    for (const auto* name : { "a.png", "b.jpeg", "c.jpg", "d.PNG" })
        ASSERT_TRUE (picture.getChildFile (name).replaceWithText ("picture"));

    {
        // The block ends this user before the administrator is set. The file is dropped although
        // the tile declined the drag, because filesDropped() has to check the user as well: an
        // upload from here would raise the count below to 2.
        const ScopedUserData user (account ("ann@example.com"));
        Tile t (packNode ("Keys", 8), 120, 60);
        EXPECT_FALSE (t.tile.isInterestedInFileDrag ({ picture.getChildFile ("a.png").getFullPathName() }));
        t.tile.filesDropped ({ picture.getChildFile ("a.png").getFullPathName() }, 1, 1);
    }

    const ScopedUserData admin (account (MySharedData::defaultAdministrators[0]));
    Tile presets (packNode ("Keys", 8), 120, 60);
    Tile clips (packNode ("Beats", 9, { { "producer", "Kim" } }), 120, 60);
    EXPECT_TRUE (presets.tile.isInterestedInFileDrag ({ picture.getChildFile ("a.png").getFullPathName() }));

    // "jpg" is refused although "jpeg" is taken, and the ending is case sensitive. Each file is
    // dropped alone, so an accepted one cannot hide it.
    for (const auto* refused : { "c.jpg", "d.PNG" })
        presets.tile.filesDropped ({ picture.getChildFile (refused).getFullPathName() }, 1, 1);

    presets.tile.filesDropped ({ picture.getChildFile ("a.png").getFullPathName(), picture.getChildFile ("c.jpg").getFullPathName() }, 1, 1);
    clips.tile.filesDropped ({ picture.getChildFile ("b.jpeg").getFullPathName() }, 1, 1);

    // Asking for the pack again follows its upload, so these requests mark both uploads as done.
    // The extra 100 ms let a surplus upload show itself before the counts.
    ASSERT_TRUE (waitForRequest ("/presets/get_pack/"));
    ASSERT_TRUE (waitForRequest ("/pack/get_pack_info/"));
    pumpMessages (100);

    ASSERT_EQ (service.requestCountTo ("/presets/pack/update/"), 1u) << "only the administrator's png";
    ASSERT_EQ (service.requestCountTo ("/clips/pack/update/"), 1u);

    for (const auto& [path, file] : { std::pair { "/presets/pack/update/", "a.png" }, std::pair { "/clips/pack/update/", "b.jpeg" } })
    {
        const auto request = service.requestsTo (path)[0];
        // The character after the leading slash tells the paths apart: 'p' of "/presets" expects
        // pack 8, 'c' of "/clips" pack 9.
        EXPECT_EQ (request.formField ("id"), path[1] == 'p' ? "8" : "9");
        ASSERT_FALSE (request.parts.empty());
        const auto part = std::find_if (request.parts.begin(), request.parts.end(), [] (const auto& p)
                                        { return p.isFile; });
        ASSERT_NE (part, request.parts.end());
        EXPECT_EQ (part->name, "pack_image");
        EXPECT_EQ (part->fileName, file);
        EXPECT_EQ (part->contentType, "image");
        EXPECT_EQ (part->bytes, "picture");
    }

    EXPECT_EQ (fieldOf (service.requestsTo ("/presets/get_pack/")[0], "pack_id"), "8");
    EXPECT_EQ (fieldOf (service.requestsTo ("/pack/get_pack_info/")[0], "id"), "9");
    picture.deleteRecursively();
}

TEST_F (PackTileService, ArtworkIsNeitherReadNorDeletedWhileItDownloadsAndIsLoadedWhenDone)
{
    auto held = Reply::bytes (pngBytes(), "image/png");
    // The reply stalls partway until releaseAll(), which keeps a half-written file on disk for as
    // long as the test needs it.
    held.holdAfter = 10;
    service.setReply ("/art/keys.png", held);
    const auto link = juce::String (service.baseAddress()) + "art/keys.png";
    const juce::File local (downloadFileFor (juce::URL (link)));

    // Nothing has been painted yet: creating the tile and pumping messages is enough to start the
    // transfer.
    Tile t (packNode ("Keys", 1, { { "image_link", link } }), 120, 120, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return libraryClient().isDownloading (local.getFullPathName()) && local.existsAsFile(); },
                            10000));

    // Each round paints and then refreshes, so every paint tries afresh. A tile that took the
    // half-written file for a finished one would delete it, as the next test shows for a bad file.
    for (int i = 0; i < 3; ++i)
    {
        t.render();
        t.tile.refreshImage();
    }

    EXPECT_TRUE (local.existsAsFile()) << "the half-written file stays";
    EXPECT_TRUE (t.tile.getImagePath().isEmpty());
    pumpMessages (100);
    EXPECT_EQ (service.requestCountTo ("/art/keys.png"), 1u) << "no second transfer";

    service.releaseAll();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! libraryClient().isDownloading (local.getFullPathName()); },
                            10000));

    const auto image = t.render();
    EXPECT_EQ (t.tile.getImagePath(), local.getFullPathName());
    ASSERT_TRUE (t.tile.getImage().isValid());
    EXPECT_NEAR (t.tile.getImage().getPixelAt (0, 0).getAlpha(), 0x80, 1) << "at half opacity";
    // The panel has more blue than red, so red leads only if the orange is drawn. The point lies
    // between the view button, ending at x = 35, and the download button, starting at 50.
    EXPECT_GT (image.getPixelAt (40, 100).getRed(), image.getPixelAt (40, 100).getBlue()) << "the orange artwork shows";
}

TEST_F (PackTileService, AFinishedArtworkFileThatDoesNotReadIsDeletedAndFetchedAgain)
{
    service.setReply ("/art/bad.png", Reply::bytes (pngBytes(), "image/png"));
    const auto link = juce::String (service.baseAddress()) + "art/bad.png";
    const juce::File local (downloadFileFor (juce::URL (link)));
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    ASSERT_TRUE (local.replaceWithText ("not a picture"));

    // Uses artwork_link where the test above uses image_link: either property can supply the
    // picture.
    Tile t (packNode ("Keys", 1, { { "artwork_link", link } }), 120, 120, true);
    t.render();
    EXPECT_FALSE (local.exists());
    // The path is set although no image was loaded, so a set path means that a file was tried, not
    // that it could be read.
    EXPECT_EQ (t.tile.getImagePath(), local.getFullPathName());
    EXPECT_FALSE (t.tile.getImage().isValid());
    EXPECT_EQ (service.requestCountTo ("/art/bad.png"), 0u) << "a failed load is not fetched until the next refresh";

    // The next paint without a file asks for it again.
    t.tile.refreshImage();
    t.render();
    ASSERT_TRUE (pumpUntil ([&]
                            { return local.existsAsFile() && ! libraryClient().isDownloading ({}); },
                            10000));
    t.render();
    EXPECT_TRUE (t.tile.getImage().isValid());
}

TEST (DownloadedFiles, OnlyPlainFilesInsideTheDownloadsFolderAreDeleted)
{
    // One file that may be deleted, in a nested folder, and three paths that must be refused: a
    // file outside, a directory, and a link inside that leads outside.
    const auto inside = downloadsFolder.getChildFile ("a/b.png");
    const auto outside = downloadsFolder.getSiblingFile ("outside.png");
    const auto folder = downloadsFolder.getChildFile ("folder.png");
    const auto link = downloadsFolder.getChildFile ("link.png");

    ASSERT_TRUE (inside.getParentDirectory().createDirectory());
    ASSERT_TRUE (inside.replaceWithText ("x"));
    ASSERT_TRUE (outside.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (link, true));

    EXPECT_FALSE (deleteDownloadedFile (outside));
    EXPECT_FALSE (deleteDownloadedFile (folder));
    EXPECT_FALSE (deleteDownloadedFile (link));
    // getChildFile() resolves the "..", so this is the same path as the outside file although it
    // is built from the downloads folder.
    EXPECT_FALSE (deleteDownloadedFile (downloadsFolder.getChildFile ("../outside.png")));
    // A refusal alone would not show damage, so the file behind the link and the folder are looked
    // at too.
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (deleteDownloadedFile (inside));
    EXPECT_FALSE (inside.exists());

    outside.deleteFile();
    downloadsFolder.deleteRecursively();
}
