/*
 * Checks how an InternalPlugin reacts to what its web client hands back: purchases, pack, preset
 * and audio records, finished downloads, uploads and account data. Many tests put a reply straight
 * into the apiAdaptor cache and call handleApiResponse, so the result can be read at once; others
 * let real requests run against the fixture's service and pump messages until the result shows. A
 * small processor subclass records the hooks and preset loads, so tests can also see what was not
 * called. User data, notification windows and the preset folder outlive a single processor, which
 * is why tests reset or scope them.
 */
#include "NotificationWindows.h"
#include "StateTestProcessor.h"
#include "WebServiceFixture.h"

#include "TestSupport.h"
#include "core/DownloadTargets.h"
#include "core/SharedHeader.h"
#include "shared/LibraryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using standin::Reply;

namespace
{
/** A processor that counts its web hooks. */
class WebReplyProcessor final : public InternalPlugin
{
public:
    // Parameters are added before finishConstruction, so whatever that call sets up already finds
    // "Enabled" and "Drive".
    WebReplyProcessor()
    {
        mainInstance = true;
        // Turned off so that a default preset does not get in between; the tests compare preset
        // names and count the loads.
        loadDefaultPresetOnFirstBlock = false;
        addParam (std::make_unique<MidiParam> ("Enabled", enabledParam.get()));
        // Keeps the address of the parameter that addParam returns by reference; the processor
        // owns the object, so the pointer is valid only as long as the processor is.
        drive = &addParam (std::make_unique<MidiParam> ("Drive", juce::NormalisableRange<float> (0.0f, 1.0f)));
        finishConstruction();
    }

    // Stopped here and not left to the base destructor: once this body ends, handled, downloads
    // and the overridden hooks are gone, and background work that still reached them would use
    // destroyed members.
    ~WebReplyProcessor() override { stopBackgroundWork(); }

    const juce::String getName() const override { return "Web Reply Test"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return nullptr; }

    // Keeps the address without its query parameters. Tests use the size of this list to see
    // whether a reply was taken as handled; a refused purchase leaves it empty.
    void apiResponseHandled (const API_Response& reply) override { handled.add (reply.url.toString (false)); }
    // For a downloaded file the reply's text is the full path of that file, so this list shows
    // which files reached the hook and in what order.
    void downloadFinished (const API_Response& reply) override { downloads.add (reply.text); }

    void loadPreset (const juce::String& name) override
    {
        // Must come before the base call, because loading a missing preset sets
        // pendingDownloadName itself. An empty entry means that no download was awaited when the
        // load began.
        pendingAtLoad.add (pendingDownloadName);
        InternalPlugin::loadPreset (name);
    }

    /** What the processor waited for whenever a preset load began. */
    juce::StringArray pendingAtLoad;

    MidiParam* drive = nullptr;
    juce::StringArray handled, downloads;
};

/** The replies' clock, set by the tests. */
std::atomic<juce::uint32> fakeNow { 100000 };

juce::uint32 readFakeClock()
{
    // The clock is a plain function because setClock is given it by name; the time therefore lives
    // in an atomic at namespace scope, which may be read from any thread while a test sets it.
    return fakeNow.load();
}

juce::ValueTree account (const juce::String& email)
{
    // Holds an email but no userId. The account test relies on that gap: requestUserInfo asks the
    // service while the id is unknown.
    juce::ValueTree tree ("userData");
    tree.setProperty ("email", email, nullptr);
    return tree;
}

/** Writes a preset file of the processor with "Drive" at that value and
    returns its bytes; the file itself is removed again. */
juce::MemoryBlock presetBytes (const juce::String& name, float drive)
{
    // A separate processor writes the file, so the one under test keeps its own metadata,
    // parameters and load records.
    WebReplyProcessor source;
    statetest::setReal (*source.drive, drive);
    source.metaTree.setProperty ("name", name, nullptr);
    source.savePreset();

    const auto file = source.getPresetFile (name);
    juce::MemoryBlock bytes;
    // EXPECT and not ASSERT, since a fatal GoogleTest assertion needs a function that returns
    // void.
    EXPECT_TRUE (file.loadFileAsData (bytes));
    // Without this the preset would be found on disk, and the tests of a missing preset would load
    // it locally instead of asking the service.
    file.deleteFile();
    return bytes;
}

/** A unique preset name: the last download asked for is shared by the process. */
juce::String uniqueName (const juce::String& stem)
{
    // Adds a random 32-bit number in hex to the stem, so a name from an earlier test is very
    // unlikely to equal the last one asked for.
    return stem + " " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
}
} // namespace

