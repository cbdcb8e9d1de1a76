// The web client against a service that does not play fair: redirects that
// leave https, servers it cannot authenticate, replies without end or with
// malformed text, slow downloads, and an owner that goes from another thread.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "core/SharedHeader.h"
#include "online/API_Adaptor.h"
#include "online/WebConnection.h"
#include "shared/CrashLog.h"

#include <httplib.h>

#include <functional>
#include <thread>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
/** The cache entry for the address, or an empty entry (with an empty URL)
    when there is none. */
API_Response entryFor (const API_Adaptor& adaptor, const juce::URL& url)
{
    const API_ResponseList copy (adaptor.responses);

    // Compares the addresses without their parameters, as the cache does when a newer reply
    // replaces an older one. At most the latest reply to an address is found, whatever parameters
    // it was asked with.
    for (const auto& entry : copy)
        if (entry.url.toString (false) == url.toString (false))
            return entry;

    return {};
}

bool hasEntryFor (const API_Adaptor& adaptor, const juce::URL& url)
{
    // An empty URL can stand for "not found" because the entries looked for here all have an
    // address.
    return ! entryFor (adaptor, url).url.isEmpty();
}

/** Queues one form post and waits for its entry (generously: a reply at the
    size limit takes a while in the sanitizer build on a small machine). */
API_Response postAndWait (API_Adaptor& adaptor, const juce::URL& url)
{
    // An entry left from an earlier post to the same address ends the wait at once and is returned
    // as if it were the new reply. Use an address once per adaptor, or take a new adaptor. After a
    // time-out the test is marked as failed but goes on with an empty entry.
    adaptor.queueRequest (url, apiFormPost, {});
    EXPECT_TRUE (pumpUntil ([&]
                            { return hasEntryFor (adaptor, url); },
                            120000));
    return entryFor (adaptor, url);
}

using HostileServer = WebServiceFixture;
} // namespace

TEST_F (HostileServer, RedirectsAreFollowedOnlyToSafeAddressesAndAtMostFiveTimes)
{
    const auto base = service.baseAddress();
    // All three forms of location end here. From /hop/relative/ the location "../../final/" climbs
    // two folders to the root and then enters final/.
    service.setReply ("/final/", Reply::json (R"({"arrived": 1})"));
    // Loopback http may lead to loopback http: relative, host-relative and absolute locations.
    service.setReply ("/hop/relative/", Reply::redirect ("../../final/"));
    service.setReply ("/hop/host/", Reply::redirect ("/final/", 301));
    service.setReply ("/hop/absolute/", Reply::redirect (base + "final/", 303));
    // A redirect that leaves for a plain-http address on another host, or
    // for another scheme, is a failed request.
    service.setReply ("/hop/away/", Reply::redirect ("http://downgrade.test.example/final/"));
    service.setReply ("/hop/file/", Reply::redirect ("file:///etc/passwd"));
    service.setReply ("/hop/none/", Reply::redirect (""));
    // A chain of five hops arrives; six do not.
    for (int i = 1; i <= 6; ++i)
        service.setReply ("/chain/" + std::to_string (i) + "/", Reply::redirect (base + "chain/" + std::to_string (i + 1) + "/"));
    // Step i leads to step i + 1, so a request that starts at chain/2/ gets here after five
    // redirects (2 to 3 up to 6 to 7), while one that starts at chain/1/ would need six.
    service.setReply ("/chain/7/", Reply::json (R"({"arrived": 7})"));

    API_Adaptor adaptor;

    for (const auto* path : { "hop/relative/", "hop/host/", "hop/absolute/", "chain/2/" })
        EXPECT_EQ ((int) postAndWait (adaptor, API_Adaptor::apiUrl (path)).tree["arrived"] > 0, true) << path;

    // A refused redirect looks like any failed request to the caller: an entry is stored, without
    // text and without properties.
    for (const auto* path : { "hop/away/", "hop/file/", "hop/none/", "chain/1/" })
    {
        const auto entry = postAndWait (adaptor, API_Adaptor::apiUrl (path));
        EXPECT_TRUE (entry.text.isEmpty()) << path;
        EXPECT_EQ (entry.tree.getNumProperties(), 0) << path;
    }

    EXPECT_EQ (service.requestCountTo ("/chain/7/"), 1u) << "only the five-hop chain arrived";

    // 303 turns the post into a plain GET; 307 keeps the post and its form.
    service.setReply ("/keep/", Reply::redirect (base + "final/", 307));
    // The redirects followed above have already been to /final/, and the list read below must hold
    // only the two requests that follow.
    service.clearRequests();
    // The first adaptor may still hold an entry for hop/absolute/, which would end the wait before
    // the new request is sent.
    API_Adaptor fresh;
    postAndWait (fresh, API_Adaptor::apiUrl ("keep/").withParameter ("a", "1"));
    postAndWait (fresh, API_Adaptor::apiUrl ("hop/absolute/").withParameter ("b", "2"));

    // The first post is waited for before the second is queued, so the order of arrival is fixed.
    const auto arrived = service.requestsTo ("/final/");
    ASSERT_EQ (arrived.size(), 2u);
    EXPECT_EQ (arrived[0].method, "POST");
    EXPECT_EQ (arrived[0].formField ("a"), "1");
    EXPECT_EQ (arrived[1].method, "GET");
    EXPECT_TRUE (arrived[1].body.empty());
}

