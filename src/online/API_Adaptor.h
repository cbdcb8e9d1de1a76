#pragma once

#include "API_Request.h"
#include "API_ResponseList.h"
#include "API_SearchQuery.h"
#include "WebConnection.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
class AudioProcessor;
}

/*  The client of the maker's web API. Every component that talks to the web
    service owns its own adaptor (adaptors are never shared), listens to it as
    a change listener and calls its request methods.

    Queued requests go out one at a time, first in first out, on the adaptor's
    worker thread "API connection" as form posts; the whole reply is read as
    text, converted from JSON into a tree of type "response" and kept with the
    text, the request's URL and a time stamp in the reply cache `responses`
    (one entry per address, for five seconds). An asynchronous change message
    then tells the owner, which copies the cache on the message thread, picks
    the entries it waits for by URL and removes them with removeResponse.

    Failures are silent here: no connection or a reply that is not JSON gives
    an entry with empty text or an empty tree, and the owner decides what to
    tell the user. An empty or blank text is no answer (API_Response::hasAnswer).

    Requests to the service carry the user's address, id, texts and files:
    queued and immediate ones alike follow redirects only within the
    service's origin (scheme, host and port), at most five, so that no
    redirect hands them to another server. Downloads of files and pictures
    follow redirects from https to https (plain http only on loopback). A
    reply body is read up to WebConnection::maxReplyBytes and must be
    well-formed UTF-8, or it counts as no answer (see WebConnection).

    Threads: owners, the timer and most request methods run on the message
    thread; run() and storeResponse() on the worker; any thread may call a
    request method. The queue and the cache have one lock each, held only for
    one short step (size, copy one entry, remove one, append one) and never
    during network transfers or parsing. The destructor may run on any thread
    but the worker: it first closes the restart path (the timer and
    threadFinished can no longer start the worker), then cancels the transfer
    in flight and waits for the worker. */
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Thread,
                    public juce::Timer,
                    public juce::URL::DownloadTaskListener
{
public:
    static constexpr juce::uint32 cacheLifetimeMs = 5000;
    static constexpr int restartTimerMs = 100;
    static constexpr int queuedConnectionTimeoutMs = 6000;
    static constexpr int immediateConnectionTimeoutMs = 5000;
    static constexpr int destructorStopTimeoutMs = 100000;
    static constexpr int maxRedirects = WebConnection::maxRedirects;
    static constexpr int maxDownloadTasks = 10;
    static constexpr int downloadConnectionTimeoutMs = 20000;
    static constexpr int crashLogConnectionTimeoutMs = 4000;
    /** How long a search that abandons the request in flight waits for the
        worker to end. */
    static constexpr int searchStopTimeoutMs = 10000;

    API_Adaptor();
    ~API_Adaptor() override;

    /** Called on the message thread by the timer once a run of the worker has
        ended: starts the worker again while requests remain, then purges old
        replies. */
    virtual void threadFinished();

    //==============================================================================
    /** Appends a request to the queue unless one with the same full URL text
        (address and parameters) is waiting, and makes sure the worker runs.
        Kind and tag are not compared. */
    void queueRequest (const juce::URL& url, int kind, const juce::String& tag);

    /** now: posts at once on the caller's thread (immediateConnectionTimeoutMs),
        stores the reply, sends the change message and returns the entry of
        this very request (not merely the newest one, which the worker may have
        stored meanwhile); an empty entry when nothing was stored. Otherwise
        queues the request and returns an empty entry. */
    API_Response sendRequest (const juce::URL& url, bool now);

    /** Puts a reply into the cache, replacing older entries for the same
        address, and returns a copy of the entry stored (it shares the cached
        tree). A text that begins with "file" is not stored (an empty entry is
        returned); text that is not well-formed UTF-8 is stored as no answer
        (empty). Sends no change message; its callers do. */
    API_Response storeResponse (const juce::URL& url, const juce::String& text);

    /** Removes every cache entry whose full URL text equals the entry's. */
    void removeResponse (const API_Response& entry);

    /** Removes the cache entries older than cacheLifetimeMs. */
    void purgeResponses();

    /** Stops the worker, abandoning the request in flight (its transfer is cut
        short and it leaves no entry); requests still queued stay queued and
        the next queueRequest or timer cycle starts the worker again. Waits up
        to the time-out for the worker to end and returns whether it has. The
        worker is never killed (that could leave the queue's or the cache's
        lock held): one that outlives the time-out ends by itself, storing
        nothing. */
    bool stopWorker (int timeoutMs);

    /** Opens a request on the caller's thread and reads the whole reply as
        text; empty when no stream opens. For the request methods that wait for
        their answer. Like every request to the service, it follows redirects
        only within the service's origin. */
    static juce::String readReplyNow (const juce::URL& url,
                                      int connectionTimeoutMs,
                                      juce::URL::ParameterHandling handling = juce::URL::ParameterHandling::inPostData);

    /** The API endpoint followed by a request path. */
    static juce::URL apiUrl (const juce::String& path);

    /** True when the cache entry answers a request to that API path (the
        address compared whole, parameters aside). */
    static bool isAnswerTo (const API_Response& entry, const char* path);

    //==============================================================================
    // Downloads. A download is queued like any other request; the worker
    // starts it as a download task (at most maxDownloadTasks live per adaptor,
    // a further one is dropped) that writes straight into its target file.
    // When the task ends, whatever its outcome, the cache gets an entry whose
    // URL is the target's file URL (it begins with "file") and whose text is
    // the target's path, and a change message goes out. A download that fails,
    // is cut short or answers with an HTTP status of 400 or more leaves no
    // file behind. Only http and https addresses are fetched.

    /** Queues a download into the target (a full path), creating its folder;
        does nothing when the target already exists as a file (a file on disk
        is never fetched again) or is a folder, or when the address is not
        https (plain http is accepted for loopback hosts only: a file fetched
        over it would arrive unauthenticated). */
    void queueDownload (const juce::URL& url, const juce::String& targetPath);

    /** The same checked download outside the queue: starts at once on a
        thread of its own and tells the listener when it has ended. Deleting
        the task ends its transfer and leaves no partial file. Null for an
        address that is not https (plain http only for loopback hosts). The
        listener must outlive the task. */
    static std::unique_ptr<juce::URL::DownloadTask> startCheckedDownload (const juce::URL& url,
                                                                          const juce::File& target,
                                                                          juce::URL::DownloadTaskListener& listener);

    /** Whether a task that startCheckedDownload made has ended, whatever its
        outcome (it no longer writes its file). Any thread. */
    static bool hasDownloadEnded (const juce::URL::DownloadTask& task);

    /** Downloads the address into the file that downloadFileFor gives for it;
        nothing for an empty address or one without a safe target. */
    void downloadUrl (const juce::URL& url);

    /** Downloads a preset file of the store: "presets/download_preset/" with
        "preset_name" and "product_name" (a leading "ZM " stripped), into the
        file that downloadFileFor gives. */
    void downloadPreset (const juce::String& presetName, const juce::String& productName);

    /** downloadPreset with the processor's name as the product name. */
    void downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor);

    /** True while a download task of this adaptor that writes exactly that
        path (any path, for empty text) has not finished. Downloads still
        waiting in the queue do not count. Any thread. */
    bool isDownloading (const juce::String& path) const;

    /** True when no request waits in the queue, the worker is not running
        and no download task is under way. Any thread. */
    bool isIdle() const;

    //==============================================================================
    // The store's catalogue: searches and listings. Each builds one request and
    // queues it; the reply arrives later in the cache with a change message,
    // matched by the owner by its address. None of them shows anything to the
    // user. The searches that take a query copy it into currentQuery first;
    // "stop first" methods abandon the request in flight (stopWorker) before
    // queueing theirs, while requests still queued are sent afterwards.
    // Message thread (currentQuery is not guarded).

    /** "pack/get_pack_info/" with "name". */
    void getPackInfoByName (const juce::String& name);
    /** "pack/get_pack_info/" with "id". */
    void getPackInfoById (int packId);
    /** Stop first; the clips of one pack: "audioclip/search_audio/" with
        "pack", an empty "search", "searchPlatform", "page" and "email" (when
        logged in). currentQuery becomes page 0, page count 1, kind audio clips,
        that pack and no search text, its other fields kept. */
    void searchPackAudio (int packId, int page);
    /** Copies the query, stop first; "pack/search/" with "search",
        "searchPlatform" "ZM Zembla", "page" (when the page count is above 0),
        "bpm_low" and "bpm_high" (when not 0), "artist" (the id unless -1,
        else the name when not empty), "type" and "genre" (when not empty) and
        "email" (when logged in). */
    void searchAudioPacks (const API_SearchQuery& query);
    /** Copies the query; a query with a pack goes the searchPackAudio way,
        any other is queued to "audioclip/search_audio/" with the query's
        filters, tempo limits only from 80 and 85 bpm up. */
    void searchAudioClips (const API_SearchQuery& query);
    /** Copies the query; "presets/get_presets/" with "product_name",
        "user_email" (always, empty when logged out), "page", and "pack_id",
        "search", "owned_only" when set. */
    void searchOwnedPresets (const API_SearchQuery& query);
    /** "presets/get_pack/" with "product_name" (unchanged) and "pack_name". */
    void getPresetPackByName (const juce::String& productName, const juce::String& packName);
    /** "presets/get_pack/" with "pack_id". */
    void getPresetPackById (int packId);
    /** Stop first; the presets of one pack: "presets/get_presets/" with
        "pack_id", an empty "search", "page" 1 and "user_email" (when logged
        in). currentQuery becomes page 0, page count 1, kind presets, that pack
        and no search text. */
    void getPackPresets (int packId);
    /** Copies the query; "presets/search_packs/" with "search",
        "product_name", "page" and "email" (when logged in). */
    void searchPresetPacks (const API_SearchQuery& query);
    /** "presets/list_packs/" with "product" (a leading "ZM " stripped),
        queued; returns an empty entry (the list arrives in the cache). */
    API_Response listPresetPacks (const juce::String& productName);

    /** currentQuery takes the query's values; then the search of its kind
        runs with a copy of it. An unknown kind does nothing more. */
    void search (const API_SearchQuery& query);
    /** The next page of currentQuery, when there is one; nothing on the last
        page. */
    void nextSearchPage();

    /** The product name as the pack list and preset downloads send it: a
        leading "ZM " (case-sensitive) removed. */
    static juce::String withoutProductPrefix (const juce::String& productName);

    //==============================================================================
    // One preset or audio clip of the store. "Now" requests post on the
    // caller's thread and wait for their reply up to their own time-out.

    static constexpr int addPresetConnectionTimeoutMs = 4000;
    static constexpr int audioInfoConnectionTimeoutMs = 3000;
    static constexpr int clipDownloadConnectionTimeoutMs = 10000;

    /** "presets/get_preset/" with "preset_name", "product_name" (unchanged)
        and, for a registered user, "user_email"; sendRequest with the now
        flag (now: the entry of this request; otherwise an empty entry). */
    API_Response getPresetByName (const juce::String& productName, const juce::String& presetName, bool now);
    /** "presets/get_preset/" with "preset_id" and, for a registered user,
        "user_email"; queued, returns an empty entry. */
    API_Response getPresetById (int presetId);
    /** Queues a multipart upload to "presets/upload_preset/": sets
        "product_version" "8.27" on the caller's tree, then sends the tree's
        properties in order (not "state", "owned" or empty names and values),
        "audio_clip" (the "asset" child's "id" unless absent or -1),
        "user_email" (always) and the file as part "preset_file" with the MIME
        type "txt". A file that does not exist queues nothing and leaves the
        tree alone. */
    void uploadPreset (juce::ValueTree presetInfo, const juce::File& presetFile);
    /** Now (addPresetConnectionTimeoutMs): "presets/add_preset_to_pack/" with
        "preset_id" and "pack_id"; the reply is read and dropped. */
    void addPresetToPack (int presetId, int packId);
    /** Now (audioInfoConnectionTimeoutMs): "audioclip/get_audio_info/" with
        "pack" (when not empty), "email" (when the account has the property)
        and "filename"; stores the reply, sends the change message and returns
        this request's reply tree (empty when there was no JSON answer). An
        empty file name sends nothing and returns an invalid tree. */
    juce::ValueTree getAudioInfoByFile (const juce::String& fileName, const juce::String& pack);
    /** "audioclip/get_audio_info/" with "id", "owned" 1 when owned and
        "email" (when logged in). now: posted at once
        (audioInfoConnectionTimeoutMs) and stored, without a change message;
        otherwise queued. A negative id sends nothing. */
    void getAudioInfoById (int clipId, bool now, bool owned);
    /** Now (clipDownloadConnectionTimeoutMs): asks "audioclip/get_audio_info/"
        with "id", "email" (when the account has the property) and "pack"
        (when not empty) for the clip's links, then downloads the
        "download_link" (when the reply has that property, even empty) or else
        the "preview_link" with downloadUrl. Nothing is stored. A link with a
        ".." step, or that is not a web address, fetches nothing. */
    void downloadAudioClip (int clipId, const juce::String& pack);

    //==============================================================================
    // Purchases from the user's balance. A buy posts on the caller's thread and
    // waits for its answer (purchaseConnectionTimeoutMs); the answer goes into
    // the reply cache under the request's URL. The user is told the outcome:
    // "Purchase Complete!" (the new balance is written to the "Grovemart"
    // child of the account and a change message goes out), the service's own
    // "error_message", "Purchase Failed!" when there was no usable answer, or
    // "Not Logged In!" (nothing sent). An answer with a "balance" counts as
    // bought whatever else it holds. The service names the buyer by "user_id"
    // alone: it decides who may buy. Message thread (callers on another thread
    // get the balance written on the message thread later).

    static constexpr int purchaseConnectionTimeoutMs = 20000;

    /** A GET of "clips/purchase" with "user_id" and "clip_id" in the query.
        True when bought or owned already ("Already Owned", shown nowhere).
        Clip -1 returns false with nothing sent or shown. */
    bool purchaseClip (int clipId);
    /** A POST of "presets/purchase/" with "user_id" and "preset_id". True when
        bought or owned already ("Already Owned", shown nowhere). */
    bool purchasePreset (int presetId);
    /** A POST of "presets/purchase_pack/" with "user_id" and "pack_id". True
        only when bought: "Already Owned" is shown like any refusal. */
    bool purchasePresetPack (int packId);
    /** Queues "presets/GM_asset_purchased/" with "user_id" ("-1" when nobody
        is logged in) and "id". */
    void reportGrovemartPurchase (int assetId);

    //==============================================================================
    // The account, the profile and the product versions. "Now" requests post
    // on the caller's thread and wait up to their own time-out; their answers
    // are neither cached nor announced. Queued ones arrive in the cache with a
    // change message.
    //
    // Log-in and sign-up carry the password: they go only to the configured
    // API endpoint (https, or http on loopback), follow no redirect that leaves
    // it, are never queued, cached or logged, and nothing here keeps a copy.

    static constexpr int logInConnectionTimeoutMs = 8000;
    static constexpr int signUpConnectionTimeoutMs = 6000;
    static constexpr int userDataConnectionTimeoutMs = 6000;
    static constexpr int setUserInfoConnectionTimeoutMs = 3000;
    static constexpr int profileImageConnectionTimeoutMs = 10000;
    static constexpr int errorReportConnectionTimeoutMs = 5000;

    /** Now: "customer/login/" with "email" (whatever the user typed) and
        "password"; the answer as a tree of type "response", empty when there
        was none. The caller reads its "error_message". */
    juce::ValueTree logIn (const juce::String& email, const juce::String& password);
    /** Now: "customer/register/" with "email", "password" and "user_name" (in
        that order, whatever the order of the arguments); the answer as a tree
        of type "response". */
    juce::ValueTree signUp (const juce::String& email, const juce::String& userName, const juce::String& password);
    /** "registration/get_user_info/" with "user_email". now: the answer as a
        tree of type "userData" (empty when there was none); otherwise queued,
        and an invalid tree is returned. */
    juce::ValueTree fetchUserData (const juce::String& email, bool now);
    /** Queues "registration/get_user_info/" with "user_id" for ids above 0;
        sends nothing for others. Always returns an invalid tree. */
    juce::ValueTree getUserInfo (int userId);
    /** Now: "registration/set_user_info/" with "user_email" (the account's,
        empty when it has none), then each property of the tree whose text is
        not empty, in order. The answer is dropped. */
    void setUserInfo (const juce::ValueTree& info);
    /** Now, multipart: "registration/upload_profile_image/" with the file as
        part "profile_image" (its own name, "image/jpeg") and "user_email" (the
        account's, "none" when it has none). Shows the service's
        "errorMessage" and reports it with sendErrorEmail; shows "Profile
        Updated" for any other answer; shows "connection error" and reports it
        when there is no answer (none, empty or blank text, not JSON). A path
        that names no readable file sends nothing. */
    void uploadProfileImage (const juce::String& imagePath);
    /** Queues "updates/get_all_current_versions/" with "OS" "Windows", the
        value the service knows for this product line. */
    void getCurrentVersions();

    //==============================================================================
    // Reports that need no answer.

    /** Uploads the crash log that an earlier run left in the user data folder,
        once per process: the upload itself runs later on the message thread,
        unless this adaptor is gone by then (the log then stays for the next
        process). The log is deleted after the attempt, whether it succeeded or
        not. Called by the constructor when the log exists. */
    void sendCrashLog();

    /** Whether this process has begun its crash-log upload. */
    static bool hasStartedCrashLogUpload();

    /** Queues the usage ping: product, version, operating system, host program
        and region. */
    void startSession();

    //==============================================================================
    using MillisecondClock = juce::uint32 (*)();

    /** Replaces the clock that stamps and ages cache entries (the system
        millisecond counter by default). */
    void setClock (MillisecondClock newClock);

    //==============================================================================
    /** The query of the latest search. Message thread only. */
    API_SearchQuery currentQuery;

    /** The reply cache. Written by the worker, by download threads and by
        request methods on their callers' threads; read by owners, which copy
        it (the copy constructor holds its lock). */
    API_ResponseList responses;

    /** Percentage of the latest download progress report, 0 to 100. Written by
        download threads, read by progress displays; atomic. */
    std::atomic<int> downloadProgress { 0 };

    //==============================================================================
    void run() override;
    void timerCallback() override;
    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    class FileDownload;

    /** Starts a download task for a queued download (worker thread). */
    void startDownloadTask (const juce::URL& url, const juce::String& targetPath);

    /** The reply text of a form post made on the worker (empty when it
        failed); nothing when the worker was asked to stop meanwhile. */
    std::optional<juce::String> postOnWorker (const juce::URL& url);

    juce::uint32 now() const;

    /** A buy: unless nobody is logged in, sends "user_id" and the item,
        stores the answer, tells the user and returns whether the item counts
        as bought. */
    bool purchase (const char* path,
                   const char* itemParameter,
                   int itemId,
                   juce::URL::ParameterHandling handling,
                   bool ownedCountsAsBought);

    /** The start of a listing of one pack: stops the worker (abandoning the
        request in flight), then points currentQuery at the whole pack. */
    void beginPackListing (int packId, int kind);

    /** Download tasks: empty slots, running tasks and finished ones, at most
        maxDownloadTasks. Only the worker (and the destructor, once the worker
        has stopped) changes the list; isDownloading reads it from any thread.
        Both hold downloadTasksLock briefly, and never while a task is being
        deleted; the tasks' completion callbacks never take it. */
    std::vector<std::unique_ptr<FileDownload>> downloadTasks;
    mutable juce::CriticalSection downloadTasksLock;

    /** The request queue; no two entries with the same full URL text at the
        time of appending. Any thread appends, the worker takes. */
    juce::Array<API_Request, juce::CriticalSection> requests;

    /** The transfer the worker has open, so that stopWorker can cancel it.
        Set and cleared by the worker, cancelled by other threads. */
    WebConnection::StreamSlot inFlight;

    /** Set once by the destructor under restartLock; every path that starts
        the worker (queueRequest, threadFinished) tests it under the same
        lock, so none starts it once the destructor has begun. */
    juce::CriticalSection restartLock;
    std::atomic<bool> closing { false };

    std::atomic<MillisecondClock> clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

/** Posts an error report to the maker's support address ("send_error_email/"
    with "subject" and "message") on the caller's thread and waits for the
    answer (API_Adaptor::errorReportConnectionTimeoutMs), which is dropped.
    Shows nothing and reports nothing back. */
void sendErrorEmail (const juce::String& subject, const juce::String& message);
