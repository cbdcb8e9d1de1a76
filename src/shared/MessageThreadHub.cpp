#include "MessageThreadHub.h"

#include <deque>
#include <vector>

namespace
{
// How long a retired object is kept: far longer than any audio block that
// could still be reading it.
constexpr juce::uint32 retireDelayMs = 2000;
constexpr int tickMs = 10;

// The message thread as the hub last saw it run; null until then.
std::atomic<juce::Thread::ThreadID> knownMessageThread { nullptr };
} // namespace

struct MessageThreadHub::State
{
    // Held while callbacks run, so removing a Work waits for its callback.
    juce::CriticalSection worksLock;
    juce::Array<Work*> works;
    std::atomic<bool> anyPending { false };

    // New works wait here until the next run takes them in. Making a Work
    // never waits for running callbacks, so an owner may make one while
    // holding a lock that some callback takes (the shared object creates the
    // media library under its lock, and a preset search's hand-over asks for
    // that library). Taken last and holding nothing else.
    juce::CriticalSection joiningLock;
    juce::Array<Work*> joining;

    // Taken last and holding nothing else: owners retire objects while
    // holding their own locks, which callbacks take under worksLock.
    juce::CriticalSection retiredLock;
    std::deque<std::pair<juce::uint32, std::shared_ptr<void>>> retired;
};

//==============================================================================
MessageThreadHub::Work::Work (std::function<void()> runOnMessageThread)
    : callback (std::move (runOnMessageThread))
    , hub (MessageThreadHub::getInstance())
{
    hub->add (*this);
}

MessageThreadHub::Work::~Work()
{
    stop();
}

void MessageThreadHub::Work::stop()
{
    if (stopped.exchange (true))
        return;

    hub->remove (*this);
    pending.store (false);
}

void MessageThreadHub::Work::postFromAnyThread() noexcept
{
    if (stopped.load (std::memory_order_acquire))
        return;

    pending.store (true, std::memory_order_release);
    hub->flag();
}

void MessageThreadHub::Work::runPendingOnMessageThread()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (pending.exchange (false, std::memory_order_acquire) && ! stopped.load())
        callback();
}

//==============================================================================
std::shared_ptr<MessageThreadHub> MessageThreadHub::getInstance()
{
    static juce::SpinLock instanceLock;
    static std::weak_ptr<MessageThreadHub> instance;

    const juce::SpinLock::ScopedLockType sl (instanceLock);
    auto hub = instance.lock();

    if (hub == nullptr)
    {
        hub.reset (new MessageThreadHub());
        instance = hub;
    }

    return hub;
}

MessageThreadHub::MessageThreadHub()
    : state (std::make_unique<State>())
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        noteMessageThread();

    startTimer (tickMs);
}

void MessageThreadHub::noteMessageThread() noexcept
{
    knownMessageThread.store (juce::Thread::getCurrentThreadId());
}

bool MessageThreadHub::isMessageThread() noexcept
{
    if (const auto known = knownMessageThread.load(); known != nullptr)
        return known == juce::Thread::getCurrentThreadId();

    return juce::MessageManager::existsAndIsCurrentThread();
}

MessageThreadHub::~MessageThreadHub()
{
    stopTimer();
}

void MessageThreadHub::add (Work& work)
{
    const juce::ScopedLock sl (state->joiningLock);
    state->joining.add (&work);
}

void MessageThreadHub::remove (Work& work)
{
    const juce::ScopedLock sl (state->worksLock);
    state->works.removeFirstMatchingValue (&work);

    const juce::ScopedLock joiningSl (state->joiningLock);
    state->joining.removeFirstMatchingValue (&work);
}

void MessageThreadHub::flag() noexcept
{
    state->anyPending.store (true, std::memory_order_release);
}

void MessageThreadHub::retireOnMessageThreadLater (std::shared_ptr<void> object)
{
    const juce::ScopedLock sl (state->retiredLock);
    state->retired.push_back ({ juce::Time::getMillisecondCounter(), std::move (object) });
}

void MessageThreadHub::timerCallback()
{
    noteMessageThread();
    runPendingOnMessageThread();
}

void MessageThreadHub::runPendingOnMessageThread()
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        // Released outside the lock: a destructor may retire more.
        std::vector<std::shared_ptr<void>> expired;
        const juce::ScopedLock sl (state->retiredLock);
        const auto now = juce::Time::getMillisecondCounter();

        while (! state->retired.empty() && now - state->retired.front().first >= retireDelayMs)
        {
            expired.push_back (std::move (state->retired.front().second));
            state->retired.pop_front();
        }
    }

    if (! state->anyPending.exchange (false, std::memory_order_acquire))
        return;

    const juce::ScopedLock sl (state->worksLock);

    {
        // After the flag was read: a Work that posted before it was taken in
        // joined before it posted, so the flag it raised finds it here.
        const juce::ScopedLock joiningSl (state->joiningLock);
        state->works.addArray (state->joining);
        state->joining.clearQuick();
    }

    // A callback may add or remove works (a processor deleted by one): the
    // index is checked against the list as it is now.
    for (int i = 0; i < state->works.size(); ++i)
        state->works.getUnchecked (i)->runPendingOnMessageThread();

    // One that moved in the list while it was walked waits for the next tick.
    for (auto* work : state->works)
        if (work->pending.load (std::memory_order_acquire))
            flag();
}