TEST_F (HostileServer, RequestsWithTheUsersDataFollowRedirectsOnlyWithinTheService)
{
    // The second server is also on loopback and differs only in its port. Its address would pass
    // the general check for redirects, so only the rule that such requests stay within the service
    // can stop them.
    standin::StandInService elsewhere;
    ASSERT_TRUE (elsewhere.start());
    // Answers whatever path it is asked for with a plausible success, so a redirect that was
    // followed would not fail for some other reason.
    elsewhere.setDefaultReply (Reply::json (R"({"balance": 1, "id": 99})"));
    // The purchases, the edits and the usage ping are calls about a user, so one has to be present
    // while they are made.
    const ScopedUserData user (juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "id", 12 } }));

    const auto picture = testsupport::sandboxFolder().getChildFile ("redirects").getChildFile ("me.jpg");
    const auto preset = picture.getSiblingFile ("mine.fx");
    // The two upload calls read these files, and both have to exist before the rows run.
    picture.getParentDirectory().createDirectory();
    picture.replaceWithText ("jpeg bytes");
    preset.replaceWithText ("<Preset/>");

    // Pairs a call of the client with the path at which the service sees it. The wait below needs
    // that path to know that the call really went out, since a count of 0 at the other server
    // would also be reached by sending nothing.
    struct Row
    {
        const char* what;
        std::string path; ///< where the service sees the request
        std::function<void (API_Adaptor&)> send;
    };

    std::vector<Row> rows {
        { "log-in", "/customer/login/", [] (API_Adaptor& a)
          { a.logIn ("ann@example.com", "secret"); } },
        { "sign-up", "/customer/register/", [] (API_Adaptor& a)
          { a.signUp ("ann@example.com", "Ann", "secret"); } },
        { "profile edit", "/registration/set_user_info/", [] (API_Adaptor& a)
          { a.setUserInfo (juce::ValueTree ("info", { { "name", "Ann Other" } })); } },
        { "profile picture", "/registration/upload_profile_image/", [&] (API_Adaptor& a)
          { a.uploadProfileImage (picture.getFullPathName()); } },
        { "support message", "/send_error_email/", [] (API_Adaptor&)
          { sendErrorEmail ("ERROR", "something the user wrote"); } },
        { "clip purchase", "/clips/purchase", [] (API_Adaptor& a)
          { a.purchaseClip (4); } },
        { "preset purchase", "/presets/purchase/", [] (API_Adaptor& a)
          { a.purchasePreset (5); } },
        { "pack purchase", "/presets/purchase_pack/", [] (API_Adaptor& a)
          { a.purchasePresetPack (6); } },
        { "purchase report", "/presets/GM_asset_purchased/", [] (API_Adaptor& a)
          { a.reportGrovemartPurchase (7); } },
        { "user record, now", "/registration/get_user_info/", [] (API_Adaptor& a)
          { a.fetchUserData ("ann@example.com", true); } },
        { "user record, queued", "/registration/get_user_info/", [] (API_Adaptor& a)
          { a.fetchUserData ("ann@example.com", false); } },
        { "usage ping", "/usage/start_session/", [] (API_Adaptor& a)
          { a.startSession(); } },
        { "pack search", "/presets/search_packs/", [] (API_Adaptor& a)
          { a.searchPresetPacks (API_SearchQuery()); } },
        { "preset upload", "/presets/upload_preset/", [&] (API_Adaptor& a)
          { a.uploadPreset (juce::ValueTree ("preset", { { "name", "Mine" } }), preset); } },
    };

    // The upload happens once per process; a run that has begun it already
    // leaves this row out.
    if (! API_Adaptor::hasStartedCrashLogUpload())
        rows.push_back ({ "crash log", "/crashlogs/report_crash/", [] (API_Adaptor&)
                          {
                              // The log has to be on disk before the adaptor below is constructed,
                              // since nothing else here sets off the upload. That adaptor is a
                              // local one and must live until the wait is over.
                              CrashLog::getFile().getParentDirectory().createDirectory();
                              CrashLog::getFile().replaceWithText ("frame 0: somewhere\r\n");
                              API_Adaptor uploader;
                              pumpUntil ([]
                                         { return ! CrashLog::getFile().exists(); });
                          } });

    int index = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Both redirects that send the method and the body on.
        const auto status = index++ % 2 == 0 ? 307 : 308;
        service.clearRequests();
        elsewhere.clearRequests();
        // Set as the default so that every path the row may use leads to the other server.
        service.setDefaultReply (Reply::redirect (elsewhere.baseAddress() + "moved/", status));

        API_Adaptor adaptor;
        row.send (adaptor);

        // The worker alone is no sign, because it is not running before the call has had its
        // effect either. The request must have arrived and the worker must have ended.
        ASSERT_TRUE (pumpUntil ([&]
                                { return service.requestCountTo (row.path) >= 1 && ! adaptor.isThreadRunning(); }));
        // Leaves time for a followed redirect to reach the other server before the count is read.
        pumpMessages (50);
        EXPECT_EQ (elsewhere.requestCount(), 0u);
    }

    notificationwindows::closeAll();

    // Downloads keep their rule: a file may come from another safe address,
    // so the other server is reachable and would have seen a request that
    // went there.
    elsewhere.setReply ("/moved/", Reply::bytes ("clip"));
    service.setDefaultReply (Reply::redirect (elsewhere.baseAddress() + "moved/", 307));
    // A file that is already on disk is not fetched again, so one left from an earlier run would
    // make the test pass without a request.
    downloadsFolder.getChildFile ("clip.wav").deleteFile();
    API_Adaptor downloader;
    downloader.downloadUrl (juce::URL (service.baseAddress() + "clip.wav"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return downloadsFolder.getChildFile ("clip.wav").existsAsFile() && ! downloader.isDownloading ({}); }));
    // The count was cleared for the last row and stayed at 0, so this one request is the
    // download's.
    EXPECT_EQ (elsewhere.requestCount(), 1u);
    EXPECT_EQ (downloadsFolder.getChildFile ("clip.wav").loadFileAsString(), "clip");

    elsewhere.stop();
}

