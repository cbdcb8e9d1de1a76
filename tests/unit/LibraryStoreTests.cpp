#include "LibraryFixture.h"

#include "NotificationWindows.h"
#include "shared/PackInstaller.h"

#include <atomic>

namespace
{
std::atomic<juce::uint32> fakeTime { 0 };

// A plain function over a global, so it stays valid however long a client holds on to it.
juce::uint32 fakeClock()
{
    return fakeTime.load();
}

bool isShown (const juce::String& text)
{
    return notificationwindows::shownTexts().contains (text);
}

/** A zip whose entries hold their own paths as text. */
juce::MemoryBlock zipOf (const juce::StringArray& paths)
{
    // The builder takes ownership of the streams, and they copy the text, so nothing refers to the
    // list afterwards. An empty list gives a well-formed archive with no entries.
    juce::ZipFile::Builder builder;

    for (const auto& path : paths)
        builder.addEntry (new juce::MemoryInputStream (path.toRawUTF8(), path.getNumBytesAsUTF8(), true), 9, path, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}
} // namespace

class LibraryStore : public Library
{
protected:
    void TearDown() override
    {
        // The real clock goes back before the base class destroys the library, so the shutdown
        // does not run on a frozen time. The pointer is null if no library is left.
        if (library != nullptr)
            library->api.setClock (juce::Time::getMillisecondCounter);

        Library::TearDown();
    }

    /** An answer to an API path, as the worker would store it. */
    void answer (const juce::URL& url, const juce::String& json) { library->api.storeResponse (url, json); }

    // Stands in for the client's change message. It runs on the calling thread, so the results are
    // in the trees when it returns; the library's own change messages still need pumping.
    void walkAnswers() { library->changeListenerCallback (&library->api); }

