#include "support/SystemHeapCounter.h"

#include <cstddef>

// Under the sanitizers the allocator belongs to the sanitizer runtime, which
// calls a registered hook on every allocation. In a plain build the test
// program puts its own malloc, calloc and realloc in front of the C
// library's.

namespace {

thread_local bool tCounting = false;
thread_local int64_t tCalls = 0;

inline void countCall()
{
    if (tCounting)
        ++tCalls;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void onAllocation(const volatile void*, size_t)
{
    countCall();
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
    countCall();
    return __libc_malloc(n);
}

void* calloc(size_t count, size_t n)
{
    countCall();
    return __libc_calloc(count, n);
}

void* realloc(void* p, size_t n)
{
    countCall();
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
    tCounting = true;
}

int64_t SystemHeapCounter::end()
{
    tCounting = false;
    return tCalls;
}

bool SystemHeapCounter::isAvailable()
{
    return installHook();
}

} // namespace zel::test
