#include "support/alloc/FailingAllocation.h"

#include <cstddef>
#include <dlfcn.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

thread_local bool tArmed = false;
thread_local int64_t tLeft = 0;
thread_local bool tFailed = false;

using NewFunction = void* (*)(std::size_t);

// The operator new this one stands in front of (the sanitizer's, else the
// C++ library's), so that every block is made and freed by one allocator.
NewFunction next(const char* symbol)
{
    auto* function = reinterpret_cast<NewFunction>(::dlsym(RTLD_NEXT, symbol));
    if (function == nullptr)
        throw std::bad_alloc();
    return function;
}

bool failsNow()
{
    if (!tArmed || tFailed)
        return false;
    if (tLeft-- > 0)
        return false;
    tFailed = true;
    return true;
}

} // namespace

void* operator new(std::size_t size)
{
    static const NewFunction plain = next("_Znwm");
    if (failsNow())
        throw std::bad_alloc();
    return plain(size);
}

void* operator new[](std::size_t size)
{
    static const NewFunction array = next("_Znam");
    if (failsNow())
        throw std::bad_alloc();
    return array(size);
}

namespace zel::test {

CFailingAllocation::CFailingAllocation(int64_t succeeding)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    tLeft = succeeding;
    tFailed = false;
    tArmed = true;
}

CFailingAllocation::~CFailingAllocation()
{
    tArmed = false;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

bool CFailingAllocation::failed() const
{
    return tFailed;
}

} // namespace zel::test