    /** Lets the held pack list go, so that further requests are sent. */
    void releasePackList()
    {
        service.release ("/presets/list_packs/");
        ASSERT_TRUE (testsupport::pumpUntil ([this]
                                             { return ! library->api.isThreadRunning(); }));
    }
};

TEST_F (LibraryStore, APackListIsStoredUnderItsProductAndOneWithoutProductEndsTheCall)
{
    makeLibrary();
    waitUntilIdle();
    ChangeCounter changes (*library);

    // The third pack has no id and is dropped, which leaves two. Storing both sends one change
    // message, not one for each.
    answer (API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", "Zembla"),
            R"({"packs":[{"id":1,"name":"A"},{"id":2,"name":"B","price":3},{"name":"no id"}]})");
    walkAnswers();
    testsupport::pumpMessages (50);

    const auto pack = library->getPack ("Zembla");
    ASSERT_EQ (pack.getNumChildren(), 2);
    EXPECT_EQ (pack.getChild (0).getType().toString(), "pack");
    EXPECT_EQ (pack.getChild (1)["name"].toString(), "B");
    EXPECT_EQ ((int) pack.getChild (1)["price"], 3);
    EXPECT_EQ (changes.count, 1);

    // The same address without a product replaces the answer in the cache.
    answer (API_Adaptor::apiUrl ("presets/list_packs/"), R"({"packs":[{"id":9,"name":"Z"}]})");
    walkAnswers();
    testsupport::pumpMessages (50);

    // The list without a product is not stored and ends the walk without a message, so the pack
    // and the count stay as they were.
    EXPECT_EQ (pack.getNumChildren(), 2);
    EXPECT_EQ (changes.count, 1);
}

TEST_F (LibraryStore, NineAnswersAreWalkedAsTheyAreAndTenArePurgedFirst)
{
    for (const int numAnswers : { 9, 10 })
    {
        SCOPED_TRACE (numAnswers);
        makeLibrary();
        library->api.setClock (fakeClock);
        // The answers are stored at 1000 and walked one millisecond past their lifetime, so they
        // are stale in both rounds; what differs is how many there are.
        fakeTime = 1000;

        answer (API_Adaptor::apiUrl ("pack/get_pack_info/"), R"({"id":5,"name":"X"})");

        // One pack answer plus 8 or 9 fillers gives 9 or 10. The fillers need addresses of their
        // own, since the same address would replace the earlier answer.
        for (int i = 1; i < numAnswers; ++i)
            answer (API_Adaptor::apiUrl ("elsewhere/" + juce::String (i) + "/"), "{}");

        fakeTime = 1000 + API_Adaptor::cacheLifetimeMs + 1;
        walkAnswers();

        const auto stored = library->getPack (LibraryManager::audioPackKey).getNumChildren();
        // Nine answers are too few to start a purge, so the pack is still stored from a stale one.
        // With ten the purge comes first and empties the cache, which leaves nothing to handle.
        EXPECT_EQ (stored, numAnswers == 9 ? 1 : 0);
        EXPECT_EQ (library->api.responses.size(), numAnswers == 9 ? 9 : 0);
    }
}

TEST_F (LibraryStore, TheNewerOfTwoAnswersIsHandledFirst)
{
    // A pack list without product ends the walk: what is older stays unhandled.
    for (const bool packInfoIsNewer : { false, true })
    {
        SCOPED_TRACE (packInfoIsNewer);
        makeLibrary();

        const auto packInfo = [this]
        { answer (API_Adaptor::apiUrl ("pack/get_pack_info/"), R"({"id":5,"name":"X"})"); };
        const auto endingList = [this]
        { answer (API_Adaptor::apiUrl ("presets/list_packs/"), "{}"); };

        // The order of the two calls sets the age. Stored last, the pack info is handled before
        // the list ends the walk; stored first, it is not reached.
        if (packInfoIsNewer)
        {
            endingList();
            packInfo();
        }
        else
        {
            packInfo();
            endingList();
        }

        walkAnswers();
        EXPECT_EQ (library->getPack (LibraryManager::audioPackKey).getNumChildren(), packInfoIsNewer ? 1 : 0);
    }
}

TEST_F (LibraryStore, ARecordWithANewIdReplacesTheOneOfItsNameAndIsThenUpdatedInPlace)
{
    makeLibrary();
    const auto key = LibraryManager::audioPackKey;

    library->storePackItem (key, juce::ValueTree ("object", { { "id", 4 }, { "name", "X" } }));
    library->storePackItem (key, juce::ValueTree ("object", { { "id", 7 }, { "name", "Y" } }));
    // Name X is known but id 5 is not, so the record with id 4 is removed and the new one goes to
    // the end: Y moves to index 0 and X is at index 1.
    library->storePackItem (key, juce::ValueTree ("object", { { "id", "5" }, { "name", "X" }, { "old", 1 } }));

    const auto pack = library->getPack (key);
    ASSERT_EQ (pack.getNumChildren(), 2);
    EXPECT_EQ (pack.getChild (0)["name"].toString(), "Y");
    const auto record = pack.getChild (1);
    EXPECT_EQ (record["id"].toString(), "5");

    // The same id, as a number: the record takes the new properties in place.
    library->storePackItem (key, juce::ValueTree ("object", { { "id", 5 }, { "name", "X2" } }));
    ASSERT_EQ (pack.getNumChildren(), 2);
    EXPECT_EQ (pack.getChild (1), record);
    EXPECT_EQ (record["name"].toString(), "X2");
    // The new properties replace the old set and are not merged into it.
    EXPECT_FALSE (record.hasProperty ("old"));

    // A record needs both an id and a name; with one of them missing it is ignored.
    library->storePackItem (key, juce::ValueTree ("object", { { "name", "no id" } }));
    library->storePackItem (key, juce::ValueTree ("object", { { "id", 8 } }));
    EXPECT_EQ (pack.getNumChildren(), 2);
}

TEST_F (LibraryStore, AMissingPackIsAskedForOnceAndAKnownOneIsNot)
{
    makeLibrary();
    releasePackList();
    library->storePackItem ("Zembla", juce::ValueTree ("object", { { "id", 3 }, { "name", "Known" } }));

    const struct
    {
        const char* key;
        bool byName;
        const char* path;
    } cases[] = { { "Brivanel", true, "/pack/get_pack_info/" },
                  { "Brivanel", false, "/pack/get_pack_info/" },
                  { "Zembla", true, "/presets/get_pack/" },
                  { "Zembla", false, "/presets/get_pack/" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + (c.byName ? " by name" : " by id"));
        // Two cases share each address, so earlier requests are forgotten to let the count of one
        // stand for this case alone.
        service.clearRequests();

        const auto found = c.byName ? library->findPackItemByName (c.key, "Missing") : library->findPackItemById (c.key, 99);
        EXPECT_FALSE (found.isValid());
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.requestCountTo (c.path) == 1; }));
    }

    service.clearRequests();
    EXPECT_EQ (library->findPackItemByName ("Zembla", "Known")["id"].toString(), "3");
    EXPECT_EQ ((int) library->findPackItemById ("Zembla", 3)["id"], 3);
    // Gives an unwanted request time to arrive; checking at once could pass while one was still on
    // its way.
    testsupport::pumpMessages (300);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (LibraryStore, AnUnknownClipIsNotOwnedAndIsAskedForOnce)
{
    makeLibrary();
    waitUntilIdle();
    releasePackList();
    service.clearRequests();

    // Asking adds a placeholder of type clip with that id to the samples and sends the request.
    // The second call below finds the placeholder, so it neither adds another nor asks again.
    EXPECT_FALSE (library->isClipOwned (42));
    ASSERT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (library->samples.getChild (0).getType().toString(), "clip");
    EXPECT_EQ ((int) library->samples.getChild (0)["id"], 42);
    EXPECT_TRUE (testsupport::pumpUntil ([this]
                                         { return service.requestCountTo ("/audioclip/get_audio_info/") == 1; }));

    EXPECT_FALSE (library->isClipOwned (42));
    testsupport::pumpMessages (300);
    EXPECT_EQ (library->samples.getNumChildren(), 1);
    EXPECT_EQ (service.requestCountTo ("/audioclip/get_audio_info/"), 1u);
}