class WebReplies : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        // The processor already exists here, because GoogleTest builds the fixture and its members
        // before SetUp runs. The folder has the name that getName returns, and clearing it removes
        // presets left by an aborted run.
        userPresetsFolder.getChildFile ("Web Reply Test").deleteRecursively();
        notificationwindows::closeAll();
    }

    void TearDown() override
    {
        // Goes first: its destructor stops the background work, which could otherwise still use
        // the folder deleted below or the service that the base class takes down.
        processor.reset();
        notificationwindows::closeAll();
        userPresetsFolder.getChildFile ("Web Reply Test").deleteRecursively();
        WebServiceFixture::TearDown();
    }

    /** Stores a reply of an API path in the processor's cache. */
    void store (const juce::String& path, const juce::String& json)
    {
        // Only fills the cache. Nothing is handled until handleApiResponse runs, which lets a test
        // queue several replies and choose their order.
        processor->apiAdaptor.storeResponse (API_Adaptor::apiUrl (path), json);
    }

    /** Stores the reply and handles the cache. */
    void deliver (const juce::String& path, const juce::String& json)
    {
        store (path, json);
        processor->handleApiResponse();
    }

    void setAsset (int id, bool owned = false)
    {
        // A juce::ValueTree is a handle to shared data, so setting properties on this local copy
        // changes the processor's asset.
        auto asset = processor->getMetaAsset();
        asset.setProperty ("id", id, nullptr);

        // With owned false the property is left as it is and not set to false. Tests that check
        // hasProperty ("owned") depend on this, and a flag set earlier is not cleared by calling
        // this again.
        if (owned)
            asset.setProperty ("owned", true, nullptr);
    }

    std::unique_ptr<WebReplyProcessor> processor = std::make_unique<WebReplyProcessor>();
};

TEST_F (WebReplies, NineRepliesAreReadAsTheyAreAndTenArePurgedFirst)
{
    const ScopedUserData user (account ("ann@example.com"));

    for (const auto count : { 9, 10 })
    {
        SCOPED_TRACE (count);
        // Put back on each pass, or the 40 from the pass with nine replies would still be there
        // when the pass with ten expects 1.
        user.data->setBalance (1);
        // Set before anything is stored, so the replies are stamped with the fake time and their
        // age follows from fakeNow alone.
        processor->apiAdaptor.setClock (readFakeClock);
        fakeNow = 100000;

        // The oldest: a purchase that a purge drops.
        store ("clips/purchase", R"({"balance": 40})");

        // Starts at 1 because the purchase is the first entry: a count of 9 gives eight fillers
        // and nine replies in all, a count of 10 gives nine fillers and ten replies.
        for (int i = 1; i < count; ++i)
            store ("store/other/" + juce::String (i), "{}");

        // Makes the replies one second older than the cache lifetime in both passes. Age is
        // therefore the same, and only the number of replies decides whether a purge comes first.
        fakeNow = 100000 + API_Adaptor::cacheLifetimeMs + 1000;
        processor->handleApiResponse();

        // A balance of 40 proves that the expired purchase was still read with nine replies; 1
        // proves that it was dropped unread with ten. The cache ends up empty either way, so its
        // size alone could not tell the two apart.
        EXPECT_EQ ((int) user.data->getUserData()["balance"], count == 9 ? 40 : 1);
        EXPECT_EQ (processor->apiAdaptor.responses.size(), 0);
    }
}

