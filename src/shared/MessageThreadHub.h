#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Carries work from any thread (the host's audio thread included) to the
    message thread, for the whole process: one timer instead of one per object.

    An object that leaves work for the message thread owns a
    MessageThreadHub::Work. Other threads call postFromAnyThread(), which only
    raises two atomic flags: it never allocates, locks or waits. About every
    10 ms the hub's timer runs, on the message thread, the callback of every
    Work whose flag is up. stop() (and the destructor) waits for the callback
    if it is running and takes the Work out of the hub, so nothing posted runs
    afterwards: an owner whose callback reads members of a derived class calls
    stop() first thing in its destructor, and declares the Work after the
    members its callback uses. Posting to a stopped Work does nothing.

    This is the one way this program carries flags from other threads to the
    message thread: do not add a timer per class for it. */
class MessageThreadHub final : private juce::Timer
{
public:
    /** One owner's channel to the message thread. */
    class Work
    {
    public:
        /** The callback runs on the message thread only. */
        explicit Work (std::function<void()> runOnMessageThread);
        ~Work();

        /** Asks for the callback to run once, soon, on the message thread;
            several posts before it runs give one call. Any thread, lock-free,
            never allocates. */
        void postFromAnyThread() noexcept;

        /** Runs the callback now when work is pending. Message thread. */
        void runPendingOnMessageThread();

        /** Takes the Work out of the hub for good, waiting for its callback
            if it is running: nothing posted runs afterwards. Any thread but
            the audio thread (it takes the hub's lock); calling it again does
            nothing. */
        void stop();

    private:
        friend class MessageThreadHub;

        const std::function<void()> callback;
        std::atomic<bool> pending { false };
        std::atomic<bool> stopped { false };
        std::shared_ptr<MessageThreadHub> hub;

        JUCE_DECLARE_NON_COPYABLE (Work)
    };

    ~MessageThreadHub() override;

    /** True on the message thread. Any thread, the audio thread included: it
        compares the calling thread with the message thread the hub last ran
        on, without the lock that JUCE's own check takes; until the hub has
        seen the message thread it asks JUCE. */
    static bool isMessageThread() noexcept;

    /** The process's hub; it lives as long as something holds it. */
    static std::shared_ptr<MessageThreadHub> getInstance();

    /** Keeps an object that other threads may still be reading for a couple
        of seconds (far longer than any audio block); the last reference then
        goes on the message thread, or with the hub. Any thread but the audio
        thread (it takes a lock and allocates). */
    void retireOnMessageThreadLater (std::shared_ptr<void> object);

    /** Runs, on the message thread, every pending Work at once and releases
        the retired objects whose time has come; what the timer does. */
    void runPendingOnMessageThread();

private:
    MessageThreadHub();

    void timerCallback() override;
    void add (Work&);
    void remove (Work&);
    void flag() noexcept;
    static void noteMessageThread() noexcept;

    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHub)
};
