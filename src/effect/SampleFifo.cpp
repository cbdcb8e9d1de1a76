/*
 * Passes samples from a producer to a consumer through a ring whose two indices carry all the
 * coordination. Each side loads the other's index with acquire and publishes its own with release,
 * after it has finished with the slots. Consumer calls hold a Reader for their whole duration, so
 * a concurrent setSize cannot free the ring under them.
 */
#include "SampleFifo.h"

// Sizes below 1 give a single slot, which is the one kept free, so such a ring accepts no samples.
SampleFifo::Ring::Ring (int size)
    : capacity (juce::jmax (1, size))
    , samples ((size_t) juce::jmax (1, size))
{
    // HeapBlock supplies raw memory without running constructors, so each atomic is built in
    // place; the zeros are what readNewest returns for slots not yet written.
    for (int i = 0; i < capacity; ++i)
        new (samples.get() + i) std::atomic<float> (0.0f);
}

SampleFifo::SampleFifo()
    : SampleFifo (512)
{
}

SampleFifo::SampleFifo (int capacity)
{
    setSize (capacity);
}

void SampleFifo::setSize (int n)
{
    ring.publish (std::make_unique<Ring> (n));
}

int SampleFifo::numReady (const Ring& r, int readIndex, int writeIndex)
{
    const auto ready = writeIndex - readIndex;
    // With capacity 8, read index 6 and write index 2, the difference -4 wraps to 4 waiting
    // samples.
    return ready >= 0 ? ready : ready + r.capacity;
}

int SampleFifo::write (const float* source, int n)
{
    auto* r = ring.getForOwner();

    if (r == nullptr || source == nullptr || n <= 0)
        return 0;

    const auto writeIndex = r->writeIndex.load (std::memory_order_relaxed);
    const auto readIndex = r->readIndex.load (std::memory_order_acquire);
    // Equal indices mean empty; filling the last slot would make a full ring look the same.
    const auto freeSpace = r->capacity - numReady (*r, readIndex, writeIndex) - 1;
    const auto count = juce::jmin (n, freeSpace);

    if (count <= 0)
        return 0;

    // In two runs, up to the ring's end and from its start: the audio
    // thread writes every sample of a block here.
    const auto first = juce::jmin (count, r->capacity - writeIndex);

    for (int i = 0; i < first; ++i)
        r->store (writeIndex + i, source[i]);

    for (int i = first; i < count; ++i)
        r->store (i - first, source[i]);

    // With capacity 8, write index 6 and count 4, slots 6, 7, 0 and 1 are filled and next wraps
    // from 10 to 2. The release store must follow the sample stores, or the reader could see the
    // index before the data.
    const auto next = writeIndex + count;
    r->writeIndex.store (next < r->capacity ? next : next - r->capacity, std::memory_order_release);
    return count;
}

int SampleFifo::read (float* destination, int n)
{
    const auto access = ring.read();

    if (! access || destination == nullptr || n <= 0)
        return 0;

    const auto& r = *access.get();
    const auto readIndex = r.readIndex.load (std::memory_order_relaxed);
    const auto writeIndex = r.writeIndex.load (std::memory_order_acquire);
    const auto count = juce::jmin (n, numReady (r, readIndex, writeIndex));

    for (int i = 0; i < count; ++i)
        destination[i] = r.load ((readIndex + i) % r.capacity);

    // Moved only after copying, because it lets the producer overwrite these slots.
    r.readIndex.store ((readIndex + count) % r.capacity, std::memory_order_release);
    return count;
}

int SampleFifo::readLatest (juce::Array<float>& destination, int start)
{
    if (start < 0)
        return 0;

    const auto access = ring.read();

    if (! access)
        return 0;

    const auto& r = *access.get();
    auto readIndex = r.readIndex.load (std::memory_order_relaxed);
    const auto writeIndex = r.writeIndex.load (std::memory_order_acquire);
    auto ready = numReady (r, readIndex, writeIndex);
    const auto size = destination.size();

    if (ready > size)
    {
        // With capacity 8, read index 1, 5 waiting and size 3, reading starts at 3. An empty
        // destination drops everything waiting.
        readIndex = (readIndex + ready - size) % r.capacity;
        ready = size;
    }

    auto* out = destination.getRawDataPointer();
    auto position = size > 0 ? start % size : 0;

    for (int i = 0; i < ready; ++i)
    {
        out[position] = r.load ((readIndex + i) % r.capacity);
        position = position + 1 < size ? position + 1 : 0;
    }

    r.readIndex.store ((readIndex + ready) % r.capacity, std::memory_order_release);
    return ready;
}

int SampleFifo::readNewest (float* destination, int n)
{
    const auto access = ring.read();

    if (! access || destination == nullptr || n <= 0)
        return 0;

    const auto& r = *access.get();
    // The read index is not consulted: counting back from the write index also reaches samples
    // already consumed.
    const auto writeIndex = r.writeIndex.load (std::memory_order_acquire);
    const auto available = juce::jmin (n, r.capacity);
    const auto missing = n - available;

    std::fill (destination, destination + missing, 0.0f);

    // Adding the capacity keeps the operand of % from going negative: write index 2 less 5
    // available gives slot 5 of 8.
    for (int i = 0; i < available; ++i)
        destination[missing + i] = r.load ((writeIndex - available + i + r.capacity) % r.capacity);

    r.readIndex.store (writeIndex, std::memory_order_release);
    return n;
}

int SampleFifo::getCapacity() const
{
    const auto access = ring.read();
    return access ? access->capacity : 0;
}

int SampleFifo::getNumReady() const
{
    const auto access = ring.read();

    if (! access)
        return 0;

    return numReady (*access.get(),
                     access->readIndex.load (std::memory_order_acquire),
                     access->writeIndex.load (std::memory_order_acquire));
}

int SampleFifo::getFreeSpace() const
{
    // Each call releases its own Reader before the other starts, as only one may exist at a time.
    return getCapacity() - getNumReady() - 1;
}

int SampleFifo::getReadIndex() const
{
    const auto access = ring.read();
    return access ? access->readIndex.load (std::memory_order_acquire) : 0;
}

int SampleFifo::getWriteIndex() const
{
    const auto access = ring.read();
    return access ? access->writeIndex.load (std::memory_order_acquire) : 0;
}
