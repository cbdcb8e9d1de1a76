#pragma once

#include "effect/SingleReaderHandOver.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** A lock-free ring of float samples with one writer and one reader: audio
    code hands samples to a display through it. One slot is always kept free,
    so at most capacity - 1 samples wait at any time.

    Threads: `write` runs on the producing thread (normally the audio thread);
    `read`, `readLatest` and `readNewest` run on the consuming thread (normally
    the message thread). The producer moves only the write index and the
    consumer only the read index; both are atomics, so neither side waits.
    `setSize` must not overlap `write` (owners call it while preparing, under
    their callback lock); it may overlap a reader: the ring is replaced whole,
    with fresh indices, and the reader keeps the ring it started with alive
    until it is done (SingleReaderHandOver). Readers therefore never re-size
    the ring. */
class SampleFifo
{
public:
    SampleFifo();
    explicit SampleFifo (int capacity);

    /** Empties the ring and gives it room for n slots. */
    void setSize (int n);

    /** Copies as many of the n samples as fit; returns how many were copied.
        Samples that do not fit are dropped. */
    int write (const float* source, int n);

    /** Copies up to n of the oldest waiting samples; returns how many. */
    int read (float* destination, int n);

    /** Drops the oldest waiting samples until no more than destination's size
        remain, then copies all waiting samples into destination from index
        start on, continuing at index 0 past its end. Returns the number
        copied; 0 when start is negative. */
    int readLatest (juce::Array<float>& destination, int start);

    /** Copies the newest n samples written (whether read before or not) and
        marks every waiting sample as read. When n exceeds the ring's capacity
        the ring's whole content is copied to the end of destination and the
        samples before it are zero. Returns n (0 when n is not positive). */
    int readNewest (float* destination, int n);

    /** Consumer-side queries. */
    int getCapacity() const;
    int getNumReady() const;
    int getFreeSpace() const;
    int getReadIndex() const;
    int getWriteIndex() const;

private:
    struct Ring
    {
        explicit Ring (int size);

        float load (int index) const noexcept { return samples[index].load (std::memory_order_relaxed); }
        void store (int index, float value) noexcept { samples[index].store (value, std::memory_order_relaxed); }

        const int capacity;
        // Relaxed atomics: readNewest may read slots that the producer is
        // writing at that moment (a display accepts a sample from either
        // side of the write); the index hand-over orders everything else.
        // On common processors these are plain loads and stores.
        juce::HeapBlock<std::atomic<float>> samples;
        // Written by the producer, read by both.
        std::atomic<int> writeIndex { 0 };
        // Written by the consumer (through a const view of the ring), read by both.
        mutable std::atomic<int> readIndex { 0 };
    };

    static int numReady (const Ring& ring, int readIndex, int writeIndex);

    SingleReaderHandOver<Ring> ring;

    JUCE_DECLARE_NON_COPYABLE (SampleFifo)
};
