// The result columns view: following the results tree, the "more" rules and
// when the button shows, paging at the end of the rows, presses on tiles and
// rows (selection, the edge download or purchase, double clicks), the pack id
// correction of rows of other packs, and the administrators' popup.

#include "LibraryClientFixture.h"
#include "NotificationWindows.h"
#include "TestSupport.h"
#include "core/DownloadTargets.h"
#include "core/InternalPlugin.h"
#include "core/SharedHeader.h"
#include "presets/BrowserTrees.h"
#include "presets/SearchCols_PackItem.h"
#include "presets/SearchCols_PresetItem.h"
#include "shared/EngineLook.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
using standin::Reply;

/** A processor that notes what the view asks it to load or open. */
class RecordingPlugin final : public InternalPlugin
{
public:
    // The flag is cleared before finishConstruction runs. The double click test compares the whole
    // list of loaded names, so a default preset loaded on the side would show up there as an extra
    // entry.
    RecordingPlugin()
        : InternalPlugin (defaultBuses())
    {
        loadDefaultPresetOnFirstBlock = false;
        finishConstruction();
    }

    // Background work has to end in this destructor, while the overrides below still exist. Once
    // this body has returned, a virtual call would no longer reach them.
    ~RecordingPlugin() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Columns Test"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    // Both overrides note the request and do nothing else, so the tests can name presets and files
    // that could not really be loaded.
    void loadPreset (const juce::String& name) override { loaded.add (name); }
    void openMediaFile (const juce::String& path) override { opened.add (path); }

    // Requests are kept in the order they came and repeats are kept too, so comparing the joined
    // list also proves that nothing was asked twice.
    juce::StringArray loaded, opened;
};

// Builds a row as the results tree holds it. The extra properties are set last, so a "name" or
// "pack" among them would replace the one given as an argument.
juce::ValueTree itemNode (const juce::String& name, const juce::String& pack, juce::NamedValueSet extra = {})
{
    juce::ValueTree item ("Preset", { { "name", name }, { "pack", pack } });

    for (const auto& property : extra)
        item.setProperty (property.name, property.value, nullptr);

    return item;
}

/** A pack node with a "presets" group of that many rows. */
juce::ValueTree packWithRows (const juce::String& name, int id, int rows)
{
    // The "presets" group is the sole child of the pack node, which is why the tests can reach the
    // rows' group with getChild (0).
    juce::ValueTree pack ("pack", { { "name", name }, { "id", id } });
    juce::ValueTree presets ("presets");

    // Names and ids follow from the pack: "Keys" with id 7 gets Keys0, Keys1, Keys2 with ids 700,
    // 701, 702, and "All" with id -1 gets All0 and All1 with ids -100 and -99.
    for (int i = 0; i < rows; ++i)
        presets.appendChild (itemNode (name + juce::String (i), name, { { "id", 100 * id + i } }), nullptr);

    pack.appendChild (presets, nullptr);
    return pack;
}

/** The view on a window of its own, following a results tree with "All" (id
    -1), "Keys" (id 7) and "Bass" (id 8). */
struct View
{
    // The number of "Keys" rows decides whether the row list needs a scroll bar: at a height of
    // 400, the tests count on 3 rows fitting and on 60 rows not fitting.
    explicit View (int keysRows = 3, int height = 400)
    {
        ensureStyleSheetIsDefault();
        juce::ValueTree packs ("packs");
        packs.appendChild (packWithRows ("All", -1, 2), nullptr);
        packs.appendChild (packWithRows ("Keys", 7, keysRows), nullptr);
        packs.appendChild (packWithRows ("Bass", 8, 2), nullptr);
        results = juce::ValueTree ("Results");
        results.appendChild (packs, nullptr);

        // The view gets a plain pointer to the plugin, so the plugin must outlive it.
        view = std::make_unique<SearchCols> (&plugin);
        view->setResultsTree (results);
        view->setBounds (0, 0, 400, height);
        // The window gives the view a native peer. press() sends its mouse events through that
        // peer, so without this step, and without being visible, the view could not be pressed.
        view->addToDesktop (0);
        view->setVisible (true);
        // The columns are filled and laid out directly, and the short pump then lets queued
        // updates run, so a test starts from a settled view.
        view->refreshColumns();
        view->resized();
        pumpMessages (20);
    }

