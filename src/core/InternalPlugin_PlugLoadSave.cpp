// The processor's "Plug Load-Save Thread" and the jobs it runs.

#include "InternalPlugin.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

InternalPlugin::PlugLoadSave::PlugLoadSave (InternalPlugin& ownerToUse)
    : juce::Thread ("Plug Load-Save Thread")
    , owner (ownerToUse)
{
}

InternalPlugin::PlugLoadSave::~PlugLoadSave()
{
    stopForGood (10000);
}

bool InternalPlugin::PlugLoadSave::runFileWork (std::function<void()> work, int timeoutMs)
{
    // Shared with the work's thread, which may outlive the caller: standard
    // types, so that a thread still finishing when the process ends is not
    // reported as a leak.
    struct Completion
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };

    auto completion = std::make_shared<Completion>();

    try
    {
        std::thread ([work = std::move (work), completion]() mutable
                     {
                         work();

                         // What the work holds goes before the caller is told.
                         work = nullptr;

                         const std::lock_guard<std::mutex> lg (completion->mutex);
                         completion->done = true;
                         completion->condition.notify_all(); })
            .detach();
    }
    catch (const std::system_error&)
    {
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> ul (completion->mutex);

    while (! completion->condition.wait_for (ul, std::chrono::milliseconds (5), [&]
                                             { return completion->done; }))
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }

    return true;
}

void InternalPlugin::PlugLoadSave::request (Job job, juce::ValueTree state)
{
    {
        const juce::ScopedLock sl (queueLock);

        if (stoppedForGood)
            return;

        const auto isJob = [job] (const Request& r)
        { return r.job == job; };

        if (job == Job::applyState)
            queue.erase (std::remove_if (queue.begin(), queue.end(), isJob), queue.end());

        if (job == Job::applyState || std::none_of (queue.begin(), queue.end(), isJob))
            queue.push_back ({ job, std::move (state) });

        if (working)
            return;

        working = true;
    }

    ensureWorking();
}

void InternalPlugin::PlugLoadSave::ensureWorking()
{
    // working was false, so a thread still alive has left its loop and is only
    // ending: it takes a moment at most, and a running thread cannot be started.
    while (! startThread())
        waitForThreadToExit (100);
}

void InternalPlugin::PlugLoadSave::run()
{
    for (;;)
    {
        Request next;

        {
            const juce::ScopedLock sl (queueLock);

            // Asked to stop: the jobs still waiting stay queued for whoever
            // stopped the thread to deal with.
            if (queue.empty() || threadShouldExit())
            {
                working = false;
                return;
            }

            next = std::move (queue.front());
            queue.pop_front();
            runningJob = next.job;
        }

        // The job may rewrite the parameters' ranges, which a block that began
        // before it may still be reading.
        owner.waitForAudioBlocksToEnd();

        {
            const juce::ScopedLock sl (owner.lock);
            owner.runLoaderJob (next.job, next.state);
        }

        runningJob = Job::none;
        jobEnded.signal();
    }
}

bool InternalPlugin::PlugLoadSave::waitForRunningJob (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (runningJob.load() != Job::none)
    {
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

        if (timeoutMs >= 0 && left <= 0.0)
            return false;

        jobEnded.wait (timeoutMs >= 0 ? juce::jlimit (1, 10, (int) left) : 10);
    }

    return true;
}

void InternalPlugin::PlugLoadSave::makeWayForNewState (int timeoutMs)
{
    jassert (juce::Thread::getCurrentThread() != this);

    std::deque<Request> saves;

    {
        const juce::ScopedLock sl (queueLock);

        const auto stateOrSave = [] (const Request& r)
        { return r.job == Job::applyState || r.job == Job::savePreset; };

        for (auto& r : queue)
            if (r.job == Job::savePreset)
                saves.push_back (std::move (r));

        queue.erase (std::remove_if (queue.begin(), queue.end(), stateOrSave), queue.end());

        // A settings load is short and must not be lost: it finishes. A save
        // has no stopping point of its own; the request only keeps it from
        // waiting for the message thread (which may be this thread).
        const auto running = runningJob.load();

        if (running == Job::applyState || running == Job::savePreset)
            signalThreadShouldExit();
    }

    waitForRunningJob (timeoutMs);

    // Saves that were waiting save the preset they were asked for, before the
    // new state changes what the processor holds.
    for (auto& save : saves)
    {
        const juce::ScopedTryLock tl (owner.lock);

        if (tl.isLocked())
        {
            owner.runLoaderJob (Job::savePreset, save.state);
        }
        else
        {
            const juce::ScopedLock sl (queueLock);
            queue.push_front (std::move (save));
        }
    }

    bool restart = false;

    {
        const juce::ScopedLock sl (queueLock);

        if (! stoppedForGood && ! working && ! queue.empty())
            restart = working = true;
    }

    if (restart)
        ensureWorking();
}