TEST_F (HostileServer, AnHttpsAddressNeverLeadsToPlainHttpAndDownloadsNeedHttps)
{
    EXPECT_TRUE (WebConnection::isAllowedAddress (juce::URL ("https://cdn.test.example/a.wav")));
    EXPECT_TRUE (WebConnection::isAllowedAddress (juce::URL ("http://127.0.0.1:8080/a.wav")));
    EXPECT_TRUE (WebConnection::isAllowedAddress (juce::URL ("http://localhost/a.wav")));
    EXPECT_FALSE (WebConnection::isAllowedAddress (juce::URL ("http://cdn.test.example/a.wav")));
    // The host merely begins with the loopback address. It has to be compared as a whole, not by
    // its prefix.
    EXPECT_FALSE (WebConnection::isAllowedAddress (juce::URL ("http://127.0.0.1.test.example/a.wav")));
    // A user name in front of the host is refused even with https.
    EXPECT_FALSE (WebConnection::isAllowedAddress (juce::URL ("https://user@cdn.test.example/a.wav")));
    EXPECT_FALSE (WebConnection::isAllowedAddress (juce::URL ("ftp://cdn.test.example/a.wav")));

    const juce::URL from ("https://api.test.example/v1/presets/get/");
    EXPECT_EQ (WebConnection::resolveLocation (from, "other/"), "https://api.test.example/v1/presets/get/other/");
    EXPECT_EQ (WebConnection::resolveLocation (from, "../other"), "https://api.test.example/v1/presets/other");
    // The base has three folders, so three of the four steps up reach the root and the fourth has
    // no effect. The "./" is dropped as well.
    EXPECT_EQ (WebConnection::resolveLocation (from, "../../../../x/./y"), "https://api.test.example/x/y");
    EXPECT_EQ (WebConnection::resolveLocation (from, "/root"), "https://api.test.example/root");
    // A location that starts with two slashes names a new host and takes over only the scheme of
    // the address it came from.
    EXPECT_EQ (WebConnection::resolveLocation (from, "//cdn.test.example/x"), "https://cdn.test.example/x");
    // Resolving does not judge: the plain-http result is returned as it is, and isAllowedAddress()
    // has to be asked before it is used.
    EXPECT_EQ (WebConnection::resolveLocation (from, "http://cdn.test.example/x"), "http://cdn.test.example/x");
    // An empty location stays empty instead of turning into the base address, so a redirect
    // without a target is not sent to the same place again.
    EXPECT_EQ (WebConnection::resolveLocation (from, ""), "");

    // A plain-http download from a host that is not loopback is not queued.
    API_Adaptor adaptor;
    const auto target = downloadsFolder.getChildFile ("plain.wav");
    adaptor.queueDownload (juce::URL ("http://cdn.test.example/plain.wav"), target.getFullPathName());
    pumpMessages (200);
    EXPECT_FALSE (adaptor.isThreadRunning());
    EXPECT_FALSE (adaptor.isDownloading ({}));
    EXPECT_FALSE (target.exists());

    // Nor is a download that is redirected there.
    service.setReply ("/moved.wav", Reply::redirect ("http://cdn.test.example/plain.wav"));
    // The first address is on loopback and is fetched. Only the place it leads to is refused, so
    // the request count has to reach 1 while no file appears.
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "moved.wav"));
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo ("/moved.wav") == 1 && ! adaptor.isDownloading ({}); }));
    pumpMessages (100);
    EXPECT_FALSE (downloadsFolder.getChildFile ("moved.wav").exists());
}

