// The update check: the question to the web host and the download of a newer
// installer, with its signature, into the updates folder.

#include "WebServiceFixture.h"
#include "core/SharedHeader.h"
#include "online/AutoUpdater.h"
#include "online/UpdateSignature.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using standin::Reply;

namespace
{
/** The plug-in's own file, last written at a whole second. */
constexpr juce::int64 moduleTimeMs = 1700000000000;

// Points the web host at the local service and gives the updater a module file with a known time,
// against which the served date is compared. The installer and its signature are removed before
// and after, so one test's download cannot pass for another's.
class UpdateCheck : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ASSERT_TRUE (WebServiceSettings::setWebHost (service.baseAddress()));
        module = testsupport::sandboxFolder().getChildFile ("module").getChildFile ("ZM Zembla.so");
        module.getParentDirectory().createDirectory();
        module.replaceWithText ("module");
        // The time is set after the text is written, because writing would stamp the file with the
        // present.
        ASSERT_TRUE (module.setLastModificationTime (juce::Time (moduleTimeMs)));
        clearInstaller();
    }

    void TearDown() override
    {
        clearInstaller();
        WebServiceFixture::TearDown();
    }

    static void clearInstaller()
    {
        AutoUpdater::installerFile().deleteFile();
        UpdateSignature::signatureFileFor (AutoUpdater::installerFile()).deleteFile();
    }

    /** One check, to its end. */
    static void check (AutoUpdater& updater)
    {
        // The thread ends when the question has been dealt with, but a transfer it began may still
        // be running. Tests that look at the downloaded file also wait for isDownloading to turn
        // false.
        updater.startThread();
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! updater.isThreadRunning(); }));
    }

    // The date is in seconds while the module's time is in milliseconds, so callers divide:
    // 1700000000000 / 1000 = 1700000000. The path goes into the JSON unescaped and must hold no
    // quotes or backslashes.
    static Reply updateReply (juce::int64 dateSeconds, const juce::String& path)
    {
        return Reply::json (("{\"update\": {\"date\": " + juce::String (dateSeconds) + ", \"path\": \"" + path + "\"}}").toStdString());
    }

    juce::File module;
};
} // namespace

TEST_F (UpdateCheck, AsksTheWebHostWithTheProductAndTheThreeHeaderLines)
{
    service.setReply ("/", updateReply (moduleTimeMs / 1000, "files/ZM Zembla.exe"));
    AutoUpdater updater (module);
    EXPECT_EQ (updater.getThreadName(), "AutoUpdater Thread");
    EXPECT_FALSE (updater.isThreadRunning()) << "made, not started";

    check (updater);

    const auto asked = service.requestsTo ("/");
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].method, "POST");
    EXPECT_EQ (fieldsOf (asked[0]), (Fields { { "action", "checkUpdate" }, { "product", "ZM Zembla" }, { "os", "winPlug" } }));
    EXPECT_EQ (asked[0].header ("User-Agent"),
               "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/45.0.2454.101 Safari/537.36");
    EXPECT_EQ (asked[0].header ("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ (asked[0].header ("Pragma"), "no-cache");

    // The date equals the module's time: nothing newer.
    EXPECT_EQ (service.requestCount(), 1u);
    EXPECT_FALSE (AutoUpdater::installerFile().exists());
    // The local name has an underscore where the served path has a blank.
    EXPECT_EQ (AutoUpdater::installerFile().getFileName(), "ZM_Zembla.exe");
    EXPECT_EQ (AutoUpdater::installerFile().getParentDirectory(), updatesFolder);
}

TEST_F (UpdateCheck, ALaterInstallerIsDownloadedWithItsSignatureBlanksAsPercent20)
{
    // One second is the smallest step the served date can express: 1700000001 against 1700000000
    // is enough to count as newer.
    service.setReply ("/", updateReply (moduleTimeMs / 1000 + 1, "files/ZM Zembla.exe"));
    service.setReply ("/files/ZM%20Zembla.exe", Reply::bytes ("new installer"));
    service.setReply ("/files/ZM%20Zembla.exe.sig", Reply::bytes ("signature"));
    AutoUpdater::installerFile().getParentDirectory().createDirectory();
    // The old text has 38 characters and the new one 13, so writing over the old file without
    // emptying it would leave a tail and fail the comparison below.
    AutoUpdater::installerFile().replaceWithText ("old installer, longer than the new one");
    UpdateSignature::signatureFileFor (AutoUpdater::installerFile()).replaceWithText ("old signature");

    AutoUpdater updater (module);
    check (updater);

    // The ended thread is not enough here; both files are complete only once the transfers are
    // over.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! updater.isDownloading(); }));
    EXPECT_EQ (service.requestCountTo ("/files/ZM%20Zembla.exe"), 1u);
    EXPECT_EQ (service.requestsTo ("/files/ZM%20Zembla.exe")[0].method, "GET");
    EXPECT_EQ (AutoUpdater::installerFile().loadFileAsString(), "new installer") << "replaced afresh";
    EXPECT_EQ (UpdateSignature::signatureFileFor (AutoUpdater::installerFile()).loadFileAsString(), "signature");
}

TEST_F (UpdateCheck, NoUpdateNoAnswerOrAFailedDownloadLeavesNothing)
{
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    struct Row
    {
        const char* what;
        Reply reply;
    };

    // The first four rows give the check no complete update to act on. The last passes the date
    // comparison, being 100 seconds later than the module, and then asks for a file for which no
    // reply was set.
    const std::vector<Row> rows {
        { "no update", Reply::json (R"({"other": {"date": 1}})") },
        { "not JSON", Reply::json ("update") },
        { "no answer", closed },
        { "no date", Reply::json (R"({"update": {"path": "files/x.exe"}})") },
        { "download fails", updateReply (moduleTimeMs / 1000 + 100, "files/missing.exe") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Cleared for each row, so the count of one below belongs to this row's updater and also
        // shows that a failed question is not repeated.
        service.clearRequests();
        service.setReply ("/", row.reply);

        AutoUpdater updater (module);
        check (updater);
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return ! updater.isDownloading(); }));

        EXPECT_EQ (service.requestCountTo ("/"), 1u);
        EXPECT_FALSE (AutoUpdater::installerFile().exists());
    }
}

