// Every bit of a saved host state, preset file, bank file and settings record
// flipped in turn: each reader either refuses the damaged bytes and keeps
// what it held, or reads exactly what was saved. A different state reported
// as success would be a damaged save taken for a good one.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/CWriteSeqBuffer.h"

#include "WrapperFixture.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Bytes = std::vector<uint8_t>;

template<typename Write> Bytes writtenBy(Write write)
{
    CWriteSeqBuffer out;
    EXPECT_OK(write(out));
    Bytes bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

Bytes blockOf(const Bytes& payload, uint32_t id)
{
    CBuffer buffer;
    buffer.append(payload.data(), uint32_t(payload.size()));
    return writtenBy([&](COutputStream& out) { return out.writeCompressedData(buffer, id); });
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Enters a built-in resource of that name holding room for `size` bytes and
// returns the room, which the test fills and damages in place (a blob stays
// for the process's life, as the directory's blobs do).
uint8_t* builtInResource(const char* name, size_t size)
{
    static std::deque<std::vector<uint8_t>> blobs;
    std::vector<uint8_t>& blob = blobs.emplace_back(4 + size);
    for (int i = 0; i < 4; ++i)
        blob[size_t(i)] = uint8_t(size >> (8 * i));
    const CResourceEntry directory[] = {{blob.data(), name}, {nullptr, nullptr}};
    CResourceDirectory::registerDirectory(directory);
    return blob.data() + 4;
}

// One reader of stored bytes: `load` reads them (false: refused), `state`
// tells what the reader holds now, `rest` what else a refused read must leave
// alone (a read that succeeds may add to it, as the undo step of a state).
struct StoredReader {
    std::string name;
    Bytes saved;
    std::function<bool(const Bytes&)> load;
    std::function<std::string()> state;
    std::function<std::string()> rest = [] { return std::string(); };
};

class StoredBitFlipTest : public WrapperTest {
protected:
    // Flips every bit of the reader's saved bytes in turn.
    static void flipEveryBit(const StoredReader& reader)
    {
        SCOPED_TRACE(reader.name);
        ASSERT_TRUE(reader.load(reader.saved));
        const std::string saved = reader.state();
        std::string state = saved;
        std::string rest = reader.rest();
        int refused = 0;
        int failures = 0;
        for (size_t bit = 0; bit < reader.saved.size() * 8 && failures < 5; ++bit) {
            Bytes flipped(reader.saved);
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            const bool loaded = reader.load(flipped);
            const std::string nowState = reader.state();
            const std::string nowRest = reader.rest();
            refused += loaded ? 0 : 1;
            if (loaded ? nowState != saved : nowState != state || nowRest != rest) {
                ADD_FAILURE() << "byte " << bit / 8 << " bit " << bit % 8
                              << (loaded ? ": read into another state" : ": refused, but changed the state");
                ++failures;
            }
            state = nowState;
            rest = nowRest;
        }
        EXPECT_GT(refused, 0);
    }

    static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // A built-in resource read by `record`'s readResource (the reader of
    // preset and bank files, reading from memory here); its state is what
    // the record writes.
    template<typename Record> static StoredReader resourceReader(const char* name, const Bytes& saved, Record& record)
    {
        uint8_t* room = builtInResource(name, saved.size());
        return {name, saved,
                [&record, room, name](const Bytes& bytes) {
                    std::copy(bytes.begin(), bytes.end(), room);
                    CError* error = record.readResource(CString(name));
                    CError::release(error);
                    return error == nullptr;
                },
                [&record] { return text(writtenBy([&](COutputStream& out) { return record.write(out); })); }};
    }
};

TEST_F(StoredBitFlipTest, HostStatePresetBankAndSettingsRecordAreReadWholeOrNotAtAll)
{
    CTestWrapper* saver = makeInstance();
    CTestWrapper* loader = makeInstance();
    ASSERT_TRUE(saver && loader);
    for (uint32_t i = 0; i < saver->getExtParamCount(); ++i)
        saver->getExtParam(i)->setNormalizedValue(0.15 + 0.1 * i);
    const Bytes preset = writtenBy([&](COutputStream& out) {
        return saver->getParamRegistry()->acquirePreset(false, -1, CAudioParam::kAllGroups, out);
    });
    const Bytes bank =
        writtenBy([&](COutputStream& out) { return saver->getParamRegistry()->acquireBank(false, out); });

    // The host state, into an instance: its values, and its undo history
    // (which a loaded state adds a step to).
    const StoredReader hostState{"host state", writtenBy([&](COutputStream& out) { return saver->getState(out); }),
                                 [&](const Bytes& bytes) {
                                     CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
                                     CError* error = loader->setState(in);
                                     CError::release(error);
                                     return error == nullptr;
                                 },
                                 [&] {
                                     return text(writtenBy([&](COutputStream& out) {
                                         return loader->getParamRegistry()->acquirePreset(false, -1,
                                                                                          CAudioParam::kAllGroups, out);
                                     }));
                                 },
                                 [&] { return undoHistory(*loader); }};

    // A preset file and a bank file (their blocks as built-in resources, so
    // that the flips need no disk), into records that held others before.
    CAudioPreset presetRead;
    presetRead.name = "held before";
    CAudioPresetBank bankRead;
    bankRead.name = "held before";
    const StoredReader presetFile = resourceReader("zel-flip.cpf", blockOf(preset, blockId("aprs")), presetRead);
    const StoredReader bankFile = resourceReader("zel-flip.cbf", blockOf(bank, blockId("abnk")), bankRead);

    // A settings record as a store finds it in its folder (a fresh store
    // each time, as another process would be); what a refused record leaves
    // is the default.
    CAppDataLocal writer("V-BitFlip", "Audio Plug-Ins", "ZDR-330");
    const CString recordName("bitflip-text");
    CAppData::writeString(&writer, recordName,
                          CString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                            "e 1.25 \xE2\x82\xAC"),
                          nullptr);
    const std::string recordPath = writer.getPrimaryFolder().toStdString() + "bitflip-text";
    std::ifstream savedRecord(recordPath, std::ios::binary);
    const Bytes record((std::istreambuf_iterator<char>(savedRecord)), std::istreambuf_iterator<char>());
    std::string settingRead = "default";
    const StoredReader settingsRecord{
        "settings record", record,
        [&](const Bytes& bytes) {
            writeFile(recordPath, bytes);
            CAppDataLocal store("V-BitFlip", "Audio Plug-Ins", "ZDR-330");
            const std::string read = CAppData::readString(&store, recordName, CString("default")).toStdString();
            if (read == "default")
                return false;
            settingRead = read;
            return true;
        },
        [&] { return settingRead; }};

    LogCapture quiet; // the stores log each damaged record they pass over
    for (const StoredReader* reader : {&hostState, &presetFile, &bankFile, &settingsRecord}) {
        ASSERT_FALSE(reader->saved.empty()) << reader->name;
        flipEveryBit(*reader);
    }
}

} // namespace
