// The bank-list record written from what changed: whatever the change, the
// record file is one zlib block "alst" that the record's reader (and plain
// zlib) reads back as the content a whole write makes, and a bank that
// changed never takes bytes kept from before its change.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CPlatform.h"
#include "UI/Presets/CBankListBlock.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using Kind = CBankListEdit::Kind;
using Place = CBankListEdit::Place;
using Library = std::vector<std::pair<std::string, int32_t>>;

// The bytes of a preset's one value, 3 KB unless said, that compress a
// little, different for every bank, preset and `variant`.
CBuffer valueBytes(int32_t bank, int32_t preset, int32_t variant, uint32_t size = 3000)
{
    CBuffer value(size);
    uint32_t x = uint32_t(bank * 7919 + preset * 104729 + variant * 1299709 + 1);
    for (uint32_t i = 0; i < value.size(); ++i) {
        x = x * 1103515245u + 12345u;
        value[i] = uint8_t((x >> 16) % 16);
    }
    return value;
}

void makeLibrary(const Library& library, CAudioPresetBankList& list, uint32_t valueSize = 3000)
{
    list.clear();
    for (size_t b = 0; b < library.size(); ++b) {
        CAudioPresetBank* bank = list.addBank();
        bank->name = CString::fromUtf8(library[b].first);
        for (int32_t p = 0; p < library[b].second; ++p) {
            CAudioPreset* preset = bank->addPreset();
            preset->name = CString::fromUtf8("Preset " + std::to_string(b) + "-" + std::to_string(p));
            preset->values.set(CString("gain"), valueBytes(int32_t(b), p, 0, valueSize));
        }
    }
}

CBuffer contentOf(const CAudioPresetBankList& list)
{
    CWriteSeqBuffer out;
    EXPECT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

// Several pieces to a bank: banks of 200 presets are about 600 KB.
const Library kLibrary = {{"Alpha", 200}, {"Empty", 0}, {"Beta", 200}, {"Gamma", 120}, {"Delta", 200}};
// Shorter, with values of 1.5 KB: the long bank in two pieces or more.
const Library kShortLibrary = {{"Alpha", 60}, {"Empty", 0}, {"Beta", 240}, {"Gamma", 20}, {"Delta", 60}};
constexpr uint32_t kShortValueBytes = 1500;

// A change as a user makes it in the preset manager.
CBankListEdit bankEdit(Kind kind, const char* bank, const char* name = "", Place place = Place::End)
{
    CBankListEdit edit;
    edit.kind = kind;
    edit.bank = {CString(bank), 0};
    edit.name = CString(name);
    edit.place = place;
    return edit;
}

CBankListEdit presetEdit(Kind kind, const char* bank, const char* preset, const char* name = "")
{
    CBankListEdit edit = bankEdit(kind, bank, name, Place::After);
    edit.preset = {CString(preset), 0};
    return edit;
}

class BankListBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        store = CAppData::local();
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        changedRecord = CString::fromUtf8("block-" + test + "-changed");
        wholeRecord = CString::fromUtf8("block-" + test + "-whole");
    }

    // The change committed to the record as the library's worker does.
    void commit(const CString& record, CBankListEdit edit, CBankListEdit::Encoding encoding)
    {
        edit.encoding = encoding;
        CSharedBankList::CShared after;
        CBankListEdit::CResult result;
        ASSERT_OK(edit.commit(store, record, nullptr, after, result));
    }
    // Both records changed alike, one from what changed, one whole.
    void commitBoth(const CBankListEdit& edit)
    {
        commit(changedRecord, edit, CBankListEdit::Encoding::Changed);
        commit(wholeRecord, edit, CBankListEdit::Encoding::Whole);
    }
    // Both records hold `list` (each written as its encoding writes it).
    void replaceBoth(const CAudioPresetBankList& list)
    {
        CBankListEdit all;
        all.kind = Kind::ReplaceAll;
        all.all = &list;
        commitBoth(all);
    }

    CString pathOf(const CString& record) { return CString::concat(store->getPrimaryFolder(), record); }

    CBuffer fileOf(const CString& record)
    {
        CBuffer bytes;
        CFileReader file;
        EXPECT_OK(file.open(pathOf(record), /*readWrite=*/false));
        int64_t size = 0;
        EXPECT_OK(file.getSize(size));
        bytes.setSize(uint32_t(size));
        EXPECT_OK(file.read(bytes.data(), int32_t(size)));
        return bytes;
    }

    // The record's file as the block reader reads it.
    CBuffer storedContent(const CString& record)
    {
        const CBuffer bytes = fileOf(record);
        CMemoryReader block(bytes.data(), bytes.size());
        CBuffer content;
        EXPECT_OK(block.readCompressedData(content, CAppData::kTypePresetList));
        EXPECT_EQ(block.getRemaining(), 0) << "bytes after the block";
        return content;
    }

    // The record's banks as a reader of the process decodes them from its
    // file.
    std::string storedBanks(const CString& record)
    {
        const CBuffer content = storedContent(record);
        CAudioPresetBankList list;
        CMemoryReader in(content.data(), content.size());
        EXPECT_OK(list.read(in));
        return describe(list);
    }

    // Each bank's name and preset count, and a check value of its presets'
    // names and values, as text.
    static std::string describe(const CAudioPresetBankList& list)
    {
        std::string text;
        for (int32_t b = 0; b < list.count(); ++b) {
            const CAudioPresetBank& bank = *list.bank(b);
            uLong sum = crc32(0, nullptr, 0);
            for (int32_t p = 0; p < bank.count(); ++p) {
                CWriteSeqBuffer out;
                EXPECT_OK(bank.preset(p)->write(out));
                CBuffer bytes;
                out.detachData(bytes);
                sum = crc32(sum, bytes.data(), bytes.size());
            }
            text +=
                "[" + bank.name.toStdString() + " " + std::to_string(bank.count()) + " " + std::to_string(sum) + "]";
        }
        return text;
    }

    CAppData* store = nullptr;
    CString changedRecord;
    CString wholeRecord;
};