TEST (HostileTlsServer, AServerWithACertificateNobodyVouchesForIsRefused)
{
    standin::StandInService untrusted (standin::Transport::tls);
    ASSERT_TRUE (untrusted.start());
    untrusted.setReply ("/presets/get_preset/", Reply::json (R"({"name": "Night"})"));

    // The server works: a client told not to check certificates gets the reply.
    httplib::SSLClient check ("127.0.0.1", untrusted.port());
    // A control: without it, a server that did not work at all would look the same as one that is
    // refused.
    check.enable_server_certificate_verification (false);
    const auto checked = check.Post ("/presets/get_preset/", "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE (checked);
    EXPECT_EQ (checked->body, R"({"name": "Night"})");
    // Drops the control request, so the count of 0 at the end speaks for the web client alone.
    untrusted.clearRequests();

    // The web client checks it, and refuses it.
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint (untrusted.baseAddress()));
    {
        // The inner block destroys the adaptor before the endpoint is read in again, so none of
        // its requests can run with the changed setting.
        API_Adaptor adaptor;
        const auto url = API_Adaptor::apiUrl ("presets/get_preset/");
        const auto entry = postAndWait (adaptor, url);
        EXPECT_TRUE (entry.text.isEmpty());
        EXPECT_EQ (entry.tree.getNumProperties(), 0);
        // The direct read is a way of its own past the queue and the cache, so it is checked
        // separately for the same refusal.
        EXPECT_TRUE (API_Adaptor::readReplyNow (url, 5000).isEmpty());

        const auto target = downloadsFolder.getChildFile ("tls.wav");
        adaptor.queueDownload (juce::URL (untrusted.baseAddress() + "tls.wav"), target.getFullPathName());
        // The download has to be taken up first: until then isDownloading() is false, and the wait
        // below would end before anything was tried.
        pumpMessages (300);
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! adaptor.isDownloading ({}); },
                                20000));
        EXPECT_FALSE (target.exists());
    }

    EXPECT_EQ (untrusted.requestCount(), 0u) << "no request got past the handshake";
    // This test does not use the fixture, so it puts the endpoint back itself for the tests that
    // come after it.
    WebServiceSettings::reload();
}

