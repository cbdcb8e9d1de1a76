// The search page as a component: how it starts for the audio product and
// for others, what the search field and the mode button send, its two
// layouts, its search thread (findings applied on the message thread, a
// search stopped between entries), and its handling of the web client's
// answers: which cached answer a change message handles, paging, pack
// records, purchases, finished downloads, ownership of the chosen item,
// answers that are empty, broken or cut off, and a pack picture that must
// not be decoded.

#include "BrowserTestProcessor.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "online/JsonToJuceReader.h"
#include "presets/BrowserTrees.h"
#include "presets/SearchCols_PackColumn.h"
#include "presets/SearchCols_PackItem.h"
#include "presets/SearchCols_PresetColumn.h"
#include "presets/SearchLayout.h"
#include "shared/EngineLook.h"
#include "shared/LibraryManager.h"

#include <atomic>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
juce::ValueTree answerOf (const juce::String& json)
{
    juce::ValueTree answer ("response");
    EXPECT_TRUE (JsonToJuceReader().parse (json, answer));
    return answer;
}

juce::StringArray namesOf (const juce::ValueTree& group)
{
    juce::StringArray names;

    for (const auto& child : group)
        names.add (child["name"].toString());

    return names;
}
} // namespace

class SearchPage : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        service.setDefaultReply (Reply::json ("{}"));
        library = shared->getLibraryManager();
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! library->isBusy(); },
                                20000));
        idle();
        library->api.currentQuery = {};
        downloadsFolder.deleteRecursively();
    }

    void TearDown() override
    {
        page.reset();
        idle();
        processor.reset();
        clearSources();
        downloadsFolder.deleteRecursively();
        WebServiceFixture::TearDown();
    }

    void idle()
    {
        pumpUntil ([this]
                   { return ! library->api.isThreadRunning() && ! library->api.isDownloading ({}); },
                   10000);
        pumpMessages (30);
    }

    void clearSources()
    {
        if (processor != nullptr)
            library->getPresetPack (processor->getName()).removeAllChildren (nullptr);

        library->samples.removeAllChildren (nullptr);
    }

    /** A page for a processor of that name, with its first search (local and
        web) done and the web client's cache emptied. */
    void open (const juce::String& name = "Browser Test", int w = 450, int h = 700)
    {
        processor = std::make_unique<BrowserTestProcessor> (name);
        page = std::make_unique<SearchLayout> (processor.get());
        page->setSize (w, h);
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! page->isLocalSearchRunning(); }));
        idle();
        api().responses.clear();
        service.clearRequests();
    }

    API_Adaptor& api() { return library->api; }

    /** Puts an answer to that API path into the cache, as the worker does. */
    void store (const char* path, const std::string& json) { api().storeResponse (API_Adaptor::apiUrl (path), json); }

    /** Delivers one change message of the web client to the page. */
    void deliver() { page->changeListenerCallback (&api()); }

    juce::ValueTree packs() { return page->getResultsTree().getChildWithName (BrowserTrees::packsType); }
    juce::StringArray itemNames (const juce::String& pack)
    {
        return namesOf (BrowserTrees::findPack (packs(), pack).getChildWithName (BrowserTrees::presetsType));
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    LibraryManager* library = nullptr;
    std::unique_ptr<BrowserTestProcessor> processor;
    std::unique_ptr<SearchLayout> page;
};