TEST_F (LibraryStore, ABoughtClipMarksTheTrackOfThatNumberOwned)
{
    makeLibrary();
    waitUntilIdle();

    juce::ValueTree track ("Track", { { "UID", 77 }, { "path", "/music/long.wav" } });
    library->tracks.appendChild (track, nullptr);

    answer (API_Adaptor::apiUrl ("clips/purchase").withParameter ("clip_id", "77"), R"({"clip_id":77})");
    walkAnswers();

    EXPECT_EQ ((int) track["owned"], 1);
    EXPECT_TRUE (library->isClipOwned (77));
    // The number was found among the tracks, so no placeholder was added to the samples.
    EXPECT_EQ (library->samples.getNumChildren(), 0);
}

TEST_F (LibraryStore, ADownloadedPackIsInstalledThroughTheCheckedInstaller)
{
    makeLibrary();
    releasePackList();

    // The hostile pack holds one good entry and one outside Presets. That single entry has the
    // whole pack refused, so Bass.fx is not installed either.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* shown;
        bool installed;
    } cases[] = {
        { "good.zip", zipOf ({ "Presets/Zembla/Store Pack/Lead.fx" }), "New Presets Installed", true },
        { "hostile.zip", zipOf ({ "Presets/Zembla/Store Pack/Bass.fx", "Settings/user" }), "Install Failed", false },
        { "cut.zip", zipOf ({ "Presets/Zembla/Store Pack/Cut.fx" }), "Install Failed", false },
        { "junk.zip", juce::MemoryBlock ("not an archive", 14), "Install Failed", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = c.bytes;

        // The directory of a zip lies at its end, so half of the bytes leave an archive that
        // cannot be read.
        if (juce::String (c.name) == "cut.zip")
            bytes.setSize (bytes.getSize() / 2);

        service.setReply (std::string ("/packs/") + c.name,
                          standin::Reply::bytes (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())));

        ASSERT_TRUE (library->downloadFromUrl (juce::URL (juce::String (service.baseAddress()) + "packs/" + c.name)));
        const auto zip = downloadsFolder.getChildFile ("packs").getChildFile (c.name);

        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return isShown (c.shown); },
                                             30000));
        // The archive is deleted whether or not it was installed, and it is not listed among the
        // finished downloads, where an audio file would be.
        EXPECT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! zip.exists(); }));
        EXPECT_FALSE (finishedDownloads (library->api).contains (zip.getFullPathName()));
    }

    // The leading Presets folder of an entry is dropped, and the rest of its path is laid out
    // under the user's presets folder.
    EXPECT_TRUE (userPresetsFolder.getChildFile ("Zembla/Store Pack/Lead.fx").existsAsFile());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Zembla/Store Pack/Bass.fx").exists());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Zembla/Store Pack/Cut.fx").exists());
}

TEST_F (LibraryStore, ADownloadWhoseNameEndsInUpperCaseZipIsNotInstalled)
{
    makeLibrary();
    releasePackList();

    const auto bytes = zipOf ({ "Presets/Zembla/Upper/Lead.fx" });
    service.setReply ("/packs/upper.ZIP", standin::Reply::bytes (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())));

    ASSERT_TRUE (library->downloadFromUrl (juce::URL (juce::String (service.baseAddress()) + "packs/upper.ZIP")));
    const auto zip = downloadsFolder.getChildFile ("packs/upper.ZIP");

    // The ending is compared with its case, so .ZIP is an ordinary download: it is listed as
    // finished and the file stays.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return finishedDownloads (library->api).contains (zip.getFullPathName()); }));
    testsupport::pumpMessages (200);

    EXPECT_TRUE (zip.existsAsFile());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Zembla/Upper").exists());
}

TEST (PackInstaller, AWellFormedEmptyArchiveIsNotAFailureButAnUnreadableOneIs)
{
    const auto folder = testsupport::sandboxFolder().getChildFile ("pack-installer");
    ASSERT_TRUE (folder.createDirectory());

    const auto empty = folder.getChildFile ("empty.zip");
    const auto emptyBytes = zipOf ({});
    ASSERT_TRUE (empty.replaceWithData (emptyBytes.getData(), emptyBytes.getSize()));

    const auto junk = folder.getChildFile ("junk.zip");
    ASSERT_TRUE (junk.replaceWithText ("PK not really"));

    // An archive that opens but has no entries is told apart from one that cannot be read; a
    // missing file counts as the latter.
    EXPECT_EQ (PackInstaller::install (empty, folder), PackInstaller::Outcome::empty);
    EXPECT_EQ (PackInstaller::install (junk, folder), PackInstaller::Outcome::refused);
    EXPECT_EQ (PackInstaller::install (folder.getChildFile ("missing.zip"), folder), PackInstaller::Outcome::refused);

    folder.deleteRecursively();
}
