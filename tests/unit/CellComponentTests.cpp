// The result cell: its text for each kind of column, its source and web
// address, the colour that says where the item's file is, and the buy
// button with the purchase's answers.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "editor/StyleSheet.h"
#include "presets/CellComponent.h"
#include "presets/ValueTreeTable.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
using standin::Reply;

// Builds a detached item without undo. An empty set still gives a valid tree with no properties,
// which is a different case from the invalid juce::ValueTree() that some tests pass.
juce::ValueTree itemWith (juce::NamedValueSet properties)
{
    juce::ValueTree item ("object");

    for (const auto& p : properties)
        item.setProperty (p.name, p.value, nullptr);

    return item;
}

/** A cell of a column, 200 by 24, owned by a table of its own. */
struct Cell
{
    // A ValueTree copy refers to the same data, so a property that the cell writes to its item can
    // be read through the test's own variable.
    Cell (juce::ValueTree item, const juce::String& column)
        : table (juce::ValueTree ("results"))
        , cell (table, item, column)
    {
        ensureStyleSheetIsDefault();
        // Tests work out their expected colours from this text colour, so a change here has to be
        // repeated in them.
        cell.setColour (StyleSheet::textColourId, juce::Colour (0xff6080c0));
        cell.setColour (StyleSheet::panelColourId, juce::Colours::black);
        cell.setBounds (0, 0, 200, 24);
    }

    juce::Image render() { return cell.createComponentSnapshot (cell.getLocalBounds(), true, 1.0f); }

    /** The densest ink of the text, drawn on black. */
    juce::Colour ink()
    {
        // The snapshot can have transparent parts. Drawing it on opaque black first gives each
        // pixel a definite colour, and the one furthest from black is taken as the text's.
        const auto image = render();
        juce::Image onBlack (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (onBlack);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (image, 0, 0);
        return testsupport::mostDistinctPixel (onBlack, { 0, 0, 190, 24 }, juce::Colours::black);
    }

    // Has to stay above the cell, which is constructed with a reference to the table and must be
    // destroyed before it.
    ValueTreeTable table;
    CellComponent cell;
};

// Smoothed glyph edges mix with the black, so even the densest pixel can fall a little short of
// the pure text colour; 12 allows for that.
bool isNear (juce::Colour a, juce::Colour b)
{
    return testsupport::colourDistance (a, b) <= 12;
}
} // namespace

