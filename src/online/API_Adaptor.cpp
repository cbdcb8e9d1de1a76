#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "WebConnection.h"
#include "WebServiceSettings.h"
#include "core/SharedHeader.h"
#include "core/Utf8.h"
#include "shared/CrashLog.h"
#include "shared/MySharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::uint32 systemMilliseconds()
{
    return juce::Time::getMillisecondCounter();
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
    outside the lock and removing under it. Another thread may add or remove
    entries between the copy and the removal, so the removal looks for that
    very entry (copies share their reply tree, which no other entry has) at or
    below the index where it was seen. */
template <typename Predicate>
void removeEntriesWhere (API_ResponseList& list, Predicate matches)
{
    for (int i = list.size(); --i >= 0;)
    {
        const auto entry = list.getValueWithDefault (i);

        if (! entry.tree.isValid() || ! matches (entry))
            continue;

        const juce::ScopedLock sl (list.getLock());

        for (int j = juce::jmin (i, list.size() - 1); j >= 0; --j)
        {
            if (list.getReference (j).tree == entry.tree)
            {
                list.remove (j);
                break;
            }
        }
    }
}

/** Set once this process has begun its crash-log upload; never cleared. */
std::atomic<bool> crashLogUploadStarted { false };

juce::String userEmailOr (const juce::String& missing)
{
    const auto account = MySharedData::getPublishedAccount();
    return account.email.isNotEmpty() ? account.email : missing;
}

/** The version as the reports send it: the number without fixed decimals
    (six significant digits at most), "8.27". */
juce::String versionText()
{
    return juce::String (MySharedData::getVersion());
}

juce::String operatingSystemText()
{
    return juce::SystemStats::getOperatingSystemName() + " (64)";
}
} // namespace

//==============================================================================
/** One download into a file, on its own thread: it connects (following only
    redirects that stay safe), writes the file and tells its listener when it
    has ended. A transfer that fails, is cut short, grows past the download
    limit or answers with a status of 400 or more leaves no file: what it
    wrote is deleted. A task that never connected ends without telling
    anyone. */
class API_Adaptor::FileDownload : public juce::URL::DownloadTask,
                                  private juce::Thread
{
public:
    FileDownload (const juce::URL& source, const juce::File& target, juce::URL::DownloadTaskListener& owner)
        : juce::Thread ("DownloadTask thread")
        , url (source)
        , listener (owner)
    {
        targetLocation = target;
    }

    ~FileDownload() override
    {
        signalThreadShouldExit();
        slot.cancel();
        stopThread (-1);
    }

    void start() { startThread(); }

    /** Set by the task's thread once it has reported its end (its cache
        entry exists by then); read by the worker (to reuse the slot) and by
        isDownloading. */
    bool hasEnded() const { return ended.load(); }

private:
    void run() override
    {
        WebConnection::Options options;
        options.connectionTimeoutMs = downloadConnectionTimeoutMs;
        options.slot = &slot;
        options.shouldStop = [this]
        { return threadShouldExit(); };

        stream = WebConnection::open (url, options);

        if (stream == nullptr)
        {
            finished = true;
            error = true;
            ended = true;
            return;
        }

        contentLength = stream->getTotalLength();
        httpCode = stream->getStatusCode();

        const auto failed = ! download();

        if (failed && wroteTarget)
            targetLocation.deleteFile();

        error = failed;
        finished = true;

        if (! threadShouldExit())
            listener.finished (this, ! failed);

        ended = true;
    }

    bool download()
    {
        if (httpCode >= 400 || targetLocation.isDirectory() || contentLength > WebConnection::maxDownloadBytes)
            return false;

        targetLocation.deleteFile();
        auto file = targetLocation.createOutputStream (bufferSize);

        if (file == nullptr)
            return false;

        wroteTarget = true;
        juce::HeapBlock<char> buffer (bufferSize);

        while (! (stream->isExhausted() || stream->isError() || threadShouldExit()))
        {
            listener.progress (this, downloaded, contentLength);

            const auto wanted = contentLength < 0 ? (juce::int64) bufferSize
                                                  : juce::jmin ((juce::int64) bufferSize, contentLength - downloaded);
            const auto got = stream->read (buffer.get(), (int) wanted);

            if (got < 0 || threadShouldExit() || stream->isError())
                break;

            downloaded += got;

            // A server that sends without end would fill the disk.
            if (downloaded > WebConnection::maxDownloadBytes || ! file->write (buffer.get(), (size_t) got))
                return false;

            if (downloaded == contentLength)
                break;
        }

        file.reset();
        return ! (threadShouldExit() || stream->isError() || (contentLength > 0 && downloaded < contentLength));
    }

    static constexpr size_t bufferSize = 0x8000;

    const juce::URL url;
    juce::URL::DownloadTaskListener& listener;
    WebConnection::StreamSlot slot;
    std::unique_ptr<juce::WebInputStream> stream;
    bool wroteTarget = false;
    std::atomic<bool> ended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDownload)
};

