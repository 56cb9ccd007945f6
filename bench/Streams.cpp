// Stream strings through the sequential write buffer, and many small records
// through the buffered output stream.
#include "Core/CError.h"
#include "Core/COutputBufStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Counts bytes; stands for a file without the system calls.
class CountingOutput : public zel::COutputStream {
public:
    zel::CError* write(const void*, int32_t count) override
    {
        // Only the length is added up and the data is never read; the null result reports success.
        bytes += count;
        return nullptr;
    }
    int64_t bytes = 0;
};

void BM_WriteStringShort(benchmark::State& state)
{
    const zel::CString text("preset-name");
    for (auto _ : state) {
        // A new buffer each time keeps the strings from piling up across iterations, so its setup
        // and teardown are timed too.
        zel::CWriteSeqBuffer seq;
        zel::CError* error = seq.writeString(text);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(seq.getSize());
    }
}
BENCHMARK(BM_WriteStringShort);

void BM_WriteStringLong(benchmark::State& state)
{
    // Bytes outside ASCII, none of them zero, so c_str() carries the full length.
    const std::string long8(size_t(state.range(0)), '\xE9');
    const zel::CString text(long8.c_str());
    for (auto _ : state) {
        zel::CWriteSeqBuffer seq;
        zel::CError* error = seq.writeString(text);
        benchmark::DoNotOptimize(error);
    }
    // Counts two bytes per character: 1000 characters give 2000 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_WriteStringLong)->Arg(1000)->Arg(30000);

void BM_BufferedSmallRecords(benchmark::State& state)
{
    // Declared before the stream that points to it, so it is destroyed after it.
    CountingOutput target;
    zel::COutputBufStream out;
    zel::CError::release(out.open(&target));
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000; ++i) {
            zel::CError::release(out.writeU32(i));
            zel::CError::release(out.writeF64(double(i)));
        }
    }
    // Pushes out the buffered tail, which target.bytes would otherwise miss; that count already
    // spans all iterations.
    zel::CError::release(out.flush());
    state.SetBytesProcessed(target.bytes);
}
BENCHMARK(BM_BufferedSmallRecords);

} // namespace
