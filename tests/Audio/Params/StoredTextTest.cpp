// Text inside stored records (presets, banks, lists of banks, data lists and
// the parameter values that carry them): valid UTF-8 of every length reads
// and writes back as the same bytes; a record holding a malformed sequence,
// wherever it stands, is refused with an error that names the record, and
// the record that was read into keeps what it held.

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "support/StreamBytes.h"
#include "support/Utf8Cases.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// A record that holds `text` at one place, written out byte by byte.
Bytes presetWith(const std::string& name, const std::string& key)
{
    return Bytes().str(name).u32(1).str(key).u32(3).raw("val");
}

Bytes bankWith(const std::string& name, const std::string& key)
{
    return Bytes().str(name).u32(1).bytes(presetWith("v03a:P", key));
}

Bytes dataListWith(const std::string& text)
{
    return Bytes().u32(1).u32(1).u32(1).str(text);
}

// Runs one record type: reads bytes into the record it keeps, and writes it.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    virtual CError* read(const std::string& bytes) = 0;
    virtual std::string write() = 0;
};

template<typename Record> class ReaderOf : public RecordReader {
public:
    using Read = std::function<CError*(Record&, CInputStream&)>;
    using Write = std::function<CError*(const Record&, COutputStream&)>;
    ReaderOf(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

    CError* read(const std::string& bytes) override
    {
        CMemoryReader in = readerOf(bytes);
        return read_(record_, in);
    }
    std::string write() override
    {
        return written([&](COutputStream& out) { return write_(record_, out); });
    }

private:
    Record record_;
    Read read_;
    Write write_;
};

struct Place {
    const char* name;
    // The record with `text` at this place.
    std::function<Bytes(const std::string&)> record;
    // The reader of that record.
    std::function<std::unique_ptr<RecordReader>()> reader;
    // The source of the record's reader, which its error names.
    const char* source;
};

// The reader of a record type that reads and writes, and of one that loads
// and saves.
template<typename Record> std::unique_ptr<RecordReader> readWriteReader()
{
    return std::make_unique<ReaderOf<Record>>([](Record& r, CInputStream& in) { return r.read(in); },
                                              [](const Record& r, COutputStream& out) { return r.write(out); });
}

template<typename Record> std::unique_ptr<RecordReader> loadSaveReader()
{
    return std::make_unique<ReaderOf<Record>>([](Record& r, CInputStream& in) { return r.load(in); },
                                              [](const Record& r, COutputStream& out) { return r.save(out); });
}

struct TextStorage : CAudioParamStorage {
    TextStorage() { resetLayout({1, ParamDataType::kString, false, false}); }
};

const std::vector<Place>& places()
{
    static const std::vector<Place> all = {
        {"preset name", [](const std::string& t) { return presetWith(t, "key"); }, readWriteReader<CAudioPreset>,
         "Audio/Params/CAudioPreset("},
        {"preset key", [](const std::string& t) { return presetWith("v03a:P", t); }, readWriteReader<CAudioPreset>,
         "Audio/Params/CAudioPreset("},
        {"bank name", [](const std::string& t) { return bankWith(t, "key"); }, readWriteReader<CAudioPresetBank>,
         "Audio/Params/CAudioPresetBank("},
        {"key in a bank", [](const std::string& t) { return bankWith("Bank", t); }, readWriteReader<CAudioPresetBank>,
         "Audio/Params/CAudioPresetBank("},
        {"key in a list of banks", [](const std::string& t) { return Bytes().u32(1).bytes(bankWith("", t)); },
         readWriteReader<CAudioPresetBankList>, "Audio/Params/CAudioPresetBankList("},
        {"text item", dataListWith, loadSaveReader<CAudioParamData>, "Audio/Params/CAudioParamData("},
        {"text value of a parameter",
         [](const std::string& t) { return Bytes().u32(1).u32(1).u32(1).u32(1).bytes(dataListWith(t)).u32(1).u32(1); },
         loadSaveReader<TextStorage>, "Audio/Params/CAudioParamStorage("},
    };
    return all;
}

TEST(StoredText, ValidSequencesOfEveryLengthRoundTripInEveryRecord)
{
    for (const Place& place : places()) {
        for (const ValidUtf8Case& c : validUtf8()) {
            SCOPED_TRACE(std::string(place.name) + ": " + c.name);
            const std::string bytes = place.record("t" + c.bytes + "t").data;
            std::unique_ptr<RecordReader> reader = place.reader();
            ASSERT_OK(reader->read(bytes));
            EXPECT_EQ(reader->write(), bytes);
        }
    }
}

TEST(StoredText, MalformedTextIsRefusedAndTheRecordKeepsItsContent)
{
    for (const Place& place : places()) {
        std::unique_ptr<RecordReader> reader = place.reader();
        const std::string good = place.record("good").data;
        ASSERT_OK(reader->read(good));
        for (const Utf8Case& c : malformedUtf8()) {
            for (const Utf8Placement& at : utf8Placements()) {
                SCOPED_TRACE(std::string(place.name) + ": " + c.name + " at the " + at.name);
                CError* error = reader->read(place.record(at.before + c.bytes + at.after).data);
                ASSERT_NE(error, nullptr);
                const std::string text = CError::getText(error).toStdString();
                CError::release(error);
                EXPECT_EQ(text.rfind("Invalid UTF-8 text at byte " + std::to_string(at.before.size()), 0), 0u) << text;
                EXPECT_NE(text.find(place.source), std::string::npos) << text;
                EXPECT_EQ(reader->write(), good);
            }
        }
    }
}

} // namespace
} // namespace zel::test