//==============================================================================
API_Adaptor::API_Adaptor()
    : juce::Thread ("API connection")
    , clock (systemMilliseconds)
{
    responses.ensureStorageAllocated (4);

    if (CrashLog::getFile().existsAsFile())
        sendCrashLog();
}

API_Adaptor::~API_Adaptor()
{
    // First the restart path: once closing is set under the lock, no timer
    // callback or request method starts the worker again, and a callback
    // that was already inside waits here until it has left.
    {
        const juce::ScopedLock sl (restartLock);
        closing = true;
    }

    stopTimer();

    // The worker's transfer is cancelled, so it ends soon; it must have ended
    // before its object goes.
    if (! stopWorker (destructorStopTimeoutMs))
        waitForThreadToExit (-1);

    // The worker may have restarted the timer before it ended.
    stopTimer();
    masterReference.clear();

    // Deleting a task cancels its transfer and waits for its thread.
    std::vector<std::unique_ptr<FileDownload>> tasks;

    {
        const juce::ScopedLock sl (downloadTasksLock);
        tasks.swap (downloadTasks);
    }

    tasks.clear();
    responses.clear();
    requests.clear();
}

//==============================================================================
void API_Adaptor::queueRequest (const juce::URL& url, int kind, const juce::String& tag)
{
    // JUCE's URL functions read past the end of malformed text.
    if (! Utf8::isWellFormed (url))
        return;

    const auto text = fullUrlText (url);

    for (int i = requests.size(); --i >= 0;)
        if (fullUrlText (requests[i].url) == text)
            return;

    requests.add (API_Request (url, kind, tag));

    const juce::ScopedLock sl (restartLock);

    if (closing)
        return;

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

    if (! Utf8::isWellFormed (url))
        return {};

    // The entry of this request, not the newest one: the worker may store
    // another request's reply in between.
    auto stored = storeResponse (url, readReplyNow (url, immediateConnectionTimeoutMs));
    sendChangeMessage();
    return stored;
}

API_Response API_Adaptor::storeResponse (const juce::URL& url, const juce::String& text)
{
    if (text.startsWith ("file") || ! Utf8::isWellFormed (url))
        return {};

    API_Response entry;
    entry.url = url;
    // Malformed text never reaches the owners: it is no answer.
    entry.text = Utf8::isWellFormed (text) ? text : juce::String();
    JsonToJuceReader().parse (entry.text, entry.tree);
    entry.stamp = now();

    const auto address = addressOf (url);
    removeEntriesWhere (responses, [&address] (const API_Response& e)
                        { return addressOf (e.url) == address; });

    responses.add (entry);
    return entry;
}

void API_Adaptor::removeResponse (const API_Response& entry)
{
    const auto text = fullUrlText (entry.url);
    removeEntriesWhere (responses, [&text] (const API_Response& e)
                        { return fullUrlText (e.url) == text; });
}

void API_Adaptor::purgeResponses()
{
    const auto time = now();

    // An unsigned difference: right across a wrap of the counter too.
    removeEntriesWhere (responses, [time] (const API_Response& e)
                        { return (juce::uint32) (time - e.stamp) > cacheLifetimeMs; });
}

