// The result cell's mouse handling and the administrators' item menu against
// the stand-in service: clicks for users and administrators, the pack list,
// deleting and moving a preset with every kind of answer, and the drag.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "editor/StyleSheet.h"
#include "presets/CellComponent.h"
#include "presets/FetchJsonTree.h"
#include "presets/ValueTreeTable.h"
#include "shared/EngineLook.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
using standin::Reply;

// The packs cover the three cases the menu tells apart: "Keys" is the pack of presetItem(), "Bass"
// is another usable one, and "Far" has an id too large for the results set aside for packs.
const char* packList = R"({"packs": [{"id": 3, "name": "Keys"}, {"id": 4, "name": "Bass"}, {"id": 1200, "name": "Far"}]})";

juce::ValueTree presetItem()
{
    // Each call builds a new tree, so a test that changes its item leaves the others alone. The
    // four properties matter by number and order: the admin menu lists them after "Delete".
    return juce::ValueTree ("object", { { "id", 77 }, { "name", "Warm Pad" }, { "pack", "Keys" }, { "path", "/tmp/warm.fx" } });
}

/** The entries of a menu by result id: text and tick, sub-menus by name. */
struct MenuEntries
{
    explicit MenuEntries (const juce::PopupMenu& menu)
    {
        // Reads the menu without opening it. The iterator stays on one level, so each sub-menu is
        // read by a nested MenuEntries. Sub-menus and separators are left out of order, whose size
        // therefore counts plain entries alone.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& entry = it.getItem();

            if (entry.subMenu != nullptr)
                subMenus[entry.text] = std::make_shared<MenuEntries> (*entry.subMenu);
            else if (! entry.isSeparator)
                order.push_back ({ entry.itemID, entry.text, entry.isTicked, entry.isEnabled });
        }
    }

    struct Entry
    {
        int id;
        juce::String text;
        bool ticked;
        bool enabled;
    };

    std::vector<Entry> order;
    std::map<juce::String, std::shared_ptr<MenuEntries>> subMenus;
};

/** A table with one row of the item, shown on a window. */
struct Shown
{
    explicit Shown (juce::ValueTree item = presetItem())
    {
        // The look is put in place before the table is built, and the item is in the tree before
        // the table reads it. The table then goes on the desktop, because the mouse helpers send
        // their events through a window's peer.
        ensureStyleSheetIsDefault();
        results.appendChild (item, nullptr);
        table = std::make_unique<ValueTreeTable> (results);
        table->setColumns ({ "name", "user_name" });
        table->setBounds (0, 0, 400, 200);
        table->addToDesktop (0);
        table->setVisible (true);
        pumpMessages (20);
    }

    // Column ids count from 1 and rows from 0, so this is the "name" cell of the single row. It is
    // looked up anew at each call, as a table may exchange its cell components.
    CellComponent& cell() { return *dynamic_cast<CellComponent*> (table->table.getCellComponent (1, 0)); }

    /** A press and release; each at a place of its own, so that two in a
        row are no double click. */
    void press (juce::ModifierKeys button)
    {
        // The x position runs through 10, 40, 70 and 100 and then starts again, while y stays
        // within the first row.
        const juce::Point<int> where (10 + 30 * (presses++ % 4), 8);
        testsupport::sendMouseThroughPeer (cell(), where, button);
        // No button held at the same place is the release.
        testsupport::sendMouseThroughPeer (cell(), where, {});
        pumpMessages (20);
    }

    int presses = 0;

    juce::ValueTree results { "results" };
    std::unique_ptr<ValueTreeTable> table;
};

juce::ValueTree administrator()
{
    // The address is the first of the default administrators, which gives the account its rights.
    // The delete request has to carry the same address.
    return juce::ValueTree ("userData", { { "email", MySharedData::defaultAdministrators[0] }, { "id", 1 } });
}
} // namespace

