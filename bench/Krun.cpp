// KRUN against zlib on image-like data: the codec is chosen for pixel data
// because it decodes faster, so decoding throughput is what to watch.
// BM_KrunReadFresh reads a compressed block of 4.2 MB of flat pixels (a
// knob's image set has such a body) as a process's first use of the set
// reads it: into new memory, whose pages the decoder writes first
// (`fresh_ms`, each time a new mapping), beside the same decoding into
// memory written before (`warm_ms`); `per_warm` is their ratio.
#include "Core/KRUN.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

// Rows of a smooth gradient with flat areas and a repeated motif, like the
// frames of an image set.
std::vector<uint8_t> pixels(size_t n)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % 1024, y = i / 1024;
        p[i] = (x / 64 + y / 16) % 3 == 0 ? uint8_t(0) : uint8_t((x * 3 + y) >> 2);
    }
    return p;
}

std::vector<uint8_t> packKrun(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out(size_t(zel::boundKRUN(int64_t(in.size()))));
    out.resize(size_t(zel::encodeKRUN(in.data(), int32_t(in.size()), out.data(), int64_t(out.size()))));
    return out;
}

// 32-bit pixels in flat spans of 16 to 1,039 pixels, each of a colour of
// its own.
std::vector<uint8_t> flatPixels(size_t n)
{
    std::vector<uint8_t> p(n);
    uint32_t state = 12345u;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    size_t i = 0;
    while (i + 4 <= n) {
        const uint32_t colour = next() | 0xFF000000u;
        const size_t span = 16 + (next() >> 8) % 1024;
        for (size_t k = 0; k < span && i + 4 <= n; ++k, i += 4)
            std::memcpy(&p[i], &colour, 4);
    }
    return p;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

static void BM_KrunReadFresh(benchmark::State& state)
{
    // Each large block a mapping of its own, as in a process's first
    // moments: the allocator's threshold would otherwise rise past the
    // block after its first release and serve the next from memory written
    // before.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    constexpr uint32_t kId = 0x4B52554E;
    const std::vector<uint8_t> pixels = flatPixels(size_t(state.range(0)));
    zel::CWriteSeqBuffer written;
    if (zel::CError* err = written.writeCompressedDataKRUN(zel::CBuffer(pixels.data(), uint32_t(pixels.size())), kId)) {
        zel::CError::release(err);
        state.SkipWithError("not written");
        return;
    }
    zel::CBuffer packed;
    written.detachData(packed);
    zel::CBuffer warm;
    double freshMs = 0.0, warmMs = 0.0;
    for (auto _ : state) {
        for (zel::CBuffer* into : {static_cast<zel::CBuffer*>(nullptr), &warm}) {
            zel::CBuffer fresh;
            zel::CBuffer& out = into != nullptr ? *into : fresh;
            zel::CMemoryReader reader(packed.data(), packed.size());
            const auto start = std::chrono::steady_clock::now();
            zel::CError* err = reader.readCompressedDataKRUN(out, kId);
            (into != nullptr ? warmMs : freshMs) += msSince(start);
            if (err != nullptr || out.size() != pixels.size() ||
                std::memcmp(out.data(), pixels.data(), pixels.size()) != 0) {
                zel::CError::release(err);
                state.SkipWithError("decoded bytes differ");
                return;
            }
        }
    }
    state.counters["fresh_ms"] = freshMs / double(state.iterations());
    state.counters["warm_ms"] = warmMs / double(state.iterations());
    state.counters["per_warm"] = freshMs / warmMs;
}
BENCHMARK(BM_KrunReadFresh)->Arg(4400 * 1000)->Unit(benchmark::kMillisecond);

static void BM_KrunDecode(benchmark::State& state)
{
    const std::vector<uint8_t> in = pixels(size_t(state.range(0)));
    const std::vector<uint8_t> packed = packKrun(in);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        int32_t produced = 0;
        benchmark::DoNotOptimize(
            zel::decodeKRUN2(packed.data(), out.data(), int32_t(packed.size()), int32_t(out.size()), produced));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(in.size()) / double(packed.size());
}
BENCHMARK(BM_KrunDecode)->Arg(1 << 16)->Arg(1 << 20);

static void BM_KrunEncode(benchmark::State& state)
{
    const std::vector<uint8_t> in = pixels(size_t(state.range(0)));
    std::vector<uint8_t> out(size_t(zel::boundKRUN(int64_t(in.size()))));
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::encodeKRUN(in.data(), int32_t(in.size()), out.data(), int64_t(out.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_KrunEncode)->Arg(1 << 16)->Arg(1 << 20);

static void BM_ZlibInflate(benchmark::State& state)
{
    const std::vector<uint8_t> in = pixels(size_t(state.range(0)));
    std::vector<uint8_t> packed(compressBound(uLong(in.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, in.data(), uLong(in.size()), 5);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &n, packed.data(), packedSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(in.size()) / double(packedSize);
}
BENCHMARK(BM_ZlibInflate)->Arg(1 << 16)->Arg(1 << 20);
