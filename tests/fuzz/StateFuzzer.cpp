// libFuzzer target for the host state: the input goes whole to `setState` of
// a started product instance, as a host's saved session would. A load either
// succeeds or returns an error record; a failed load leaves the master
// registry's values (the state `getState` writes) and the undo history
// exactly as they were. Nothing may touch memory outside its buffers or stay
// allocated. Built with clang in a build of its own (RunStateFuzz.cmake).

#include "Core/CError.h"
#include "Core/CMemoryReader.h"

#include "StateInstance.h"

#include <cstddef>
#include <cstdint>

using namespace zel;

namespace {

CAudioWrapper* instance = nullptr;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::unique_ptr<fuzz::CQuietHost> started = fuzz::startInstance();
    instance = started.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(instance != nullptr);
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size); // exact size
    const std::vector<uint8_t> values = fuzz::stateBytes(*instance);
    const std::string history = fuzz::undoHistory(*instance);
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    if (CError* error = instance->setState(in)) {
        CError::release(error);
        check(fuzz::stateBytes(*instance) == values);
        check(fuzz::undoHistory(*instance) == history);
    }
    return 0;
}
