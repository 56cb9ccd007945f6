#pragma once
// The counting hook on the C allocator that the benchmarks use to show that
// a path allocates nothing from the system heap: malloc, calloc and realloc
// are counted and handed on to the C library's own allocator (new reaches
// them through malloc). Include it in exactly one file of a benchmark
// program. The hook is left out under the sanitizers, which bring their own
// allocator; `heapCalls` is -1 then, or when the hook does not see a malloc
// made on purpose.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if !defined(ZEL_SANITIZE)
namespace {
std::atomic<uint64_t> gHeapCalls{0};
} // namespace

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t n);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);

void* malloc(size_t n) noexcept
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) noexcept
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) noexcept
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) noexcept
{
    __libc_free(p);
}
}

// The count, or -1 when the hook does not see a malloc made on purpose.
inline int64_t heapCalls()
{
    const uint64_t before = gHeapCalls.load(std::memory_order_relaxed);
    void* volatile probe = std::malloc(16);
    std::free(probe);
    const uint64_t after = gHeapCalls.load(std::memory_order_relaxed);
    return after == before + 1 ? int64_t(before) : -1;
}
#else
inline int64_t heapCalls()
{
    return -1;
}
#endif

// System-heap calls made by `rounds` runs of `run` (the probes of
// `heapCalls` left out); -1 when the hook does not count.
template<typename Round> double heapCallsOf(const Round& run, int rounds)
{
    const int64_t before = heapCalls();
    for (int i = 0; i < rounds; ++i)
        run();
    const int64_t after = heapCalls();
    // The probe of the first call is counted in `after`.
    return before < 0 || after < 0 ? -1.0 : double(after - before - 1);
}