TEST_F (UpdateCheck, ASecondCheckEndsTheFirstTransfer)
{
    Reply held = Reply::bytes (std::string (100000, 'a'));
    // The reply stops early in its 100000 bytes and stays open, which keeps the first transfer
    // unfinished for as long as the test needs.
    held.holdAfter = 10;
    service.setReply ("/", updateReply (moduleTimeMs / 1000 + 1, "files/ZM Zembla.exe"));
    // The replies are used in order: the first request gets the held one, the second the short
    // one.
    service.setReplies ("/files/ZM%20Zembla.exe", { held, Reply::bytes ("second") });
    service.setReply ("/files/ZM%20Zembla.exe.sig", Reply::bytes ("signature"));

    AutoUpdater updater (module);
    check (updater);
    // The second check must wait until the first transfer is really open, or there would be
    // nothing for it to end.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return service.heldCount() == 1; }));
    EXPECT_TRUE (updater.isDownloading());

    check (updater);
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return ! updater.isDownloading(); }));
    // Two requests and the text of the second reply alone show that the first transfer was dropped
    // and left none of its bytes in the file.
    EXPECT_EQ (service.requestCountTo ("/files/ZM%20Zembla.exe"), 2u);
    EXPECT_EQ (AutoUpdater::installerFile().loadFileAsString(), "second");
}

TEST_F (UpdateCheck, DeletingTheCheckEndsItsTransferAndLeavesNoPartialFile)
{
    Reply held = Reply::bytes (std::string (100000, 'a'));
    held.holdAfter = 10;
    service.setReply ("/", updateReply (moduleTimeMs / 1000 + 1, "files/ZM Zembla.exe"));
    service.setReply ("/files/ZM%20Zembla.exe", held);

    {
        // The inner block destroys the updater while its transfer is still held, so the check
        // after the block sees what the destructor left on disk.
        AutoUpdater updater (module);
        check (updater);
        ASSERT_TRUE (testsupport::pumpUntil ([&]
                                             { return service.heldCount() == 1; }));
    }

    EXPECT_FALSE (AutoUpdater::installerFile().exists());
}

TEST (AutoUpdater, TheSharedObjectMakesOneAndKeepsIt)
{
    const auto shared = MySharedData::getInstance();
    auto* updater = shared->getAutoUpdater();
    ASSERT_NE (updater, nullptr);
    EXPECT_EQ (shared->getAutoUpdater(), updater);
    // Asking for the updater starts no check; that takes a separate startThread.
    EXPECT_FALSE (updater->isThreadRunning());
    EXPECT_TRUE (AutoUpdater::currentModuleFile().existsAsFile());
}
