// The web client's account requests against the stand-in service on
// loopback: what each sends, what it returns, the profile picture's outcomes
// and where a password may travel.

#include "NotificationWindows.h"
#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "online/API_Adaptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
const juce::String userEmail = "ann@example.com";

juce::ValueTree loggedIn()
{
    return juce::ValueTree ("userData", { { "email", userEmail }, { "id", 12 } });
}

// Stores the given text as the file's content, whatever the extension claims, and replaces an
// earlier file of the same name. The folder is created first because writing needs it to exist.
juce::File writeImage (const juce::String& name, const juce::String& bytes)
{
    const auto file = testsupport::sandboxFolder().getChildFile ("pictures").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (bytes);
    return file;
}

/** Everything written to the standard error stream and to JUCE's logger while
    the action runs. */
juce::String loggedDuring (const std::function<void()>& action)
{
    // JUCE's logger does not take ownership of what it is given, so this local object must be
    // unset again before the function returns.
    struct CapturingLogger : juce::Logger
    {
        void logMessage (const juce::String& message) override { text << message << "\n"; }
        juce::String text;
    } logger;

    // The stream is swapped at the level of its file descriptor, so text written by any library in
    // the process is caught, not just text that goes through JUCE.
    const auto file = testsupport::sandboxFolder().getNonexistentChildFile ("stderr", ".txt");
    // Flushed before the swap, so that text buffered earlier goes to the real stream and not into
    // the capture.
    std::fflush (stderr);
    // Keeps a second descriptor for the original stream, by which it is put back after the action.
    const auto saved = ::dup (STDERR_FILENO);
    const auto capture = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2 (capture, STDERR_FILENO);
    juce::Logger::setCurrentLogger (&logger);

    action();

    juce::Logger::setCurrentLogger (nullptr);
    // Flushed while the descriptor still points at the capture file; otherwise the action's last
    // buffered text would go to the real stream and be missing from the result.
    std::fflush (stderr);
    ::dup2 (saved, STDERR_FILENO);
    ::close (capture);
    ::close (saved);

    const auto text = file.loadFileAsString() + logger.text;
    // The capture lies inside the sandbox, which filesHolding may search afterwards, so it must
    // not stay behind with logged text in it.
    file.deleteFile();
    return text;
}

/** The files below the folder whose bytes contain the text. */
juce::StringArray filesHolding (const juce::File& folder, const juce::String& text)
{
    // Files of 4 MiB (4 << 20 = 4194304 bytes) or more and files that can't be read are passed
    // over, so an empty result speaks only for the smaller, readable ones.
    juce::StringArray found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;

        if (entry.getFileSize() < (4 << 20) && entry.getFile().loadFileAsData (bytes)
            && bytes.toString().contains (text))
            found.add (entry.getFile().getFullPathName());
    }

    return found;
}

using AccountRequests = WebServiceFixture;
} // namespace

