/*
 * Stands in for the C allocation functions, tallying on the calling thread before handing the work
 * to glibc's own __libc_ versions. An open counter arms the tally, and its results are differences
 * from the totals saved when it opened. Counters may nest, but each must close on the thread that
 * opened it, innermost first. In sanitizer builds the hooks are left out and available() returns
 * false.
 */
#include "harness/AllocationCounter.h"

#include "host/OfflineHost.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUILLMOX_NO_MALLOC_HOOK 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (realtime_sanitizer)
  #define QUILLMOX_NO_MALLOC_HOOK 1
 #endif
#endif

namespace
{
    // Initial-exec TLS needs no allocation of its own on first touch.
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t allocations = 0;
    // A depth and not a flag, so closing an inner counter leaves the outer one counting.
    __attribute__ ((tls_model ("initial-exec"))) thread_local int armed = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local int armedForPluginCalls = 0;

    // Heap bytes taken (and given back) on this thread while a counter is open, and
    // the most held at once: a block given back that was taken before counts as less.
    __attribute__ ((tls_model ("initial-exec"))) thread_local long long heldBytes = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local long long mostHeld = 0;

    // Runs before the allocation is tried, so a failed one counts too.
    inline void note() noexcept
    {
        if (armed > 0 || (armedForPluginCalls > 0 && OfflineHost::inPluginCall()))
            ++allocations;
    }

    inline void *took (void* p) noexcept
    {
        if (armed > 0 && p != nullptr)
        {
            heldBytes += (long long) malloc_usable_size (p);
            mostHeld = std::max (mostHeld, heldBytes);
        }
        return p;
    }

    // Has to run before the block is freed, while its size can still be asked for. It uses the
    // same usable size as took(), so the two cancel out.
    inline void givingBack (void* p) noexcept
    {
        if (armed > 0 && p != nullptr)
            heldBytes -= (long long) malloc_usable_size (p);
    }
}

#if ! QUILLMOX_NO_MALLOC_HOOK
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)                   { note(); return took (__libc_malloc (size)); }
    void* calloc (std::size_t n, std::size_t size)    { note(); return took (__libc_calloc (n, size)); }
    // The old block comes off first because realloc may free it; the peak therefore never holds
    // both sizes.
    void* realloc (void* p, std::size_t size)         { note(); givingBack (p); return took (__libc_realloc (p, size)); }
    void free (void* p)                               { givingBack (p); __libc_free (p); }
    void* memalign (std::size_t align, std::size_t size) { note(); return took (__libc_memalign (align, size)); }
    void* aligned_alloc (std::size_t align, std::size_t size) { note(); return took (__libc_memalign (align, size)); }

    int posix_memalign (void** out, std::size_t align, std::size_t size)
    {
        note();
        void* p = took (__libc_memalign (align, size));
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }
}
#endif

AllocationCounter::AllocationCounter (bool onlyInPluginCalls)
    : startCount (allocations), pluginCallsOnly (onlyInPluginCalls),
      startHeld (heldBytes), outerMost (mostHeld)
{
    // Starts this scope's peak at the present level; the outer scope's peak waits in outerMost
    // until the destructor puts back the larger.
    mostHeld = heldBytes;
    ++(pluginCallsOnly ? armedForPluginCalls : armed);
}

AllocationCounter::~AllocationCounter()
{
    --(pluginCallsOnly ? armedForPluginCalls : armed);
    mostHeld = std::max (mostHeld, outerMost);
}

std::size_t AllocationCounter::count() const { return allocations - startCount; }

// The floor matters when an outer counter is read while an inner one is open: opened at 200 bytes,
// down to 50 when the inner one starts, it would give -150.
long long AllocationCounter::peakBytes() const { return std::max (0LL, mostHeld - startHeld); }

bool AllocationCounter::available()
{
   #if QUILLMOX_NO_MALLOC_HOOK
    return false;
   #else
    return true;
   #endif
}
