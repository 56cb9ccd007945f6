// KRUN against zlib on image-like data: the codec is chosen for pixel data
// because it decodes faster, so decoding throughput is what to watch.
#include "Core/KRUN.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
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

} // namespace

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
