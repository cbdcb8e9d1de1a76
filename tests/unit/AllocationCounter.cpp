#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t locks = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    const auto align = juce::jmax (sizeof (void*), (std::size_t) alignment);
    const auto rounded = (size + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// Declared here: <new> declares the sized forms only with sized deallocation
// on (GCC's default), and a second declaration there is a warning.
#if ! defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if ! defined(__SANITIZE_THREAD__)
// Every blocking lock of a mutex that the program makes (JUCE's
// CriticalSection, std::mutex) goes through pthread_mutex_lock; this
// definition in the test program sees them all and hands over to the C
// library's. ThreadSanitizer intercepts the same function, so its build keeps
// the library's own and checks locks its own way.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<LockFunction> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (counting)
        ++locks;

    return next (mutex);
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations)
    , startLocks (locks)
    , wasCounting (counting)
{
    counting = true;
}

std::size_t ScopedAllocationCounter::getLockCount() const
{
    return locks - startLocks;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const
{
    return allocations - startCount;
}

namespace
{
struct BlockPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        info.setIsPlaying (true);
        return info;
    }

    double sampleRate = 48000.0;
    juce::int64 samples = 0;
};
} // namespace

std::size_t countProcessBlockAllocations (juce::AudioProcessor& processor, const AllocationCheckSettings& settings)
{
    // Static: a processor may keep the last play head it was given.
    static BlockPlayHead playHead;
    playHead.sampleRate = settings.sampleRate;
    playHead.samples = 0;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);

    juce::AudioBuffer<float> buffer (settings.numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    std::size_t count = 0;
    const auto warmUpBlocks = 4;

    // The blocks run on a thread of their own, as on a host's audio thread:
    // work that a processor hands to the message thread is not done here.
    std::thread audioThread ([&]
                             {
    for (int block = 0; block < warmUpBlocks + settings.numBlocks; ++block)
    {
        for (int c = 0; c < settings.numChannels; ++c)
            for (int i = 0; i < settings.blockSize; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (double) (block * settings.blockSize + i)));

        midi.clear();

        if (settings.withMidi)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), settings.blockSize / 2);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), settings.blockSize - 1);
        }

        {
            const ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);

            if (block >= warmUpBlocks)
                count += counter.getCount();
        }

        playHead.samples += settings.blockSize;
    } });

    audioThread.join();
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return count;
}