//==============================================================================
TEST (CellComponent, EachColumnShowsItsTextByItsOwnRules)
{
    // Built by hand because itemWith() sets properties and adds no children.
    juce::ValueTree withPackChild ("object");
    withPackChild.appendChild (juce::ValueTree ("pack", { { "title", "Child Pack" } }), nullptr);

    // Neighbouring rows fix which key wins when two are present. For a user the order is
    // user_name, producer, artist, producer_name, username. A pack prefers pack_name to
    // pack_subdir, while a group prefers group_subdir to group_name; in both, the bare key gives
    // way to these.
    const struct
    {
        juce::ValueTree item;
        const char* column;
        // The first letter is raised to upper case. A price drops its cents when whole, so 10
        // gives "$10" and 9.5 gives "$9.50"; a price of zero or none reads "Owned". A length gains
        // an hour field from 3600 seconds: 3725 is 1 hour, 2 minutes and 5 seconds. A tempo is
        // cut, not rounded, so 92.7 gives "92".
        const char* shown;
    } cases[] = {
        { itemWith ({ { "name", "pad" } }), "name", "Pad" },
        { itemWith ({ { "title", "loop one" } }), "name", "Loop one" },
        { itemWith ({}), "name", "" },
        { itemWith ({}), "title", "-" },
        { itemWith ({ { "user_name", "ann" }, { "producer", "bo" } }), "user", "Ann" },
        { itemWith ({ { "producer", "bo" }, { "artist", "cy" } }), "user", "Bo" },
        { itemWith ({ { "artist", "cy" }, { "producer_name", "di" } }), "user", "Cy" },
        { itemWith ({ { "producer_name", "di" }, { "username", "ed" } }), "user", "Di" },
        { itemWith ({ { "username", "ed" } }), "user", "Ed" },
        { itemWith ({ { "user_name", "ann" } }), "artist", "Ann" },
        { itemWith ({ { "owned", true }, { "price", 4 } }), "price", "Owned" },
        { itemWith ({ { "price", 0 } }), "price", "Owned" },
        { itemWith ({}), "price", "Owned" },
        { itemWith ({ { "price", 4 } }), "price", "$4" },
        { itemWith ({ { "price", 0.99 } }), "price", "$0.99" },
        { itemWith ({ { "price", 9.5 } }), "price", "$9.50" },
        { itemWith ({ { "price", 10 } }), "price", "$10" },
        { itemWith ({ { "price", "4" }, { "owned", false } }), "price", "$4" },
        { itemWith ({ { "length", 59 } }), "length", "00:59" },
        { itemWith ({ { "length", 75 } }), "length", "01:15" },
        { itemWith ({ { "length", 3600 } }), "length", "1:00:00" },
        { itemWith ({ { "length", 3725 } }), "length", "1:02:05" },
        { itemWith ({ { "bpm", 92.7 } }), "bpm", "92" },
        { itemWith ({ { "preset_name", "warm" } }), "preset", "Warm" },
        { itemWith ({ { "presetName", "cold" } }), "preset", "Cold" },
        { itemWith ({ { "pack", "p" }, { "pack_subdir", "sub" } }), "pack", "Sub" },
        { itemWith ({ { "pack", "p" }, { "pack_name", "named" }, { "pack_subdir", "sub" } }), "pack", "Named" },
        { withPackChild, "pack", "Child Pack" },
        { itemWith ({ { "group", "g" }, { "group_name", "gn" } }), "group", "Gn" },
        { itemWith ({ { "group_subdir", "gs" }, { "group_name", "gn" } }), "group", "Gs" },
        { juce::ValueTree(), "name", "" },
        { juce::ValueTree(), "user", "-" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CellComponent::cellTextFor (c.item, c.column), c.shown) << c.column << " " << c.item.toXmlString();

    // The "pack" child counts only without "pack_name" and "pack_subdir".
    auto named = withPackChild.createCopy();
    // Set on a deep copy, because a plain ValueTree copy would also change the item held in the
    // table of cases.
    named.setProperty ("pack_subdir", "own", nullptr);
    EXPECT_EQ (CellComponent::cellTextFor (named, "pack"), "Own");
}

TEST (CellComponent, TheSourceIsTheFirstKeyPresentAndTheWebAddressTheFirstOneThatIsOne)
{
    const auto api = WebServiceSettings::getApiEndpoint();

    // The two lookups differ on purpose-made items: an empty path still counts as the source,
    // while the address search passes over it to the download link. With no web address at all, an
    // id of 17 builds a download address from the endpoint. An id of 0 counts as none, which
    // leaves the path itself.
    const struct
    {
        juce::ValueTree item;
        const char* source;
        juce::String url;
    } cases[] = {
        { itemWith ({ { "path", "" }, { "download_link", "https://e.com/a.wav" } }), "", "https://e.com/a.wav" },
        { itemWith ({ { "download_link", "nothing" }, { "preview_link", "https://e.com/a_p.mp3" } }), "nothing", "https://e.com/a_p.mp3" },
        { itemWith ({ { "path", "https://e.com/p.wav" } }), "https://e.com/p.wav", "https://e.com/p.wav" },
        { itemWith ({ { "path", "/x/y.wav" }, { "id", 17 } }), "/x/y.wav", api + "audioclip/download/17" },
        { itemWith ({ { "path", "/x/y.wav" }, { "id", 0 } }), "/x/y.wav", "/x/y.wav" },
        { itemWith ({}), "", "" },
    };

    for (const auto& c : cases)
    {
        Cell cell (c.item, "name");
        EXPECT_EQ (cell.cell.getSourceText(), c.source) << c.item.toXmlString();
        EXPECT_EQ (cell.cell.getSourceUrl(), c.url) << c.item.toXmlString();
    }
}

TEST (CellComponent, OnlyAPlainFileNameOfAnAddressStandsForADownload)
{
    // Both "%20" and "+" stand for a space, so the two addresses lead to the same file.
    EXPECT_EQ (CellComponent::downloadsFileFor ("https://e.com/clips/kick%20one.wav"), downloadsFolder.getChildFile ("kick one.wav"));
    EXPECT_EQ (CellComponent::downloadsFileFor ("https://e.com/clips/kick+one.wav"), downloadsFolder.getChildFile ("kick one.wav"));

    // The name has to be judged after decoding: "%2E%2E" becomes "..", and "%2F" and "%5C" become
    // separators inside what looked like one part. Dots alone, an empty name and a zero character
    // are refused too, and the answer is then an empty juce::File.
    for (const auto* address : { "https://e.com/a/..", "https://e.com/a/%2E%2E", "https://e.com/a/.", "https://e.com/..%2F..%2Fsettings", "https://e.com/a%5C..%5Cb", "https://e.com/", "https://e.com/%00.wav" })
        EXPECT_EQ (CellComponent::downloadsFileFor (address), juce::File()) << address;
}

//==============================================================================
TEST (CellComponent, APathIsShownAsItsFolder)
{
    // The cell's text stays the full path; the shortening to the last folder happens in the
    // drawing, so it has to be checked through pixels.
    Cell cell (itemWith ({ { "path", "/Samples/Drums/kick.wav" } }), "path");
    EXPECT_EQ (cell.cell.getCellText(), "/Samples/Drums/kick.wav");

    // What is drawn: "../Drums", the same ink as the text drawn directly.
    juce::Image expected (juce::Image::ARGB, 200, 24, true);
    {
        // The inner block ends the Graphics object's life before the image is compared. The text
        // area is the 200 by 24 cell less 4 pixels on each side.
        juce::Graphics g (expected);
        g.setColour (cell.cell.getTextColour());
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        g.drawText ("../Drums", juce::Rectangle<int> (4, 4, 192, 16), juce::Justification::centredLeft, true);
    }

    EXPECT_LE (testsupport::largestDifference (cell.render(), expected, { 0, 0, 190, 24 }), 2);
}

TEST (CellComponent, AnItemWithoutSourceIsPaleRedAndADownloadedOneGreenYellow)
{
    // The capital H's have thick upright strokes, which give ink() well-filled pixels to find.
    Cell none (itemWith ({ { "name", "HHHHHH" } }), "name");
    EXPECT_EQ (none.cell.getTextColour(), juce::Colour (0xffff0000).withSaturation (0.3f));
    EXPECT_TRUE (isNear (none.ink(), juce::Colour (0xffff0000).withSaturation (0.3f))) << none.ink().toDisplayString (true);

    // A path holding the word "null" counts as no source, just like a missing one.
    Cell nullText (itemWith ({ { "name", "HHHHHH" }, { "path", "null" } }), "name");
    EXPECT_EQ (nullText.cell.getTextColour(), juce::Colour (0xffff0000).withSaturation (0.3f));

    // Its download on disk turns a cell green-yellow and records the file.
    const juce::String link ("https://e.com/cells/HHHH.wav");
    // The download is put in both places the helpers name for this link, before the cell is made.
    // The path recorded later is the one from downloadsFileFor().
    const juce::File local (downloadFileFor (juce::URL (link)));
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    ASSERT_TRUE (local.replaceWithText ("wave"));
    const auto byName = CellComponent::downloadsFileFor (link);
    ASSERT_TRUE (byName.replaceWithText ("wave"));

    auto item = itemWith ({ { "name", "HHHHHH" }, { "download_link", link } });
    Cell downloaded (item, "name");
    EXPECT_TRUE (isNear (downloaded.ink(), juce::Colour (0xffadff2f))) << downloaded.ink().toDisplayString (true);
    // The cell wrote this property into the shared item while it was being made or painted, so the
    // change shows here.
    EXPECT_EQ (item["path"].toString(), byName.getFullPathName());

    // Left on disk, these files would make the same link count as downloaded in a later run.
    local.getParentDirectory().deleteRecursively();
    byName.deleteFile();
}

TEST (CellComponent, AWebSourceNotOnDiskIsDimmedAndALocalOneKeepsItsColour)
{
    const juce::Colour text (0xff6080c0);
    // The text colour has saturation 0.5, so a path that is not a web address brings it down to
    // 0.25.
    const auto pale = text.withSaturation (text.getSaturation() * 0.5f);
    // Brightness goes from about 0.75 to 0.90, below the cap of 1. The factor 0.66 for a file not
    // on disk then takes it to about 0.60.
    const auto linked = text.withBrightness (juce::jmin (1.0f, text.getBrightness() * 1.2f)).withRotatedHue (-0.15f);

    Cell local (itemWith ({ { "name", "a" }, { "path", "/nowhere/a.wav" } }), "name");
    EXPECT_EQ (local.cell.getTextColour(), pale);

    Cell remote (itemWith ({ { "name", "a" }, { "download_link", "https://e.com/cells/missing.wav" } }), "name");
    EXPECT_EQ (remote.cell.getTextColour(), linked.withBrightness (linked.getBrightness() * 0.66f));
    // Nothing was found on disk, so no path may be recorded in the item.
    EXPECT_FALSE (remote.cell.getItem().hasProperty ("path"));
}

TEST (CellComponent, UnderThePointerTheTextTurnsInHueAndBrightens)
{
    const juce::Colour text (0xff6080c0);
    const auto pale = text.withSaturation (text.getSaturation() * 0.5f);

    Cell cell (itemWith ({ { "name", "a" }, { "path", "/nowhere/a.wav" } }), "name");
    // The cell needs a native window of its own, because the mouse events are sent through its
    // peer.
    cell.cell.addToDesktop (0);
    cell.cell.setVisible (true);
    const auto moveTo = [&] (juce::Point<int> where)
    {
        // The pointer is moved and a matching event is sent as well, so position and event agree;
        // pumping then lets the messages be handled before the colour is read.
        juce::Desktop::setMousePosition (cell.cell.localPointToGlobal (where));
        testsupport::sendMouseThroughPeer (cell.cell, where, {});
        pumpMessages (20);
    };

    moveTo ({ 20, 10 });
    // The hover change starts from the pale colour, not the plain text colour: an eighth of a turn
    // in hue, then brightness from about 0.75 to 0.94.
    const auto turned = pale.withRotatedHue (0.125f);
    EXPECT_EQ (cell.cell.getTextColour(), turned.withBrightness (juce::jmin (1.0f, turned.getBrightness() * 1.25f)));

    // This point is far outside the 200 by 24 cell, so the hover colour must be gone again.
    moveTo ({ 500, 400 });
    EXPECT_EQ (cell.cell.getTextColour(), pale);
}

//==============================================================================
TEST (CellComponent, TheBuyButtonShowsOnlyInThePriceColumnAndOnlyForWhatIsForSale)
{
    Cell other (itemWith ({ { "price", 4 } }), "name");
    // In another column the button is not merely hidden: it has no parent at all, even though this
    // item has a price.
    EXPECT_EQ (other.cell.getBuyButton().getParentComponent(), nullptr);

    // An item is for sale when its price is above zero and it is not owned. Otherwise the button
    // stays visible but disabled.
    const struct
    {
        juce::ValueTree item;
        bool enabled;
    } cases[] = {
        { itemWith ({ { "price", 4 } }), true },
        { itemWith ({ { "price", 4 }, { "owned", true } }), false },
        { itemWith ({ { "price", 0 } }), false },
        { itemWith ({}), false },
        { itemWith ({ { "price", 0.99 } }), true },
    };

    for (const auto& c : cases)
    {
        // The capital letter is deliberate input: the column is recognised as the price column in
        // this spelling as well as in lower case.
        Cell cell (c.item, "Price");
        EXPECT_TRUE (cell.cell.getBuyButton().isVisible());
        EXPECT_EQ (cell.cell.getBuyButton().getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
        // The cell is painted before the enabled state is read, the same order that buy() keeps
        // before its click.
        cell.render();
        EXPECT_EQ (cell.cell.getBuyButton().isEnabled(), c.enabled) << c.item.toXmlString();
    }
}

//==============================================================================
class CellPurchases : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the service is used right after it. The default reply
        // gives requests without a reply of their own valid JSON, and closing windows keeps
        // earlier notifications out of this test.
        WebServiceFixture::SetUp();
        service.setDefaultReply (Reply::json ("{}"));
        notificationwindows::closeAll();
    }

    void TearDown() override
    {
        // Windows are closed while the fixture is still up, in the reverse order of SetUp().
        notificationwindows::closeAll();
        WebServiceFixture::TearDown();
    }

    /** Clicks the cell's buy button and waits for the table's queued
        requests to be answered. */
    void buy (Cell& cell)
    {
        cell.render();
        cell.cell.getBuyButton().triggerClick();
        // triggerClick() posts its click as a message. Without this pumping, the wait below could
        // find the thread not yet running and return before anything was bought.
        pumpMessages (20);
        pumpUntil ([&]
                   { return ! cell.table.getAdaptor().isThreadRunning(); },
                   10000);
    }

    // Signs in a user for the length of each test; the id 12 and the email turn up again in the
    // fields of the requests.
    const ScopedUserData user { juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }) };
};

