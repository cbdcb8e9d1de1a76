#pragma once

#include <cstddef>

/** The program's heap, seen through the C library's allocation functions,
    which this benchmark replaces (so JUCE's own blocks, which bypass
    operator new, are counted too): the bytes live right now in the whole
    process, and the allocations the calling thread has made so far. */
namespace heap
{
std::size_t liveBytes();
std::size_t allocationsOfThisThread();
} // namespace heap