//==============================================================================
TEST_F (SearchPage, TheAudioProductStartsOnClipsWithItsModeButtonOthersOnPresetsWithout)
{
    struct Case
    {
        const char* name;
        int kind;
        bool buttonShown;
        const char* text;
        juce::uint32 onColour;
        const char* searchPath;
    };

    for (const auto& c : { Case { "Brivanel", kindAudioClips, true, "Audio", 0xff008080, "/audioclip/search_audio/" },
                           Case { "Browser Test", kindPresets, false, "Presets", 0xffff4500, "/presets/get_presets/" } })
    {
        SCOPED_TRACE (c.name);
        service.clearRequests();
        processor = std::make_unique<BrowserTestProcessor> (c.name);
        page = std::make_unique<SearchLayout> (processor.get());

        EXPECT_EQ (page->getName(), "search layout");
        EXPECT_EQ (page->getQuery().kind, c.kind);
        EXPECT_EQ (page->getQuery().productName, c.name);
        EXPECT_EQ (page->getModeButton().isVisible(), c.buttonShown);
        EXPECT_EQ (page->getModeButton().getButtonText(), c.text);
        EXPECT_EQ (page->getModeButton().findColour (juce::TextButton::buttonOnColourId).getARGB(), c.onColour);
        EXPECT_FALSE (page->getLibraryButton().isVisible());
        EXPECT_EQ (page->getSearchBox().getText(), "search");

        // The first search went out at once.
        EXPECT_TRUE (pumpUntil ([&]
                                { return service.requestCountTo (c.searchPath) >= 1; }));
        page.reset();
        idle();
        processor.reset();
    }
}

TEST_F (SearchPage, TheFieldsPlaceholderInAnyCaseIsTheEmptySearchAndAnyOtherTextStartsAtPageOne)
{
    open();
    auto& query = page->getQuery();
    auto& field = page->getSearchBox();
    const auto restarts = page->getRestart();

    // The query is empty already: the placeholder, in capitals, sends nothing.
    field.setText ("SEARCH", juce::sendNotification);
    EXPECT_EQ (page->getRestart(), restarts);

    query.page = 3;
    query.pageCount = 4;
    query.packId = 9;
    field.setText ("drum", juce::sendNotification);

    EXPECT_EQ (page->getRestart(), restarts + 1);
    EXPECT_EQ (query.search, "drum");
    EXPECT_EQ (query.page, 1);
    EXPECT_EQ (query.packId, -1);
    ASSERT_TRUE (pumpUntil ([this]
                            { return service.requestCountTo ("/presets/get_presets/") == 1; }));
    const auto sent = service.requestsTo ("/presets/get_presets/")[0];
    EXPECT_EQ (sent.formField ("search"), "drum");
    EXPECT_EQ (sent.formField ("page"), "1");
    EXPECT_EQ (sent.formField ("pack_id"), "");

    // Now the placeholder empties the search and sends it.
    field.setText ("Search", juce::sendNotification);
    EXPECT_EQ (page->getRestart(), restarts + 2);
    EXPECT_EQ (query.search, "");
}

TEST_F (SearchPage, TheModeButtonSendsTheSameKindAgain)
{
    open ("Brivanel");
    const auto restarts = page->getRestart();

    page->getModeButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return page->getRestart() == restarts + 1; }));
    EXPECT_EQ (page->getQuery().kind, kindAudioClips);
    EXPECT_TRUE (pumpUntil ([this]
                            { return service.requestCountTo ("/audioclip/search_audio/") == 1; }));
    EXPECT_EQ (page->getModeButton().getButtonText(), "Audio");
}

TEST_F (SearchPage, AWidePageUsesTheRowLayoutATallOneStacksWithTheColumnsShown)
{
    open ("Brivanel");

    page->setSize (900, 400);
    EXPECT_EQ (page->getLibraryButton().getBounds(), juce::Rectangle<int> (4, 4, 30, 20));
    EXPECT_EQ (page->getModeButton().getBounds(), juce::Rectangle<int> (34, 4, 45, 20));
    // w = 892, a quarter of it 223.
    EXPECT_EQ (page->getSearchBox().getBounds(), juce::Rectangle<int> (79, 4, 140, 20));
    EXPECT_EQ (page->getResultsTable().getBounds(), juce::Rectangle<int> (231, 4, 665, 392));
    EXPECT_TRUE (page->getResultsTable().isVisible());
    EXPECT_FALSE (page->getResultColumns().isVisible());

    page->setSize (450, 700);
    EXPECT_EQ (page->getSearchBox().getBounds(), juce::Rectangle<int> (112, 0, 225, 20));
    EXPECT_EQ (page->getModeButton().getBounds(), juce::Rectangle<int> (341, 0, 40, 20));
    EXPECT_EQ (page->getResultColumns().getBounds(), juce::Rectangle<int> (0, 24, 450, 676));
    EXPECT_TRUE (page->getResultColumns().isVisible());
    EXPECT_EQ (page->getResultsTable().getBounds(), juce::Rectangle<int> (0, 24, 450, 676));
    EXPECT_FALSE (page->getResultsTable().isVisible());
}