bool InternalPlugin::PlugLoadSave::stopForGood (int timeoutMs)
{
    jassert (juce::Thread::getCurrentThread() != this);

    {
        const juce::ScopedLock sl (queueLock);
        stoppedForGood = true;
        queue.clear();
    }

    signalThreadShouldExit();

    if (waitForThreadToExit (timeoutMs))
        return true;

    // Never killed: a job killed by force could leave the processor's lock
    // held and its trees half written. Its file work no longer holds it (it
    // stopped waiting for it when asked to exit), so what is left is work in
    // memory, which ends; the processor must outlive it.
    DBG ("The load/save thread is still finishing its job; waiting for it");
    waitForThreadToExit (-1);
    return false;
}

bool InternalPlugin::PlugLoadSave::isIdle() const
{
    const juce::ScopedLock sl (queueLock);
    return queue.empty() && runningJob.load() == Job::none;
}

//==============================================================================
bool InternalPlugin::isLoaderThread() const
{
    return juce::Thread::getCurrentThread() == loader.get();
}

bool InternalPlugin::isLoading() const
{
    const auto job = loader->getRunningJob();
    return job == PlugLoadSave::Job::loadSettings || job == PlugLoadSave::Job::applyState || (stateGeneration.load() & 1u) != 0;
}

bool InternalPlugin::isSaving() const
{
    return loader->getRunningJob() == PlugLoadSave::Job::savePreset;
}

void InternalPlugin::runLoaderJob (LoaderJob job, juce::ValueTree pendingState)
{
    switch (job)
    {
        case LoaderJob::loadSettings:
            for (int i = 0; i < getNumParams(); ++i)
                if (auto* param = getParam (i); param != nullptr && param->saveMode == MidiParam::SaveMode::settingsOnly)
                    param->loadFromParent (pendingState);

            loadSettings();
            finishedJobs |= finishedSettings;
            postMessageThreadWork();
            sendChangeMessage();
            break;

        case LoaderJob::savePreset:
            savePreset();
            setPresetDirty (false);
            break;

        // A state's values are applied on the thread that hands the state
        // over (applyStateTree), so a state job has nothing left to do here.
        case LoaderJob::applyState:
        case LoaderJob::none:
            break;
    }
}

bool InternalPlugin::hostNotificationsPending() const
{
    for (auto* parameter : getParameters())
        if (auto* param = dynamic_cast<MidiParam*> (parameter); param != nullptr && param->isHostNotificationPending())
            return true;

    return false;
}

void InternalPlugin::finishLoaderJobs()
{
    if (finishedJobs.load() == 0)
        return;

    // The parameters tell the host about the values a job loaded through the
    // message-thread hub; those notifications reach parameterValueChanged,
    // which must still see a load in progress, so this waits for them and
    // looks again on the hub's next round. A stream of MIDI-driven changes
    // could keep one pending for good, so the wait is bounded.
    constexpr juce::uint32 maxWaitMs = 200;
    const auto now = juce::Time::getMillisecondCounter();

    if (finishWaitStartMs == 0)
        finishWaitStartMs = juce::jmax (1u, now);

    if (hostNotificationsPending() && now - finishWaitStartMs < maxWaitMs)
    {
        postMessageThreadWork();
        return;
    }

    finishWaitStartMs = 0;
    const auto jobs = finishedJobs.exchange (0);

    if ((jobs & finishedSettings) != 0)
        takeLoadedSettings();
}