//==============================================================================
bool API_Adaptor::stopWorker (int timeoutMs)
{
    signalThreadShouldExit();
    inFlight.cancel();

    // Not stopThread: it kills a thread that outlives the time-out, which
    // could leave the queue's or the cache's lock held for good. The worker
    // tests its exit flag after every step and stores nothing once it is set.
    return waitForThreadToExit (timeoutMs);
}

juce::String API_Adaptor::readReplyNow (const juce::URL& url,
                                        int connectionTimeoutMs,
                                        juce::URL::ParameterHandling handling)
{
    WebConnection::Options options;
    options.usePost = handling == juce::URL::ParameterHandling::inPostData;
    options.connectionTimeoutMs = connectionTimeoutMs;
    options.redirects = WebConnection::Redirects::withinOrigin;

    if (auto stream = WebConnection::open (url, options))
        return WebConnection::readText (*stream).value_or (juce::String());

    return {};
}

juce::URL API_Adaptor::apiUrl (const juce::String& path)
{
    return WebServiceSettings::apiUrl (path);
}

bool API_Adaptor::isAnswerTo (const API_Response& entry, const char* path)
{
    return entry.url.toString (false) == apiUrl (path).toString (false);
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
    else if (request.kind == apiDownload)
    {
        startDownloadTask (request.url, request.tag);
    }

    sendChangeMessage();
}

void API_Adaptor::timerCallback()
{
    if (closing || isThreadRunning())
        return;

    stopTimer();
    threadFinished();
}

void API_Adaptor::threadFinished()
{
    // Under the lock the destructor takes first, so that it waits for this
    // to end and this never starts a worker for an adaptor being destroyed.
    const juce::ScopedLock sl (restartLock);

    if (closing)
        return;

    if (requests.size() > 0)
        startThread();

    purgeResponses();
}

void API_Adaptor::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

//==============================================================================
void API_Adaptor::queueDownload (const juce::URL& url, const juce::String& targetPath)
{
    // A file fetched over plain http arrives unauthenticated: only https,
    // or http on loopback.
    if (! WebConnection::isAllowedAddress (url) || ! Utf8::isWellFormed (targetPath) || ! targetPath.startsWithChar ('/'))
        return;

    const juce::File target (targetPath);

    if (target.existsAsFile() || target.isDirectory())
        return;

    if (! target.getParentDirectory().isDirectory())
        target.getParentDirectory().createDirectory();

    queueRequest (url, apiDownload, targetPath);
}

void API_Adaptor::downloadUrl (const juce::URL& url)
{
    if (url.isEmpty())
        return;

    const auto target = downloadFileFor (url);

    if (target.isNotEmpty())
        queueDownload (url, target);
}

void API_Adaptor::downloadPreset (const juce::String& presetName, const juce::String& productName)
{
    const auto product = productName.startsWith ("ZM ") ? productName.substring (3) : productName;
    const auto url = apiUrl ("presets/download_preset/")
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", product);

    const auto target = downloadFileFor (url);

    if (target.isNotEmpty())
        queueDownload (url, target);
}

void API_Adaptor::downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        downloadPreset (presetName, processor->getName());
}

std::unique_ptr<juce::URL::DownloadTask> API_Adaptor::startCheckedDownload (const juce::URL& url,
                                                                            const juce::File& target,
                                                                            juce::URL::DownloadTaskListener& listener)
{
    if (! WebConnection::isAllowedAddress (url) || target == juce::File())
        return {};

    auto task = std::make_unique<FileDownload> (url, target, listener);
    task->start();
    return task;
}

bool API_Adaptor::hasDownloadEnded (const juce::URL::DownloadTask& task)
{
    const auto* download = dynamic_cast<const FileDownload*> (&task);
    return download == nullptr || download->hasEnded();
}

bool API_Adaptor::isIdle() const
{
    return requests.isEmpty() && ! isThreadRunning() && ! isDownloading ({});
}

bool API_Adaptor::isDownloading (const juce::String& path) const
{
    const juce::ScopedLock sl (downloadTasksLock);

    for (const auto& task : downloadTasks)
        if (task != nullptr && ! task->hasEnded()
            && (path.isEmpty() || task->getTargetLocation().getFullPathName() == path))
            return true;

    return false;
}

