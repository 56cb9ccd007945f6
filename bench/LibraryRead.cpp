// What reading the shared-bank record costs a process that did not write it:
// the library of two banks of 3,000 presets ("big") and the one of eight
// banks of 3,750 ("huge", 30,000 presets), the fixture's presets (copies of
// the factory presets) under new names. The record's file is replaced as
// another process's store replaces it (written aside, then renamed into
// place), by an older version's writer (the block in one stream) or by this
// version's (in pieces, CBankListBlock, compressing only what changed).
// Processor time of this thread, each figure beside the old way in the same
// run:
// Rows:
//   reader_change  another process changed one preset's name in the second
//                  bank: this process's library worker reads the record's
//                  file again and decodes its content for the readers
//                  (CSharedBankRecord::decodeReloaded after the store's
//                  reload), as it does after every change elsewhere; the
//                  median of 6 changes, two versions in turn, with the
//                  spread (..._max_ms less ..._min_ms).
//                  big_reader_ms, huge_reader_ms: the worker's whole work
//                  after a write in one stream, big_pieces_reader_ms,
//                  huge_pieces_reader_ms after one in pieces;
//                  ..._reload_ms the store's reload alone (the file read and
//                  its block inflated along the last read's trail,
//                  CZlibTrail), ..._decode_ms the rest; beside them the old
//                  way: ..._old_reload_ms the file read and its block
//                  inflated whole (CInputStream::readCompressedData),
//                  ..._old_decode_ms the whole content decoded and every bank
//                  keyed (CAudioPresetBankList::read, CPresetKeys::keyBank),
//                  ..._old_reader_ms the two; and ..._copy_ms, the content
//                  copied into a buffer made before (the plain reference).
//                  Goals: big_reader_ms under 100, huge_reader_ms under 400.
//   first_listing  a process's first read of the huge library (in pieces),
//                  in a process of its own on this one's settings: the
//                  record's file read and decoded as the editor's opening
//                  has its worker read it, then every bank's preset names
//                  listed as the manager and the quick menu show them:
//                  listing_ms and the resident growth while the listed banks
//                  are held (listing_rss_mb), the median of 3 processes (the
//                  spread: listing_max_ms less listing_min_ms), the reload's
//                  part (..._reload_ms: the file read and its block
//                  inflated) and the rest (..._decode_ms); beside them
//                  old_listing_..., the old way: the file read and inflated
//                  whole by the block reader, the content decoded whole and
//                  keyed. Goal: listing_ms under 500.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CBankListBlock.h"
#include "UI/Presets/CListIdentity.h"
#include "UI/Presets/CPresetKeys.h"
#include "UI/Presets/CSharedBankRecord.h"

#include "BenchChildProcess.h"
#include "BenchLibraries.h"
#include "BenchPresetEditor.h"
#include "Median.h"
#include "ThreadCpu.h"
#include "support/SharedBankFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace zel;
using zel::bench::check;
using zel::bench::fail;
using zel::bench::median;
using zel::bench::threadCpuMs;