class CellMenu : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        // The base prepares the service before any reply is set. The default "{}" gives requests
        // without a prepared reply something that parses, and closing the notification windows
        // keeps an earlier test's message out of this one.
        WebServiceFixture::SetUp();
        service.setDefaultReply (Reply::json ("{}"));
        service.setReply ("/presets/list_packs/", Reply::json (packList));
        notificationwindows::closeAll();
    }

    void TearDown() override
    {
        // A menu left open by a failed check would reach into the next test. The messages of its
        // dismissal run here, before the base class is torn down.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (20);
        notificationwindows::closeAll();
        WebServiceFixture::TearDown();
    }

    static CellComponent::MenuSubject subjectOf (CellComponent& cell)
    {
        // Copies the id and the name at the time of the call, so the subject still names the same
        // preset after the cell has been given another item.
        return { cell.getItem(), cell.getItem()["id"], cell.getItem()["name"].toString() };
    }
};

//==============================================================================
TEST_F (CellMenu, AClickSelectsSilentlyAndOnlyAnAdministratorsRightClickOpensTheMenu)
{
    const ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }));
    Shown shown;
    // Counts the table's change messages. It has to stay at 0 through all the clicks below, since
    // a click selects without telling the listeners.
    ChangeCounter heard (*shown.table);

    shown.press (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (shown.table->table.getSelectedRow (0), 0);
    EXPECT_EQ (shown.table->getFocusedItem()["name"].toString(), "Warm Pad");

    // Clears the selection of the left click first; otherwise the next check would pass even if
    // the right click selected nothing.
    shown.table->selectItem ({}, false);
    shown.press (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (shown.table->getFocusedItem()["name"].toString(), "Warm Pad") << "a user's right click selects";
    // The call returns whether a menu was open, so it serves as the check and closes the menu at
    // the same time.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (service.requestCountTo ("/presets/list_packs/"), 0u);
    // Change messages arrive asynchronously. Without this wait a count of 0 would prove nothing.
    pumpMessages (50);
    EXPECT_EQ (heard.count, 0);

    const ScopedUserData admin (administrator());
    shown.press (juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (service.requestCountTo ("/presets/list_packs/"), 1u);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ (fieldsOf (service.requestsTo ("/presets/list_packs/")[0]), (Fields { { "product", "Zembla" } }));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (50);
    EXPECT_EQ (heard.count, 0);
}

TEST_F (CellMenu, TheMenuListsThePacksTickedForTheItemsOwnThenDeleteAndTheProperties)
{
    const auto answer = fetchJsonTree (API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", "Zembla"));
    EXPECT_EQ (answer.text, packList);
    // Passing true includes the parameters in the text, so the product is compared too.
    EXPECT_EQ (answer.url.toString (true), API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", "Zembla").toString (true));

    const MenuEntries menu (CellComponent::buildAdminMenu (presetItem(), answer.tree.getChildWithName ("packs")));

    ASSERT_EQ (menu.subMenus.count ("Packs"), 1u);
    const auto& packs = menu.subMenus.at ("Packs")->order;
    ASSERT_EQ (packs.size(), 3u);
    // A pack's result is 1000 plus its id: 3 gives 1003 and 4 gives 1004.
    EXPECT_EQ (packs[0].id, 1003);
    EXPECT_EQ (packs[0].text, "Keys");
    // The tick comes from the item's "pack" property, which holds the name "Keys" and not an id.
    EXPECT_TRUE (packs[0].ticked);
    EXPECT_EQ (packs[1].id, 1004);
    EXPECT_FALSE (packs[1].ticked);
    // 1000 + 1200 would be 2200, among the results from 2000 on that belong to the properties.
    EXPECT_FALSE (packs[2].enabled) << "an id past 999 has no result of its own";

    ASSERT_EQ (menu.order.size(), 5u);
    EXPECT_EQ (menu.order[0].id, 1);
    EXPECT_EQ (menu.order[0].text, "Delete");
    // Properties are numbered from 2000 in the order of the tree, so the four of this item end at
    // 2003.
    EXPECT_EQ (menu.order[1].id, 2000);
    EXPECT_EQ (menu.order[1].text, "id: 77");
    EXPECT_EQ (menu.order[4].text, "path: /tmp/warm.fx");
}

TEST_F (CellMenu, AnUnreachableServiceStillGivesEmptyPacksDeleteAndTheProperties)
{
    // Nothing listens on this port, so the request fails without leaving the machine.
    WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/");
    const auto answer = fetchJsonTree (API_Adaptor::apiUrl ("presets/list_packs/"));
    EXPECT_TRUE (answer.text.isEmpty());
    // With no children, the look-up of "packs" below yields an invalid tree, and the menu has to
    // be built from that as well.
    EXPECT_EQ (answer.tree.getNumChildren(), 0);

    const MenuEntries menu (CellComponent::buildAdminMenu (presetItem(), answer.tree.getChildWithName ("packs")));
    ASSERT_EQ (menu.subMenus.count ("Packs"), 1u);
    EXPECT_TRUE (menu.subMenus.at ("Packs")->order.empty());
    EXPECT_EQ (menu.order.size(), 5u);

    // An invalid item: "Delete" alone.
    EXPECT_EQ (MenuEntries (CellComponent::buildAdminMenu ({}, {})).order.size(), 1u);
}

//==============================================================================
TEST_F (CellMenu, DeleteSendsThePresetAndEmptiesTheCellOnlyWhenTheServiceTookIt)
{
    const ScopedUserData admin (administrator());

    // An empty shown text stands for no message window. Only the first answer counts as success;
    // an error without a text, an answer that does not parse and a status of 500 share one
    // fallback message.
    const struct
    {
        const char* what;
        Reply answer;
        const char* shown;
        bool deleted;
    } cases[] = {
        { "taken", Reply::json (R"({"status": "ok"})"), "", true },
        { "refused", Reply::json (R"({"error_message": "Not yours"})"), "Not yours", false },
        { "refused without a text", Reply::json (R"({"error_message": ""})"), "connection error", false },
        { "not JSON", Reply::json ("<html>"), "connection error", false },
        { "a server error", Reply::json ("", 500), "connection error", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The requests of the previous case would otherwise be counted in the size check below.
        service.clearRequests();
        service.setReply ("/presets/delete/", c.answer);
        // Every case needs a fresh table, because a successful delete empties the cell.
        Shown shown;
        auto& cell = shown.cell();

        // Hands the result straight to the handler, with no menu opened. The request has been made
        // by the time the call returns, so it can be read without pumping messages.
        CellComponent::onAdminMenuResult (CellComponent::deleteResult, &cell, subjectOf (cell));

        const auto sent = service.requestsTo ("/presets/delete/");
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (fieldsOf (sent[0]),
                   (Fields { { "id", "77" }, { "preset_name", "Warm Pad" }, { "email", MySharedData::defaultAdministrators[0].toStdString() } }));
        EXPECT_EQ (notificationwindows::shownSoon(), c.shown);
        // A deleted preset leaves an invalid item in the cell, which then draws no text. The
        // results tree keeps its child.
        EXPECT_EQ (! cell.getItem().isValid(), c.deleted);
        EXPECT_EQ (cell.getCellText(), c.deleted ? "" : "Warm Pad");
        EXPECT_EQ (shown.results.getNumChildren(), 1) << "the row stays";
        notificationwindows::closeAll();
    }
}

TEST_F (CellMenu, TheMenusResultActsOnTheItemOfItsOpeningEvenWhenTheCellIsGone)
{
    const ScopedUserData admin (administrator());
    Shown shown;
    // Taken while the cell still shows "Warm Pad", as happens when the menu opens.
    const auto subject = subjectOf (shown.cell());

    // The table gave the cell another row meanwhile: the cell keeps it.
    auto other = juce::ValueTree ("object", { { "id", 5 }, { "name", "Other" } });
    shown.cell().setItem (other);
    CellComponent::onAdminMenuResult (CellComponent::deleteResult, &shown.cell(), subject);
    // Trees compare by identity, so this asks for the very same node and not for one with equal
    // contents.
    EXPECT_EQ (shown.cell().getItem(), other);
    EXPECT_EQ (service.requestsTo ("/presets/delete/")[0].formField ("preset_name"), "Warm Pad");

    // The cell was deleted: the request still names the item, nothing else.
    service.clearRequests();
    // A SafePointer that was never set is null, just like one whose component has been deleted.
    juce::Component::SafePointer<CellComponent> gone;
    // 1003 is the result of pack 3, so the handler takes 1000 off again for pack_id.
    CellComponent::onAdminMenuResult (1003, gone, subject);
    const auto sent = service.requestsTo ("/presets/add_preset_to_pack/");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (fieldsOf (sent[0]), (Fields { { "preset_id", "77" }, { "pack_id", "3" } }));

    // Dismissing the menu or choosing a property sends nothing.
    service.clearRequests();
    // 0 is what a dismissed menu returns; 2000 and 2003 are the first and the last property of the
    // item.
    for (const auto result : { 0, 2000, 2003 })
        CellComponent::onAdminMenuResult (result, &shown.cell(), subject);
    pumpMessages (50);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (CellMenu, AResultAfterTheAccountStoppedBeingAnAdministratorsDoesNothing)
{
    Shown shown;
    // The account is an ordinary user's when the results arrive. The rights are checked then, and
    // not only when the menu opens.
    const ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }));
    CellComponent::onAdminMenuResult (CellComponent::deleteResult, &shown.cell(), subjectOf (shown.cell()));
    CellComponent::onAdminMenuResult (1003, &shown.cell(), subjectOf (shown.cell()));
    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_TRUE (shown.cell().getItem().isValid());
}

//==============================================================================
TEST_F (CellMenu, ADragStartsAfterTenPixelsWithTheItemsSourceAndTitle)
{
    // The path comes first, an empty path gives way to the preview link, and an item with neither
    // still starts a drag that carries an empty text.
    const struct
    {
        const char* what;
        juce::ValueTree item;
        const char* carried;
    } cases[] = {
        { "the path", presetItem(), "/tmp/warm.fx" },
        { "the link", juce::ValueTree ("object", { { "name", "n" }, { "path", "" }, { "preview_link", "https://e.com/p.mp3" } }), "https://e.com/p.mp3" },
        { "nothing", juce::ValueTree ("object", { { "id", 3 } }), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Shown shown (c.item);
        auto& cell = shown.cell();

        testsupport::sendMouseThroughPeer (cell, { 10, 8 }, juce::ModifierKeys::leftButtonModifier);
        // Nine pixels from the press at x 10 is still a click; the next move, to x 20, makes the
        // ten that start the drag.
        testsupport::sendMouseThroughPeer (cell, { 19, 8 }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_FALSE (cell.isDragAndDropActive());

        testsupport::sendMouseThroughPeer (cell, { 20, 8 }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (cell.isDragAndDropActive());
        EXPECT_EQ (cell.getCurrentDragDescription().toString(), c.carried);

        testsupport::sendMouseThroughPeer (cell, { 20, 8 }, {});
        // The drag may end some time after the release, so the check waits for it.
        EXPECT_TRUE (pumpUntil ([&]
                                { return ! cell.isDragAndDropActive(); }));
        pumpMessages (300);
    }
}

TEST (CellDragImage, ThePictureShowsTheTitleOrTheNameInABevelledBox)
{
    ensureStyleSheetIsDefault();
    ValueTreeTable table (juce::ValueTree ("results"));

    const auto textInk = [&] (juce::ValueTree item)
    {
        CellComponent cell (table, item, "name");
        cell.setColour (StyleSheet::panelColourId, juce::Colours::black);
        cell.setColour (StyleSheet::textColourId, juce::Colours::white);
        cell.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff0000ff));
        const auto image = cell.createDragImage();
        // The picture has a fixed size, whatever the length of the text.
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
        EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xff0000ff)) << "the outline";
        // Pure blue has a brightness of 1 too and would pass as ink, so two pixels are cut off
        // each side to leave the outline out. What stays bright is the white text.
        return testsupport::inkBounds (image.getClippedImage ({ 2, 2, 196, 16 }), [] (juce::Colour c)
                                       { return c.getBrightness() > 0.8f; });
    };

    EXPECT_FALSE (textInk (juce::ValueTree ("object", { { "title", "Loop" } })).isEmpty());
    EXPECT_FALSE (textInk (juce::ValueTree ("object", { { "name", "Pad" } })).isEmpty());
    // With neither a title nor a name the box is drawn without text.
    EXPECT_TRUE (textInk (juce::ValueTree ("object", { { "id", 3 } })).isEmpty());
}
