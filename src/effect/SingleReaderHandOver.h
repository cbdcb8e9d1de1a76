#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/** Hands a heap object that one side re-creates now and then (a ring that is
    re-sized, a set of analysis arrays) to one reader on another thread, so that
    the reader never sees freed memory and neither side waits for the other.

    Threads: the owner side (publish, getForOwner) is one thread at a time; when
    more than one thread plays the owner (a processor's prepare and its audio
    callback), the owner's own serialisation (the processor's callback lock)
    orders them. The reader side (Reader) is one thread at a time, normally the
    message thread; it must not hold two Readers at once.

    Hand-over: the reader announces the object it is about to use in `hazard`
    and re-checks that it is still the current one; the owner frees a replaced
    object only when it is not announced. At most one replaced object can be
    announced, so at most two wait to be freed and no list has to grow. */
template <typename Object>
class SingleReaderHandOver
{
public:
    SingleReaderHandOver() = default;

    explicit SingleReaderHandOver (std::unique_ptr<Object> first)
    {
        publish (std::move (first));
    }

    ~SingleReaderHandOver()
    {
        for (auto*& old : retired)
        {
            delete old;
            old = nullptr;
        }

        delete current.exchange (nullptr);
    }

    /** Owner side: makes next the current object. The object it replaces is
        freed at once unless the reader is using it, in which case a later
        publish frees it: nothing holds on to memory no reader will see
        again. */
    void publish (std::unique_ptr<Object> next)
    {
        publish (std::move (next), [] (Object* old)
                 { delete old; });
    }

    /** Owner side, for an owner that must not free memory itself (an audio
        thread): as publish, but every object that may be freed is handed to
        dispose instead of being deleted. */
    template <typename Dispose>
    void publish (std::unique_ptr<Object> next, Dispose&& dispose)
    {
        auto* previous = current.exchange (next.release(), std::memory_order_seq_cst);

        if (previous != nullptr)
        {
            // A reader that announces previous from here on finds it is no
            // longer current and moves on to next; one that announced it
            // before the exchange is seen by freeUnusedRetired.
            auto placed = false;

            for (auto*& slot : retired)
            {
                if (slot == nullptr)
                {
                    slot = previous;
                    placed = true;
                    break;
                }
            }

            // Always room: at most one retired object outlives a publish
            // (the one the reader announced).
            jassert (placed);
            juce::ignoreUnused (placed);
        }

        freeUnusedRetired (dispose);
    }

    /** Owner side: the current object, without any hand-over cost. */
    Object* getForOwner() const noexcept { return current.load (std::memory_order_relaxed); }

    /** Reader side: keeps the current object alive for as long as it exists. */
    class Reader
    {
    public:
        explicit Reader (const SingleReaderHandOver& source)
            : owner (source)
        {
            auto* candidate = owner.current.load (std::memory_order_acquire);

            for (;;)
            {
                owner.hazard.store (candidate, std::memory_order_seq_cst);
                auto* confirmed = owner.current.load (std::memory_order_seq_cst);

                if (confirmed == candidate)
                    break;

                candidate = confirmed;
            }

            object = candidate;
        }

        ~Reader() { owner.hazard.store (nullptr, std::memory_order_release); }

        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;

        /** The reader may change what only the reader uses. */
        Object* get() const noexcept { return object; }
        Object* operator->() const noexcept { return object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        const SingleReaderHandOver& owner;
        Object* object = nullptr;
    };

    Reader read() const { return Reader (*this); }

private:
    template <typename Dispose>
    void freeUnusedRetired (Dispose& dispose)
    {
        const auto* inUse = hazard.load (std::memory_order_seq_cst);

        for (auto*& old : retired)
        {
            if (old != nullptr && old != inUse)
            {
                dispose (old);
                old = nullptr;
            }
        }
    }

    // Written by the owner side, read by both sides.
    std::atomic<Object*> current { nullptr };
    // Written by the reader side, read by the owner side.
    mutable std::atomic<Object*> hazard { nullptr };
    // Owner side only.
    std::array<Object*, 2> retired {};

    JUCE_DECLARE_NON_COPYABLE (SingleReaderHandOver)
};
