#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "WebServiceSettings.h"
#include "core/SharedHeader.h"
#include "shared/CrashLog.h"
#include "shared/MySharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
bool isWebAddress (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

/** Set once this process has begun its crash-log upload; never cleared. */
std::atomic<bool> crashLogUploadStarted { false };

juce::String userEmailOr (const juce::String& missing)
{
    const auto user = API_Adaptor::getUserData();
    return user.hasProperty ("email") ? user["email"].toString() : missing;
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
/** One download into a file, on its own thread. The worker connects the
    stream (so that stopWorker can cut a slow connection short) and hands it
    over; the task writes the file and tells its listener when it has ended.
    A transfer that fails, is cut short or answers with a status of 400 or
    more leaves no file: what it wrote is deleted. */
class API_Adaptor::FileDownload : public juce::URL::DownloadTask,
                                  private juce::Thread
{
public:
    FileDownload (std::unique_ptr<juce::WebInputStream> connected, const juce::File& target, juce::URL::DownloadTaskListener& owner)
        : juce::Thread ("DownloadTask thread")
        , stream (std::move (connected))
        , listener (owner)
    {
        targetLocation = target;
        contentLength = stream->getTotalLength();
        httpCode = stream->getStatusCode();
    }

    ~FileDownload() override
    {
        signalThreadShouldExit();
        stream->cancel();
        stopThread (-1);
    }

    void start() { startThread(); }

    /** Set by the task's thread just before it reports the end; read by the
        worker (to reuse the slot) and by isDownloading. */
    bool hasEnded() const { return ended.load(); }

private:
    void run() override
    {
        const auto failed = ! download();

        if (failed && wroteTarget)
            targetLocation.deleteFile();

        error = failed;
        finished = true;
        ended = true;

        if (! threadShouldExit())
            listener.finished (this, ! failed);
    }

    bool download()
    {
        if (httpCode >= 400 || targetLocation.isDirectory())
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

            if (! file->write (buffer.get(), (size_t) got))
                return false;

            downloaded += got;

            if (downloaded == contentLength)
                break;
        }

        file.reset();
        return ! (threadShouldExit() || stream->isError() || (contentLength > 0 && downloaded < contentLength));
    }

    static constexpr size_t bufferSize = 0x8000;

    const std::unique_ptr<juce::WebInputStream> stream;
    juce::URL::DownloadTaskListener& listener;
    bool wroteTarget = false;
    std::atomic<bool> ended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDownload)
};

juce::ValueTree API_Adaptor::userData ("userData");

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
    stopTimer();
    stopWorker (destructorStopTimeoutMs);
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
    else if (request.kind == apiDownload)
    {
        startDownloadTask (request.url, request.tag);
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

//==============================================================================
void API_Adaptor::queueDownload (const juce::URL& url, const juce::String& targetPath)
{
    if (! isWebAddress (url) || ! targetPath.startsWithChar ('/'))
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
    if (! isWebAddress (url))
        return;

    auto stream = connectOnWorker (url, false, downloadConnectionTimeoutMs);

    if (stream == nullptr)
        return;

    // From here on the task owns the transfer and cancels it itself.
    setInFlight (nullptr);

    if (threadShouldExit())
        return;

    auto task = std::make_unique<FileDownload> (std::move (stream), juce::File (targetPath), *this);
    auto* placed = task.get();
    std::unique_ptr<FileDownload> replaced;

    {
        const juce::ScopedLock sl (downloadTasksLock);

        auto slot = std::find_if (downloadTasks.begin(), downloadTasks.end(), [] (const auto& t) { return t == nullptr || t->hasEnded(); });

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

    juce::MessageManager::callAsync ([self = juce::WeakReference<API_Adaptor> (this), request] {
        // Gone before the upload could start: the log stays for the next process.
        if (self == nullptr)
            return;

        const auto log = CrashLog::getFile();
        readReplyNow (request.withFileToUpload ("crash_file", log, "text/plain"), crashLogConnectionTimeoutMs);
        log.deleteFile();
    });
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
std::unique_ptr<juce::WebInputStream> API_Adaptor::connectOnWorker (const juce::URL& url, bool usePost, int connectionTimeoutMs)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, usePost);
    stream->withConnectionTimeout (connectionTimeoutMs);
    stream->withNumRedirectsToFollow (maxRedirects);

    // Published before the exit test: either stopWorker sees the stream and
    // cancels it, or this thread sees the exit flag.
    setInFlight (stream.get());

    // A refused connection "connects" with an error and no HTTP status: it
    // opened nothing. A reply broken off after its status did open.
    if (threadShouldExit() || ! stream->connect (nullptr)
        || (stream->isError() && stream->getStatusCode() == 0) || threadShouldExit())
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