    // The view goes first, while the tree it follows and the plugin it points to still exist. The
    // member order below gives the same sequence, so keep the view declared last.
    ~View() { view.reset(); }

    // Looked up on each call, because a test may assign a new tree to results; a stored node would
    // go on pointing into the old one.
    juce::ValueTree packs() { return results.getChildWithName ("packs"); }
    // The pointer is dereferenced unchecked, here and in row(), so the index must be below the
    // column's current count.
    SearchCols::PackColumn::PackItem& tile (int i) { return *view->getPackColumn().getTile (i); }
    SearchCols::PresetColumn::PresetItem& row (int i) { return *view->getPresetColumn().getRow (i); }

    // A full click: down with the given button, then up at the same spot with no button held. The
    // pump afterwards runs what the click has posted to the message thread. The position is
    // relative to the component.
    void press (juce::Component& c, juce::Point<int> where, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        testsupport::sendMouseThroughPeer (c, where, button);
        testsupport::sendMouseThroughPeer (c, where, {});
        pumpMessages (20);
    }

    // The point (10, 10) lies on the tile's own surface, away from its button, so the press
    // selects the tile.
    void pressTile (int i) { press (tile (i), { 10, 10 }); }

    // Calls the view's handler directly with an event whose origin is the child component and
    // whose click count is 2. No press goes before it, so the selection stays as it was.
    void doubleClick (juce::Component& c, juce::Point<float> where)
    {
        view->mouseDoubleClick (testsupport::mouseEventOn (c, where, where, juce::ModifierKeys::leftButtonModifier, 2));
    }

    RecordingPlugin plugin;
    juce::ValueTree results;
    std::unique_ptr<SearchCols> view;
};

// Puts the client in the state of a preset search that has reached the given page. Fields not
// named here keep their defaults.
API_SearchQuery queryOf (const juce::String& search, int packId, int page, int pageCount)
{
    API_SearchQuery q;
    q.search = search;
    q.packId = packId;
    q.page = page;
    q.pageCount = pageCount;
    q.kind = kindPresets;
    return q;
}
} // namespace

// The tests judge downloads by whether a file exists, so the downloads folder is emptied before
// and after each of them; a file left by one test would change the path another one takes.
class SearchColsTest : public LibraryClientFixture
{
protected:
    void SetUp() override
    {
        LibraryClientFixture::SetUp();
        downloadsFolder.deleteRecursively();
    }

    void TearDown() override
    {
        // The client must come to rest before the folder is deleted, or a download still under way
        // could write into it again.
        idle();
        notificationwindows::closeAll();
        downloadsFolder.deleteRecursively();
        LibraryClientFixture::TearDown();
    }
};