TEST_F (WebReplies, PurchasesPacksAndAudioRecords)
{
    const ScopedUserData user (account ("ann@example.com"));

    struct Row
    {
        const char* what;
        const char* path;
        const char* json;
        // Takes the processor as an argument because the loop makes a new one for each row, after
        // these functions were created.
        std::function<void (WebReplyProcessor&)> check;
    };

    // A missing property reads as a void var, which converts to false, so these two helpers do not
    // tell "not owned" from "never set".
    const auto assetOwned = [] (WebReplyProcessor& p)
    { return (bool) p.getMetaAsset()["owned"]; };
    const auto presetOwned = [] (WebReplyProcessor& p)
    { return (bool) p.metaTree["owned"]; };

    const std::vector<Row> rows {
        { "refused purchase", "clips/purchase", R"({"error_message": "No funds", "balance": 3, "clip_id": 7})", [&] (WebReplyProcessor& p)
          {
              // The reply names a balance of 3 and the matching clip 7, yet the error message
              // makes the whole reply count for nothing: the balance stays at 50.
              EXPECT_EQ ((int) user.data->getUserData()["balance"], 50);
              EXPECT_FALSE (assetOwned (p));
              EXPECT_FALSE (presetOwned (p));
              EXPECT_TRUE (p.handled.isEmpty());
          } },
        { "clip bought", "clips/purchase", R"({"clip_id": 7})", [&] (WebReplyProcessor& p)
          {
              // The bought clip_id 7 equals the id given to the asset by setAsset, so the asset
              // becomes owned and the preset does not. The next row buys clip 8 and must leave
              // asset 7 alone.
              EXPECT_TRUE (assetOwned (p));
              EXPECT_FALSE (presetOwned (p));
              EXPECT_EQ (p.handled.size(), 1);
          } },
        { "other clip bought", "clips/purchase", R"({"clip_id": 8})", [&] (WebReplyProcessor& p)
          { EXPECT_FALSE (assetOwned (p)); } },
        { "preset bought", "presets/purchase/", R"({"result": "ok"})", [&] (WebReplyProcessor& p)
          {
              EXPECT_TRUE (presetOwned (p));
              EXPECT_FALSE (assetOwned (p));
          } },
        { "balance", "presets/purchase/", R"({"balance": 12.75})", [&] (WebReplyProcessor&)
          {
              // Compared as a var, without a cast: (int) 12.75 is 12 as well, so a cast would hide
              // a balance that was stored with its fraction.
              EXPECT_EQ (user.data->getUserData()["balance"], juce::var (12));
          } },
        { "pack without id", "presets/get_pack/", R"({"name": "Drums", "title": "new"})", [&] (WebReplyProcessor& p)
          {
              const auto pack = p.packsTree.getChildWithName ("Drums");
              // A pack reply without an id only marks the existing entry with -1. Its old title
              // and its child stay, although the reply carries a new title.
              EXPECT_EQ ((int) pack["id"], -1);
              EXPECT_EQ (pack["title"].toString(), "old");
              EXPECT_TRUE (pack.getChildWithName ("kept").isValid());
          } },
        { "pack with id", "presets/get_pack/", R"({"name": "Drums", "id": 4, "title": "new"})", [&] (WebReplyProcessor& p)
          {
              const auto pack = p.packsTree.getChildWithName ("Drums");
              EXPECT_EQ ((int) pack["id"], 4);
              EXPECT_EQ (pack["title"].toString(), "new");
              // With an id the entry's content is replaced and not merged, so the child it had
              // before is gone.
              EXPECT_FALSE (pack.getChildWithName ("kept").isValid());
          } },
        { "pack without name", "presets/get_pack/", R"({"id": 4})", [&] (WebReplyProcessor& p)
          { EXPECT_EQ (p.packsTree.getNumChildren(), 1); } },
        { "audio of another clip", "audioclip/get_audio_info/", R"({"id": 8, "title": "Other"})", [&] (WebReplyProcessor& p)
          { EXPECT_FALSE (p.getMetaAsset().hasProperty ("title")); } },
        { "audio of the asset", "audioclip/get_audio_info/", R"({"id": 7, "title": "Rain", "owned": true})", [&] (WebReplyProcessor& p)
          {
              EXPECT_EQ (p.getMetaAsset()["title"].toString(), "Rain");
              EXPECT_TRUE (assetOwned (p));
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A fresh processor for each row, so owned flags, hook records and packs cannot leak from
        // one row to the next. The user data is shared by the rows, which is why the balance is
        // set again as well.
        processor = std::make_unique<WebReplyProcessor>();
        user.data->setBalance (50);
        setAsset (7);
        // The pack starts with a title and a child but no id, so a row can tell an untouched entry
        // from a marked or replaced one.
        juce::ValueTree pack ("Drums");
        pack.setProperty ("title", "old", nullptr);
        pack.appendChild (juce::ValueTree ("kept"), nullptr);
        processor->packsTree.appendChild (pack, nullptr);

        deliver (row.path, row.json);
        row.check (*processor);
        EXPECT_EQ (processor->apiAdaptor.responses.size(), 0);
    }
}

TEST_F (WebReplies, AnAudioRecordNeverLowersOwnedAndNeedsAnId)
{
    setAsset (7, true);
    // The ids match, so the record does apply to this asset; what is checked is that its "owned":
    // false cannot take back a flag that is already true.
    deliver ("audioclip/get_audio_info/", R"({"id": 7, "owned": false})");
    EXPECT_TRUE ((bool) processor->getMetaAsset()["owned"]);

    // An asset without an id takes a record that names one; a record
    // without an id is nobody's.
    processor->getMetaAsset().removeAllProperties (nullptr);
    juce::ValueTree nameless ("response");
    nameless.setProperty ("title", "x", nullptr);
    // Applied directly and not through the cache, to show that the id rule holds in
    // applyPresetAsset itself.
    processor->applyPresetAsset (nameless);
    EXPECT_EQ (processor->getMetaAsset().getNumProperties(), 0);

    juce::ValueTree record ("response");
    record.setProperty ("id", 9, nullptr);
    record.setProperty ("title", "Nine", nullptr);
    processor->applyPresetAsset (record);
    EXPECT_EQ ((int) processor->getMetaAsset()["id"], 9);
    EXPECT_EQ (processor->getMetaAsset()["title"].toString(), "Nine");
}

TEST_F (WebReplies, APresetUnknownToTheStoreIsAskedForAgainAndOlderRepliesStillCount)
{
    const ScopedUserData user (account ("ann@example.com"));
    user.data->setBalance (1);
    processor->metaTree.setProperty ("name", "Lead", nullptr);
    processor->metaTree.setProperty ("id", 31, nullptr);

    // The older reply first; the walk goes from the newest.
    store ("presets/purchase/", R"({"balance": 9})");
    // A count of 0 says that the store has no such preset. The id 31 is dropped and the question
    // is sent again with the name "Lead"; the purchase stored before it must still be handled in
    // the same call.
    deliver ("presets/get_preset/", R"({"count": 0})");

    EXPECT_FALSE (processor->metaTree.hasProperty ("id"));
    EXPECT_TRUE ((bool) processor->metaTree["owned"]);
    EXPECT_EQ ((int) user.data->getUserData()["balance"], 9);
    EXPECT_EQ (processor->apiAdaptor.responses.size(), 0);

    // The first get_preset reply was put into the cache by hand, so the first request the service
    // counts is already the repeated question.
    ASSERT_TRUE (testsupport::pumpUntil ([this]
                                         { return service.requestCountTo ("/presets/get_preset/") == 1; }));
    EXPECT_EQ (service.requestsTo ("/presets/get_preset/")[0].formField ("preset_name"), "Lead");

    // Asked again, the store still knows nothing: no third question.
    ASSERT_TRUE (testsupport::pumpUntil ([this]
                                         { return processor->apiAdaptor.responses.isEmpty() && ! processor->apiAdaptor.isThreadRunning(); }));
    // Absence can only be shown by waiting: a wrong further request gets 300 ms to arrive before
    // the count is read again.
    testsupport::pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/presets/get_preset/"), 1u);
}

TEST_F (WebReplies, AStoreRecordOfThePresetIsMergedIntoItsEntry)
{
    processor->metaTree.setProperty ("name", "Lead", nullptr);
    deliver ("presets/get_preset/", R"({"preset": {"name": "Lead", "product_name": "Web Reply Test", "id": 12, "owned": true}})");

    // findOrCreatePresetNode would make an entry if there were none, so finding one proves
    // nothing; the id 12 and the owned flag show that the record was merged.
    const auto entry = processor->findOrCreatePresetNode ("Lead");
    EXPECT_EQ ((int) entry["id"], 12);
    EXPECT_TRUE ((bool) entry["owned"]);
    EXPECT_EQ (processor->handled.size(), 1);
}

TEST_F (WebReplies, FinishedDownloadsImportAndLoadOnlyPresetFilesOfTheirExactExtension)
{
    const auto bytes = presetBytes ("Night", 0.75f);
    const auto folder = processor->getPresetFolder().getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory());

    const auto finish = [this] (const juce::File& file)
    {
        // Imitates a finished download the way the web client leaves it: the file's own URL as the
        // address and its full path as the text.
        processor->apiAdaptor.storeResponse (juce::URL (file), file.getFullPathName());
        processor->handleApiResponse();
    };

    // The extension in capitals is not a preset of this program.
    const auto upper = folder.getChildFile ("Night.FX");
    ASSERT_TRUE (upper.replaceWithData (bytes.getData(), bytes.getSize()));
    processor->pendingDownloadName = "Night";
    finish (upper);
    testsupport::pumpMessages (200);
    // The name matches, but the ".FX" file must neither end the wait nor load; it still reaches
    // the downloadFinished hook.
    EXPECT_EQ (processor->pendingDownloadName, "Night");
    EXPECT_NE (processor->getCurrentPresetName(), "Night");
    EXPECT_EQ (processor->downloads, juce::StringArray (upper.getFullPathName()));
    upper.deleteFile();

    // An audio file only reaches the hook.
    const auto audio = downloadsFolder.getChildFile ("Rain.mp3");
    finish (audio);
    EXPECT_EQ (processor->downloads.size(), 2);
    EXPECT_EQ (processor->pendingDownloadName, "Night");

    const auto preset = folder.getChildFile ("Night.fx");
    ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getSize()));
    // Matches both the awaited name and the extension, so it is imported and loaded. The list
    // compared next holds exactly one empty string, which shows one load in total, none from the
    // two earlier files, and the awaited name cleared before it began.
    finish (preset);

    // The wait is over before the preset loads.
    EXPECT_EQ (processor->pendingAtLoad, juce::StringArray (""));
    EXPECT_EQ (processor->downloads.size(), 3);
    // The load finishes later as state work, so the name and the parameter can only be read once
    // none is pending.
    ASSERT_TRUE (testsupport::pumpUntil ([this]
                                         { return ! processor->isStateWorkPending(); }));
    EXPECT_EQ (processor->getCurrentPresetName(), "Night");
    EXPECT_FLOAT_EQ (processor->drive->getRawValue(), 0.75f);
    EXPECT_TRUE (processor->findOrCreatePresetNode ("Night").hasProperty ("product_name"));
}