//==============================================================================
TEST_F (AccountRequests, ImmediateRequestsPostTheirFieldsInOrderAndReturnTheAnswerUncached)
{
    // One request: the account in place during the call, the call itself, and the address, fields
    // and result type expected of it. Since the fields are compared as an ordered list, a change
    // in their order fails the row too.
    struct Row
    {
        const char* what;
        juce::ValueTree account;
        std::function<juce::ValueTree (API_Adaptor&)> call;
        std::string path;
        Fields fields;
        const char* returnedType; ///< null: the call returns nothing
    };

    const juce::ValueTree profile ("profile", { { "first_name", "Ann" }, { "bio", "" }, { "city", "Oslo" } });
    // Adapts a call that returns nothing to the signature of Row::call. The invalid tree it hands
    // back is never looked at, because such rows have a null returnedType. The function is
    // captured by copy, so the wrapper stays usable after the argument is gone.
    const auto none = [] (const std::function<void (API_Adaptor&)>& f)
    {
        return [f] (API_Adaptor& a)
        {
            f (a);
            return juce::ValueTree();
        };
    };

    // The log-in password contains a space, & and =, characters that separate or encode form
    // fields, so it arrives whole only if it was escaped. The two profile rows send the same tree
    // and differ in the account: without an address, user_email is still sent, but empty.
    const std::vector<Row> rows {
        { "log-in", {}, [] (API_Adaptor& a)
          { return a.logIn ("ann", "pa ss&=word"); },
          "/customer/login/",
          { { "email", "ann" }, { "password", "pa ss&=word" } },
          "response" },
        { "sign-up: e-mail, user name, password sent as email, password, user_name", {}, [] (API_Adaptor& a)
          { return a.signUp ("ann@example.com", "Ann", "secret"); },
          "/customer/register/",
          { { "email", "ann@example.com" }, { "password", "secret" }, { "user_name", "Ann" } },
          "response" },
        { "the user's record, now", loggedIn(), [] (API_Adaptor& a)
          { return a.fetchUserData ("bo@example.com", true); },
          "/registration/get_user_info/",
          { { "user_email", "bo@example.com" } },
          "userData" },
        { "profile: empty properties left out", loggedIn(), none ([&profile] (API_Adaptor& a)
                                                                  { a.setUserInfo (profile); }),
          "/registration/set_user_info/",
          { { "user_email", userEmail.toStdString() }, { "first_name", "Ann" }, { "city", "Oslo" } },
          nullptr },
        { "profile without an address", juce::ValueTree ("userData"), none ([&profile] (API_Adaptor& a)
                                                                            { a.setUserInfo (profile); }),
          "/registration/set_user_info/",
          { { "user_email", "" }, { "first_name", "Ann" }, { "city", "Oslo" } },
          nullptr },
        { "error report", {}, none ([] (API_Adaptor&)
                                    { sendErrorEmail ("ERROR", "Could not run installer"); }),
          "/send_error_email/",
          { { "subject", "ERROR" }, { "message", "Could not run installer" } },
          nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        notificationwindows::closeAll();
        // A row written with {} has an invalid tree as its account, which is replaced here by a
        // valid userData tree without properties.
        const ScopedUserData user (row.account.isValid() ? row.account : juce::ValueTree ("userData"));
        // Requests of the previous row are dropped, so that the count of one below belongs to this
        // row alone.
        service.clearRequests();
        // The same answer serves each row. It has a plain value and a nested object, so that both
        // forms of conversion are checked: id must become a property and user a child tree.
        service.setReply (row.path, Reply::json (R"({"id": 12, "user": {"name": "Ann"}})"));

        API_Adaptor adaptor;
        ChangeCounter changes (adaptor);

        const auto returned = row.call (adaptor);
        const auto received = service.requestsTo (row.path);
        // Fatal, because the following lines index the first request. The request is expected to
        // be complete as soon as the call returns; no messages are pumped in between.
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].method, "POST");
        EXPECT_TRUE (received[0].query.empty());
        EXPECT_EQ (fieldsOf (received[0]), row.fields);

        if (row.returnedType != nullptr)
        {
            EXPECT_EQ (returned.getType().toString(), row.returnedType);
            EXPECT_EQ ((int) returned["id"], 12);
            EXPECT_EQ (returned.getChildWithName ("user")["name"].toString(), "Ann");
        }

        // Not cached, not announced, nothing shown.
        pumpMessages (100);
        // The pumping comes before these checks because a queued notification would arrive only
        // with the message loop; without it, the zero counts would prove little.
        EXPECT_EQ (adaptor.responses.size(), 0);
        EXPECT_EQ (changes.count, 0);
        EXPECT_TRUE (notificationwindows::shownTexts().isEmpty());
    }
}

// Covers three ways to get no usable answer: an empty body, an HTML page with status 502, and a
// connection closed without a reply. The caller must get a valid, empty tree each time, so that it
// can read properties without checking the result first.
TEST_F (AccountRequests, ImmediateRequestsWithoutAnAnswerReturnEmptyTreesOfTheirType)
{
    service.setReply ("/customer/login/", Reply::json (""));
    service.setReply ("/customer/register/", Reply::json ("<html>Bad gateway</html>", 502));
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;
    service.setReply ("/registration/get_user_info/", closed);

    API_Adaptor adaptor;

    // All three requests are made while this list is built, before the first pass of the loop, so
    // the loop only inspects their results.
    for (const auto& [tree, type] : { std::pair (adaptor.logIn ("ann", "pw"), "response"),
                                      std::pair (adaptor.signUp ("a@b.c", "Ann", "pw"), "response"),
                                      std::pair (adaptor.fetchUserData ("a@b.c", true), "userData") })
    {
        SCOPED_TRACE (type);
        // Checked apart from the emptiness below, since an invalid tree has no properties or
        // children either and would pass that check.
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getType().toString(), type);
        EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), 0);
    }

    EXPECT_EQ (adaptor.responses.size(), 0);
}