//==============================================================================
TEST_F (SearchColsTest, FollowsTheResultsTreeAndEmptiesOnANewSearch)
{
    View v;
    auto& packColumn = v.view->getPackColumn();
    auto& presetColumn = v.view->getPresetColumn();

    ASSERT_EQ (packColumn.getNumTiles(), 3);
    // No tile has been pressed yet: the first pack is selected by default, and its two rows fill
    // the other column.
    EXPECT_EQ (packColumn.getSelectedPack()["name"].toString(), "All");
    EXPECT_EQ (presetColumn.getNumRows(), 2);
    EXPECT_FALSE (presetColumn.getMoreButton().isVisible()) << "the button starts hidden";

    // A pack and a row of the selected pack arrive; the view catches up on
    // the message thread.
    v.packs().appendChild (packWithRows ("Pads", 9, 1), nullptr);
    // This is the group of "All", the selected pack. The row is shown because of the group it sits
    // in, although its own "pack" property says "Keys".
    v.packs().getChild (0).getChild (0).appendChild (itemNode ("new", "Keys"), nullptr);
    // Still 3 straight after the change: tree changes are gathered and handled later, so several
    // additions need not rebuild the column one by one. A test that reads the columns must pump
    // messages first.
    EXPECT_EQ (packColumn.getNumTiles(), 3);
    pumpMessages (50);
    EXPECT_EQ (packColumn.getNumTiles(), 4);
    EXPECT_EQ (presetColumn.getNumRows(), 3);

    // Viewports and layout.
    EXPECT_EQ (v.view->getPackView().getBounds(), juce::Rectangle<int> (0, 0, 200, 400));
    // The width of 400 is split in half, so the rows begin at x = 200.
    EXPECT_EQ (v.view->getPresetView().getBounds(), juce::Rectangle<int> (200, 0, 200, 400));
    EXPECT_FALSE (v.view->getPackView().isHorizontalScrollBarShown());

    // Assigning to the same ValueTree variable redirects its listeners to the new tree. The view
    // empties during the assignment, as the checks below run without pumping messages.
    v.results = juce::ValueTree ("Results");
    EXPECT_EQ (packColumn.getNumTiles(), 0);
    EXPECT_EQ (presetColumn.getNumRows(), 0);
    EXPECT_FALSE (packColumn.getSelectedPack().isValid());
    EXPECT_FALSE (presetColumn.getSelectedItem().isValid());

    juce::ValueTree packs ("packs");
    v.results.appendChild (packs, nullptr);
    packs.appendChild (packWithRows ("All", -1, 1), nullptr);
    pumpMessages (50);
    EXPECT_EQ (packColumn.getNumTiles(), 1) << "the redirected tree is followed";
}

TEST_F (SearchColsTest, MoreFollowsItsFourRules)
{
    // nextPage goes on with the current query and keeps its text and pack. explore starts afresh
    // on the selected tile's pack, with no text and at page 0.
    enum Outcome
    {
        nextPage,
        explore
    };

    struct Row
    {
        const char* what;
        int tile; // 0 "All" (-1), 1 "Keys" (7)
        const char* search;
        int queryPack;
        Outcome outcome;
    };

    const std::vector<Row> rows {
        { "All with search text: the search's next page", 0, "pad", 5, nextPage },
        { "another pack than the query's: explore it", 1, "", 5, explore },
        { "the query's pack with search text: explore it", 1, "pad", 7, explore },
        { "the query's pack without search text: next page", 1, "", 7, nextPage },
        { "All, no text, query on all: next page", 0, "", -1, nextPage },
        { "All, no text, query on a pack: explore with -1", 0, "", 5, explore },
    };

    View v;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The request of the previous round must be over before the query is overwritten, so that
        // its answer cannot touch the state of this round.
        idle();
        v.view->getPackColumn().setSelectedPack (v.tile (row.tile).getPack());
        // Page 1 of 3 in all rows, so a next page exists each time and the outcome depends on
        // tile, text and query pack alone.
        libraryClient().currentQuery = queryOf (row.search, row.queryPack, 1, 3);

        // triggerClick posts the click instead of running it, so the query changes during the pump
        // and not on this line.
        v.view->getPresetColumn().getMoreButton().triggerClick();
        pumpMessages (20);

        const auto& q = libraryClient().currentQuery;

        if (row.outcome == nextPage)
        {
            // The page goes from 1 to 2 and the pack stays the query's own: in the first row it is
            // still 5, although "All" is selected.
            EXPECT_EQ (q.page, 2);
            EXPECT_EQ (q.packId, row.queryPack);
            EXPECT_EQ (q.search, juce::String (row.search));
        }
        else
        {
            // The text is dropped even when the pack stays the same: in the third row "pad" on
            // pack 7 becomes an empty search on pack 7.
            EXPECT_EQ (q.page, 0);
            EXPECT_EQ (q.packId, row.tile == 0 ? -1 : 7);
            EXPECT_TRUE (q.search.isEmpty());
        }
    }
}