TEST_F (WebReplies, APresetOfAnotherNameIsImportedButNotLoaded)
{
    const auto bytes = presetBytes ("Dawn", 0.25f);
    const auto preset = processor->getPresetFolder().getChildFile ("User").getChildFile ("Dawn.fx");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getSize()));

    // Another preset is awaited than the one that arrives. The file is still entered in the
    // metadata, but the wait for "Night" goes on and the current preset is not replaced.
    processor->pendingDownloadName = "Night";
    processor->apiAdaptor.storeResponse (juce::URL (preset), preset.getFullPathName());
    processor->handleApiResponse();
    testsupport::pumpMessages (200);

    EXPECT_EQ (processor->pendingDownloadName, "Night");
    EXPECT_NE (processor->getCurrentPresetName(), "Dawn");
    EXPECT_TRUE (processor->findOrCreatePresetNode ("Dawn").hasProperty ("product_name"));
}

TEST_F (WebReplies, TheWebClientsChangeMessageHandsItsRepliesOver)
{
    const ScopedUserData user (account ("ann@example.com"));
    user.data->setBalance (1);
    store ("presets/purchase/", R"({"balance": 5})");
    // Change messages are delivered asynchronously on the message thread, so the replies are
    // handled only while the loop below pumps. No test code calls handleApiResponse here.
    processor->apiAdaptor.sendChangeMessage();

    ASSERT_TRUE (testsupport::pumpUntil ([this]
                                         { return processor->apiAdaptor.responses.isEmpty(); }));
    EXPECT_EQ ((int) user.data->getUserData()["balance"], 5);
}