TEST_F (SearchPage, TheLocalSearchRunsOnItsThreadAndItsFindingsLandOnTheMessageThread)
{
    processor = std::make_unique<BrowserTestProcessor>();
    library->getPresetPack (processor->getName()).appendChild (juce::ValueTree ("Preset", { { "name", "a" }, { "pack", "Core" }, { "id", 1 } }), nullptr);

    std::atomic<bool> ranElsewhere { false };
    page = std::make_unique<SearchLayout> (processor.get());
    page->setLocalSearchEntryHook ([&]
                                   { ranElsewhere = juce::Thread::getCurrentThread() != nullptr
                                                    && juce::Thread::getCurrentThread()->getThreadName() == "Preset Search"; });
    page->restartSearch();

    ASSERT_TRUE (pumpUntil ([this]
                            { return itemNames ("Core") == juce::StringArray ({ "a" }); }));
    EXPECT_TRUE (ranElsewhere.load());
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a" }));
}

TEST_F (SearchPage, ARestartOrThePagesEndStopsALongSearchBetweenEntries)
{
    processor = std::make_unique<BrowserTestProcessor>();
    auto source = library->getPresetPack (processor->getName());

    for (int i = 0; i < 3; ++i)
        source.appendChild (juce::ValueTree ("Preset", { { "name", "p" + juce::String (i) }, { "pack", "Core" }, { "id", i + 1 } }), nullptr);

    page = std::make_unique<SearchLayout> (processor.get());

    // Each entry of this search takes until the search is asked to stop: it
    // would never end by itself.
    std::atomic<int> entered { 0 };
    page->setLocalSearchEntryHook ([&]
                                   {
                                       ++entered;
                                       while (! juce::Thread::currentThreadShouldExit())
                                           juce::Thread::sleep (1); });
    page->restartSearch();
    ASSERT_TRUE (pumpUntil ([&]
                            { return entered.load() == 1; }));
    EXPECT_TRUE (page->isLocalSearchRunning());

    // The restart asks it to stop, waits without a lock and starts again.
    page->restartSearch();
    ASSERT_TRUE (pumpUntil ([&]
                            { return entered.load() == 2; }));
    pumpMessages (50);
    EXPECT_FALSE (BrowserTrees::findPack (packs(), "Core").isValid()) << "a stopped search adds nothing";

    // The pack column's rebuild takes the lock meanwhile without waiting for
    // the search.
    {
        const juce::ScopedTryLock held (browserLock);
        EXPECT_TRUE (held.isLocked());
    }

    page.reset();
    EXPECT_EQ (entered.load(), 2);
}

//==============================================================================
TEST_F (SearchPage, EveryAnswerSinceTheLastHandledOneIsHandledOnce)
{
    open();
    ASSERT_TRUE (BrowserTrees::findPack (packs(), "All").isValid());

    // Two answers behind one change message (messages coalesce while the
    // message thread is busy): the search's results are merged although the
    // pack record came after them.
    store ("presets/get_presets/", R"({"presets":[{"id":1,"name":"a","pack":"Core"}]})");
    store ("presets/get_pack/", R"({"name":"Other","id":44})");
    deliver();
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a" }));
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a" }));

    // Asked again, the same presets answer is merged once only.
    store ("presets/get_presets/", R"({"presets":[{"id":1,"name":"a","pack":"Core"}],"pagination":{"page":1,"pages":3}})");
    deliver();
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a" }));
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a" }));
    EXPECT_EQ (page->getQuery().pageCount, 3);

    // A handled answer is not handled again: a new search's results do not
    // take the old one's.
    page->restartSearch();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! page->isLocalSearchRunning(); }));
    pumpMessages (30);
    page->getQuery().pageCount = 1;
    deliver();
    EXPECT_EQ (itemNames ("All"), juce::StringArray());
    EXPECT_EQ (page->getQuery().pageCount, 1);
}

