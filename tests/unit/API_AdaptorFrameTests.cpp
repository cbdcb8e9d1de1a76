// The web client's request frame against the stand-in service on loopback.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "online/API_Adaptor.h"
#include "online/API_Adaptor_Deleting.h"

#include <atomic>

using standin::Reply;
using testsupport::pumpMessages;
using testsupport::pumpUntil;

namespace
{
// The clock handed to the adaptor is a plain function without captures, so its time has to live
// outside it. It is atomic because the worker may read it for a stamp while the test sets it.
std::atomic<juce::uint32> fakeTime { 0 };

juce::uint32 fakeClock()
{
    return fakeTime.load();
}

bool hasEntryWithText (const API_Adaptor& adaptor, const juce::String& text)
{
    // Works on a copy, since the worker can store a reply while the loop is running.
    const API_ResponseList copy (adaptor.responses);

    for (const auto& entry : copy)
        if (entry.text == text)
            return true;

    return false;
}

/** A reply that sends one byte of its body and then waits for release(). */
Reply heldReply (const std::string& json = R"({"slow": 1})")
{
    auto reply = Reply::json (json);
    // One byte is enough to put the client in the middle of reading the body, the point at which
    // stopping or destroying it is hardest.
    reply.holdAfter = 1;
    return reply;
}

struct AdaptorFrame : WebServiceFixture
{
    /** A request the service holds in flight, and one queued behind it. */
    void queueHeldThenNext (API_Adaptor& adaptor)
    {
        service.setReply ("/slow/", heldReply());
        service.setReply ("/next/", Reply::json (R"({"next": 1})"));

        adaptor.queueRequest (API_Adaptor::apiUrl ("slow/"), apiFormPost, {});
        // The second request must wait until the first has reached the service, or both could
        // still be in the queue when a test stops the worker. A failed assertion leaves only this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (pumpUntil ([&]
                                { return service.heldCount() == 1; }));
        adaptor.queueRequest (API_Adaptor::apiUrl ("next/"), apiFormPost, {});
    }
};
} // namespace

TEST_F (AdaptorFrame, PostsTheFormAsJuceEncodesItAndCachesTheParsedReply)
{
    service.setReply ("/presets/get_preset/", Reply::json (R"({"name": "Night", "id": 7})"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    EXPECT_EQ (adaptor.getThreadName(), "API connection");
    // Constructing an adaptor starts no worker; the first queued request does.
    EXPECT_FALSE (adaptor.isThreadRunning());

    // Each value stands for one encoding case: a blank, an empty value, characters that separate
    // form fields, and a plus sign beside a tilde that needs no escape.
    const auto url = API_Adaptor::apiUrl ("presets/get_preset/")
                         .withParameter ("preset_name", "Deep Night")
                         .withParameter ("user_email", "")
                         .withParameter ("tags", "a&b=c")
                         .withParameter ("note", "x+y~z");
    adaptor.queueRequest (url, apiFormPost, {});

    ASSERT_TRUE (pumpUntil ([&]
                            { return changes.count > 0; }));

    const auto received = service.requestsTo ("/presets/get_preset/");
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "POST");
    // The parameters travel in the body alone. Any that showed up here would have been sent in the
    // address as well.
    EXPECT_TRUE (received[0].query.empty());
    EXPECT_EQ (received[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    // Blanks as %20, an empty value without "=", reserved characters escaped,
    // the order kept.
    EXPECT_EQ (received[0].body, "preset_name=Deep%20Night&user_email&tags=a%26b%3Dc&note=x%2By~z");
    // Four fields come back although one value contains "&" and "=", which would have made five
    // had they been sent unescaped.
    ASSERT_EQ (received[0].formFields.size(), 4u);
    EXPECT_EQ (received[0].formFields[1].name, "user_email");
    EXPECT_EQ (received[0].formFields[1].value, "");
    EXPECT_EQ (received[0].formFields[2].value, "a&b=c");

    const API_ResponseList cache (adaptor.responses);
    ASSERT_EQ (cache.size(), 1);
    // The entry keeps the URL with its parameters, which lets a reader tell which request it
    // answers.
    EXPECT_EQ (cache[0].url.toString (true), url.toString (true));
    EXPECT_EQ (cache[0].text, R"({"name": "Night", "id": 7})");
    EXPECT_EQ (cache[0].tree.getType().toString(), "response");
    EXPECT_EQ (cache[0].tree["name"].toString(), "Night");
    // JSON numbers keep their type in the tree, so 7 arrives as an int and not as the text "7".
    EXPECT_TRUE (cache[0].tree["id"].isInt());
    EXPECT_EQ ((int) cache[0].tree["id"], 7);

    // The timer notices the ended run and stops itself.
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! adaptor.isTimerRunning(); }));
}