//==============================================================================
// The same over HTTP with the stand-in service.

TEST_F (WebReplies, AMissingPresetIsFetchedAndLoadedWhenItArrives)
{
    const auto name = uniqueName ("Night");
    const auto bytes = presetBytes (name, 0.6f);
    // Built with an explicit size, because preset bytes may contain zeros and a plain C string
    // would end at the first one.
    service.setReply ("/presets/download_preset/", Reply::bytes (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())));

    processor->loadPreset (name);
    EXPECT_EQ (processor->pendingDownloadName, name);

    // Waits for both conditions: the name alone might already be set while the parameter values
    // are still being applied.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return processor->getCurrentPresetName() == name && ! processor->isStateWorkPending(); },
                                         10000));
    EXPECT_FLOAT_EQ (processor->drive->getRawValue(), 0.6f);
    // The first load asked for the download; the second began with the wait over.
    ASSERT_EQ (processor->pendingAtLoad.size(), 2);
    // Recorded by the loadPreset override, so the load after the download also went through the
    // virtual method.
    EXPECT_TRUE (processor->pendingAtLoad[1].isEmpty());

    const auto requests = service.requestsTo ("/presets/download_preset/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
}

TEST_F (WebReplies, AMissingPresetThatTheStoreDoesNotHaveEndsTheWait)
{
    const auto name = uniqueName ("Gone");
    service.setReply ("/presets/download_preset/", Reply::json (R"({"error": "none"})", 404));

    processor->loadPreset (name);
    // A failed download must clear the awaited name too, or the processor would go on waiting for
    // a preset that cannot come.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return processor->pendingDownloadName.isEmpty(); },
                                         10000));

    EXPECT_EQ (processor->getPresetFile (name), juce::File());
    // The hook is called for the failed download as well, while no preset file is left behind.
    EXPECT_EQ (processor->downloads.size(), 1);
    EXPECT_NE (processor->getCurrentPresetName(), name);
}