TEST_F (HostileServer, RepliesThatAreTooLongOrNotWellFormedTextAreNoAnswer)
{
    // The two quotes bring the reply to two bytes over the limit. It is valid JSON, so its length
    // is the only reason to refuse it.
    service.setReply ("/huge/", Reply::json ("\"" + std::string ((size_t) WebConnection::maxReplyBytes, 'a') + "\""));
    // The bytes C0 80 are an overlong form of the zero character, which UTF-8 forbids.
    service.setReply ("/overlong/", Reply::json ("{\"name\": \"\xc0\x80\"}"));
    // The length is given because the text contains a zero byte, at which the string would
    // otherwise end. Counted with that byte, the object has 15 characters.
    service.setReply ("/nul/", Reply::json (std::string ("{\"name\": \"a\0b\"}", 15)));
    // The raw string sends the escape as plain ASCII, so the reply is well-formed text and the
    // lone surrogate only comes up when the JSON is parsed.
    service.setReply ("/surrogate/", Reply::json (R"({"name": "\ud800"})"));
    // Starts with a byte order mark, which must not stop the parser. The final "e" is written as
    // \x65 because a plain e after \x9f would be read as another hex digit; the expected value
    // below splits its literal for the same reason.
    service.setReply ("/fine/", Reply::json ("\xef\xbb\xbf{\"name\": \"Gr\xc3\xbc\xc3\x9f\x65\"}"));

    API_Adaptor adaptor;

    for (const auto* path : { "huge/", "overlong/", "nul/" })
    {
        const auto entry = postAndWait (adaptor, API_Adaptor::apiUrl (path));
        EXPECT_TRUE (entry.text.isEmpty()) << path;
        EXPECT_EQ (entry.tree.getNumProperties(), 0) << path;
    }

    // Escapes of surrogates: a pair is the character it stands for, a lone
    // half the replacement character; neither leaves malformed text.
    service.setReply ("/pair/", Reply::json (R"({"name": "\ud83d\ude00 \\ud800"})"));
    EXPECT_EQ (postAndWait (adaptor, API_Adaptor::apiUrl ("surrogate/")).tree["name"].toString(), juce::String::charToString (0xfffd));
    EXPECT_EQ (postAndWait (adaptor, API_Adaptor::apiUrl ("pair/")).tree["name"].toString(),
               juce::String::charToString (0x1f600) + " \\ud800");
    EXPECT_EQ (postAndWait (adaptor, API_Adaptor::apiUrl ("fine/")).tree["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                                                                                   "e")));

    EXPECT_TRUE (API_Adaptor::readReplyNow (API_Adaptor::apiUrl ("overlong/"), 5000).isEmpty());
}

TEST_F (HostileServer, AStalledDownloadDoesNotHoldUpTheQueue)
{
    auto stalled = Reply::bytes (std::string (1000, 's'));
    // A minute without an answer is far beyond the three seconds allowed below, so the wait fails
    // if the worker stays with the download until its reply begins.
    stalled.delayMs = 60000;
    service.setReply ("/stalled.bin", stalled);
    service.setReply ("/quick/", Reply::json (R"({"quick": 1})"));

    API_Adaptor adaptor;
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "stalled.bin"));
    const auto quick = API_Adaptor::apiUrl ("quick/");
    adaptor.queueRequest (quick, apiFormPost, {});

    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryFor (adaptor, quick); },
                            3000));
    EXPECT_EQ ((int) entryFor (adaptor, quick).tree["quick"], 1);
    // The download is still pending, so the quick reply did overtake it and was not merely next in
    // line after a failure.
    EXPECT_TRUE (adaptor.isDownloading ({}));
}

