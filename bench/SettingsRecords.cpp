// The look for changes another process made to a settings record (what the
// preset manager does on each render tick of its window), measured in one
// run beside plain system calls on the same file.
//
// settled: the record's file has not changed for longer than the file
// stamps' settle window; the look is a stat of its path. Reference: one plain
// stat(). Row counters: ns_per_check, vs_stat.
//
// unsettled: the file was written just now, so its stamp vouches for
// nothing; the look reads the file and compares its checksum (no decoding).
// Reference: a plain open, read and close of the same bytes. Row counters:
// ns_per_check, vs_read.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CFileStamp.h"
#include "Core/CWriteSeqBuffer.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

constexpr char kRecord[] = "shared-banks";
// About the size of a library of 16 banks, one of them of 25 presets.
constexpr int kBanks = 16;
constexpr int kPresets = 3;

// A store over a settings folder of its own, holding the record.
std::unique_ptr<CAppData> storeWithRecord(std::string& path)
{
    static std::string home;
    if (home.empty()) {
        char pattern[] = "/tmp/zel-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        home = made != nullptr ? made : "/tmp";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    auto store = std::make_unique<CAppDataLocal>("Bench", "Audio Plug-Ins", "ZDR-330");
    CAudioPresetBankList banks;
    for (int b = 0; b < kBanks; ++b) {
        CAudioPresetBank* bank = banks.addBank();
        bank->name = CString(("Bank " + std::to_string(b)).c_str());
        for (int p = 0; p < (b == 0 ? 25 : kPresets); ++p)
            bank->addPreset()->name = CString(("v03a:Preset " + std::to_string(p)).c_str());
    }
    CWriteSeqBuffer out;
    CError::logAndRelease(banks.write(out));
    CBuffer content;
    out.detachData(content);
    store->writeData(CString(kRecord), content, nullptr, CAppData::kTypePresetList);
    path = store->getPrimaryFolder().toStdString() + kRecord;
    return store;
}

void settled(benchmark::State& state)
{
    std::string path;
    const auto store = storeWithRecord(path);
    // The file's times settle.
    std::this_thread::sleep_for(std::chrono::nanoseconds(CFileStamp::kSettleWindowNs + 100'000'000));
    const CString name(kRecord);
    store->reloadIfChanged(name, CAppData::kTypePresetList);
    const auto run = [&] { benchmark::DoNotOptimize(store->reloadIfChanged(name, CAppData::kTypePresetList)); };
    const auto reference = [&] {
        struct stat st {};
        benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    };
    for (auto _ : state)
        run();
    const auto best = bestInTurn(run, reference, 1);
    state.counters["ns_per_check"] = best.runNs;
    state.counters["vs_stat"] = best.ratio();
}

void unsettled(benchmark::State& state)
{
    std::string path;
    const auto store = storeWithRecord(path);
    const CString name(kRecord);
    const auto run = [&] { benchmark::DoNotOptimize(store->reloadIfChanged(name, CAppData::kTypePresetList)); };
    std::vector<char> bytes(size_t(1) << 16);
    const auto reference = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
        ::close(fd);
    };
    for (auto _ : state)
        run();
    const auto best = bestInTurn(run, reference, 1);
    state.counters["ns_per_check"] = best.runNs;
    state.counters["vs_read"] = best.ratio();
}

} // namespace

BENCHMARK(settled)->Iterations(20);
BENCHMARK(unsettled)->Iterations(20);