TEST_F (SearchPage, APackSearchAnswerSetsThePagingAndMergesNothing)
{
    open();
    const auto before = page->getResultsTree().createCopy();

    store ("presets/search_packs/", R"({"presets":[{"id":1,"name":"a"}],"pagination":{"page":2,"pages":5}})");
    deliver();

    EXPECT_EQ (page->getQuery().page, 2);
    EXPECT_EQ (page->getQuery().pageCount, 5);
    EXPECT_TRUE (page->getResultsTree().isEquivalentTo (before));

    // Missing paging keys count as 1.
    store ("presets/search_packs/", R"({"pagination":{}})");
    deliver();
    EXPECT_EQ (page->getQuery().page, 1);
    EXPECT_EQ (page->getQuery().pageCount, 1);
}

TEST_F (SearchPage, ASearchAnswerShowsTheQueryTextWithoutStartingASearch)
{
    open();
    const auto restarts = page->getRestart();
    page->getQuery().search = "bass";

    store ("presets/get_presets/", R"({"presets":[]})");
    deliver();

    EXPECT_EQ (page->getSearchBox().getText(), "bass");
    EXPECT_EQ (page->getRestart(), restarts);

    // An empty query: the field goes back to its placeholder, still without
    // a search.
    page->getQuery().search = {};
    store ("presets/get_presets/", R"({"presets":[]})");
    deliver();
    EXPECT_EQ (page->getSearchBox().getText(), "search");
    EXPECT_EQ (page->getRestart(), restarts);
}

TEST_F (SearchPage, APackRecordUpdatesTheLibraryAndTheShownPackButCreatesNone)
{
    open();
    page->mergeOnlineResults (answerOf (R"({"presets":[{"id":1,"name":"a","pack":"Core"}]})"));
    ASSERT_TRUE (BrowserTrees::findPack (packs(), "Core").isValid());

    store ("presets/get_pack/", R"({"name":"Core","id":12,"price":3})");
    deliver();
    const auto core = BrowserTrees::findPack (packs(), "Core");
    EXPECT_EQ ((int) core["id"], 12);
    EXPECT_EQ ((int) core["price"], 3);
    EXPECT_EQ ((int) library->findPackItemByName (processor->getName(), "Core")["id"], 12);

    store ("pack/get_pack_info/", R"({"pack_name":"Drums","id":13})");
    deliver();
    EXPECT_FALSE (BrowserTrees::findPack (packs(), "Drums").isValid());
    EXPECT_EQ ((int) library->findPackItemById (LibraryManager::audioPackKey, 13).getProperty ("id", -1), 13);

    // Without its name an answer changes nothing.
    store ("presets/get_pack/", R"({"id":99})");
    deliver();
    EXPECT_EQ ((int) BrowserTrees::findPack (packs(), "Core")["id"], 12);
}

TEST_F (SearchPage, APurchaseMarksEveryCopyOwnedAndAsksForThePresetOnce)
{
    open();
    page->mergeOnlineResults (answerOf (R"({"presets":[{"id":7,"name":"a","pack":"Core"},{"id":8,"name":"b","pack":"Core"}]})"));
    ASSERT_EQ (itemNames ("All"), juce::StringArray ({ "a", "b" }));

    // A pack record that happens to share the number is not an item.
    BrowserTrees::findPack (packs(), "Core").setProperty ("id", 7, nullptr);

    store ("presets/purchase/", R"({"preset_id":7,"balance":10})");
    deliver();
    // Every request of the shared client sends a change message; the same
    // purchase answer is not handled again.
    deliver();

    const auto all = BrowserTrees::findPack (packs(), "All").getChildWithName (BrowserTrees::presetsType);
    const auto core = BrowserTrees::findPack (packs(), "Core").getChildWithName (BrowserTrees::presetsType);
    EXPECT_TRUE ((bool) all.getChild (0)["owned"]);
    EXPECT_TRUE ((bool) core.getChild (0)["owned"]);
    EXPECT_FALSE (all.getChild (1).hasProperty ("owned"));
    EXPECT_FALSE (BrowserTrees::findPack (packs(), "Core").hasProperty ("owned"));

    ASSERT_TRUE (pumpUntil ([this]
                            { return service.requestCountTo ("/presets/get_preset/") >= 1; }));
    pumpMessages (300);
    idle();
    const auto asked = service.requestsTo ("/presets/get_preset/");
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].formField ("preset_id"), "7");

    // An answer without an id, or with 0, changes nothing.
    service.clearRequests();
    store ("clips/purchase", R"({"clip_id":0})");
    deliver();
    pumpMessages (300);
    idle();
    EXPECT_EQ (service.requests().size(), 0u);
}