TEST_F(BankListBlockTest, EveryChangeReadsBackAsTheWholeWriteOfTheSameBanks)
{
    CAudioPreset other;
    other.name = CString("Other");
    other.values.set(CString("gain"), valueBytes(99, 99, 1));
    // The same change twice, each after the one before it.
    const auto twice = [](const CBankListEdit& edit) { return std::vector<CBankListEdit>{edit, edit}; };
    CBankListEdit replaced = presetEdit(Kind::ReplacePreset, "Beta", "Preset 2-100");
    replaced.values = &other;
    CBankListEdit added = presetEdit(Kind::AddPreset, "Gamma", "Preset 3-0", "Added");
    added.values = &other;
    struct Case {
        const char* label;
        std::vector<CBankListEdit> edits;
    };
    const Case cases[] = {
        {"bank added at the start", {bankEdit(Kind::AddBank, "", "New", Place::Start)}},
        {"bank added in the middle", twice(bankEdit(Kind::AddBank, "Beta", "New", Place::Before))},
        {"bank added at the end", {bankEdit(Kind::AddBank, "", "New", Place::End)}},
        {"first bank renamed", {bankEdit(Kind::RenameBank, "Alpha", "Renamed")}},
        {"middle bank renamed", {bankEdit(Kind::RenameBank, "Beta", "Renamed")}},
        {"last bank renamed", {bankEdit(Kind::RenameBank, "Delta", "Renamed")}},
        {"first bank deleted", {bankEdit(Kind::DeleteBank, "Alpha")}},
        {"middle bank deleted", {bankEdit(Kind::DeleteBank, "Beta")}},
        {"last bank deleted", {bankEdit(Kind::DeleteBank, "Delta")}},
        {"empty bank deleted", {bankEdit(Kind::DeleteBank, "Empty")}},
        {"preset's values replaced", {replaced}},
        {"preset added", twice(added)},
        {"preset renamed", {presetEdit(Kind::RenamePreset, "Delta", "Preset 4-59", "Renamed")}},
        {"preset deleted", {presetEdit(Kind::DeletePreset, "Alpha", "Preset 0-0")}},
        {"bank sorted", {bankEdit(Kind::SortBank, "Gamma")}},
        {"every bank deleted",
         {bankEdit(Kind::DeleteBank, "Alpha"), bankEdit(Kind::DeleteBank, "Empty"), bankEdit(Kind::DeleteBank, "Beta"),
          bankEdit(Kind::DeleteBank, "Gamma"), bankEdit(Kind::DeleteBank, "Delta")}},
        {"a bank added to none",
         {bankEdit(Kind::DeleteBank, "Alpha"), bankEdit(Kind::DeleteBank, "Empty"), bankEdit(Kind::DeleteBank, "Beta"),
          bankEdit(Kind::DeleteBank, "Gamma"), bankEdit(Kind::DeleteBank, "Delta"),
          bankEdit(Kind::EnsureBank, "", "Only")}},
    };
    CAudioPresetBankList library;
    makeLibrary(kShortLibrary, library, kShortValueBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        replaceBoth(library);
        // Another change first, so that the change is made on banks that
        // the last write of the record holds.
        commitBoth(bankEdit(Kind::RenameBank, "Gamma", "Gamma"));
        for (const CBankListEdit& edit : c.edits)
            commitBoth(edit);
        const CBuffer changed = storedContent(changedRecord);
        EXPECT_TRUE(changed == storedContent(wholeRecord));
        EXPECT_EQ(storedBanks(changedRecord), storedBanks(wholeRecord));
    }
}