TEST_F (CellPurchases, TheBuyButtonBuysByTheSearchTypeAndShowsThePurchasesTexts)
{
    // The search type picks the path, and an item without one is bought as a clip. The service's
    // error message is shown word for word, an unreadable answer gives the general failure text,
    // and in neither case does the item become owned.
    const struct
    {
        const char* what;
        juce::NamedValueSet item;
        const char* path;
        Reply answer;
        const char* shown;
        bool owned;
    } cases[] = {
        { "a preset", { { "searchtype", "presets" }, { "id", 5 }, { "price", 4 } }, "/presets/purchase/", Reply::json (R"({"balance": 3})"), "Purchase Complete!", true },
        { "a clip", { { "searchtype", "clips" }, { "id", 6 }, { "price", 4 } }, "/clips/purchase", Reply::json (R"({"balance": 3})"), "Purchase Complete!", true },
        { "a refusal", { { "searchtype", "presets" }, { "id", 5 }, { "price", 4 } }, "/presets/purchase/", Reply::json (R"({"error_message": "Low Balance"})"), "Low Balance", false },
        { "no answer", { { "id", 6 }, { "price", 4 } }, "/clips/purchase", Reply::json ("not json"), "Purchase Failed!", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case expects exactly one request to its path, and two of them share each path, so
        // the earlier requests must be cleared.
        service.clearRequests();
        service.setReply (c.path, c.answer);

        Cell cell (itemWith (c.item), "price");
        buy (cell);

        EXPECT_EQ (service.requestCountTo (c.path), 1u);
        EXPECT_EQ (notificationwindows::shownSoon(), c.shown);
        // The default of false makes a missing property count as not owned, so a failed purchase
        // need not write one.
        EXPECT_EQ ((bool) cell.cell.getItem().getProperty ("owned", false), c.owned);
        // Closed before the next case, whose check would otherwise meet this notification.
        notificationwindows::closeAll();
    }

    // Another search type, or no id without one, buys nothing.
    service.clearRequests();
    Cell packs (itemWith ({ { "searchtype", "packs" }, { "id", 5 }, { "price", 4 } }), "price");
    buy (packs);
    Cell noId (itemWith ({ { "price", 4 } }), "price");
    buy (noId);
    // One count covers both purchases, and it takes in requests to every path, not just the two
    // purchase paths.
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (CellPurchases, AClipPurchaseAlwaysReportsItAndAsksForTheClip)
{
    // One answer accepts the purchase and the other refuses it; the two follow-up requests must be
    // sent either way.
    for (const auto* answer : { R"({"balance": 3})", R"({"error_message": "Low Balance"})" })
    {
        SCOPED_TRACE (answer);
        service.clearRequests();
        service.setReply ("/clips/purchase", Reply::json (answer));

        ValueTreeTable table (juce::ValueTree ("results"));
        table.purchaseClip (9);
        // The assertion also guards the lookups below, which read the first element of each list
        // and need it to be there.
        ASSERT_TRUE (pumpUntil ([this]
                                { return service.requestCountTo ("/presets/GM_asset_purchased/") == 1
                                         && service.requestCountTo ("/audioclip/get_audio_info/") == 1; }));

        const auto report = service.requestsTo ("/presets/GM_asset_purchased/");
        // The report identifies the buyer by user id, while the request for the clip sends the
        // email; both carry the clip's id, 9.
        EXPECT_EQ (fieldsOf (report[0]), (Fields { { "user_id", "12" }, { "id", "9" } }));
        const auto info = service.requestsTo ("/audioclip/get_audio_info/");
        EXPECT_EQ (fieldsOf (info[0]), (Fields { { "id", "9" }, { "email", "ann@example.com" } }));

        // Lets the table's thread finish before the table is destroyed and before the next round
        // clears the requests, so that a late one is not counted there.
        pumpUntil ([&]
                   { return ! table.getAdaptor().isThreadRunning(); },
                   10000);
        notificationwindows::closeAll();
    }
}