void API_Adaptor::startDownloadTask (const juce::URL& url, const juce::String& targetPath)
{
    if (! WebConnection::isAllowedAddress (url) || threadShouldExit())
        return;

    // The task connects on its own thread, so a slow server holds up only
    // its own download, not the requests queued behind it.
    auto task = std::make_unique<FileDownload> (url, juce::File (targetPath), *this);
    auto* placed = task.get();
    std::unique_ptr<FileDownload> replaced;

    {
        const juce::ScopedLock sl (downloadTasksLock);

        auto slot = std::find_if (downloadTasks.begin(), downloadTasks.end(), [] (const auto& t)
                                  { return t == nullptr || t->hasEnded(); });

        if (slot != downloadTasks.end())
        {
            replaced = std::move (*slot);
            *slot = std::move (task);
        }
        else if ((int) downloadTasks.size() < maxDownloadTasks)
        {
            downloadTasks.push_back (std::move (task));
        }
        else
        {
            placed = nullptr; // every slot busy: the download is dropped unstarted
        }
    }

    if (placed != nullptr)
        placed->start();
}

void API_Adaptor::finished (juce::URL::DownloadTask* task, bool)
{
    const auto target = task->getTargetLocation();
    storeResponse (juce::URL (target), target.getFullPathName());
    downloadProgress = 0;
    sendChangeMessage();
}

void API_Adaptor::progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    const auto percent = totalLength == 0 ? (juce::int64) 100 : bytesDownloaded * 100 / totalLength;
    downloadProgress = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, percent);
}

//==============================================================================
bool API_Adaptor::hasStartedCrashLogUpload()
{
    return crashLogUploadStarted.load();
}

void API_Adaptor::sendCrashLog()
{
    if (crashLogUploadStarted.exchange (true))
        return;

    const auto request = apiUrl ("crashlogs/report_crash/")
                             .withParameter ("product_name", MySharedData::getProductName())
                             .withParameter ("version", versionText())
                             .withParameter ("OS", operatingSystemText())
                             .withParameter ("user_email", userEmailOr (MySharedData::loggedOutEmail));

    juce::MessageManager::callAsync ([self = juce::WeakReference<API_Adaptor> (this), request]
                                     {
        // Gone before the upload could start: the log stays for the next process.
        if (self == nullptr)
            return;

        // The handler wrote raw addresses; the text sent names module, symbol
        // and offset.
        const auto log = CrashLog::getFile();
        const auto text = CrashLog::readLog();
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        readReplyNow (request.withDataToUpload ("crash_file", log.getFileName(), bytes, "text/plain"), crashLogConnectionTimeoutMs);
        log.deleteFile(); });
}

void API_Adaptor::startSession()
{
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    auto region = juce::SystemStats::getUserRegion();

    if (region.isEmpty())
        region = "US";

    const auto url = apiUrl ("usage/start_session/")
                         .withParameter ("user_email", userEmailOr ({}))
                         .withParameter ("product_name", MySharedData::getProductName())
                         .withParameter ("version", versionText())
                         .withParameter ("OS", operatingSystemText())
                         .withParameter ("host", host)
                         .withParameter ("region", region + " " + juce::SystemStats::getDisplayLanguage());

    queueRequest (url, apiFormPost, {});
}

//==============================================================================
std::optional<juce::String> API_Adaptor::postOnWorker (const juce::URL& url)
{
    WebConnection::Options options;
    options.usePost = true;
    options.connectionTimeoutMs = queuedConnectionTimeoutMs;
    options.redirects = WebConnection::Redirects::withinOrigin;
    options.slot = &inFlight;
    options.shouldStop = [this]
    { return threadShouldExit(); };

    juce::String text;

    if (auto stream = WebConnection::open (url, options))
    {
        text = WebConnection::readText (*stream).value_or (juce::String());
        inFlight.publish (nullptr);
    }

    // A transfer cut short by stopWorker leaves no entry.
    if (threadShouldExit())
        return std::nullopt;

    return text;
}