TEST_F(BankListBlockTest, TheRecordFileIsOneZlibBlockOfTypeAlstThatPlainZlibInflates)
{
    CAudioPresetBankList library;
    makeLibrary(kLibrary, library);
    replaceBoth(library);
    commitBoth(presetEdit(Kind::RenamePreset, "Beta", "Preset 2-5", "Renamed"));
    const CBuffer file = fileOf(changedRecord);
    ASSERT_GT(file.size(), 12u + 6u);
    // [a l s t][u32 size][u32 Adler-32 of the size's bytes][zlib stream]
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), 4), "alst");
    uint32_t size = 0;
    uint32_t check = 0;
    std::memcpy(&size, file.data() + 4, 4);
    std::memcpy(&check, file.data() + 8, 4);
    EXPECT_EQ(check, uint32_t(adler32(1, file.data() + 4, 4)));
    const CBuffer expected = storedContent(wholeRecord);
    ASSERT_EQ(size, expected.size());
    CBuffer inflated(size);
    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = const_cast<Bytef*>(file.data() + 12);
    zs.avail_in = file.size() - 12;
    zs.next_out = inflated.data();
    zs.avail_out = inflated.size();
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    // The stream ends with its check value, where the file ends.
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u);
    EXPECT_EQ(zs.avail_out, 0u);
    EXPECT_TRUE(inflated == expected);
}

// What the record's block holds, inflated as its reader does.
CBuffer blockContent(const CBankListBlock& block, const CBuffer& content)
{
    CWriteSeqBuffer out;
    EXPECT_OK(block.writeBlock(content, out));
    CBuffer bytes;
    out.detachData(bytes);
    CMemoryReader in(bytes.data(), bytes.size());
    CBuffer read;
    EXPECT_OK(in.readCompressedData(read, CAppData::kTypePresetList));
    return read;
}