TEST_F (SearchPage, AFinishedDownloadAfterASearchAnswerLeavesTheAnswerHandledToo)
{
    open();
    store ("presets/get_presets/", R"({"presets":[{"id":1,"name":"a","pack":"Core"}]})");

    API_Response download;
    download.url = juce::URL (downloadsFolder.getChildFile ("x.wav"));
    download.text = downloadsFolder.getChildFile ("x.wav").getFullPathName();
    download.tree = juce::ValueTree ("response");
    download.stamp = juce::Time::getMillisecondCounter();
    api().responses.add (download);
    deliver();

    EXPECT_EQ (processor->downloads, juce::StringArray ({ download.text }));
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a" }));

    // Neither is handled again.
    deliver();
    EXPECT_EQ (processor->downloads, juce::StringArray ({ download.text }));
}

TEST_F (SearchPage, ABalanceOnTheChosenItemOwnsItAndOwnershipReachesTheCurrentPreset)
{
    open();
    auto meta = processor->getPresetMeta();
    meta.setProperty ("id", 7, nullptr);

    auto chosen = juce::ValueTree ("object", { { "name", "Lead" }, { "product_name", processor->getName() }, { "id", 7 } });
    page->getFocusedTree().appendChild (chosen, nullptr);
    ASSERT_FALSE ((bool) processor->findOrCreatePresetNode ("Lead")["owned"]);

    chosen.setProperty ("balance", 12, nullptr);
    EXPECT_EQ (chosen["owned"], juce::var (1));
    EXPECT_TRUE ((bool) processor->findOrCreatePresetNode ("Lead")["owned"]);

    // Another preset's ownership stays its own.
    auto other = juce::ValueTree ("object", { { "name", "Pad" }, { "product_name", processor->getName() }, { "id", 8 } });
    page->getFocusedTree().removeAllChildren (nullptr);
    page->getFocusedTree().appendChild (other, nullptr);
    other.setProperty ("owned", true, nullptr);
    EXPECT_FALSE ((bool) processor->findOrCreatePresetNode ("Pad")["owned"]);
    pumpMessages (30);
}

TEST_F (SearchPage, EmptyBrokenAndClosedAnswersMergeNothing)
{
    open();

    struct Case
    {
        const char* what;
        Reply reply;
    };

    auto closed = Reply::json ("");
    closed.closeWithoutAnswer = true;

    for (const auto& c : { Case { "empty", Reply::json ("") }, Case { "broken", Reply::json (R"({"presets":[{"id":1,)") }, Case { "closed", closed } })
    {
        SCOPED_TRACE (c.what);
        service.setReply ("/presets/get_presets/", c.reply);
        page->getSearchBox().setText (juce::String ("find ") + c.what, juce::sendNotification);
        ASSERT_TRUE (pumpUntil ([this]
                                { return service.requestCountTo ("/presets/get_presets/") >= 1; }));
        idle();
        pumpMessages (50);
        EXPECT_EQ (namesOf (packs()), juce::StringArray ({ "All" }));
        EXPECT_EQ (itemNames ("All"), juce::StringArray());
        // Nothing shows but the empty "All".
        EXPECT_LE (page->getResultColumns().getPackColumn().getNumTiles(), 1);
        EXPECT_EQ (page->getResultColumns().getPresetColumn().getNumRows(), 0);
        service.clearRequests();
    }

    // The same path with a real answer shows it.
    service.setReply ("/presets/get_presets/", Reply::json (R"({"presets":[{"id":3,"name":"found","pack":"Core"}]})"));
    page->getSearchBox().setText ("find more", juce::sendNotification);
    EXPECT_TRUE (pumpUntil ([this]
                            { return itemNames ("Core") == juce::StringArray ({ "found" }); }));
}

