// The crash-log upload and the usage ping, against the stand-in service.
//
// The crash-log upload happens at most once per process; ctest runs every
// test in a process of its own, and a test that finds the upload already
// begun in its process is skipped.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "online/API_Adaptor.h"
#include "online/API_Adaptor_Deleting.h"
#include "shared/CrashLog.h"
#include "shared/MySharedData.h"

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
const std::string crashPath = "/crashlogs/report_crash/";
const std::string sessionPath = "/usage/start_session/";

// The uploaded file is compared with this text byte for byte, so the line ends are spelled out as
// carriage return plus line feed.
const juce::String crashLogText = "frame 0: somewhere\r\nframe 1: elsewhere\r\n";

// GoogleTest's ASSERT macros return from the function they stand in and need it to return void, so
// this helper gives nothing back.
void writeCrashLog()
{
    const auto log = CrashLog::getFile();
    ASSERT_TRUE (log.getParentDirectory().createDirectory());
    ASSERT_TRUE (log.replaceWithText (crashLogText));
}

using Reports = WebServiceFixture;
} // namespace

TEST_F (Reports, ACrashLogIsUploadedOncePerProcessAsMultipartAndThenDeleted)
{
    if (API_Adaptor::hasStartedCrashLogUpload())
        GTEST_SKIP() << "needs a process of its own";

    service.setReply (crashPath, Reply::json (R"({"ok": 1})"));
    const ScopedUserData loggedOut { juce::ValueTree ("userData") };

    {
        // No log, no upload.
        API_Adaptor first;
        // Time for anything the constructor may have put off, so that the flag is shown to stay
        // false and not just to start false.
        pumpMessages (200);
        EXPECT_FALSE (API_Adaptor::hasStartedCrashLogUpload());
    }

    writeCrashLog();
    API_Adaptor second;
    API_Adaptor third;
    // Checked before the message loop runs again: the constructor itself marks the upload as
    // begun. The count of one upload below shows that the third adaptor did not start another.
    EXPECT_TRUE (API_Adaptor::hasStartedCrashLogUpload());

    ASSERT_TRUE (pumpUntil ([]
                            { return ! CrashLog::getFile().exists(); }));
    pumpMessages (200);

    const auto uploads = service.requestsTo (crashPath);
    ASSERT_EQ (uploads.size(), 1u);
    EXPECT_EQ (uploads[0].method, "POST");
    // The rest of the header, from the semicolon on, carries the multipart boundary, which the
    // test does not fix.
    EXPECT_EQ (juce::String (uploads[0].header ("Content-Type")).upToFirstOccurrenceOf (";", false, false), "multipart/form-data");

    const std::vector<std::string> expectedFields { "product_name", "version", "OS", "user_email" };
    EXPECT_EQ (uploads[0].formFieldNames(), expectedFields);
    EXPECT_EQ (uploads[0].formField ("product_name"), "Zembla");
    EXPECT_EQ (uploads[0].formField ("version"), "8.27");
    EXPECT_EQ (uploads[0].formField ("OS"), (juce::SystemStats::getOperatingSystemName() + " (64)").toStdString());
    // Logged out: the address that stands for a logged-out user.
    EXPECT_EQ (uploads[0].formField ("user_email"), MySharedData::loggedOutEmail.toStdString());

    // Four fields and the file, 4 + 1 = 5, with the file as the last part.
    ASSERT_EQ (uploads[0].parts.size(), 5u);
    const auto& file = uploads[0].parts.back();
    EXPECT_TRUE (file.isFile);
    EXPECT_EQ (file.name, "crash_file");
    EXPECT_EQ (file.fileName, "crashLog");
    EXPECT_EQ (file.contentType, "text/plain");
    EXPECT_EQ (file.bytes, crashLogText.toStdString());

    // Nothing of it reaches the caches.
    EXPECT_EQ (second.responses.size() + third.responses.size(), 0);
}

