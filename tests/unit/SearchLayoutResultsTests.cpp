/*
 * Checks how entries of the local library and answers of the web service become one results tree
 * of packs with their items. A test fills the library's sections, runs a search or merges a parsed
 * answer, and reads the tree back as lists of names. The local search has three steps: prepare,
 * find, which may run on another thread, and apply, which drops findings that are outdated or
 * incomplete. clearResults starts a new result set, so kind and text are put into the query first.
 * The library is shared by the tests, which is why its sections are emptied before and after each
 * one.
 */
#include "EditorTestProcessor.h"
#include "WebServiceFixture.h"

#include "TestSupport.h"
#include "core/SharedHeader.h"
#include "online/JsonToJuceReader.h"
#include "presets/BrowserTrees.h"
#include "presets/SearchLayout.h"
#include "shared/LibraryManager.h"

#include <atomic>

namespace
{
juce::ValueTree entry (const juce::Identifier& type, std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return juce::ValueTree (type, properties);
}

juce::ValueTree preset (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return entry ("Preset", properties);
}

// Gives the names in child order, so a comparison also checks the order. A child without a name
// yields an empty string, and an invalid tree yields an empty list.
juce::StringArray namesOf (const juce::ValueTree& group)
{
    juce::StringArray names;

    for (const auto& child : group)
        names.add (child["name"].toString());

    return names;
}

// Parses the text under a root node of its own, as mergeOnlineResults takes it. A text that does
// not parse marks the test as failed, but the tree is still returned.
juce::ValueTree answerOf (const juce::String& json)
{
    juce::ValueTree answer ("response");
    EXPECT_TRUE (JsonToJuceReader().parse (json, answer));
    return answer;
}
} // namespace

class SearchResults : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        // Set before waiting for the library, so a request for the pack list gets an empty answer.
        service.setReply ("/presets/list_packs/", standin::Reply::json ("{}"));

        library = shared->getLibraryManager();
        // The library must have finished its own loading first, or entries could arrive after the
        // sections were emptied.
        ASSERT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! library->isBusy(); },
                                             20000));
        clearSections();
        processor = std::make_unique<EditorTestProcessor>();
        // The layout gets a plain pointer to the processor, so it is created after it and
        // destroyed before it.
        layout = std::make_unique<SearchLayout> (processor.get());
        downloadsFolder.deleteRecursively();
        scratch.deleteRecursively();
        ASSERT_TRUE (scratch.createDirectory());
    }

    void TearDown() override
    {
        layout.reset();
        processor.reset();
        clearSections();
        // The library's request thread has to stop before the folders are deleted and the service
        // is taken down.
        testsupport::pumpUntil ([this]
                                { return ! library->api.isThreadRunning(); });
        downloadsFolder.deleteRecursively();
        scratch.deleteRecursively();
        WebServiceFixture::TearDown();
    }

    // Removes the children and keeps the section nodes, so handles to them stay valid. It uses the
    // fixed name because it also runs while no processor exists.
    void clearSections()
    {
        library->samples.removeAllChildren (nullptr);
        library->getPresetPack (processorName).removeAllChildren (nullptr);
        library->packs.removeAllChildren (nullptr);
    }

    // Returns a handle to the library's own node, so appending to it changes the library. The
    // processor's name must equal processorName, or clearSections would empty a different section.
    juce::ValueTree presetSource() { return library->getPresetPack (processor->getName()); }

    /** A new search of that kind and text, with its local part run through. */
    void search (int kind, const juce::String& text = {})
    {
        // Kind and text go into the query before the results are cleared and the search runs,
        // because the kind chooses the library section and the text the filter.
        layout->getQuery().kind = kind;
        layout->getQuery().search = text;
        layout->clearResults();
        layout->runLocalSearchNow();
    }

    // Fetched anew each time, since clearResults takes the "packs" node out of the tree. Until
    // results arrive again this is an invalid tree.
    juce::ValueTree packs() { return layout->getResultsTree().getChildWithName (BrowserTrees::packsType); }

    juce::ValueTree itemsOf (const juce::String& pack)
    {
        // A pack that is not there gives an invalid tree here and so an empty list in itemNames;
        // an empty list alone does not prove that the pack exists.
        return BrowserTrees::findPack (packs(), pack).getChildWithName (BrowserTrees::presetsType);
    }

    juce::StringArray itemNames (const juce::String& pack) { return namesOf (itemsOf (pack)); }

    // Held for the life of the fixture, because library below is a plain pointer into it.
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    LibraryManager* library = nullptr;
    std::unique_ptr<EditorTestProcessor> processor;
    std::unique_ptr<SearchLayout> layout;
    const juce::String processorName { "Editor Test" };
    const juce::File scratch = testsupport::sandboxFolder().getChildFile ("search-results");
};