TEST_F (AccountRequests, QueuedRequestsArriveInTheCacheAndAnIdenticalWaitingOneIsNotAddedAgain)
{
    const ScopedUserData user (loggedIn());
    const auto versionsPath = servicePath ("updates/get_all_current_versions/");
    const auto userInfoPath = servicePath ("registration/get_user_info/");

    // The worker holds the versions request in flight while the others queue.
    auto held = Reply::json (R"({"Zembla": "8.27"})");
    held.holdAfter = 1;
    service.setReply (versionsPath, held);
    service.setReply (userInfoPath, Reply::json (R"({"name": "Ann"})"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);

    adaptor.getCurrentVersions();
    // The later calls are made only once the service holds the first request. With the worker
    // busy, they stay waiting in the queue, and the second identical call can meet the first one
    // there.
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; }));

    // A queued call has nothing to return yet, so an invalid tree is expected, unlike the
    // immediate form, which returns a typed tree.
    EXPECT_FALSE (adaptor.fetchUserData (userEmail, false).isValid());
    EXPECT_FALSE (adaptor.fetchUserData (userEmail, false).isValid());
    EXPECT_FALSE (adaptor.getUserInfo (0).isValid());
    EXPECT_FALSE (adaptor.getUserInfo (-4).isValid());
    EXPECT_FALSE (adaptor.getUserInfo (31).isValid());
    EXPECT_EQ (adaptor.responses.size(), 0) << "queued: nothing is answered yet";

    service.releaseAll();
    ASSERT_TRUE (pumpUntil ([&]
                            {
        // Works on a copy, so the size and the entry are read from the same list. The size alone
        // would not do: it is already 2 once the request by e-mail is answered, and only the value
        // 31 shows that the last reply has replaced it. The size is tested first because it guards
        // the index.
        const API_ResponseList cached (adaptor.responses);
        return cached.size() == 2 && cached[1].url.getParameterValues()[0] == "31"; }));
    // Leaves time for a surplus request, from the repeated call or from the ids 0 and -4, to reach
    // the service before the requests are counted.
    pumpMessages (300);

    // One user-data request for the two identical calls, one for user 31,
    // none for 0 or -4; both keep the one address, so the later reply
    // replaced the earlier in the cache.
    const auto asked = service.requestsTo (userInfoPath);
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (fieldsOf (asked[0]), (Fields { { "user_email", userEmail.toStdString() } }));
    EXPECT_EQ (fieldsOf (asked[1]), (Fields { { "user_id", "31" } }));

    const auto versions = service.requestsTo (versionsPath);
    EXPECT_EQ (fieldsOf (versions[0]), (Fields { { "OS", "Windows" } }));
    // Only a lower bound, so the test does not fix how many notifications go with the three
    // replies.
    EXPECT_GE (changes.count, 1);

    const API_ResponseList cached (adaptor.responses);
    EXPECT_EQ (cached[1].url.getParameterValues()[0], "31");
    EXPECT_EQ (cached[1].tree["name"].toString(), "Ann");
}

//==============================================================================
TEST_F (AccountRequests, TheProfilePictureGoesAsAJpegPartWithItsOwnName)
{
    const auto path = servicePath ("registration/upload_profile_image/");
    service.setReply (path, Reply::json (R"({"status": "ok"})"));
    const auto picture = writeImage ("face.png", "PNG not really");

    // The second account has no e-mail property; the form field is then expected to hold the word
    // none instead of being empty.
    for (const auto& [account, address] : { std::pair (loggedIn(), userEmail.toStdString()),
                                            std::pair (juce::ValueTree ("userData"), std::string ("none")) })
    {
        notificationwindows::closeAll();
        const ScopedUserData user (account);
        service.clearRequests();

        API_Adaptor adaptor;
        adaptor.uploadProfileImage (picture.getFullPathName());

        // Read directly after the call without pumping, so the upload must be finished when
        // uploadProfileImage returns.
        const auto received = service.requestsTo (path);
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].method, "POST");
        EXPECT_EQ (received[0].formField ("user_email"), address);

        const auto& parts = received[0].parts;
        const auto file = std::find_if (parts.begin(), parts.end(), [] (const auto& p)
                                        { return p.isFile; });
        // Must be fatal: the iterator is dereferenced on the following lines.
        ASSERT_NE (file, parts.end());
        EXPECT_EQ (file->name, "profile_image");
        EXPECT_EQ (file->fileName, "face.png");
        // The file is called face.png and holds plain text, yet the part is declared as JPEG. The
        // type therefore comes neither from the extension nor from the content, and the bytes go
        // out unchanged.
        EXPECT_EQ (file->contentType, "image/jpeg");
        EXPECT_EQ (file->bytes, "PNG not really");
        EXPECT_EQ (std::count_if (parts.begin(), parts.end(), [] (const auto& p)
                                  { return p.isFile; }),
                   1);

        EXPECT_EQ (notificationwindows::shownSoon(), "Profile Updated");
        EXPECT_EQ (adaptor.responses.size(), 0);
    }

    // A path that names no readable file sends nothing.
    service.clearRequests();
    // Tried in turn: a file that does not exist, a bare name without its folder, and a folder.
    API_Adaptor adaptor;
    adaptor.uploadProfileImage (picture.getSiblingFile ("missing.jpg").getFullPathName());
    adaptor.uploadProfileImage ("face.png");
    adaptor.uploadProfileImage (picture.getParentDirectory().getFullPathName());
    // Counts requests to all addresses, so this also rules out an error report for an unreadable
    // picture.
    EXPECT_EQ (service.requestCount(), 0u);
    notificationwindows::closeAll();
}