TEST_F (SearchPage, TheTableSharesItsSelectionAndADoubleClicksMessageLoadsThePreset)
{
    open();
    auto& table = page->getResultsTable();

    EXPECT_EQ (page->getFocusedTree(), table.focusedItem);
    EXPECT_EQ (table.getColumnName (1), "name");
    EXPECT_EQ (table.getColumnName (2), "user");

    const juce::ValueTree row ("object", { { "name", "Lead" }, { "id", 7 } });
    table.results.appendChild (row, nullptr);

    // A single click's selection loads nothing; a double click's message does.
    table.selectItem (row, false);
    pumpMessages (50);
    EXPECT_TRUE (processor->loaded.isEmpty());
    EXPECT_EQ (page->getFocusedItem()["name"].toString(), "Lead");

    table.selectItem (row, true);
    EXPECT_TRUE (pumpUntil ([this]
                            { return processor->loaded == juce::StringArray ({ "Lead" }); }));

    // A purchase reaching the chosen copy reaches its row as well.
    page->getFocusedItem().setProperty ("balance", 3, nullptr);
    EXPECT_EQ (row["owned"], juce::var (1));
    EXPECT_EQ (row["balance"], juce::var (3));
    table.results.removeAllChildren (nullptr);
    pumpMessages (30);
}

TEST_F (SearchPage, APackPictureDeclaringAnEnormousSizeIsRefusedUndecodedAndDeleted)
{
    // 1,243 bytes that declare 100000 x 100000 RGBA pixels: decoded, the
    // framework's PNG reader writes through a null row pointer.
    juce::MemoryBlock huge;
    ASSERT_TRUE (juce::File (ZEMBLA_TEST_FIXTURES).getChildFile ("tile-declares-100000x100000.png").loadFileAsData (huge));
    service.setReply ("/art/huge.png", Reply::bytes (std::string (static_cast<const char*> (huge.getData()), huge.getSize()), "image/png"));

    const auto link = juce::String (service.baseAddress()) + "art/huge.png";
    const juce::File local (downloadFileFor (juce::URL (link)));

    open();
    const auto& column = page->getResultColumns().getPackColumn();

    // A search finds a preset of a new pack, which asks for the pack's
    // record; the tile fetches the record's picture when it is first drawn.
    service.setReply ("/presets/get_presets/", Reply::json (R"({"presets":[{"id":5,"name":"tile","pack":"Hugeart"}]})"));
    service.setReply ("/presets/get_pack/", Reply::json (R"({"name":"Hugeart","id":4711,"image_link":")" + link.toStdString() + R"("})"));
    page->getSearchBox().setText ("tile", juce::sendNotification);

    ASSERT_TRUE (pumpUntil ([&]
                            {
                                page->createComponentSnapshot (page->getLocalBounds());
                                return service.requestCountTo ("/art/huge.png") >= 1; },
                            20000))
        << service.requestCountTo ("/presets/get_presets/") << " searches, " << service.requestCountTo ("/presets/get_pack/") << " pack records";
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! api().isDownloading ({}) && ! api().isThreadRunning(); }));

    // Drawn with the file on disk: refused by its declared size and deleted,
    // so no later paint reads it.
    const auto shown = page->createComponentSnapshot (page->getLocalBounds());
    EXPECT_FALSE (local.exists());
    EXPECT_TRUE (shown.isValid());
    page->createComponentSnapshot (page->getLocalBounds());

    bool found = false;

    for (int i = 0; i < column.getNumTiles(); ++i)
    {
        if (const auto* tile = column.getTile (i); tile != nullptr && tile->getDisplayName() == "Hugeart")
        {
            found = true;
            EXPECT_TRUE (tile->getImage().isNull());
            EXPECT_EQ (tile->getImagePath(), local.getFullPathName());
        }
    }

    EXPECT_TRUE (found);
}