TEST_F (WebReplies, AnUploadIsReportedOnlyWhenTheServiceAnswers)
{
    const auto file = processor->getPresetFolder().getChildFile ("Upload.fx");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<Preset/>"));

    struct Row
    {
        const char* what;
        Reply reply;
        const char* shown;
    };

    const std::vector<Row> rows {
        { "saved", Reply::json (R"({"preset": {"name": "Upload", "product_name": "Web Reply Test", "id": 77}})"), "Preset Saved" },
        { "refused", Reply::json (R"({"error_message": "Name taken"})"), "Name taken" },
        { "empty", Reply::json (""), "connection error" },
        { "not JSON", Reply::json ("<html>Bad Gateway</html>", 502), "connection error" },
        // Read through the same checks as every reply, before the framework's
        // parser (which asserts on an empty key).
        { "refused by the checks", Reply::json (R"({"preset": {"name": "Upload", "id": 78}, "": 1})"), "connection error" },
        { "an array", Reply::json (R"([{"preset": {"name": "Upload", "id": 79}}])"), "connection error" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Several rows expect the same text, so an old window would satisfy the wait at once.
        // Closing them also keeps "Preset Saved" from the first row out of the check further down.
        notificationwindows::closeAll();
        service.setReply ("/presets/upload_preset/", row.reply);

        juce::ValueTree info ("Preset");
        info.setProperty ("name", "Upload", nullptr);
        processor->apiAdaptor.uploadPreset (info, file);

        // Waits for the answer's own text: a notification another test of
        // this process posted may still arrive meanwhile.
        const juce::String expected (row.shown);
        EXPECT_TRUE (testsupport::pumpUntil ([&expected]
                                             { return notificationwindows::shownTexts().contains (expected); }))
            << notificationwindows::shownTexts().joinIntoString ("|");

        // The failing rows must show their own text without a success message beside it.
        if (expected != "Preset Saved")
        {
            EXPECT_FALSE (notificationwindows::shownTexts().contains ("Preset Saved"));
        }
    }

    // Only the first row's record may be merged. The refused replies carry the ids 78 and 79, so
    // either number here would mean that a rejected reply was still applied.
    EXPECT_EQ ((int) processor->findOrCreatePresetNode ("Upload")["id"], 77);
    file.deleteFile();
}

TEST_F (WebReplies, TheAccountIsAskedForOnceAndItsAnswerFillsTheAccountTree)
{
    const ScopedUserData user (account ("ann@example.com"));
    service.setReply ("/registration/get_user_info/",
                      Reply::json (R"({"email": "ann@example.com", "userId": 42, "user_name": "ann", "balance": 15})"));

    processor->requestUserInfo();
    // Waits for userId, the property that the account tree lacked at the start and that keeps the
    // second call from asking again.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return user.data->getUserData().hasProperty ("userId"); }));

    const auto requests = service.requestsTo ("/registration/get_user_info/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].formField ("user_email"), "ann@example.com");
    EXPECT_EQ ((int) user.data->getUserData()["userId"], 42);
    EXPECT_EQ (user.data->getUserData()["user_name"].toString(), "ann");

    // Known now: not asked again.
    processor->requestUserInfo();
    testsupport::pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/registration/get_user_info/"), 1u);
}

TEST_F (WebReplies, NoAccountRequestForALoggedOutUserOrAnotherAccountsRecord)
{
    {
        // A tree without an email counts as logged out. The block ends this scope before the next
        // user is set.
        const ScopedUserData nobody (juce::ValueTree ("userData"));
        processor->requestUserInfo();
        testsupport::pumpMessages (300);
        EXPECT_EQ (service.requestCountTo ("/registration/get_user_info/"), 0u);
    }

    const ScopedUserData user (account ("ann@example.com"));
    // The record names another email than the logged-in account, so its userId must not be taken
    // over.
    deliver ("registration/get_user_info/", R"({"email": "bob@example.com", "userId": 7})");
    EXPECT_FALSE (user.data->getUserData().hasProperty ("userId"));
}

TEST_F (WebReplies, AMarketplaceAssetDownloadsItsLinkAndIsRenewedOnce)
{
    // The space is already escaped as %20, and the service is set up and counted under the same
    // escaped path, so an address escaped twice or unescaped would miss the reply.
    const auto link = service.baseAddress() + "audio-market/clips/rain%20drop.wav";
    service.setReply ("/audio-market/clips/rain%20drop.wav", Reply::bytes ("RIFF audio"));
    service.setReply ("/audioclip/get_audio_info/",
                      Reply::json (R"({"id": 7, "title": "Rain", "download_link": ")" + link + R"("})"));
    const auto target = juce::File (downloadFileFor (juce::URL (juce::String (link))));
    // A file left from an earlier run would satisfy existsAsFile below without any download.
    target.deleteFile();

    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 7, nullptr);
    asset.setProperty ("owned", true, nullptr);
    asset.setProperty ("download_link", juce::String (link), nullptr);
    // Starts two things: the download of the link given here and a request for a fresh record.
    // Until that record arrives, only the id and the owned flag remain in the asset.
    processor->applyPresetAsset (asset);

    // Renewing keeps the id and the owned flag, and the link first given is fetched.
    EXPECT_EQ ((int) processor->getMetaAsset()["id"], 7);
    EXPECT_TRUE ((bool) processor->getMetaAsset()["owned"]);
    EXPECT_FALSE (processor->getMetaAsset().hasProperty ("download_link"));

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return processor->getMetaAsset()["title"].toString() == "Rain" && target.existsAsFile(); },
                                         10000));
    // The renewed record again has a download_link. This pause gives a second renewal or download
    // time to show up before the counts of 1 are checked.
    testsupport::pumpMessages (500);

    EXPECT_EQ (service.requestCountTo ("/audioclip/get_audio_info/"), 1u);
    EXPECT_EQ (service.requestsTo ("/audioclip/get_audio_info/")[0].formField ("id"), "7");
    EXPECT_EQ (service.requestCountTo ("/audio-market/clips/rain%20drop.wav"), 1u);
    EXPECT_EQ (processor->getMetaAsset()["download_link"].toString(), juce::String (link));
    target.deleteFile();
}

