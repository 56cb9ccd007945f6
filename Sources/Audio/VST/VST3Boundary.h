#pragma once
// The edge between a host and the module. Every call a host makes into the
// module (the module's entry points, the factory, the effect's component,
// controller, processor, unit and connection-point calls, the editor view,
// the run loop's callbacks) runs its body through `guard`: an exception
// that would leave the call (std::bad_alloc from a container or `new`,
// anything else from deeper code) ends there, is written to the debug log
// and becomes the call's failure answer, instead of unwinding into the
// host, which catches nothing and ends. An optional clean-up runs first, to
// leave no half-made state behind (it is guarded too).
//
// Any thread (the host's main thread or its audio thread); allocates
// nothing on the way through, nor when it catches.

#include <pluginterfaces/base/funknown.h>

#include <new>
#include <type_traits>

namespace zel::vst3 {

// One line on the debug log for `call`, which threw; never throws.
void logEscapedException(const char* call, bool outOfMemory) noexcept;

namespace detail {

inline void noCleanUp() noexcept
{
}

template<typename CleanUp> void runCleanUp(CleanUp& cleanUp) noexcept
{
    try {
        cleanUp();
    } catch (...) {
        // The call fails all the same.
    }
}

} // namespace detail

// `body()` (a tresult or nothing) for the host's call `call`. Thrown out of
// memory: kOutOfMemory; anything else: kInternalError.
template<typename Body, typename CleanUp = void (*)() noexcept>
auto guard(const char* call, Body&& body, CleanUp cleanUp = &detail::noCleanUp) noexcept -> decltype(body())
{
    using Result = decltype(body());
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, Steinberg::tresult>,
                  "a call answering something else names its failure value");
    try {
        return body();
    } catch (const std::bad_alloc&) {
        detail::runCleanUp(cleanUp);
        logEscapedException(call, true);
        if constexpr (!std::is_void_v<Result>)
            return Steinberg::kOutOfMemory;
    } catch (...) {
        detail::runCleanUp(cleanUp);
        logEscapedException(call, false);
        if constexpr (!std::is_void_v<Result>)
            return Steinberg::kInternalError;
    }
}

// The same for a call that answers a value of its own (a count, a pointer,
// a parameter value): `failure` when the body throws.
template<typename Result, typename Body> Result guardOr(const char* call, Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        logEscapedException(call, true);
    } catch (...) {
        logEscapedException(call, false);
    }
    return failure;
}

} // namespace zel::vst3
