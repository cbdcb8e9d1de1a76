#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

/** Counts heap allocations and blocking mutex locks made by the calling
    thread while an instance is alive. The test program replaces the global operator new (see
    AllocationCounter.cpp), so every allocation of the thread is seen,
    including those inside JUCE and the standard library. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    /** Blocking mutex locks of the thread (not counted in the
        ThreadSanitizer build, which checks locks itself). */
    std::size_t getLockCount() const;

private:
    std::size_t startCount;
    std::size_t startLocks;
    bool wasCounting;
};

/** What one allocation check feeds a processor: blocks of a sine with some
    MIDI, through a transport that advances with the blocks. */
struct AllocationCheckSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    int numBlocks = 64;
    bool withMidi = true;
};

/** Prepares the processor, runs a few warm-up blocks, then counts the
    allocations of numBlocks further calls of processBlock. Returns the count:
    a processor whose audio path is sound returns 0. Works for any processor;
    every processor of the program gets a test that calls it. */
std::size_t countProcessBlockAllocations (juce::AudioProcessor& processor, const AllocationCheckSettings& settings = {});