TEST_F (WebReplies, RequestsMadeOnAnotherThreadWriteTheMetaDataOnlyOnTheMessageThread)
{
    service.setReply ("/audioclip/get_audio_info/", Reply::json (R"({"id": 5, "title": "Bank"})"));
    service.setReply ("/presets/get_preset/",
                      Reply::json (R"({"preset": {"name": "Lead", "product_name": "Web Reply Test", "id": 3}})"));
    processor->metaTree.setProperty ("name", "Lead", nullptr);
    setAsset (5);
    // A property that the reply does not have; its absence at the end shows that the asset was
    // cleared and not just added to.
    processor->getMetaAsset().setProperty ("stale", "x", nullptr);

    struct WriteWatcher final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            // A listener on the root also hears of property changes in its subtrees, and it is
            // called on the thread that writes, so the check catches a write to the asset or a
            // preset entry from the scanner thread.
            if (! juce::MessageManager::existsAndIsCurrentThread())
                offThread = true;
        }

        std::atomic<bool> offThread { false };
    } watcher;

    processor->metaTree.addListener (&watcher);
    std::atomic<bool> done { false };
    std::thread scanner ([&]
                         {
        processor->loadSampleBank (true);
        processor->requestPresetInfo (true);
        done = true; });

    // The result is kept and checked after the join. An ASSERT here could leave the test with the
    // thread still joinable, and destroying such a std::thread ends the program. Pumping comes
    // before the join because the writes need the message thread.
    const auto finished = testsupport::pumpUntil ([&]
                                                  { return done.load() && processor->getMetaAsset()["title"].toString() == "Bank"
                                                           && processor->findOrCreatePresetNode ("Lead").hasProperty ("id"); },
                                                  10000);
    scanner.join();
    // The watcher is a local object while the tree belongs to the processor, so it is taken off
    // before it goes out of scope.
    processor->metaTree.removeListener (&watcher);

    EXPECT_TRUE (finished);
    EXPECT_FALSE (watcher.offThread.load());
    EXPECT_FALSE (processor->getMetaAsset().hasProperty ("stale"));
    EXPECT_EQ (service.requestCountTo ("/audioclip/get_audio_info/"), 1u);
    EXPECT_EQ ((int) processor->findOrCreatePresetNode ("Lead")["id"], 3);
}