TEST_F (SearchColsTest, ATilePressListsItsRowsAndShowsMoreByRulesABAndC)
{
    struct Row
    {
        const char* what;
        int keysRows; // many rows make the rows' scroll bar visible
        const char* search;
        int queryPack;
        int page, pages;
        bool shown;
    };

    // The pressed tile has id 7. In A the query is on pack 5, so the button shows although page 1
    // of 1 is the last. With the query on 7 and pages left, 3 rows show it and 60 rows hide it,
    // unless there is search text. On the last page, 3 of 3 or 2 of 2, it stays hidden.
    const std::vector<Row> rows {
        { "A: the pack's own contents not asked yet", 3, "", 5, 1, 1, true },
        { "B: the query's pack has more pages and no scroll bar", 3, "", 7, 1, 3, true },
        { "not B: a scroll bar", 60, "", 7, 1, 3, false },
        { "C: search text and more pages, scroll bar or not", 60, "pad", 7, 1, 3, true },
        { "none: last page", 3, "pad", 7, 3, 3, false },
        { "none: last page of the query's pack", 3, "", 7, 2, 2, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A fresh view for each row, because the number of "Keys" rows is fixed when the tree is
        // built.
        View v (row.keysRows);
        // The query has to be in place before the press, since the press decides whether the
        // button shows.
        libraryClient().currentQuery = queryOf (row.search, row.queryPack, row.page, row.pages);
        // A row of "All" is selected first, so that the later check for an empty selection proves
        // that the press cleared it.
        v.view->getPresetColumn().setSelectedItem (v.view->getPresetColumn().getGroup().getChild (0));

        v.pressTile (1);

        EXPECT_EQ (v.view->getPackColumn().getSelectedPack(), v.tile (1).getPack());
        EXPECT_TRUE (v.tile (1).isSelected());
        // ValueTree compares by identity, so this demands the very group node of the pressed pack
        // and not an equal copy.
        EXPECT_EQ (v.view->getPresetColumn().getGroup(), v.tile (1).getPack().getChild (0));
        EXPECT_EQ (v.view->getPresetColumn().getNumRows(), row.keysRows);
        EXPECT_FALSE (v.view->getPresetColumn().getSelectedItem().isValid());
        EXPECT_EQ (v.view->getPresetColumn().getMoreButton().isVisible(), row.shown);
        EXPECT_EQ (v.view->getPresetView().getViewPositionY(), 0);
        idle();
    }
}

TEST_F (SearchColsTest, PressesOnTheMoreButtonOrATilesButtonSelectNothing)
{
    View v;
    libraryClient().currentQuery = queryOf ("", 5, 1, 1);
    auto& more = v.view->getPresetColumn().getMoreButton();
    // Shown by hand, because the button starts hidden and a hidden component cannot be hit by a
    // press through the peer.
    more.setVisible (true);
    v.view->getPresetColumn().setSelectedItem (v.view->getPresetColumn().getGroup().getChild (1));

    // The view also hears presses on its children, so it must tell the button from a row. The
    // selected tile and row are checked because a press taken for a row would change them.
    v.press (more, { 5, 5 });
    EXPECT_EQ (v.view->getPackColumn().getSelectedPack()["name"].toString(), "All");
    EXPECT_EQ (v.view->getPresetColumn().getSelectedItem(), v.view->getPresetColumn().getGroup().getChild (1));

    // A press on a tile's button runs only that button's action.
    v.pressTile (2);
    // Requests from the earlier presses are finished and forgotten here, so the count below
    // belongs to the tile's button alone.
    idle();
    service.clearRequests();
    // The two halves of a click are given apart: the view hears the press on the button, and the
    // button gets its click. "Bass" has to stay selected while the button of "Keys" acts.
    v.view->mouseDown (testsupport::mouseEventAt (v.tile (1).getViewButton(), { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    v.tile (1).getViewButton().triggerClick();
    EXPECT_EQ (v.view->getPackColumn().getSelectedPack()["name"].toString(), "Bass");
    ASSERT_TRUE (pumpUntil ([this]
                            { return service.requestCountTo ("/presets/get_presets/") > 0; },
                            3000));
    // The explored pack is the one whose button was clicked, id 7, not the selected "Bass" with id
    // 8.
    EXPECT_EQ (libraryClient().currentQuery.packId, 7);
}

TEST_F (SearchColsTest, ScrollingToTheEndPagesOnlyOverALongRangeAndWhileTheClientIsIdle)
{
    View v (60);
    v.pressTile (1);
    auto& bar = v.view->getPresetView().getVerticalScrollBar();
    ASSERT_TRUE (bar.isVisible());
    // Set after the tile press, so the press cannot alter it. Pack 5 differs from the selected 7,
    // which later shows whose pages are fetched.
    libraryClient().currentQuery = queryOf ("", 5, 1, 9);

    // Not yet at the end.
    v.view->getPresetView().setViewPosition (0, 100);
    pumpMessages (30);
    EXPECT_EQ (libraryClient().currentQuery.page, 1);

    // A request in flight holds paging back until the next event after it.
    auto held = Reply::json ("{}");
    // The service keeps this answer back until releaseAll, so the client stays busy for as long as
    // the test needs.
    held.holdAfter = 0;
    service.setReply ("/hold/", held);
    // The address has nothing to do with presets: a request of another sort in flight is enough to
    // hold paging back.
    libraryClient().queueRequest (API_Adaptor::apiUrl ("hold/"), 1, {});
    ASSERT_TRUE (pumpUntil ([this]
                            { return service.heldCount() > 0; },
                            5000));

    // Far more than the content's height; the viewport limits it to the last possible position,
    // which is the very end.
    v.view->getPresetView().setViewPosition (0, 100000);
    pumpMessages (30);
    EXPECT_EQ (libraryClient().currentQuery.page, 1);

    service.releaseAll();
    idle();
    // Reaching the end while the client was busy is not remembered. Becoming idle does not fetch
    // the page by itself; it takes another scroll event.
    EXPECT_EQ (libraryClient().currentQuery.page, 1);

    // Back from the very end by a little: a new scroll event.
    v.view->getPresetView().setViewPosition (0, v.view->getPresetColumn().getHeight() - v.view->getPresetView().getHeight() - 5);
    // Five pixels short of the end still counts as the end, so this event moves the query from
    // page 1 to 2. Setting the same position again would have changed nothing and sent no event.
    pumpMessages (30);
    EXPECT_EQ (libraryClient().currentQuery.page, 2);
    EXPECT_EQ (libraryClient().currentQuery.packId, 7) << "the selected pack's pages";
    idle();

    // A range of 30 or less never pages, however far it goes.
    libraryClient().currentQuery = queryOf ("", 5, 1, 9);
    // The limits are changed without a notification, so the two range changes below are the events
    // under test.
    bar.setRangeLimits (0.0, 30.0, juce::dontSendNotification);
    // Both ranges end at 30, the limit: first 25 to 30, then 0 to 30. Position alone would
    // therefore ask for a page, and the short total range is what prevents it.
    bar.setCurrentRange (25.0, 5.0);
    pumpMessages (30);
    bar.setCurrentRange (0.0, 30.0);
    pumpMessages (30);
    EXPECT_EQ (libraryClient().currentQuery.page, 1);
}

//==============================================================================
TEST_F (SearchColsTest, ARightEdgeClickDownloadsAMissingFileAndBuysAnExistingOne)
{
    const ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }));
    const auto base = juce::String (service.baseAddress());

    struct Row
    {
        const char* what;
        const char* link;
        bool onDisk;
        bool clip;
        // The same answer is set for the preset and the clip purchase address, so a row does not
        // depend on which of the two is used.
        Reply answer;
        // Whether the local file is gone afterwards, and whether the item has gained an "owned"
        // property.
        bool deleted;
        bool owned;
    };

    // The links with "_p" are the previews. With the same good answer pad_p.mp3 is deleted and
    // pad.wav is kept. The broken answer leaves both the file and the item as they were.
    const std::vector<Row> rows {
        { "a bought preview makes way", "media/pad_p.mp3", true, false, Reply::json (R"({"balance": 3})"), true, true },
        { "a bought clip preview too", "media/hit_p.mp3", true, true, Reply::json (R"({"balance": 3})"), true, true },
        { "a full file stays", "media/pad.wav", true, false, Reply::json (R"({"balance": 3})"), false, false },
        { "a failed buy keeps the preview", "media/bass_p.mp3", true, false, Reply::json ("{broken"), false, false },
        { "already owned counts as bought", "media/kit_p.mp3", true, false, Reply::json (R"({"error_message": "Already Owned"})"), true, true },
        { "a missing file is downloaded, nothing bought", "media/lead_p.mp3", false, false, Reply::json (R"({"balance": 3})"), false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        idle();
        service.clearRequests();
        service.setReply ("/" + std::string (row.link), Reply::bytes ("audio"));
        service.setReply ("/presets/purchase/", row.answer);
        service.setReply ("/clips/purchase", row.answer);

        View v;
        auto item = v.view->getPresetColumn().getGroup().getChild (0);
        item.setProperty ("download_link", base + row.link, nullptr);
        // The title is the one thing that sets the clip row's item apart from the preset rows.
        if (row.clip)
            item.setProperty ("title", "Hit", nullptr);

        // The path comes from the same mapping the downloads use, so the test's file is the one
        // the view looks for. The folder was removed in SetUp and has to exist before the file can
        // be written.
        const juce::File local (downloadFileFor (juce::URL (base + row.link)));
        local.getParentDirectory().createDirectory();

        if (row.onDisk)
        {
            ASSERT_TRUE (local.replaceWithText ("kept"));
        }

        // Five pixels inside the right edge, measured from the row's real width, which puts the
        // press in the zone that downloads or buys.
        v.press (v.row (0), { v.row (0).getWidth() - 5, 10 });

        EXPECT_EQ (v.view->getPresetColumn().getSelectedItem(), item);
        EXPECT_EQ (v.view->getPackColumn().getSelectedPack()["name"].toString(), "All");
        // Read without waiting: the purchase request has been made by the time press() returns,
        // whereas the download further down arrives in the background. The sum does not tell which
        // address was asked.
        const auto bought = service.requestCountTo ("/presets/purchase/") + service.requestCountTo ("/clips/purchase");
        EXPECT_EQ (bought, row.onDisk ? 1u : 0u);

        if (row.onDisk)
        {
            EXPECT_EQ (local.existsAsFile(), ! row.deleted);
            // A purchase that did not go through leaves no property at all, rather than one set to
            // false.
            EXPECT_EQ (item.hasProperty ("owned"), row.owned);
            if (row.owned)
            {
                EXPECT_TRUE (item["owned"].isBool());
            }
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&]
                                    { return local.existsAsFile(); },
                                    10000));
            EXPECT_EQ (local.loadFileAsString(), "audio");
        }

        // Windows and files of this round are removed so that the next one starts clean; the kept
        // files would otherwise stay on disk.
        notificationwindows::closeAll();
        local.deleteFile();
    }
}