TEST_F (AdaptorFrame, ADuplicateOfAQueuedRequestIsPostedOnce)
{
    service.setReply ("/slow/", heldReply());
    service.setReply ("/twice/", Reply::json (R"({"n": 1})"));
    service.setReply ("/last/", Reply::json (R"({"last": 1})"));

    API_Adaptor adaptor;
    // The held request keeps the worker busy so that the ones below really meet in the queue.
    // Without it the first "twice" could be sent before its duplicate is added, and then both
    // would go out.
    adaptor.queueRequest (API_Adaptor::apiUrl ("slow/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; }));

    const auto twice = API_Adaptor::apiUrl ("twice/").withParameter ("id", "3");
    adaptor.queueRequest (twice, apiFormPost, {});
    // The full URL alone decides what a duplicate is. The request queued first stays as it was, so
    // this one's kind and tag are lost.
    adaptor.queueRequest (twice, apiDownload, "kind and tag are not compared");
    // Serves as a marker: requests go out in order, so once this reply is stored a second "twice"
    // would already have been counted.
    adaptor.queueRequest (API_Adaptor::apiUrl ("last/"), apiFormPost, {});
    service.releaseAll();

    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryWithText (adaptor, R"({"last": 1})"); }));
    EXPECT_EQ (service.requestCountTo ("/twice/"), 1u);

    // One at a time, in the order queued.
    const auto all = service.requests();
    ASSERT_EQ (all.size(), 3u);
    EXPECT_EQ (all[0].path, "/slow/");
    EXPECT_EQ (all[1].path, "/twice/");
    EXPECT_EQ (all[2].path, "/last/");
}

TEST_F (AdaptorFrame, TheSameAddressWithOtherParametersIsSentAgainAndTheNewerReplyKept)
{
    service.setReplies ("/presets/list_packs/", { Reply::json (R"({"n": 1})"), Reply::json (R"({"n": 2})") });

    API_Adaptor adaptor;
    // Parameters count when the queue looks for duplicates, so these are two requests. They do not
    // count when a reply is stored, so the second reply replaces the first. A reader that cares
    // about the parameters has to look at the URL of the entry.
    adaptor.queueRequest (API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", "Zembla"), apiFormPost, {});
    adaptor.queueRequest (API_Adaptor::apiUrl ("presets/list_packs/").withParameter ("product", "Other"), apiFormPost, {});

    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryWithText (adaptor, R"({"n": 2})"); }));
    EXPECT_EQ (service.requestCountTo ("/presets/list_packs/"), 2u);

    const API_ResponseList cache (adaptor.responses);
    ASSERT_EQ (cache.size(), 1);
    EXPECT_EQ ((int) cache[0].tree["n"], 2);
    EXPECT_EQ (cache[0].url.getParameterValues()[0], "Other");
}

