// The hub that carries work from other threads to the message thread.

#include "AllocationCounter.h"
#include "StateTestProcessor.h"
#include "TestSupport.h"
#include "shared/MessageThreadHub.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Asks JUCE and not the hub, so the checks don't lean on the code under test.
bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

/** Counts the calls of a Work's callback and where they ran. */
struct Calls
{
    std::atomic<int> count { 0 }, offMessageThread { 0 };

    // The callback keeps a pointer to this object, so a Calls has to outlive the Work it is given
    // to. The tests declare it first for that reason.
    std::function<void()> callback()
    {
        return [this]
        {
            ++count;

            if (! onMessageThread())
                ++offMessageThread;
        };
    }
};
} // namespace

TEST (MessageThreadHub, PostsFromOtherThreadsRunOnceOnTheMessageThread)
{
    Calls calls;
    MessageThreadHub::Work work (calls.callback());

    std::thread poster ([&]
                        {
        for (int i = 0; i < 100; ++i)
            work.postFromAnyThread(); });
    // The message thread waits here until all 100 posts are made, so none can be delivered in
    // between and they must merge into a single call.
    poster.join();

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return calls.count.load() > 0; }));
    // Time for a surplus call to show itself before the count is read.
    testsupport::pumpMessages (50);
    EXPECT_EQ (calls.count.load(), 1);
    EXPECT_EQ (calls.offMessageThread.load(), 0);

    // Each later post brings one more call.
    work.postFromAnyThread();
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return calls.count.load() == 2; }));
}

TEST (MessageThreadHub, PostingNeitherAllocatesNorLocks)
{
    Calls calls;
    MessageThreadHub::Work work (calls.callback());
    // Starting at 1 makes the test fail if the thread never writes its results.
    std::size_t allocations = 1, locks = 1;

    std::thread audioThread ([&]
                             {
        // Made inside the thread and around the posts alone, so starting the thread isn't counted.
        const ScopedAllocationCounter counter;

        for (int i = 0; i < 1000; ++i)
            work.postFromAnyThread();

        allocations = counter.getCount();
        locks = counter.getLockCount(); });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_TRUE (testsupport::pumpUntil ([&]
                                         { return calls.count.load() == 1; }));
}

TEST (MessageThreadHub, TellsTheMessageThreadFromOthersWithoutALock)
{
    Calls calls;
    MessageThreadHub::Work work (calls.callback());
    // One delivered post first, so the hub has already run on the message thread when it is asked.
    work.postFromAnyThread();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return calls.count.load() == 1; }));

    EXPECT_TRUE (MessageThreadHub::isMessageThread());

    bool onMessageThreadThere = true;
    std::size_t locks = 1;

    std::thread audioThread ([&]
                             {
        const ScopedAllocationCounter counter;
        onMessageThreadThere = MessageThreadHub::isMessageThread();
        locks = counter.getLockCount(); });
    audioThread.join();

    EXPECT_FALSE (onMessageThreadThere);
    EXPECT_EQ (locks, 0u);
}

TEST (MessageThreadHub, WorkThatGoesBeforeItsTurnNeverRuns)
{
    Calls calls;
    auto work = std::make_unique<MessageThreadHub::Work> (calls.callback());
    work->postFromAnyThread();
    // Nothing is pumped between the post and the deletion, so the post is still waiting when its
    // owner goes.
    work.reset();

    // Another owner's work still arrives: the hub keeps going.
    Calls other;
    MessageThreadHub::Work otherWork (other.callback());
    otherWork.postFromAnyThread();

    // Once the later work has arrived, the hub has had its turn, and a count of 0 for the deleted
    // one means something.
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return other.count.load() == 1; }));
    testsupport::pumpMessages (30);
    EXPECT_EQ (calls.count.load(), 0);
}

TEST (MessageThreadHub, AWorkMayDeleteAnotherFromItsCallback)
{
    Calls second;
    auto secondWork = std::make_unique<MessageThreadHub::Work> (second.callback());
    MessageThreadHub::Work first ([&]
                                  { secondWork.reset(); });

    first.postFromAnyThread();
    secondWork->postFromAnyThread();

    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return secondWork == nullptr; }));
    testsupport::pumpMessages (30);
    // Either order is allowed: 1 if the second work ran before the first deleted it, 0 if it was
    // deleted while still waiting.
    EXPECT_LE (second.count.load(), 1);
}

TEST (MessageThreadHub, AProcessorDeletedRightAfterAStateRestoreGetsNoCallback)
{
    StateTestEffect source;
    statetest::setReal (*source.drive, 0.75f);
    const auto blob = statetest::stateOf (source);

    // Each one leaves host notifications, change messages and a finished job
    // for the message thread, and goes before any of them is delivered.
    for (int i = 0; i < 5; ++i)
    {
        auto effect = std::make_unique<StateTestEffect>();
        effect->setStateInformation (blob.getData(), (int) blob.getSize());
        // Pauses of 0, 5, 10, 15 and 20 ms let background work get a different distance before the
        // processor goes. Sleeping blocks the message thread, so nothing is delivered meanwhile.
        juce::Thread::sleep (i * 5);
        effect.reset();
    }

    testsupport::pumpMessages (100);
    // There is no value to compare: a callback into a deleted processor would show as a crash
    // while pumping.
    SUCCEED();
}