TEST_F(BankListBlockTest, ABankChangedInPlaceNeverTakesTheBytesOfItsFormerSelf)
{
    // Each change keeps the bank's name and preset count, and its values'
    // sizes: the bytes change, nothing else does.
    struct Case {
        const char* label;
        std::function<void(CAudioPresetBankList&)> change;
    };
    const Case cases[] = {
        {"one value of the middle bank",
         [](CAudioPresetBankList& list) {
             list.editBank(2)->editPreset(100)->values.set(CString("gain"), valueBytes(2, 100, 7));
         }},
        {"a preset's name, as long as before",
         [](CAudioPresetBankList& list) { list.editBank(0)->editPreset(3)->name = CString("Preset 0-X"); }},
        {"two presets swapped",
         [](CAudioPresetBankList& list) {
             CAudioPresetBank& bank = *list.editBank(4);
             const CAudioPreset first = *bank.preset(10);
             *bank.editPreset(10) = *bank.preset(11);
             *bank.editPreset(11) = first;
         }},
        {"the last value back to what an earlier change made",
         [](CAudioPresetBankList& list) {
             list.editBank(3)->editPreset(119)->values.set(CString("gain"), valueBytes(3, 119, 0));
         }},
    };
    CAudioPresetBankList list;
    makeLibrary(kLibrary, list);
    const CAppData* owner = store;
    const CString record("in-place");
    CAppData::CSharedContent current;
    // The record as this process wrote it last.
    const auto write = [&](const CAudioPresetBankList& banks, size_t* packed) {
        CBankListBlock block;
        CBuffer content;
        EXPECT_OK(block.encode(owner, record, current, banks, kMaxZlibBlockSize, content));
        EXPECT_TRUE(content == contentOf(banks));
        EXPECT_TRUE(blockContent(block, content) == contentOf(banks));
        if (packed != nullptr)
            *packed = block.packedCount();
        current = CAppData::shareContent(std::move(content));
        block.keep(current);
        return block.pieceCount();
    };
    write(list, nullptr);
    list.editBank(3)->editPreset(119)->values.set(CString("gain"), valueBytes(3, 119, 5));
    write(list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change(list);
        size_t packed = 0;
        const size_t pieces = write(list, &packed);
        // What changed alone was compressed again.
        EXPECT_GT(packed, 0u);
        EXPECT_LE(packed, 3u) << "of " << pieces;
    }
    CBankListBlock::forget();
}

// A process's first write of a long library compresses every piece (on a
// busy machine, seconds of one thread's share): the pool's workers compress
// them beside the writer's thread, each piece on its own, and the block
// reads back as the banks.
TEST_F(BankListBlockTest, AFirstWritePacksItsPiecesOnThePoolsWorkersBesideTheWritersThread)
{
    if (CPlatform::usableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: the writer's thread packs alone";
    CAudioPresetBankList list;
    makeLibrary(kLibrary, list);
    CBankListBlock block;
    CBuffer content;
    const uint64_t tasksBefore = CWorkerThreadPool::tasksAdded();
    ASSERT_OK(block.encode(store, CString("first-write"), nullptr, list, kMaxZlibBlockSize, content));
    EXPECT_GT(CWorkerThreadPool::tasksAdded(), tasksBefore) << "pieces handed to the pool's workers";
    EXPECT_GT(block.pieceCount(), 2u);
    EXPECT_EQ(block.packedCount(), block.pieceCount()) << "a first write packs every piece";
    EXPECT_TRUE(content == contentOf(list));
    EXPECT_TRUE(blockContent(block, content) == contentOf(list));
}

TEST_F(BankListBlockTest, AChangeAfterAnotherProcessWroteTheRecordKeepsThatProcesssBanks)
{
    CAudioPresetBankList library;
    makeLibrary(kLibrary, library);
    replaceBoth(library);
    // Another process changes a preset in place (name, count and sizes as
    // before) and writes the record whole.
    CAudioPresetBankList theirs;
    theirs.shareBanks(library);
    theirs.editBank(2)->editPreset(50)->values.set(CString("gain"), valueBytes(2, 50, 3));
    CWriteSeqBuffer block;
    ASSERT_OK(block.writeCompressedData(contentOf(theirs), CAppData::kTypePresetList));
    CBuffer file;
    block.detachData(file);
    for (const CString& record : {changedRecord, wholeRecord}) {
        ASSERT_OK(CFileWriter::writeWhole(pathOf(record), file.data(), int32_t(file.size())));
        store->reloadIfChanged(record, CAppData::kTypePresetList);
    }
    commitBoth(bankEdit(Kind::RenameBank, "Delta", "Mine"));
    EXPECT_TRUE(storedContent(changedRecord) == storedContent(wholeRecord));
    CAudioPresetBankList expected;
    expected.shareBanks(theirs);
    expected.editBank(4)->name = CString("Mine");
    EXPECT_EQ(storedBanks(changedRecord), describe(expected));
}

} // namespace
} // namespace zel::test
