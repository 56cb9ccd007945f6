#include "support/SystemHeapCounter.h"

#include <cstddef>

// Under the sanitizers the allocator belongs to the sanitizer runtime, which
// calls a registered hook on every allocation. In a plain build the test
// program puts its own malloc, calloc and realloc in front of the C
// library's.

namespace {

thread_local bool tCounting = false;
thread_local int64_t tCalls = 0;
thread_local int64_t tBytes = 0;

inline void countCall(size_t bytes)
{
    if (tCounting) {
        ++tCalls;
        tBytes += int64_t(bytes);
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void onAllocation(const volatile void*, size_t n)
{
    countCall(n);
}

void onRelease(const volatile void*)
{
}

bool installHook()
{
    // The runtime takes both hooks or none.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onRelease) != 0;
    return installed;
}

} // namespace

#else

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t n);
void* __libc_realloc(void* p, size_t n);

void* malloc(size_t n)
{
    countCall(n);
    return __libc_malloc(n);
}

void* calloc(size_t count, size_t n)
{
    countCall(count * n);
    return __libc_calloc(count, n);
}

void* realloc(void* p, size_t n)
{
    countCall(n);
    return __libc_realloc(p, n);
}
}

namespace {

bool installHook()
{
    return true;
}

} // namespace

#endif

namespace zel::test {

void SystemHeapCounter::begin()
{
    installHook();
    tCalls = 0;
    tBytes = 0;
    tCounting = true;
}

int64_t SystemHeapCounter::end()
{
    tCounting = false;
    return tCalls;
}

int64_t SystemHeapCounter::bytes()
{
    return tBytes;
}

bool SystemHeapCounter::isAvailable()
{
    return installHook();
}

} // namespace zel::test
