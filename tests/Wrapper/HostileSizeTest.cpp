// A compressed block whose size field claims far more than its zlib stream
// holds: a valid stream of 3 MiB that says it inflates to 2 GiB. Every reader
// of stored blocks (a settings record, a preset file, a bank file, the host
// state) must refuse it with the memory its data needs, not the memory its
// field names: under an address-space limit (a sandboxed host, `ulimit -v`,
// strict overcommit) asking for the stated size aborts the process.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include "WrapperFixture.h"
#include "support/LogCapture.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zel::test::hostilesize {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStatedSize = 0x7FFFFFFFu;
constexpr uint32_t kStreamBytes = 3u << 20;
// What the child may map beyond what it maps when the rows begin.
constexpr uint64_t kAddressLimit = 1ull << 30;
// Memory follows the data: a read asks the system heap for no more than a
// small multiple of the bytes that inflate.
constexpr int64_t kHeapBound = 8 * int64_t(kStreamBytes);

// A zlib block of `id` whose stream (random bytes, so about as long as its
// content) is honest and whose size field states kStatedSize, with a check
// value that matches the field.
Bytes hostileBlock(uint32_t id)
{
    CBuffer payload(kStreamBytes);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < kStreamBytes; ++i)
        payload[i] = uint8_t(random());
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeCompressedData(payload, id));
    Bytes block(out.getSize());
    out.copyTo(block.data());
    for (int i = 0; i < 4; ++i)
        block[size_t(4 + i)] = uint8_t(kStatedSize >> (8 * i));
    const uint32_t check = uint32_t(adler32(1, block.data() + 4, 4));
    for (int i = 0; i < 4; ++i)
        block[size_t(8 + i)] = uint8_t(check >> (8 * i));
    return block;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes this process maps now (VmSize), 0 when unknown.
uint64_t mappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}

// One reader of the hostile block: `read` returns what it said (an error's
// message, or what it read), `kept` whether what it held before is intact.
struct HostileReader {
    const char* name;
    std::function<std::string()> read;
    std::function<bool()> kept;
};

// In the child of the death test: the limit set, every reader run; exit 0
// when each refused the block as cut short, kept what it held and asked the
// heap for little; otherwise 1, with what went wrong on standard error.
[[noreturn]] void readUnderLimit(const std::vector<HostileReader>& readers)
{
    const uint64_t mapped = mappedBytes();
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(mapped + kAddressLimit);
    if (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "no address-space limit could be set\n");
        std::_Exit(2);
    }
    int failures = 0;
    for (const HostileReader& reader : readers) {
        SystemHeapCounter::begin();
        const std::string said = reader.read();
        SystemHeapCounter::end();
        const int64_t asked = SystemHeapCounter::bytes();
        const bool cutShort = said.find("Premature end of file.") != std::string::npos;
        if (!cutShort || !reader.kept() || asked > kHeapBound) {
            std::fprintf(stderr, "%s: said \"%s\"%s; asked the heap for %lld bytes (at most %lld)\n", reader.name,
                         said.c_str(), reader.kept() ? "" : ", lost what it held", (long long)asked,
                         (long long)kHeapBound);
            ++failures;
        }
    }
    if (failures == 0)
        std::fprintf(stderr, "every reader refused the block\n");
    std::_Exit(failures == 0 ? 0 : 1);
}

class HostileSizeField : public WrapperTest {};

TEST_F(HostileSizeField, EveryReaderRefusesItUnderAnAddressSpaceLimit)
{
    CTestWrapper* loader = makeInstance();
    ASSERT_NE(loader, nullptr);
    auto stateOf = [loader] {
        CWriteSeqBuffer out;
        EXPECT_OK(loader->getParamRegistry()->acquirePreset(false, -1, CAudioParam::kAllGroups, out));
        Bytes bytes(out.getSize());
        out.copyTo(bytes.data());
        return bytes;
    };
    const Bytes stateBefore = stateOf();
    const std::string historyBefore = undoHistory(*loader);

    const Bytes presetBlock = hostileBlock(blockId("aprs"));
    const Bytes bankBlock = hostileBlock(blockId("abnk"));
    const Bytes recordBlock = hostileBlock(blockId("adat"));

    // A settings record in its store's folder, where a record of the same
    // name was written first.
    CAppDataLocal writer("V-HostileSize", "Audio Plug-Ins", "ZDR-330");
    const CString recordName("hostile-record");
    writer.writeData(recordName, CBuffer("held", 4), nullptr, blockId("adat"));
    const std::string recordPath = writer.getPrimaryFolder().toStdString() + "hostile-record";
    writeFile(recordPath, recordBlock);
    const std::string presetPath = writer.getPrimaryFolder().toStdString() + "hostile.cpf";
    const std::string bankPath = writer.getPrimaryFolder().toStdString() + "hostile.cbf";
    writeFile(presetPath, presetBlock);
    writeFile(bankPath, bankBlock);

    CAudioPreset preset;
    preset.name = "held before";
    CAudioPresetBank bank;
    bank.name = "held before";
    CBuffer record;
    const std::vector<HostileReader> readers = {
        {"settings record",
         [&] {
             // An empty content for the caller, and the record listed
             // for the user with why it cannot be read.
             CAppDataLocal store("V-HostileSize", "Audio Plug-Ins", "ZDR-330");
             store.readData(recordName, record, blockId("adat"), false);
             std::string said = record.isEmpty() ? "" : "read " + std::to_string(record.size()) + " bytes";
             for (const CAppData::CUnreadable& unreadable : store.takeUnreadable())
                 said += str(unreadable.details);
             return said;
         },
         [&] { return readFile(recordPath) == recordBlock; }},
        {"preset file", [&] { return takeMessage(preset.readResource(CString(presetPath.c_str()))); },
         [&] { return preset.name == CString("held before"); }},
        {"bank file", [&] { return takeMessage(bank.readResource(CString(bankPath.c_str()))); },
         [&] { return bank.name == CString("held before"); }},
        {"host state",
         [&] {
             CMemoryReader in(presetBlock.data(), uint32_t(presetBlock.size()));
             return takeMessage(loader->setState(in));
         },
         [&] { return stateOf() == stateBefore && undoHistory(*loader) == historyBefore; }},
    };

    LogCapture quiet; // the store logs the record it passes over
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readUnderLimit(readers), ::testing::ExitedWithCode(0), "every reader refused the block");
}

} // namespace
} // namespace zel::test::hostilesize