TEST_F (HostileServer, AFinishedDownloadHasItsEntryBeforeItStopsCounting)
{
    service.setReply ("/a.bin", Reply::bytes ("abc"));
    const auto target = downloadsFolder.getChildFile ("a.bin");

    API_Adaptor adaptor;
    adaptor.downloadUrl (juce::URL (service.baseAddress() + "a.bin"));

    // Whenever the task no longer counts as downloading, its entry exists.
    ASSERT_TRUE (pumpUntil ([&]
                            { return adaptor.isDownloading ({}); },
                            5000)
                 || target.existsAsFile());
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                // The entry is looked up inside the wait, at the first moment the
                                // download is seen to be over. Looked up after the wait, an entry
                                // that came slightly late would go unnoticed.
                                if (adaptor.isDownloading ({}))
                                    return false;

                                EXPECT_TRUE (entryFor (adaptor, juce::URL (target)).isDownload());
                                return true; },
                            10000));
    EXPECT_EQ (target.loadFileAsString(), "abc");
}

TEST_F (HostileServer, AnAdaptorDestroyedOnAnotherThreadNeverRestartsItsWorker)
{
    auto slow = Reply::json (R"({"slow": 1})");
    slow.holdAfter = 1;

    // The outcome depends on how two threads meet, so the test tries it five times, each round
    // with a path of its own to keep the counts apart.
    for (int round = 0; round < 5; ++round)
    {
        const auto path = "slow" + std::to_string (round) + "/";
        service.setReply ("/" + path, slow);
        auto adaptor = std::make_unique<API_Adaptor>();

        // The differing parameter keeps these from being dropped as duplicates. One is in flight
        // and four wait in the queue, which is what a restarted worker would send.
        for (int i = 0; i < 5; ++i)
            adaptor->queueRequest (API_Adaptor::apiUrl (path).withParameter ("i", juce::String (i)), apiFormPost, {});

        ASSERT_TRUE (pumpUntil ([&]
                                { return service.heldCount() == 1; }));

        // The reply is arriving while the owner goes on a worker thread, and
        // the message thread keeps running the adaptor's timer meanwhile.
        std::atomic<bool> destroyed { false };
        std::thread owner ([&]
                           {
                               // Releasing first lets the reply finish while the destructor is
                               // already running, the moment at which the next request could be
                               // started.
                               service.release ("/" + path);
                               adaptor.reset();
                               destroyed = true; });

        // Joining straight away would block the message thread, and the adaptor's timer could not
        // fire during the destruction.
        pumpUntil ([&]
                   { return destroyed.load(); },
                   20000);
        // Comes before the assertion, which may leave the test: a std::thread destroyed while
        // still joinable ends the whole program.
        owner.join();
        ASSERT_TRUE (destroyed.load());
        // Nothing was started after the owner went: no further request.
        const auto sent = service.requestCountTo ("/" + path);
        pumpMessages (250);
        EXPECT_EQ (service.requestCountTo ("/" + path), sent);
        // One request was held, and the worker may have begun a second between the release and the
        // destruction. More than that would mean that it went on working through the queue.
        EXPECT_LE (sent, 2u);
    }
}