TEST_F (SearchResults, AnEmptyTextListsEveryEntryWithAPackInItsPackAndAgainInAllFirst)
{
    auto source = presetSource();

    // An empty pack and no pack property are different cases: "b" goes to "User", while "c" is
    // left out altogether, even from "All".
    for (const auto& item : { preset ({ { "name", "a" }, { "pack", "Core" }, { "id", 1 } }),
                              preset ({ { "name", "b" }, { "pack", "" }, { "id", 2 } }),
                              preset ({ { "name", "c" }, { "id", 3 } }),
                              preset ({ { "name", "d" }, { "pack", "Core" }, { "id", 4 } }) })
        source.appendChild (item, nullptr);

    search (kindPresets);

    EXPECT_EQ (layout->getResultsTree().getType(), BrowserTrees::resultsType);
    // "All" comes first, the others in the order their first entry appears: "Core" through "a",
    // then "User" through "b".
    EXPECT_EQ (namesOf (packs()), juce::StringArray ({ "All", "Core", "User" }));
    EXPECT_EQ ((int) packs().getChild (0)["id"], -1);
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a", "b", "d" }));
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a", "d" }));
    EXPECT_EQ (itemNames ("User"), juce::StringArray ({ "b" }));

    // Items are copies that keep their source's type.
    EXPECT_EQ (itemsOf ("Core").getChild (0).getType().toString(), "Preset");
    // Compares identity, not content: the result is a node of its own, so changing it cannot alter
    // the library.
    EXPECT_NE (itemsOf ("Core").getChild (0), source.getChild (0));
    EXPECT_EQ (source.getNumChildren(), 4);
}

TEST_F (SearchResults, TheTextMatchesNamePackTitleAndProducerIgnoringCase)
{
    auto source = presetSource();

    // Each entry can match through one property alone. "n5" has "lead" in its comments, which are
    // not searched, so "LEAD" must find just "soft lead".
    for (const auto& item : { preset ({ { "name", "soft lead" }, { "pack", "P" }, { "id", 1 } }),
                              preset ({ { "name", "n2" }, { "pack", "Core Pack" }, { "id", 2 } }),
                              preset ({ { "name", "n3" }, { "pack", "P" }, { "title", "Big Pad" }, { "id", 3 } }),
                              preset ({ { "name", "n4" }, { "pack", "P" }, { "producer", "Bob" }, { "id", 4 } }),
                              preset ({ { "name", "n5" }, { "pack", "P" }, { "comments", "lead" }, { "id", 5 } }) })
        source.appendChild (item, nullptr);

    const struct
    {
        const char* text;
        juce::StringArray found;
    } cases[] = {
        { "LEAD", { "soft lead" } },
        { "core", { "n2" } },
        { "pAd", { "n3" } },
        { "BOB", { "n4" } },
        { "nothing like it", {} },
        { "", { "soft lead", "n2", "n3", "n4", "n5" } },
    };

    for (const auto& c : cases)
    {
        search (kindPresets, c.text);
        // Names come in library order. For the text without a match the list has to be empty.
        EXPECT_EQ (itemNames ("All"), c.found) << c.text;
    }
}

