#include "PostNotification.h"

#include "MessageThreadHub.h"

#include <array>
#include <atomic>
#include <memory>

namespace
{
/** One text on its way to the message thread. */
struct NotificationSlot
{
    enum State
    {
        empty,
        writing,
        ready,
        reading
    };

    std::atomic<int> state { empty };
    std::array<char, notificationSlotBytes> text {};
};

// Plain static storage, set up before any code runs: taking a slot costs a
// compare-and-swap.
std::array<NotificationSlot, 16> slots;

void showPendingNotifications()
{
    for (auto& slot : slots)
    {
        auto expected = (int) NotificationSlot::ready;

        if (! slot.state.compare_exchange_strong (expected, NotificationSlot::reading, std::memory_order_acquire))
            continue;

        const auto text = juce::String::fromUTF8 (slot.text.data());
        slot.state.store (NotificationSlot::empty, std::memory_order_release);
        showNotification (text);
    }
}

/** Carries filled slots to the message thread while processors live. */
struct NotificationDrain
{
    MessageThreadHub::Work work { []
                                  { showPendingNotifications(); } };
};

juce::SpinLock drainInstanceLock;
std::weak_ptr<NotificationDrain> drainInstance;

// The drain that posters use, and how many posters are using it right now:
// the drain goes only once none is (both sequentially consistent).
std::atomic<NotificationDrain*> liveDrain { nullptr };
std::atomic<int> postersInside { 0 };

void retireDrain (NotificationDrain* drain)
{
    auto expected = drain;
    liveDrain.compare_exchange_strong (expected, nullptr);

    while (postersInside.load() != 0)
        juce::Thread::yield();

    delete drain;
}

void handToMessageThread()
{
    ++postersInside;

    if (auto* drain = liveDrain.load())
    {
        drain->work.postFromAnyThread();
        --postersInside;
        return;
    }

    --postersInside;

    // No processor lives, so no audio thread is calling: an asynchronous
    // call does.
    juce::MessageManager::callAsync ([]
                                     { showPendingNotifications(); });
}
} // namespace

std::shared_ptr<void> holdNotifications()
{
    const juce::SpinLock::ScopedLockType sl (drainInstanceLock);
    auto drain = drainInstance.lock();

    if (drain == nullptr)
    {
        drain = std::shared_ptr<NotificationDrain> (new NotificationDrain(), retireDrain);
        drainInstance = drain;
        liveDrain.store (drain.get());

        // Texts left while there was none.
        drain->work.postFromAnyThread();
    }

    return drain;
}

void postNotification (const juce::String& text)
{
    if (MessageThreadHub::isMessageThread())
    {
        // Texts handed over earlier come first.
        showPendingNotifications();
        showNotification (text);
        return;
    }

    if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
        return;

    for (auto& slot : slots)
    {
        auto expected = (int) NotificationSlot::empty;

        if (! slot.state.compare_exchange_strong (expected, NotificationSlot::writing, std::memory_order_acquire))
            continue;

        text.copyToUTF8 (slot.text.data(), slot.text.size());
        slot.state.store (NotificationSlot::ready, std::memory_order_release);
        handToMessageThread();
        return;
    }
}