TEST_F (SearchColsTest, APressAwayFromTheEdgeOnlySelectsAndARightClickShowsPropertiesToAdministratorsOnly)
{
    View v;
    auto item = v.view->getPresetColumn().getGroup().getChild (1);
    // With a link in place a press at the edge would have something to fetch, so the count of zero
    // below means something.
    item.setProperty ("download_link", juce::String (service.baseAddress()) + "media/x.wav", nullptr);

    v.press (v.row (1), { 10, 10 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (v.view->getPresetColumn().getSelectedItem(), item);
    // dismissAllActiveMenus returns whether a menu was open, so it serves as the test for a popup
    // and closes it at the same time.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false) << "no popup for a user";
    pumpMessages (50);
    EXPECT_EQ (service.requestCountTo ("/media/x.wav"), 0u) << "away from the edge nothing is fetched";

    // Right-clicking a tile as a user only selects it.
    v.press (v.tile (2), { 10, 10 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (v.view->getPackColumn().getSelectedPack()["name"].toString(), "Bass");
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);

    // From here to the end of the test the signed-in user is an administrator by email address;
    // the same kind of press now opens the popup.
    const ScopedUserData admin (juce::ValueTree ("userData", { { "email", MySharedData::defaultAdministrators[0] }, { "id", 1 } }));
    v.press (v.tile (1), { 10, 10 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (v.view->getPackColumn().getSelectedPack()["name"].toString(), "Keys");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (20);
}

// Needs no fixture: buildPropertiesMenu is static and works from the item alone, without a view or
// a service.
TEST (SearchColsMenu, ThePopupListsTheChildrenFirstAndTheItemsPropertiesLast)
{
    juce::ValueTree item ("Preset", { { "name", "Pad" }, { "id", 4 } });
    item.appendChild (juce::ValueTree ("asset", { { "download_link", "https://x/y.wav" }, { "size", 12 } }), nullptr);
    item.appendChild (juce::ValueTree ("tags", { { "mood", "dark" } }), nullptr);

    const auto menu = SearchCols::buildPropertiesMenu (item);
    juce::StringArray entries;

    // The iterator does not enter submenus by itself, so they are walked by a second one, and
    // their titles are put in brackets to keep the two levels apart.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();
        EXPECT_TRUE (entry.isEnabled);

        if (entry.subMenu != nullptr)
        {
            entries.add ("[" + entry.text + "]");

            for (juce::PopupMenu::MenuItemIterator sub (*entry.subMenu); sub.next();)
            {
                entries.add (sub.getItem().text);
                // All entries share the id -1, so a menu result could not tell them apart; they
                // are there to be read.
                EXPECT_EQ (sub.getItem().itemID, -1);
            }
        }
        else
        {
            entries.add (entry.text);
            EXPECT_EQ (entry.itemID, -1);
        }
    }

    // One submenu per child in tree order, then the item's own properties in the order they were
    // set. Each entry reads "name : value".
    EXPECT_EQ (entries.joinIntoString ("|"), "[asset]|download_link : https://x/y.wav|size : 12|[tags]|mood : dark|name : Pad|id : 4");
}

//==============================================================================
TEST_F (SearchColsTest, ADoubleClickLoadsAPresetByNameOrOpensAClipFile)
{
    View v;
    auto group = v.view->getPresetColumn().getGroup();
    // The name is removed after the view was built, so the double click must cope with what the
    // tree holds now.
    group.getChild (1).removeProperty ("name", nullptr);

    libraryClient().currentQuery.kind = kindPresets;
    v.doubleClick (v.row (0), { 10.0f, 10.0f });
    v.doubleClick (v.row (1), { 10.0f, 10.0f });
    EXPECT_EQ (v.plugin.loaded.joinIntoString ("|"), "All0") << "a row without a name loads nothing";

    // Clip searches open the file on disk, else download it.
    libraryClient().currentQuery.kind = kindAudioClips;
    // The folder was deleted in SetUp, so it is created again before the clip is written. The
    // item's "path" then leads to a file that exists.
    const auto onDisk = downloadsFolder.getChildFile ("clip.wav");
    ASSERT_TRUE (onDisk.getParentDirectory().createDirectory());
    ASSERT_TRUE (onDisk.replaceWithText ("x"));
    group.getChild (0).setProperty ("path", onDisk.getFullPathName(), nullptr);
    v.doubleClick (v.row (0), { 10.0f, 10.0f });
    EXPECT_EQ (v.plugin.opened.joinIntoString ("|"), onDisk.getFullPathName());

    service.setReply ("/media/far.wav", Reply::bytes ("far"));
    // This item has no "path", so the view falls back on the link, and the clip is fetched to the
    // place downloadFileFor gives.
    group.getChild (1).setProperty ("preview_link", juce::String (service.baseAddress()) + "media/far.wav", nullptr);
    v.doubleClick (v.row (1), { 10.0f, 10.0f });
    const juce::File fetched (downloadFileFor (juce::URL (juce::String (service.baseAddress()) + "media/far.wav")));
    ASSERT_TRUE (pumpUntil ([&]
                            { return fetched.existsAsFile(); },
                            10000));
    // A clip that had to be downloaded is not opened when it arrives: the list still holds just
    // the first file.
    EXPECT_EQ (v.plugin.opened.size(), 1);

    // No link and no path: the empty download is ignored.
    group.getChild (1).removeProperty ("preview_link", nullptr);
    // The earlier download is finished and its request forgotten, so a count of zero proves that
    // the last double click asked for nothing.
    idle();
    service.clearRequests();
    v.doubleClick (v.row (1), { 10.0f, 10.0f });
    pumpMessages (50);
    EXPECT_EQ (service.requestCountTo ("/media/far.wav"), 0u);
    EXPECT_EQ (v.plugin.opened.size(), 1);
}

TEST_F (SearchColsTest, ARowAddedToAnotherPackTakesThePackIdFromTheLibrary)
{
    View v;
    auto* library = MySharedData::getInstance()->getLibraryManager();
    // The library knows "Bass" under id 77 while the tree's node has id 8, so the result shows
    // which of the two was used.
    library->storePackItem (v.plugin.getName(), juce::ValueTree ("pack", { { "name", "Bass" }, { "id", 77 } }));

    auto bassRows = v.packs().getChild (2).getChild (0);

    struct Row
    {
        const char* what;
        const char* pack;
        // A void value stands for a row that has no "pack_id" property at all.
        juce::var packId;
        juce::var expected;
    };

    // The id is replaced when the row names the pack it is added to and its id differs from the
    // node's 8: 99 and none both become 77. An id of 8 stays, and so does 99 on a row that names
    // "Keys".
    const std::vector<Row> rows {
        { "a stale id is corrected", "Bass", 99, 77 },
        { "no id at all", "Bass", juce::var(), 77 },
        { "the pack's own id stays", "Bass", 8, 8 },
        { "a row naming another pack stays", "Keys", 99, 99 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto item = itemNode ("new", row.pack);
        if (! row.packId.isVoid())
            item.setProperty ("pack_id", row.packId, nullptr);

        bassRows.appendChild (item, nullptr);
        // Checked without pumping: the id is corrected during appendChild. The local variable
        // refers to the same node as the tree, so it sees the change.
        EXPECT_EQ (item["pack_id"], row.expected);
    }

    // The corrected rows are not shown: "Bass" is not selected.
    pumpMessages (20);
    EXPECT_EQ (v.view->getPresetColumn().getGroup(), v.packs().getChild (0).getChild (0));
}

TEST_F (SearchColsTest, EmptyBrokenOrClosedAnswersChangeNoTileAndNoRow)
{
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    View v;
    // A deep copy, because a plain assignment would refer to the same node and compare equal
    // whatever happened.
    const auto before = v.results.createCopy();

    for (const auto& answer : { Reply::json (""), Reply::json ("{broken"), closed })
    {
        service.setReply ("/presets/get_presets/", answer);
        // Cleared in each round, so the wait for a count of exactly 1 refers to the request of
        // this round.
        service.clearRequests();
        v.tile (1).explore();
        ASSERT_TRUE (pumpUntil ([this]
                                { return service.requestCountTo ("/presets/get_presets/") == 1; },
                                5000));
        // First the client finishes with the answer, then the message thread gets time for column
        // updates, so a late change would still be caught.
        idle();
        pumpMessages (50);

        EXPECT_TRUE (v.results.isEquivalentTo (before));
        EXPECT_EQ (v.view->getPackColumn().getNumTiles(), 3);
        EXPECT_EQ (v.view->getPresetColumn().getNumRows(), 2);
    }
}