TEST_F (SearchResults, EntriesAreGroupedByPackUserOrTheirDownloadsFolder)
{
    // create() also makes the folders above the file. The folder name "Vintage Drums" matters, as
    // it becomes the pack's name.
    const auto downloaded = downloadsFolder.getChildFile ("Vintage Drums").getChildFile ("kick.wav");
    ASSERT_TRUE (downloaded.create());
    const auto elsewhere = scratch.getChildFile ("snare.wav");
    ASSERT_TRUE (elsewhere.create());

    // "kick" has an empty pack and lies in a downloads subfolder, so it takes that folder's name.
    // "snare" lies elsewhere and goes to "User". "hat" names its pack, which wins over its
    // location. "loop" has no pack property and must not join "snare".
    for (const auto& item : { entry ("Sample", { { "name", "kick" }, { "pack", "" }, { "path", downloaded.getFullPathName() } }),
                              entry ("Sample", { { "name", "snare" }, { "pack", "" }, { "path", elsewhere.getFullPathName() } }),
                              entry ("Sample", { { "name", "hat" }, { "pack", "Kit" }, { "path", elsewhere.getFullPathName() }, { "id", 9 } }),
                              entry ("Sample", { { "name", "loop" }, { "path", elsewhere.getFullPathName() } }) })
        library->samples.appendChild (item, nullptr);

    search (kindAudioClips);

    EXPECT_EQ (namesOf (packs()), juce::StringArray ({ "All", "Vintage Drums", "User", "Kit" }));
    EXPECT_EQ (itemNames ("Vintage Drums"), juce::StringArray ({ "kick" }));
    EXPECT_EQ (itemNames ("User"), juce::StringArray ({ "snare" }));
    EXPECT_EQ (itemsOf ("Kit").getChild (0).getType().toString(), "Sample");
}

TEST_F (SearchResults, APackKeepsOneCopyPerIdOrNameWhileAllKeepsEvery)
{
    auto source = presetSource();

    // In "Core", "a again" is dropped for its id 1 and the second "b" for its name, although its
    // id 3 is new. The "b" in "Other" stays, because repeats are judged within one pack.
    for (const auto& item : { preset ({ { "name", "a" }, { "pack", "Core" }, { "id", 1 } }),
                              preset ({ { "name", "a again" }, { "pack", "Core" }, { "id", 1 } }),
                              preset ({ { "name", "b" }, { "pack", "Core" }, { "id", 2 } }),
                              preset ({ { "name", "b" }, { "pack", "Core" }, { "id", 3 } }),
                              preset ({ { "name", "b" }, { "pack", "Other" }, { "id", 4 } }) })
        source.appendChild (item, nullptr);

    search (kindPresets);

    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (itemNames ("Other"), juce::StringArray ({ "b" }));
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a", "a again", "b", "b", "b" }));
}

TEST_F (SearchResults, LocalPresetsWithoutIdsAreNotTakenForCopiesOfEachOther)
{
    const auto first = scratch.getChildFile ("one.fx");
    const auto second = scratch.getChildFile ("two.fx");
    // The files must exist, since an entry without an id is removed from the library when its file
    // is gone.
    ASSERT_TRUE (first.create() && second.create());

    auto source = presetSource();
    // Neither entry has an id, so both read as the same empty value. If that counted as equal ids,
    // "two" would be dropped as a repeat of "one".
    source.appendChild (preset ({ { "name", "one" }, { "pack", "" }, { "path", first.getFullPathName() } }), nullptr);
    source.appendChild (preset ({ { "name", "two" }, { "pack", "" }, { "path", second.getFullPathName() } }), nullptr);

    search (kindPresets);

    EXPECT_EQ (itemNames ("User"), juce::StringArray ({ "one", "two" }));
}