namespace {

constexpr int kChanges = 6;
constexpr int kListings = 3;
constexpr char kRecord[] = "bench-read-library";

using bench::bigLibrary;
using bench::CLibrary;
using bench::hugeLibrary;

// The product's resources (the fixture's presets) and the store; no
// shared banks written for the editor itself.
bench::CPresetEditor& editor()
{
    static auto* e = new bench::CPresetEditor([] { check(test::writeSharedBanks({}), "no banks written"); });
    return *e;
}

// The record's banks for `library`; with `changed`, the second bank's
// first preset renamed.
std::unique_ptr<CAudioPresetBankList> banksOf(const CLibrary& library, bool changed)
{
    auto list = std::make_unique<CAudioPresetBankList>();
    check(test::fixtureBanks(library, *list), "no fixture banks");
    if (changed)
        list->editBank(1)->editPreset(0)->name = CString("Renamed elsewhere");
    return list;
}

CBuffer contentOf(const CAudioPresetBankList& list)
{
    CWriteSeqBuffer out;
    check(list.write(out), "the list was not written");
    CBuffer content;
    out.detachData(content);
    return content;
}

// How the other process's writer lays the block out.
enum class Writer : uint8_t {
    OneStream, // an older version's: the whole content compressed in one go
    Pieces,    // this version's: pieces, only the changed ones compressed anew
};

// The record's file as another process's writer writes `list`. The pieced
// writer keeps what it wrote last (under a name of its own) and compresses
// only the pieces it did not write before.
CBuffer fileOf(const CAudioPresetBankList& list, Writer writer)
{
    CWriteSeqBuffer out;
    if (writer == Writer::OneStream) {
        check(out.writeCompressedData(contentOf(list), CAppData::kTypePresetList), "not written");
    } else {
        CBankListBlock block;
        CBuffer made;
        check(block.encode(CAppData::local(), CString("bench-read-pieces"), nullptr, list, kMaxZlibBlockSize, made),
              "not encoded");
        check(block.writeBlock(made, out), "not written");
        block.keep(CAppData::shareContent(std::move(made)));
    }
    CBuffer file;
    out.detachData(file);
    return file;
}

std::string recordPath()
{
    return CAppData::local()->getPrimaryFolder().toStdString() + kRecord;
}

// Another process's store replaces the record's file with `file`.
void replaceElsewhere(const CBuffer& file)
{
    const std::string record = recordPath();
    {
        std::ofstream out(record + ".elsewhere", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!out)
            fail("the record was not written");
    }
    if (std::rename((record + ".elsewhere").c_str(), record.c_str()) != 0)
        fail("the record was not replaced");
}

// The old way of a reload: the record's file read and its block inflated
// whole.
CBuffer readWhole()
{
    CFileReader file;
    check(file.open(CString::fromUtf8(recordPath()), /*readWrite=*/false), "the record was not opened");
    int64_t size = 0;
    check(file.getSize(size), "the record's size is not known");
    CBuffer bytes{uint32_t(size)};
    check(file.read(bytes.data(), int32_t(size)), "the record was not read");
    CMemoryReader in(bytes.data(), bytes.size());
    CBuffer content;
    check(in.readCompressedData(content, CAppData::kTypePresetList), "the record was not inflated");
    return content;
}

// The store's reload of the record: its content now.
CAppData::CSharedContent reload(uint64_t& generation)
{
    CAppData::CSharedContent content;
    generation = CAppData::kNoGeneration;
    CAppData::local()->readSharedUnlessHeld(CString(kRecord), content, CAppData::kTypePresetList, /*reload=*/true,
                                            generation);
    if (content == nullptr || content->isEmpty())
        fail("the record was not read");
    return content;
}

// The whole content decoded and every bank keyed, as the worker did it
// before; the banks returned.
std::unique_ptr<CAudioPresetBankList> decodeWhole(const CBuffer& content)
{
    auto list = std::make_unique<CAudioPresetBankList>();
    CMemoryReader in(content.data(), content.size());
    check(list->read(in), "the record was not decoded");
    for (int32_t b = 0; b < list->count(); ++b)
        benchmark::DoNotOptimize(CPresetKeys::keyBank(*list->bank(b)).size());
    return list;
}

struct CChangeCost {
    double readerMs = 0, minMs = 0, maxMs = 0, reloadMs = 0, decodeMs = 0;
    double oldReloadMs = 0, oldDecodeMs = 0, oldReaderMs = 0, copyMs = 0;
};

CChangeCost changeCost(const CLibrary& library, Writer writer)
{
    const CBuffer files[2] = {fileOf(*banksOf(library, false), writer), fileOf(*banksOf(library, true), writer)};
    const CString name(kRecord);
    CAppData* store = CAppData::local();
    CSharedBankRecord::forgetDecoded();
    // This process has read the library once.
    replaceElsewhere(files[0]);
    uint64_t generation = CAppData::kNoGeneration;
    check(CSharedBankRecord::decodeReloaded(store, name, reload(generation), generation), "not decoded");
    std::vector<double> reader, reloads, decodes, oldReloads, olds, oldReaders, copies;
    CBuffer copy;
    for (int change = 1; change <= kChanges; ++change) {
        replaceElsewhere(files[change % 2]);
        const double start = threadCpuMs();
        const CAppData::CSharedContent content = reload(generation);
        const double reloaded = threadCpuMs();
        check(CSharedBankRecord::decodeReloaded(store, name, content, generation), "not decoded");
        const double end = threadCpuMs();
        reader.push_back(end - start);
        reloads.push_back(reloaded - start);
        decodes.push_back(end - reloaded);
        {
            const double before = threadCpuMs();
            const CBuffer whole = readWhole();
            const double inflated = threadCpuMs();
            if (!(whole == *content))
                fail("the reload and the whole read differ");
            const double compared = threadCpuMs();
            const auto banks = decodeWhole(whole);
            const double after = threadCpuMs();
            oldReloads.push_back(inflated - before);
            olds.push_back(after - compared);
            oldReaders.push_back(inflated - before + after - compared);
        }
        if (copy.size() < content->size())
            copy.setSize(content->size());
        const double before = threadCpuMs();
        std::memcpy(copy.data(), content->data(), content->size());
        benchmark::DoNotOptimize(copy.data());
        copies.push_back(threadCpuMs() - before);
    }
    return {median(reader),
            *std::min_element(reader.begin(), reader.end()),
            *std::max_element(reader.begin(), reader.end()),
            median(reloads),
            median(decodes),
            median(oldReloads),
            median(olds),
            median(oldReaders),
            median(copies)};
}

void reader_change(benchmark::State& state)
{
    editor();
    for (auto _ : state) {
        const std::pair<const char*, const CLibrary*> libraries[] = {{"big", &bigLibrary()}, {"huge", &hugeLibrary()}};
        const std::pair<const char*, Writer> writers[] = {{"_", Writer::OneStream}, {"_pieces_", Writer::Pieces}};
        for (const auto& [label, library] : libraries)
            for (const auto& [way, writer] : writers) {
                const CChangeCost cost = changeCost(*library, writer);
                const std::string l = std::string(label) + way;
                state.counters[l + "reader_ms"] = cost.readerMs;
                state.counters[l + "reader_min_ms"] = cost.minMs;
                state.counters[l + "reader_max_ms"] = cost.maxMs;
                state.counters[l + "reload_ms"] = cost.reloadMs;
                state.counters[l + "decode_ms"] = cost.decodeMs;
                state.counters[l + "old_reload_ms"] = cost.oldReloadMs;
                state.counters[l + "old_decode_ms"] = cost.oldDecodeMs;
                state.counters[l + "old_reader_ms"] = cost.oldReaderMs;
                state.counters[l + "copy_ms"] = cost.copyMs;
            }
    }
}

double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Every preset name of every bank, as the lists show them.
size_t listNames(const CAudioPresetBankList& banks)
{
    size_t units = 0;
    for (int32_t b = 0; b < banks.count(); ++b) {
        units += banks.bank(b)->name.length();
        for (int32_t p = 0; p < banks.bank(b)->count(); ++p)
            units += banks.bank(b)->preset(p)->name.length();
    }
    return units;
}

// The first listing in a process of its own (first_listing_child), on the
// record its parent wrote: the way (kListingWayEnv: "new" or "old"); the
// figures, one "name value" a line, to the file kListingOutEnv names.
constexpr char kListingOutEnv[] = "ZEL_BENCH_LISTING_OUT";
constexpr char kListingWayEnv[] = "ZEL_BENCH_LISTING_WAY";

void first_listing_child(benchmark::State& state)
{
    editor();
    const CString name(kRecord);
    CAppData* store = CAppData::local();
    const bool newWay = std::string(std::getenv(kListingWayEnv)) == "new";
    for (auto _ : state) {
        malloc_trim(0);
        const double rssBefore = residentMb();
        const double start = threadCpuMs();
        std::ofstream out(std::getenv(kListingOutEnv));
        if (newWay) {
            uint64_t generation = CAppData::kNoGeneration;
            const CAppData::CSharedContent content = reload(generation);
            out << "reload_ms " << threadCpuMs() - start << "\n";
            // As the editor's opening has the worker read it, then a list
            // shows it.
            check(CSharedBankRecord::decodeReloaded(store, name, content, generation), "not decoded");
            CSharedBankList banks;
            CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
            check(CSharedBankRecord::readReady(store, name, banks, result), "not read");
            if (result != CSharedBankRecord::Result::Read)
                fail("the record's banks are not there");
            benchmark::DoNotOptimize(listNames(banks.list()));
            out << "ms " << threadCpuMs() - start << "\nrss_mb " << residentMb() - rssBefore << "\n";
        } else {
            const CBuffer content = readWhole();
            out << "reload_ms " << threadCpuMs() - start << "\n";
            const auto whole = decodeWhole(content);
            benchmark::DoNotOptimize(listNames(*whole));
            out << "ms " << threadCpuMs() - start << "\nrss_mb " << residentMb() - rssBefore << "\n";
        }
    }
}

// Registered in the started process alone.
const bool listingChild = [] {
    if (std::getenv(kListingOutEnv) != nullptr)
        benchmark::RegisterBenchmark("first_listing_child", first_listing_child)->Iterations(1);
    return true;
}();

struct CListing {
    double ms = 0, reloadMs = 0, rssMb = 0;
};

// One first listing in a process of its own: its processor time (and the
// reload's part of it) and resident growth.
CListing listingIn(const char* way)
{
    const std::string folder = std::getenv("XDG_CONFIG_HOME");
    const std::string figures = folder + "/first-listing-figures";
    setenv(bench::CBenchProductEditor::kSettingsEnv, folder.c_str(), 1);
    setenv(kListingOutEnv, figures.c_str(), 1);
    setenv(kListingWayEnv, way, 1);
    std::map<std::string, double> read = bench::childFigures("first_listing_child", figures, "the listing failed");
    for (const char* env : {bench::CBenchProductEditor::kSettingsEnv, kListingOutEnv, kListingWayEnv})
        unsetenv(env);
    if (read.size() != 3)
        fail("the listing's figures are missing");
    return {read["ms"], read["reload_ms"], read["rss_mb"]};
}

void first_listing(benchmark::State& state)
{
    editor();
    replaceElsewhere(fileOf(*banksOf(hugeLibrary(), false), Writer::Pieces));
    for (auto _ : state) {
        std::map<std::string, std::vector<double>> figures;
        for (int round = 0; round < kListings; ++round)
            for (const std::string way : {"", "old_"}) {
                const CListing listing = listingIn(way.empty() ? "new" : "old");
                figures[way + "listing_ms"].push_back(listing.ms);
                figures[way + "listing_reload_ms"].push_back(listing.reloadMs);
                figures[way + "listing_decode_ms"].push_back(listing.ms - listing.reloadMs);
                figures[way + "listing_rss_mb"].push_back(listing.rssMb);
            }
        for (const auto& [figure, values] : figures)
            state.counters[figure] = median(values);
        for (const std::string way : {"", "old_"}) {
            const std::vector<double>& ms = figures[way + "listing_ms"];
            state.counters[way + "listing_min_ms"] = *std::min_element(ms.begin(), ms.end());
            state.counters[way + "listing_max_ms"] = *std::max_element(ms.begin(), ms.end());
        }
    }
}

} // namespace

BENCHMARK(reader_change)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(first_listing)->Iterations(1)->Unit(benchmark::kMillisecond);
