// libFuzzer target for the readers of untrusted bytes. The first input byte
// picks the reader, the rest is its data:
//   0: raw KRUN stream; its first four bytes give the unpacked length
//      (below 1 MiB), decoded into a buffer of exactly that size
// Every reader must return a result or an error record, never touch memory
// outside its buffers, and leave nothing allocated.

#include "Core/KRUN.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void fuzzKrun(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    uint32_t unpacked;
    std::memcpy(&unpacked, data, 4);
    unpacked &= 0xFFFFF;
    const std::vector<uint8_t> packed(data + 4, data + size); // exact size
    std::vector<uint8_t> out(unpacked);
    const int32_t r = zel::decodeKRUN(packed.data(), int32_t(packed.size()), out.data(), int32_t(unpacked));
    if (r != int32_t(unpacked) && (r >= 0 || r < zel::kKrunBadFormat))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 1) {
    case 0:
        fuzzKrun(data + 1, size - 1);
        break;
    }
    return 0;
}