TEST_F (WebReplies, TheSampleBankIsAskedForByFileWhenTheAssetHasNoId)
{
    service.setReply ("/audioclip/get_audio_info/", Reply::json (R"({"id": 21, "title": "Strings"})"));
    processor->metaTree.setProperty ("SampleBankName", "Strings", nullptr);

    // With false the call returns with the answer already applied, so the checks follow without
    // pumping; the test above passes true from another thread.
    processor->loadSampleBank (false);

    const auto requests = service.requestsTo ("/audioclip/get_audio_info/");
    ASSERT_EQ (requests.size(), 1u);
    // Without an asset id the request is made by file name, formed from SampleBankName: "Strings"
    // gives "Strings_sample.flac".
    EXPECT_EQ (requests[0].formField ("filename"), "Strings_sample.flac");
    EXPECT_EQ ((int) processor->getMetaAsset()["id"], 21);
    EXPECT_EQ (processor->getMetaAsset()["title"].toString(), "Strings");
}

//==============================================================================
class PresetOwnership : public WebReplies
{
};

TEST_F (PresetOwnership, AnAssetOwnedLocallyMarksTheLibraryClipAndNeitherOwnedChangesNothing)
{
    auto* library = processor->sharedData->getLibraryManager();
    // The library may still be working after the processor is built, so the test waits before it
    // reads and changes clips.
    ASSERT_TRUE (testsupport::pumpUntil ([library]
                                         { return ! library->isBusy(); },
                                         20000));

    // Neither owns it.
    setAsset (9101);
    auto clip = library->getClip (9101);
    EXPECT_FALSE (processor->updatePresetOwned());
    // Checks that the property is absent, not merely false: when neither side owns the clip,
    // nothing may be written to either.
    EXPECT_FALSE (clip.hasProperty ("owned"));
    EXPECT_FALSE (processor->getMetaAsset().hasProperty ("owned"));

    // The asset owns it: the library learns of it.
    setAsset (9101, true);
    EXPECT_TRUE (processor->updatePresetOwned());
    EXPECT_TRUE ((bool) library->getClip (9101)["owned"]);

    // The library owns it: the asset learns of it.
    processor->getMetaAsset().setProperty ("id", 9102, nullptr);
    // Removed by hand, because setAsset can set the flag but not clear it, and the true from clip
    // 9101 would otherwise carry over to 9102.
    processor->getMetaAsset().removeProperty ("owned", nullptr);
    library->getClip (9102).setProperty ("owned", true, nullptr);
    EXPECT_TRUE (processor->updatePresetOwned());
    EXPECT_TRUE ((bool) processor->getMetaAsset()["owned"]);

    // No asset: nothing to own.
    processor->getMetaAsset().removeAllProperties (nullptr);
    // Without an asset the answer is true, unlike the false for an asset that neither side owns.
    EXPECT_TRUE (processor->updatePresetOwned());
}