TEST_F (Reports, TheCrashLogIsDeletedEvenWhenTheServiceIsUnreachable)
{
    if (API_Adaptor::hasStartedCrashLogUpload())
        GTEST_SKIP() << "needs a process of its own";

    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/"));
    const ScopedUserData loggedIn { juce::ValueTree ("userData", { { "email", "someone@example.com" } }) };

    writeCrashLog();
    API_Adaptor adaptor;
    // Has a limit of its own, since a connection that fails may take longer to give up than an
    // upload that succeeds.
    EXPECT_TRUE (pumpUntil ([]
                            { return ! CrashLog::getFile().exists(); },
                            20000));
}

TEST_F (Reports, TheCrashLogStaysWhenItsAdaptorGoesBeforeTheUpload)
{
    if (API_Adaptor::hasStartedCrashLogUpload())
        GTEST_SKIP() << "needs a process of its own";

    writeCrashLog();
    // The adaptor is built and destroyed in one statement, with no message loop in between, so the
    // flag is set although the log has not been sent.
    std::make_unique<API_Adaptor>().reset();
    EXPECT_TRUE (API_Adaptor::hasStartedCrashLogUpload());

    // The upload is not tried again in this process.
    API_Adaptor later;
    pumpMessages (500);
    EXPECT_TRUE (CrashLog::getFile().existsAsFile());
    EXPECT_EQ (service.requestCountTo (crashPath), 0u);
}

TEST_F (Reports, TheUsagePingSendsProductVersionSystemHostAndRegion)
{
    service.setReply (sessionPath, Reply::json ("{}"));
    const ScopedUserData loggedOut { juce::ValueTree ("userData") };

    auto* pinger = new API_Adaptor_Deleting();
    // The object deletes itself after its ping, so nothing here may delete it and the raw pointer
    // must not be used after the wait. The weak reference turns null when it is gone, which also
    // marks the ping as finished.
    const juce::WeakReference<API_Adaptor> alive (pinger);
    pinger->startSession();
    ASSERT_TRUE (pumpUntil ([&]
                            { return alive == nullptr; }));

    auto region = juce::SystemStats::getUserRegion();

    // Mirrors the adaptor, which has to send "US" when the system gives no region. With the region
    // "US" and the display language "en-US" the field reads "US en-US".
    if (region.isEmpty())
        region = "US";

    const auto pings = service.requestsTo (sessionPath);
    ASSERT_EQ (pings.size(), 1u);
    const std::vector<std::string> expectedFields { "user_email", "product_name", "version", "OS", "host", "region" };
    EXPECT_EQ (pings[0].formFieldNames(), expectedFields);
    // Here a logged-out user is sent as an empty address, while the crash log sends
    // MySharedData::loggedOutEmail.
    EXPECT_EQ (pings[0].formField ("user_email"), "");
    EXPECT_EQ (pings[0].formField ("product_name"), "Zembla");
    EXPECT_EQ (pings[0].formField ("version"), "8.27");
    EXPECT_EQ (pings[0].formField ("OS"), (juce::SystemStats::getOperatingSystemName() + " (64)").toStdString());
    EXPECT_EQ (pings[0].formField ("region"), (region + " " + juce::SystemStats::getDisplayLanguage()).toStdString());

    // Only the program's file name, never its folders.
    const auto host = juce::String (pings[0].formField ("host"));
    EXPECT_EQ (host, juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
    EXPECT_FALSE (host.containsChar ('/'));
    EXPECT_TRUE (host.isNotEmpty());

    // A logged-in user's address goes with the ping.
    const ScopedUserData loggedIn { juce::ValueTree ("userData", { { "email", "someone@example.com" } }) };
    API_Adaptor adaptor;
    adaptor.startSession();
    // The first ping is still counted, as nothing cleared the requests, so the second makes 2 and
    // is the last in the list.
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo (sessionPath) == 2; }));
    EXPECT_EQ (service.requestsTo (sessionPath).back().formField ("user_email"), "someone@example.com");
}
