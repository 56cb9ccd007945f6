// libFuzzer target for the host state: arbitrary bytes go to `setState` of a
// started product instance, as a host's saved session would. The first input
// byte picks the form of the rest:
//   0: the state itself (a compressed "aprs" block and whatever follows)
//   1: the preset inside; the target packs it into a valid block first, so
//      that the preset reader and the registry see the fuzzer's bytes
// A load either
// succeeds or returns an error record; a failed load leaves the master
// registry's values (the state `getState` writes) and the undo history
// exactly as they were. Nothing may touch memory outside its buffers or stay
// allocated.
//
// The product is built by the project's compiler, which has no libFuzzer
// coverage instrumentation; the target hands the fuzzer counters of its own
// instead: one per place an error record passed through (its location lines)
// and per outcome, so that inputs that fail further on, or load, are kept.

#include "Core/CError.h"
#include "Core/CMemoryReader.h"

#include "StateInstance.h"

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);

using namespace zel;

namespace {

constexpr size_t kCounters = 4096;
alignas(64) uint8_t counters[kCounters];

CAudioWrapper* instance = nullptr;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void count(const std::string& feature)
{
    uint8_t& c = counters[std::hash<std::string>()(feature) % kCounters];
    if (c < 255)
        ++c;
}

// Each location line (the message, which carries values of the input, is
// left out) and each pair of them in order: how far the load got.
void countError(const CError* error)
{
    std::string previous;
    for (int32_t i = 1; i < error->lines.count(); ++i) {
        const std::string text = error->lines[i].toStdString();
        count(text);
        count(previous + "\n" + text);
        previous = text;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
    static std::unique_ptr<fuzz::CQuietHost> started = fuzz::startInstance();
    instance = started.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(instance != nullptr);
    if (size > (1u << 20))
        return 0;
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size); // exact size
    if (data[0] == 1)
        bytes = fuzz::packState(bytes);
    else if (data[0] != 0)
        return 0;
    const std::vector<uint8_t> values = fuzz::stateBytes(*instance);
    const std::string history = fuzz::undoHistory(*instance);
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    if (CError* error = instance->setState(in)) {
        countError(error);
        CError::release(error);
        check(fuzz::stateBytes(*instance) == values);
        check(fuzz::undoHistory(*instance) == history);
    } else {
        count("loaded");
        count("loaded " + std::to_string(size / 64));
    }
    return 0;
}