TEST_F (SearchResults, AnIdLessEntryWhoseFileIsGoneLeavesTheSourceButIsStillListed)
{
    const auto present = scratch.getChildFile ("here.fx");
    ASSERT_TRUE (present.create());

    auto source = presetSource();

    // Four of the six lose their place: a path to no file, a path to a folder, no path, and a
    // relative path, even though a file named here.fx exists in the scratch folder. "web" stays
    // without a path because it has an id.
    for (const auto& item : { preset ({ { "name", "gone" }, { "pack", "P" }, { "path", scratch.getChildFile ("gone.fx").getFullPathName() } }),
                              preset ({ { "name", "here" }, { "pack", "P" }, { "path", present.getFullPathName() } }),
                              preset ({ { "name", "folder" }, { "pack", "P" }, { "path", scratch.getFullPathName() } }),
                              preset ({ { "name", "no path" }, { "pack", "P" } }),
                              preset ({ { "name", "relative" }, { "pack", "P" }, { "path", "here.fx" } }),
                              preset ({ { "name", "web" }, { "pack", "P" }, { "id", 5 } }) })
        source.appendChild (item, nullptr);

    search (kindPresets);

    EXPECT_EQ (namesOf (source), juce::StringArray ({ "here", "web" }));
    // The clean-up touches the library and not this search's findings: all six are listed now, and
    // a later search would start from the two that are left.
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "gone", "here", "folder", "no path", "relative", "web" }));
}

TEST_F (SearchResults, ASearchOvertakenByANewerOneAddsNothing)
{
    presetSource().appendChild (preset ({ { "name", "a" }, { "pack", "Core" }, { "id", 1 } }), nullptr);
    layout->getQuery().kind = kindPresets;
    layout->getQuery().search = {};

    layout->clearResults();
    const auto older = SearchLayout::findLocalResults (layout->prepareLocalSearch());
    // The findings are complete, so when they are refused below it is because they are outdated
    // and for no other reason.
    ASSERT_TRUE (older.complete);

    // This second clear makes the earlier findings outdated. Applying them must not even create
    // the "packs" node.
    layout->clearResults();
    layout->applyLocalResults (older);
    EXPECT_EQ (layout->getResultsTree().getNumChildren(), 0);

    // A search that was stopped part of the way is not applied either.
    auto stopped = SearchLayout::findLocalResults (layout->prepareLocalSearch());
    // The opposite case: the findings are current, but marked as cut short by hand, and they are
    // refused as well.
    stopped.complete = false;
    layout->applyLocalResults (stopped);
    EXPECT_EQ (itemNames ("All"), juce::StringArray());

    // The body runs on a thread of its own; its findings land on the message thread.
    const auto prepared = layout->prepareLocalSearch();
    SearchLayout::LocalResults found;
    // The flag is set after the findings are written and read before they are used, so the message
    // thread sees them in full. The lambda holds references to these locals, hence the wait before
    // going on.
    std::atomic<bool> done { false };
    ASSERT_TRUE (juce::Thread::launch ([&]
                                       {
                                           found = SearchLayout::findLocalResults (prepared);
                                           done = true; }));
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return done.load(); }));
    // Nothing was cleared since the search was prepared, so these findings are still current and
    // are applied.
    layout->applyLocalResults (found);
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a" }));
}