TEST_F (AdaptorFrame, RepliesLiveFiveSecondsOnTheInjectedClock)
{
    service.setReply ("/a/", Reply::json (R"({"a": 1})"));

    API_Adaptor adaptor;
    // Near the counter's wrap, so that the ages cross it.
    const juce::uint32 start = 0xffffffffu - 2000u;
    // The clock must be in place before the request is queued, because the entry takes its stamp
    // from it. Adding 5000 to this start passes the 32-bit limit and gives 2999; only an unsigned
    // difference between now and the stamp still yields an age of 5000.
    fakeTime = start;
    adaptor.setClock (fakeClock);

    adaptor.queueRequest (API_Adaptor::apiUrl ("a/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return adaptor.responses.size() == 1; }));
    EXPECT_EQ (adaptor.responses.getLast().stamp, start);

    // Stored at the same fake time as the first, so both entries reach the age limit together.
    adaptor.storeResponse (API_Adaptor::apiUrl ("b/"), "{}");
    ASSERT_EQ (adaptor.responses.size(), 2);

    fakeTime = start + API_Adaptor::cacheLifetimeMs;
    // The limit itself still counts as fresh: an age of 5000 stays and 5001 goes.
    adaptor.purgeResponses();
    EXPECT_EQ (adaptor.responses.size(), 2) << "exactly five seconds old stays";

    fakeTime = start + API_Adaptor::cacheLifetimeMs + 1;
    EXPECT_EQ (adaptor.responses.size(), 2) << "nothing goes before the next purge";
    adaptor.purgeResponses();
    EXPECT_EQ (adaptor.responses.size(), 0);
}

TEST_F (AdaptorFrame, RemoveResponseTakesOnlyEntriesWithTheSameFullUrl)
{
    API_Adaptor adaptor;
    const auto first = API_Adaptor::apiUrl ("a/").withParameter ("id", "1");
    const auto second = API_Adaptor::apiUrl ("b/").withParameter ("id", "1");
    adaptor.storeResponse (first, "1");
    adaptor.storeResponse (second, "2");

    // Shares its path with the first entry and differs only in the id. Removal compares the
    // parameters too, unlike storing, so nothing may go.
    API_Response other;
    other.url = API_Adaptor::apiUrl ("a/").withParameter ("id", "2");
    adaptor.removeResponse (other);
    EXPECT_EQ (adaptor.responses.size(), 2);

    adaptor.removeResponse (adaptor.responses[0]);
    ASSERT_EQ (adaptor.responses.size(), 1);
    EXPECT_EQ (adaptor.responses[0].text, "2");
}

TEST_F (AdaptorFrame, StoringSkipsTextThatBeginsWithFileAndKeepsNonJsonText)
{
    API_Adaptor adaptor;
    adaptor.storeResponse (API_Adaptor::apiUrl ("a/"), "file:///tmp/x");
    EXPECT_EQ (adaptor.responses.size(), 0);

    // Text that is no JSON is still an answer. It is kept as received with an empty tree, so
    // hasAnswer() says that something came back and not that it could be parsed.
    adaptor.storeResponse (API_Adaptor::apiUrl ("a/"), "<html>502 Bad Gateway</html>");
    ASSERT_EQ (adaptor.responses.size(), 1);
    EXPECT_EQ (adaptor.responses[0].text, "<html>502 Bad Gateway</html>");
    EXPECT_EQ (adaptor.responses[0].tree.getNumProperties(), 0);
    EXPECT_EQ (adaptor.responses[0].tree.getNumChildren(), 0);
    EXPECT_TRUE (adaptor.responses[0].hasAnswer());
}

TEST_F (AdaptorFrame, AnUnreachableServiceGivesAnEmptyEntryAndAChangeMessage)
{
    // Has to come before apiUrl(), which builds its addresses from the endpoint set at that time.
    ASSERT_TRUE (WebServiceSettings::setApiEndpoint ("http://127.0.0.1:" + juce::String (closedLoopbackPort()) + "/"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    adaptor.queueRequest (API_Adaptor::apiUrl ("customer/login/").withParameter ("email", "a"), apiFormPost, {});

    ASSERT_TRUE (pumpUntil ([&]
                            { return changes.count > 0; },
                            20000));
    const API_ResponseList cache (adaptor.responses);
    // A failed form post leaves an entry, unlike a download whose connection does not open.
    // Whoever waits for the reply is therefore told that it is over.
    ASSERT_EQ (cache.size(), 1);
    EXPECT_TRUE (cache[0].text.isEmpty());
    EXPECT_FALSE (cache[0].hasAnswer());
    // The tree is valid and has its usual type even without an answer, so properties can be read
    // from it and come back empty.
    ASSERT_TRUE (cache[0].tree.isValid());
    EXPECT_EQ (cache[0].tree.getType().toString(), "response");
    EXPECT_EQ (cache[0].tree.getNumProperties() + cache[0].tree.getNumChildren(), 0);
}

TEST_F (AdaptorFrame, SendRequestNowReturnsTheStoredReplyAndOtherwiseQueues)
{
    service.setReply ("/registration/get_user_info/", Reply::json (R"({"email": "a@b.c"})"));

    API_Adaptor adaptor;
    ChangeCounter changes (adaptor);
    const auto url = API_Adaptor::apiUrl ("registration/get_user_info/").withParameter ("user_email", "a@b.c");

    // With true the request runs on the calling thread and the reply is the return value. The
    // worker stays out of it, but the reply is cached and announced like any other.
    const auto reply = adaptor.sendRequest (url, true);
    EXPECT_EQ (reply.tree["email"].toString(), "a@b.c");
    EXPECT_EQ (reply.url.toString (true), url.toString (true));
    EXPECT_EQ (service.requestCountTo ("/registration/get_user_info/"), 1u);
    EXPECT_FALSE (adaptor.isThreadRunning());
    EXPECT_TRUE (pumpUntil ([&]
                            { return changes.count == 1; }));

    // With false the call returns at once with an empty entry, and the reply has to be picked up
    // from the cache later. The extra parameter makes the URL a new one.
    const auto queued = adaptor.sendRequest (url.withParameter ("again", "1"), false);
    EXPECT_TRUE (queued.text.isEmpty());
    EXPECT_TRUE (queued.url.isEmpty());
    EXPECT_TRUE (pumpUntil ([&]
                            { return service.requestCountTo ("/registration/get_user_info/") == 2; }));
}

TEST_F (AdaptorFrame, StoppingTheWorkerAbandonsTheRequestInFlightOnly)
{
    API_Adaptor adaptor;
    ASSERT_NO_FATAL_FAILURE (queueHeldThenNext (adaptor));

    adaptor.stopWorker (10000);
    EXPECT_FALSE (adaptor.isThreadRunning());
    EXPECT_EQ (service.heldCount(), 1) << "the transfer was cut short, not waited for";

    // The queued request is still there; the timer's next look starts it.
    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryWithText (adaptor, R"({"next": 1})"); }));
    EXPECT_FALSE (hasEntryWithText (adaptor, R"({"slow": 1})"));
    // The abandoned request leaves no entry at all, not even the empty one that a failed request
    // gets.
    EXPECT_EQ (adaptor.responses.size(), 1);
}

TEST_F (AdaptorFrame, AWorkerThatOutlivesTheStopTimeOutEndsByItselfAndIsNeverKilled)
{
    API_Adaptor adaptor;
    ASSERT_NO_FATAL_FAILURE (queueHeldThenNext (adaptor));

    // No time to end: killing it here (with a lock possibly held) would be
    // reported as an assertion by JUCE.
    adaptor.stopWorker (0);

    ASSERT_TRUE (pumpUntil ([&]
                            { return hasEntryWithText (adaptor, R"({"next": 1})"); }));
    // Giving up on the wait does not take back the stop: the request in flight is still abandoned,
    // and only the queued one is answered.
    EXPECT_FALSE (hasEntryWithText (adaptor, R"({"slow": 1})"));
}

TEST_F (AdaptorFrame, DestroyingAnAdaptorDuringASlowRequestIsCleanAndQuiet)
{
    service.setReply ("/slow/", heldReply());

    auto adaptor = std::make_unique<API_Adaptor>();
    ChangeCounter changes (*adaptor);
    adaptor->queueRequest (API_Adaptor::apiUrl ("slow/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; }));

    // The counter outlives the adaptor here, so it has to let go of it before the adaptor is
    // destroyed.
    changes.forgetBroadcaster();
    adaptor.reset();

    // It did not wait for the service to answer.
    EXPECT_EQ (service.heldCount(), 1);
    // Change messages are delivered through the message loop, so one still pending from the
    // destroyed adaptor would arrive during this time.
    pumpMessages (300);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (AdaptorFrame, ASelfDeletingAdaptorGoesAfterItsOneRun)
{
    service.setReply ("/usage/start_session/", heldReply ("{}"));

    // Made with plain new and not deleted here, because the object deletes itself after its run.
    // From the moment the reply is released the raw pointer may dangle, and only the weak
    // reference may be looked at.
    auto* adaptor = new API_Adaptor_Deleting();
    const juce::WeakReference<API_Adaptor> alive (adaptor);
    adaptor->queueRequest (API_Adaptor::apiUrl ("usage/start_session/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return service.heldCount() == 1; }));
    // The parameter makes this a different request from the one in flight, so it is really waiting
    // in the queue when the adaptor goes.
    adaptor->queueRequest (API_Adaptor::apiUrl ("usage/start_session/").withParameter ("n", "2"), apiFormPost, {});
    service.releaseAll();

    ASSERT_TRUE (pumpUntil ([&]
                            { return alive == nullptr; }));
    pumpMessages (300);
    EXPECT_EQ (service.requestCountTo ("/usage/start_session/"), 1u) << "what was still queued is dropped";
}

TEST_F (AdaptorFrame, ACutOffReplyOrAClosedConnectionIsNoAnswer)
{
    auto truncated = Reply::json (R"({"name": "Night", "id": 7})");
    // Ten bytes leave the client with {"name": " and nothing more, which is neither valid JSON nor
    // a text worth keeping.
    truncated.truncateAfter = 10;
    service.setReply ("/cut/", truncated);
    auto closed = Reply::json ("{}");
    closed.closeWithoutAnswer = true;
    service.setReply ("/closed/", closed);

    API_Adaptor adaptor;
    adaptor.queueRequest (API_Adaptor::apiUrl ("cut/"), apiFormPost, {});
    adaptor.queueRequest (API_Adaptor::apiUrl ("closed/"), apiFormPost, {});
    ASSERT_TRUE (pumpUntil ([&]
                            { return adaptor.responses.size() == 2; }));

    // The worker sends one request after the other, so the entries stand in the order queued: the
    // cut reply first, then the closed connection.
    const API_ResponseList cache (adaptor.responses);
    EXPECT_EQ (cache[0].url.toString (false), API_Adaptor::apiUrl ("cut/").toString (false));
    EXPECT_TRUE (cache[0].text.isEmpty()) << "the first part of a reply is no reply";
    EXPECT_EQ (cache[0].tree.getNumProperties(), 0);

    EXPECT_TRUE (cache[1].text.isEmpty());
    EXPECT_EQ (cache[1].tree.getNumProperties(), 0);
}