TEST_F (AccountRequests, TheProfilePictureOutcomeIsShownAndAFailureReported)
{
    const auto path = servicePath ("registration/upload_profile_image/");
    const auto reportPath = servicePath ("send_error_email/");
    const auto picture = writeImage ("face.jpg", "jpeg bytes");
    const ScopedUserData user (loggedIn());

    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;

    // One answer of the service with the text the user must see and the message of the report that
    // must follow.
    struct Row
    {
        const char* what;
        Reply reply;
        const char* shown;
        const char* report; ///< null: no report
    };

    // What decides is whether the answer parses and whether it has the key errorMessage in exactly
    // that spelling. An object with error_message, or an empty one, counts as success, whereas
    // blank text and HTML count as a failed connection. A refusal shows the service's own text,
    // and its report puts "connection error" in front of that text.
    const std::vector<Row> rows {
        { "refused", Reply::json (R"({"errorMessage": "Image too large"})"), "Image too large", "connection error Image too large" },
        { "other keys", Reply::json (R"({"error_message": "ignored", "url": "x"})"), "Profile Updated", nullptr },
        { "empty object", Reply::json ("{}"), "Profile Updated", nullptr },
        { "empty text", Reply::json (""), "connection error", "connection error trying to upload preset" },
        { "blank text", Reply::json ("  \n"), "connection error", "connection error trying to upload preset" },
        { "not JSON", Reply::json ("<html>Server Error</html>", 500), "connection error", "connection error trying to upload preset" },
        { "closed connection", closed, "connection error", "connection error trying to upload preset" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        notificationwindows::closeAll();
        service.clearRequests();
        service.setReply (path, row.reply);

        API_Adaptor adaptor;
        ChangeCounter changes (adaptor);
        adaptor.uploadProfileImage (picture.getFullPathName());

        EXPECT_EQ (notificationwindows::shownSoon(), row.shown);
        // Exactly one request even in the failing rows: an upload that fails is not tried again.
        EXPECT_EQ (service.requestCountTo (path), 1u);

        const auto reports = service.requestsTo (reportPath);

        if (row.report == nullptr)
        {
            EXPECT_TRUE (reports.empty());
        }
        else
        {
            // Holds for this row alone because the requests were cleared at the top of the loop.
            // Fatal, since the first report is read next.
            ASSERT_EQ (reports.size(), 1u);
            EXPECT_EQ (fieldsOf (reports[0]), (Fields { { "subject", "ERROR" }, { "message", row.report } }));
        }

        pumpMessages (50);
        EXPECT_EQ (adaptor.responses.size(), 0);
        EXPECT_EQ (changes.count, 0);
    }

    notificationwindows::closeAll();
}

TEST_F (AccountRequests, AProfilePictureAnswerSlowerThanTheTimeOutIsAConnectionError)
{
    const auto picture = writeImage ("slow.jpg", "jpeg bytes");
    const ScopedUserData user (loggedIn());
    auto slow = Reply::json (R"({"status": "ok"})");
    // Derived from the client's own limit, so the answer stays 5 seconds too late if that limit
    // changes. The answer itself would be a success; only its lateness can cause the error. The
    // test has to sit through the whole time-out.
    slow.delayMs = API_Adaptor::profileImageConnectionTimeoutMs + 5000;
    service.setReply (servicePath ("registration/upload_profile_image/"), slow);

    notificationwindows::closeAll();
    API_Adaptor adaptor;
    adaptor.uploadProfileImage (picture.getFullPathName());

    EXPECT_EQ (notificationwindows::shownSoon(), "connection error");
    const auto reports = service.requestsTo (servicePath ("send_error_email/"));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].formField ("message"), "connection error trying to upload preset");
    notificationwindows::closeAll();
}

