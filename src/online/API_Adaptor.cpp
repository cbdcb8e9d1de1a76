#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "WebServiceSettings.h"

namespace
{
juce::uint32 systemMilliseconds()
{
    return juce::Time::getMillisecondCounter();
}

juce::SpinLock& userDataLock()
{
    static juce::SpinLock lock;
    return lock;
}

juce::String fullUrlText (const juce::URL& url)
{
    return url.toString (true);
}

juce::String addressOf (const juce::URL& url)
{
    return url.toString (false);
}

/** Walks the cache from the newest entry to the oldest, comparing copies
    outside the lock and removing under it. An index can change between the
    copy and the removal, so the removal checks it against the size again. */
template <typename Predicate>
void removeEntriesWhere (API_ResponseList& list, Predicate matches)
{
    for (int i = list.size(); --i >= 0;)
    {
        if (! matches (list[i]))
            continue;

        const juce::ScopedLock sl (list.getLock());

        if (i < list.size())
            list.remove (i);
    }
}
} // namespace

juce::ValueTree API_Adaptor::userData ("userData");

//==============================================================================
API_Adaptor::API_Adaptor()
    : juce::Thread ("API connection")
    , clock (systemMilliseconds)
{
    responses.ensureStorageAllocated (4);
}

API_Adaptor::~API_Adaptor()
{
    stopTimer();
    stopWorker (destructorStopTimeoutMs);
    // The worker may have restarted the timer before it ended.
    stopTimer();
    masterReference.clear();
    responses.clear();
    requests.clear();
}

//==============================================================================
void API_Adaptor::queueRequest (const juce::URL& url, int kind, const juce::String& tag)
{
    const auto text = fullUrlText (url);

    for (int i = requests.size(); --i >= 0;)
        if (fullUrlText (requests[i].url) == text)
            return;

    requests.add (API_Request (url, kind, tag));

    if (isThreadRunning())
        startTimer (restartTimerMs);
    else
        startThread();
}

API_Response API_Adaptor::sendRequest (const juce::URL& url, bool now)
{
    if (! now)
    {
        queueRequest (url, apiFormPost, {});
        return {};
    }

    storeResponse (url, readReplyNow (url, immediateConnectionTimeoutMs));
    sendChangeMessage();
    return responses.getLast();
}

void API_Adaptor::storeResponse (const juce::URL& url, const juce::String& text)
{
    if (text.startsWith ("file"))
        return;

    API_Response entry;
    entry.url = url;
    entry.text = text;
    JsonToJuceReader().parse (text, entry.tree);
    entry.stamp = now();

    const auto address = addressOf (url);
    removeEntriesWhere (responses, [&address] (const API_Response& e) { return addressOf (e.url) == address; });

    responses.add (std::move (entry));
}

void API_Adaptor::removeResponse (const API_Response& entry)
{
    const auto text = fullUrlText (entry.url);
    removeEntriesWhere (responses, [&text] (const API_Response& e) { return fullUrlText (e.url) == text; });
}

void API_Adaptor::purgeResponses()
{
    const auto time = now();

    // An unsigned difference: right across a wrap of the counter too.
    removeEntriesWhere (responses, [time] (const API_Response& e) { return (juce::uint32) (time - e.stamp) > cacheLifetimeMs; });
}

//==============================================================================
void API_Adaptor::stopWorker (int timeoutMs)
{
    signalThreadShouldExit();
    cancelInFlight();
    stopThread (timeoutMs);
}

juce::String API_Adaptor::readReplyNow (const juce::URL& url, int connectionTimeoutMs, juce::URL::ParameterHandling handling)
{
    const auto options = juce::URL::InputStreamOptions (handling)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withNumRedirectsToFollow (maxRedirects);

    if (auto stream = url.createInputStream (options))
        return stream->readEntireStreamAsString();

    return {};
}

juce::URL API_Adaptor::apiUrl (const juce::String& path)
{
    return WebServiceSettings::apiUrl (path);
}

//==============================================================================
void API_Adaptor::setUserData (juce::ValueTree tree)
{
    const juce::SpinLock::ScopedLockType sl (userDataLock());
    userData = tree;
}

juce::ValueTree API_Adaptor::getUserData()
{
    const juce::SpinLock::ScopedLockType sl (userDataLock());
    return userData;
}

//==============================================================================
void API_Adaptor::setClock (MillisecondClock newClock)
{
    clock = newClock != nullptr ? newClock : systemMilliseconds;
}

juce::uint32 API_Adaptor::now() const
{
    return clock.load()();
}

//==============================================================================
void API_Adaptor::run()
{
    // Restarting the count-down is harmless: the timer only acts once the
    // worker has ended.
    startTimer (restartTimerMs);

    API_Request request;

    {
        const juce::ScopedLock sl (requests.getLock());

        if (requests.isEmpty())
            return;

        request = requests.removeAndReturn (0);
    }

    if (request.kind == apiFormPost)
    {
        const auto text = postOnWorker (request.url);

        if (! text.has_value())
            return;

        storeResponse (request.url, *text);
    }

    sendChangeMessage();
}

void API_Adaptor::timerCallback()
{
    if (isThreadRunning())
        return;

    stopTimer();
    threadFinished();
}

void API_Adaptor::threadFinished()
{
    if (requests.size() > 0)
        startThread();

    purgeResponses();
}

void API_Adaptor::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

void API_Adaptor::finished (juce::URL::DownloadTask*, bool)
{
}

void API_Adaptor::progress (juce::URL::DownloadTask*, juce::int64, juce::int64)
{
}

//==============================================================================
std::unique_ptr<juce::WebInputStream> API_Adaptor::connectOnWorker (const juce::URL& url, bool usePost, int connectionTimeoutMs)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, usePost);
    stream->withConnectionTimeout (connectionTimeoutMs);
    stream->withNumRedirectsToFollow (maxRedirects);

    // Published before the exit test: either stopWorker sees the stream and
    // cancels it, or this thread sees the exit flag.
    setInFlight (stream.get());

    if (threadShouldExit() || ! stream->connect (nullptr) || threadShouldExit())
    {
        setInFlight (nullptr);
        return {};
    }

    return stream;
}

std::optional<juce::String> API_Adaptor::postOnWorker (const juce::URL& url)
{
    juce::String text;

    if (auto stream = connectOnWorker (url, true, queuedConnectionTimeoutMs))
    {
        text = stream->readEntireStreamAsString();
        setInFlight (nullptr);
    }

    // A transfer cut short by stopWorker leaves no entry.
    if (threadShouldExit())
        return std::nullopt;

    return text;
}

void API_Adaptor::setInFlight (juce::WebInputStream* stream)
{
    const juce::ScopedLock sl (inFlightLock);
    inFlight = stream;
}

void API_Adaptor::cancelInFlight()
{
    const juce::ScopedLock sl (inFlightLock);

    if (inFlight != nullptr)
        inFlight->cancel();
}
