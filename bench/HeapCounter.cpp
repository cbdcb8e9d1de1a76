/*
 * Each replacement forwards to glibc's own entry point and keeps two counters in step: blocks
 * handed out pass through counted, blocks given back through uncount. Both measure with
 * malloc_usable_size, which can exceed the requested size, so a block takes off what it added.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
std::atomic<std::size_t> live { 0 };
// Frees never lower this.
thread_local std::size_t threadAllocations = 0;

void* counted (void* p) noexcept
{
    if (p != nullptr)
    {
        live += malloc_usable_size (p);
        ++threadAllocations;
    }

    return p;
}

void uncount (void* p) noexcept
{
    if (p != nullptr)
        live -= malloc_usable_size (p);
}
} // namespace

std::size_t heap::liveBytes() { return live.load(); }
std::size_t heap::allocationsOfThisThread() { return threadAllocations; }

extern "C"
{
    void* malloc (std::size_t size) { return counted (__libc_malloc (size)); }
    void* calloc (std::size_t count, std::size_t size) { return counted (__libc_calloc (count, size)); }

    void* realloc (void* p, std::size_t size)
    {
        // Measured before the call, which may free p. Growing 24 usable bytes to 40 takes off 24
        // here and adds 40 below, and counts as one allocation even if the block stays put.
        uncount (p);
        auto* moved = __libc_realloc (p, size);

        // With size 0, null means glibc freed the block, so its bytes stay off.
        if (moved == nullptr && size != 0)
        {
            // The old block is still there.
            live += p != nullptr ? malloc_usable_size (p) : 0;
            return nullptr;
        }

        return counted (moved);
    }

    void free (void* p)
    {
        uncount (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) { return counted (__libc_memalign (alignment, size)); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { return counted (__libc_memalign (alignment, size)); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        auto* p = counted (__libc_memalign (alignment, size));

        // On failure *result is left untouched.
        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}