//==============================================================================
TEST_F (AccountRequests, APasswordReachesNoOtherServerThroughARedirect)
{
    // A second server on the same machine has a port of its own, which is enough to make it
    // another origin.
    standin::StandInService elsewhere;
    ASSERT_TRUE (elsewhere.start());
    // If a redirect were followed, the result would carry this id and the checks for zero
    // properties would fail.
    elsewhere.setDefaultReply (Reply::json (R"({"id": 99})"));

    // Redirects that keep the method and body, to another server.
    service.setReply ("/customer/login/", Reply::redirect (elsewhere.baseAddress() + "customer/login/", 307));
    service.setReply ("/customer/register/", Reply::redirect (elsewhere.baseAddress() + "customer/register/", 308));

    API_Adaptor adaptor;
    EXPECT_EQ (adaptor.logIn ("ann", "secret").getNumProperties(), 0);
    EXPECT_EQ (adaptor.signUp ("ann@example.com", "Ann", "secret").getNumProperties(), 0);
    // The empty results alone would not show that nothing was sent, as an answer could have been
    // thrown away. The second server's own count does.
    EXPECT_EQ (elsewhere.requestCount(), 0u);

    // On the service's own origin a redirect is followed, body and all.
    service.setReply ("/customer/login/", Reply::redirect ("/v2/customer/login/", 307));
    service.setReply ("/v2/customer/login/", Reply::json (R"({"id": 12})"));
    // The redirect target is a path without a host, so it stays on the same origin. This is the
    // counterpart to the checks above: refusing all redirects would pass those but fail here.
    EXPECT_EQ ((int) adaptor.logIn ("ann", "secret")["id"], 12);
    const auto moved = service.requestsTo ("/v2/customer/login/");
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_EQ (moved[0].formField ("password"), "secret");

    elsewhere.stop();
}

// Runs without the fixture, so it sets the endpoint itself and has the settings reloaded at the
// end; later tests in the same process would otherwise still use this server.
TEST (AccountRequestsOverTls, AnEndpointWhoseCertificateNobodyVouchesForGetsNoPassword)
{
    standin::StandInService untrusted (standin::Transport::tls);
    ASSERT_TRUE (untrusted.start());
    untrusted.setDefaultReply (Reply::json (R"({"id": 12})"));
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint (untrusted.baseAddress()));

    {
        // The block ends the adaptor's life before the server stops and the endpoint changes back.
        API_Adaptor adaptor;
        EXPECT_EQ (adaptor.logIn ("ann", "secret").getNumProperties(), 0);
        EXPECT_EQ (adaptor.signUp ("ann@example.com", "Ann", "secret").getNumProperties(), 0);
    }

    // Tells a refused handshake apart from an answer that was discarded after the password had
    // already been sent: both give an empty tree, but only the first leaves the count at zero.
    EXPECT_EQ (untrusted.requestCount(), 0u) << "no request got past the handshake";
    untrusted.stop();
    WebServiceSettings::reload();
}

TEST_F (AccountRequests, AfterALogInNoCacheQueueLogOrFileHoldsThePassword)
{
    // Distinctive enough that a match in a log or file can only come from this test; a common word
    // might turn up by chance.
    const juce::String password = "Pw-7c1f9e0b-only-here";
    service.setReply ("/customer/login/", Reply::json (R"({"id": 12, "email": "ann@example.com", "name": "Ann"})"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    juce::ValueTree answer;

    const auto logged = loggedDuring ([&]
                                      {
        // Assigned to a variable outside the lambda so that it can be checked after the capture. A
        // ValueTree is a shared reference, so the password is added to a copy and the answer
        // itself stays as received.
        answer = adaptor.logIn ("ann@example.com", password);
        // The account panel keeps the answer as the account; the user file it
        // is saved to never holds a password.
        const ScopedUserData user (answer.createCopy().setProperty ("password", password, nullptr));
        user.data->uptimeClock = [] { return 3600000.0; };
        // The account holds the password at this point on purpose, so the save has something to
        // leave out. It also puts a user file on disk for the search at the end.
        EXPECT_TRUE (user.data->saveUserData());
        pumpMessages (300); });

    EXPECT_EQ ((int) answer["id"], 12);
    EXPECT_FALSE (logged.contains (password));

    // Neither cached nor queued: nothing more reaches the service.
    EXPECT_EQ (adaptor.responses.size(), 0);
    EXPECT_EQ (changes.count, 0);
    // An idle worker shows that the log-in was not handed to the queue, and the single request
    // below shows that it was not sent a second time.
    EXPECT_FALSE (adaptor.isThreadRunning());
    EXPECT_EQ (service.requestCount(), 1u);

    // Searches the whole sandbox, which includes the home and XDG folders below it. It comes after
    // loggedDuring has deleted its capture file, so only files left by the program itself can
    // match.
    EXPECT_TRUE (filesHolding (testsupport::sandboxFolder(), password).isEmpty());
}