TEST_F (SearchResults, TheMergeTakesPresetsElseClipsAndDropsRepeatsById)
{
    // The library is empty here, yet the local search creates "All", which the merge then fills.
    search (kindPresets);
    ASSERT_TRUE (BrowserTrees::findPack (packs(), "All").isValid());

    // Holds a repeated id 1, an item without a pack, and a clip next to the presets. The clip must
    // not be listed, because clips are read when there are no presets.
    const auto answer = answerOf (R"({"presets":[{"id":1,"name":"a","pack":"Core"},{"id":2,"name":"b"},{"id":1,"name":"a","pack":"Core"}],
                                      "clips":[{"id":7,"title":"clip"}]})");
    // Each merge gets a copy of its own, so the second one sees the same answer as the first. It
    // must add nothing.
    layout->mergeOnlineResults (answer.createCopy());
    layout->mergeOnlineResults (answer.createCopy());

    // Unlike in a local search, repeats by id are dropped in "All" too. An online item without a
    // pack property is listed and goes to "User".
    EXPECT_EQ (itemNames ("All"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a" }));
    EXPECT_EQ (itemNames ("User"), juce::StringArray ({ "b" }));
    EXPECT_EQ (itemsOf ("User").getChild (0).getType().toString(), "object");

    layout->mergeOnlineResults (answerOf (R"({"clips":[{"id":8,"title":"clip","name":"c","pack":"Kit"}]})"));
    EXPECT_EQ (itemNames ("Kit"), juce::StringArray ({ "c" }));
    EXPECT_TRUE (itemNames ("All").contains ("c"));

    // Answers without items, and invalid ones, add nothing.
    const auto before = layout->getResultsTree().createCopy();
    layout->mergeOnlineResults (answerOf (R"({"pagination":{"page":2,"pages":3}})"));
    layout->mergeOnlineResults (answerOf (R"({"status":"ok"})"));
    layout->mergeOnlineResults ({});
    EXPECT_TRUE (layout->getResultsTree().isEquivalentTo (before));
}

TEST_F (SearchResults, TheMergeNeverCreatesAll)
{
    // No local search follows the clear, so there is no "All" node, and the merge has to do
    // without one.
    layout->clearResults();
    layout->mergeOnlineResults (answerOf (R"({"presets":[{"id":1,"name":"a","pack":"Core"}]})"));

    EXPECT_EQ (namesOf (packs()), juce::StringArray ({ "Core" }));
    EXPECT_EQ (itemNames ("Core"), juce::StringArray ({ "a" }));
}

TEST_F (SearchResults, PackDataComesFromTheAudioCategoryForAudioKindsAndTheProcessorOtherwise)
{
    // Two records share the name "Kit" and differ in id and producer, so the node shows which
    // category it was read from.
    library->storePackItem (LibraryManager::audioPackKey, entry ("pack", { { "id", 11 }, { "name", "Kit" }, { "producer", "audio" } }));
    library->storePackItem (processor->getName(), entry ("pack", { { "id", 12 }, { "name", "Kit" }, { "producer", "presets" } }));

    const struct
    {
        int kind;
        int id;
        const char* producer;
    } cases[] = {
        { kindAudioClips, 11, "audio" },
        { kindAudioPacks, 11, "audio" },
        { kindPresets, 12, "presets" },
        { kindPresetPacks, 12, "presets" },
    };

    for (const auto& c : cases)
    {
        layout->getQuery().kind = c.kind;
        // The old "Kit" node has to go, or it would be reused with the record of the previous
        // kind.
        layout->clearResults();
        // The answer lists presets for the audio kinds too: the query's kind chooses the category,
        // not the kind of items in the answer.
        layout->mergeOnlineResults (answerOf (R"({"presets":[{"id":1,"name":"a","pack":"Kit"}]})"));

        const auto node = BrowserTrees::findPack (packs(), "Kit");
        EXPECT_EQ ((int) node["id"], c.id) << c.kind;
        EXPECT_EQ (node["producer"].toString(), c.producer) << c.kind;
    }
}

TEST_F (SearchResults, APackNodeWithAnIdTakesTheRecordOnlyWhenNameAndIdAgree)
{
    library->storePackItem (processor->getName(), entry ("pack", { { "id", 5 }, { "name", "Core" }, { "price", 3 } }));
    layout->getQuery().kind = kindPresets;

    // Id and name both match the stored record, so the node gains its price of 3. The node passed
    // in is changed in place.
    juce::ValueTree agreeing ("pack", { { "id", 5 }, { "name", "Core" } });
    layout->buildLocalResults (agreeing);
    EXPECT_EQ ((int) agreeing["price"], 3);

    // The id 5 matches but the name does not, so the node is left alone: no price, and its extra
    // property survives.
    juce::ValueTree renamed ("pack", { { "id", 5 }, { "name", "Renamed" }, { "extra", 1 } });
    layout->buildLocalResults (renamed);
    EXPECT_FALSE (renamed.hasProperty ("price"));
    EXPECT_TRUE (renamed.hasProperty ("extra"));

    // A node without an id is looked up by name and takes the record whole.
    juce::ValueTree byName ("pack", { { "name", "Core" }, { "extra", 1 } });
    layout->buildLocalResults (byName);
    // Taking the record whole means replacing the node's properties: it gains id 5 and loses
    // "extra", which the record does not have.
    EXPECT_EQ ((int) byName["id"], 5);
    EXPECT_FALSE (byName.hasProperty ("extra"));
}

TEST_F (SearchResults, AnUnknownPackIsAskedOfTheWebServiceInItsCategory)
{
    // The sections were emptied in SetUp, so no record exists for "Unknown" and it has to be asked
    // for. Presets and audio use different addresses.
    service.setReply ("/presets/get_pack/", standin::Reply::json ("{}"));
    service.setReply ("/pack/get_pack_info/", standin::Reply::json ("{}"));

    layout->getQuery().kind = kindPresets;
    layout->clearResults();
    layout->mergeOnlineResults (answerOf (R"({"presets":[{"id":1,"name":"a","pack":"Unknown"}]})"));
    EXPECT_TRUE (testsupport::pumpUntil ([this]
                                         { return service.requestCountTo ("/presets/get_pack/") == 1; }));

    // The same pack name in the audio category is a new question: the earlier one for presets does
    // not stand in for it.
    layout->getQuery().kind = kindAudioClips;
    layout->clearResults();
    layout->mergeOnlineResults (answerOf (R"({"clips":[{"id":1,"title":"a","pack":"Unknown"}]})"));
    EXPECT_TRUE (testsupport::pumpUntil ([this]
                                         { return service.requestCountTo ("/pack/get_pack_info/") == 1; }));
}

TEST_F (SearchResults, SearchesTakeTurnsAndOneAskedToStopIsNotApplied)
{
    presetSource().appendChild (preset ({ { "name", "a" }, { "pack", "Core" }, { "id", 1 } }), nullptr);
    // Fills the results first, so the comparison at the end would notice both additions and
    // losses.
    search (kindPresets);
    const auto prepared = layout->prepareLocalSearch();

    struct Searcher : juce::Thread
    {
        explicit Searcher (const SearchLayout::LocalSearch& s)
            : juce::Thread ("Preset Search")
            , prepared (s)
        {
        }

        void run() override
        {
            // The search has to run on a juce::Thread, because the request to stop is given
            // through that thread's exit flag.
            found = SearchLayout::findLocalResults (prepared);
            done = true;
        }

        // A reference, so the prepared search must outlive the thread; it is declared before the
        // searcher for that reason.
        const SearchLayout::LocalSearch& prepared;
        SearchLayout::LocalResults found;
        std::atomic<bool> done { false };
    };

    Searcher searcher (prepared);

    {
        // Another search (or the pack column's rebuild) holds the lock.
        const juce::ScopedLock held (browserLock);
        // Started while the lock is held, so the search waits for it; after 50 ms it must not have
        // finished.
        ASSERT_TRUE (searcher.startThread());
        testsupport::pumpMessages (50);
        EXPECT_FALSE (searcher.done.load());
        // The stop is requested before the lock is released. The search therefore finds the
        // request when its turn comes, whatever the timing of the threads.
        searcher.signalThreadShouldExit();
    }

    // The thread must have ended before its findings are read here, as they are not guarded in
    // another way.
    ASSERT_TRUE (searcher.waitForThreadToExit (5000));
    EXPECT_TRUE (searcher.done.load());
    // The search returned normally but marked its findings as incomplete, which is what makes
    // applyLocalResults refuse them, since no newer search was started.
    EXPECT_FALSE (searcher.found.complete);

    const auto before = layout->getResultsTree().createCopy();
    layout->applyLocalResults (searcher.found);
    EXPECT_TRUE (layout->getResultsTree().isEquivalentTo (before));
}
