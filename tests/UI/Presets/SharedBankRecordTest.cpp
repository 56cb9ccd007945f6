// The bank-list record reader: what each read gives follows the record's
// bytes as they are now, however often the same bytes were read before,
// and the banks a reader changes are its own.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Audio/Params/CAudioPresetStored.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CListIdentity.h"
#include "UI/Presets/CPresetKeys.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {
namespace {

using Result = CSharedBankRecord::Result;

// A bank as a test sees it: its name, then each preset as "name=value" of
// its one value "gain".
using Bank = std::vector<std::string>;
using Banks = std::vector<Bank>;

CBuffer bytesOf(const Banks& banks)
{
    CAudioPresetBankList list;
    for (const Bank& spec : banks) {
        CAudioPresetBank* bank = list.addBank();
        bank->name = CString(spec.front().c_str());
        for (size_t i = 1; i < spec.size(); ++i) {
            const size_t eq = spec[i].find('=');
            CAudioPreset* preset = bank->addPreset();
            preset->name = CString(spec[i].substr(0, eq).c_str());
            const std::string value = spec[i].substr(eq + 1);
            preset->values.set(CString("gain"), CBuffer(value.data(), uint32_t(value.size())));
        }
    }
    CWriteSeqBuffer out;
    EXPECT_EQ(list.write(out), nullptr);
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

Banks banksOf(const CAudioPresetBankList& list)
{
    Banks out;
    for (int32_t b = 0; b < list.count(); ++b) {
        const CAudioPresetBank& bank = *list.bank(b);
        Bank spec{bank.name.toStdString()};
        for (int32_t i = 0; i < bank.count(); ++i) {
            const CAudioPreset& preset = *bank.preset(i);
            const auto gain = preset.values.find(CString("gain"));
            const std::string value = !gain ? std::string("-")
                                            : std::string(reinterpret_cast<const char*>(gain->data()), gain->size());
            spec.push_back(preset.name.toStdString() + "=" + value);
        }
        out.push_back(spec);
    }
    return out;
}

class SharedBankRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (int i = 0; i < 3; ++i)
            names[i] = "record-" + test + "-" + std::to_string(i);
    }
    void write(int record, const CBuffer& bytes)
    {
        CAppData::local()->writeData(CString(names[record].c_str()), bytes, nullptr, CAppData::kTypePresetList);
    }
    // Reads a record into `banks`; the result, the error's absence checked.
    Result read(int record, CSharedBankList& banks, bool expectError = false)
    {
        Result result = Result::Missing;
        CError* err = CSharedBankRecord::read(CAppData::local(), CString(names[record].c_str()), false, banks, result);
        EXPECT_EQ(err != nullptr, expectError);
        CError::release(err);
        return result;
    }
    Banks readBanks(int record)
    {
        CSharedBankList banks;
        EXPECT_EQ(read(record, banks), Result::Read);
        return banksOf(banks.list());
    }

    std::string names[3];
};

const Banks kFirst = {{"Mine", "Warm=1", "Bright=2"}, {"Other", "Flat=0"}};
const Banks kSecond = {{"Mine", "Warm=1", "Bright=3"}, {"Other", "Flat=0"}};
const Banks kThird = {{"Solo", "Only=9"}};

TEST_F(SharedBankRecordTest, EachReadFollowsTheRecordsBytesAsTheyAreNow)
{
    // A sequence of writes and reads over three records, more than the
    // reader keeps decoded: every read gives what its record holds then.
    struct Step {
        int record;
        const Banks* written; // nullptr: read only
        const Banks* expected;
    };
    const Step steps[] = {
        {0, &kFirst, &kFirst},   {0, nullptr, &kFirst},   {1, &kFirst, &kFirst},
        {0, &kSecond, &kSecond}, {1, nullptr, &kFirst},   {2, &kThird, &kThird},
        {0, nullptr, &kSecond},  {1, nullptr, &kFirst},   {2, nullptr, &kThird},
        {0, &kFirst, &kFirst},   {2, &kSecond, &kSecond}, {1, nullptr, &kFirst},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        if (step.written != nullptr)
            write(step.record, bytesOf(*step.written));
        EXPECT_EQ(readBanks(step.record), *step.expected);
    }
}

TEST_F(SharedBankRecordTest, ChangesToTheBanksOneReaderGotReachNoOtherReader)
{
    write(0, bytesOf(kFirst));
    CSharedBankList first;
    ASSERT_EQ(read(0, first), Result::Read);
    CSharedBankList untouched;
    ASSERT_EQ(read(0, untouched), Result::Read);
    // Readers of the same bytes share one decoding until one changes it.
    EXPECT_EQ(&first.list(), &untouched.list());
    CAudioPresetBankList& mine = first.edit();
    mine.editBank(0)->name = CString("Renamed");
    mine.editBank(0)->editPreset(1)->values.set(CString("gain"), CBuffer("7", 1));
    mine.editBank(1)->removePreset(0);
    mine.removeBank(1);
    EXPECT_EQ(readBanks(0), kFirst);
    EXPECT_EQ(banksOf(untouched.list()), kFirst);

    // And the other way: a later reader's changes leave the earlier one's.
    CSharedBankList second;
    ASSERT_EQ(read(0, second), Result::Read);
    second.edit().clear();
    EXPECT_EQ(readBanks(0), kFirst);
    EXPECT_EQ(banksOf(first.list()), (Banks{{"Renamed", "Warm=1", "Bright=7"}}));
    EXPECT_EQ(banksOf(untouched.list()), kFirst);
}

TEST_F(SharedBankRecordTest, AChangeCopiesTheBankItChangesAloneAndSharesTheOthers)
{
    write(0, bytesOf(kFirst));
    const auto ref = [](const char* name) { return CBankListEdit::CItemRef{CString(name), 0}; };
    struct Case {
        const char* label;
        CBankListEdit::Kind kind;
        const char* bank;
        const char* preset;
        int32_t gone; // the bank of those before that is held no longer (copied or deleted); -1: none
        Banks after;
    };
    const Case cases[] = {
        {"bank added", CBankListEdit::Kind::AddBank, "Mine", "", -1,
         {{"New"}, {"Mine", "Warm=1", "Bright=2"}, {"Other", "Flat=0"}}},
        {"bank renamed", CBankListEdit::Kind::RenameBank, "Other", "", 1,
         {{"Mine", "Warm=1", "Bright=2"}, {"New", "Flat=0"}}},
        {"bank deleted", CBankListEdit::Kind::DeleteBank, "Mine", "", 0, {{"Other", "Flat=0"}}},
        {"bank sorted", CBankListEdit::Kind::SortBank, "Mine", "", 0,
         {{"Mine", "Bright=2", "Warm=1"}, {"Other", "Flat=0"}}},
        {"preset added", CBankListEdit::Kind::AddPreset, "Mine", "Warm", 0,
         {{"Mine", "New=-", "Warm=1", "Bright=2"}, {"Other", "Flat=0"}}},
        {"preset renamed", CBankListEdit::Kind::RenamePreset, "Other", "Flat", 1,
         {{"Mine", "Warm=1", "Bright=2"}, {"Other", "New=0"}}},
        {"preset deleted", CBankListEdit::Kind::DeletePreset, "Mine", "Bright", 0,
         {{"Mine", "Warm=1"}, {"Other", "Flat=0"}}},
        {"preset of a bank that is gone", CBankListEdit::Kind::DeletePreset, "Gone", "Bright", -1, kFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSharedBankList untouched;
        ASSERT_EQ(read(0, untouched), Result::Read);
        CSharedBankList changed;
        ASSERT_EQ(read(0, changed), Result::Read);
        CBankListEdit edit;
        edit.kind = c.kind;
        edit.bank = ref(c.bank);
        edit.preset = ref(c.preset);
        edit.place = CBankListEdit::Place::Before;
        edit.name = CString("New");
        edit.apply(changed.edit());
        EXPECT_EQ(banksOf(changed.list()), c.after);
        EXPECT_EQ(banksOf(untouched.list()), kFirst);
        // The bank changed has a stamp no bank before the change had.
        if (c.gone >= 0 && c.kind != CBankListEdit::Kind::DeleteBank) {
            for (int32_t b = 0; b < untouched.count(); ++b) {
                EXPECT_NE(changed.list().bankStamp(c.gone), untouched.list().bankStamp(b));
            }
        }
        // Every bank the change left is the very bank the reader before it
        // holds: nothing but the changed bank was copied.
        for (int32_t b = 0; b < untouched.count(); ++b) {
            const CAudioPresetBank* before = untouched.bank(b);
            bool shared = false;
            for (int32_t a = 0; a < changed.count(); ++a)
                if (changed.bank(a) == before) {
                    shared = true;
                    // And it is known to be unchanged.
                    EXPECT_EQ(changed.list().bankStamp(a), untouched.list().bankStamp(b)) << "bank " << b;
                }
            EXPECT_EQ(shared, b != c.gone) << "bank " << b;
        }
    }
}

TEST_F(SharedBankRecordTest, AStoredChangeStartsFromTheBanksTheReadersShareNotFromANewDecoding)
{
    write(0, bytesOf(kFirst));
    CSharedBankList reader;
    ASSERT_EQ(read(0, reader), Result::Read);
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::RenameBank;
    edit.bank = CBankListEdit::CItemRef{CString("Other"), 0};
    edit.name = CString("New");
    CSharedBankList::CShared after;
    CBankListEdit::CResult result;
    ASSERT_EQ(edit.commit(CAppData::local(), CString(names[0].c_str()), nullptr, after, result), nullptr);
    ASSERT_NE(after, nullptr);
    const Banks changed = {{"Mine", "Warm=1", "Bright=2"}, {"New", "Flat=0"}};
    EXPECT_EQ(banksOf(*after), changed);
    // The bank it left is the readers' very bank, known unchanged: the
    // library was not decoded again, nor is it held twice.
    EXPECT_EQ(after->bank(0), reader.bank(0));
    EXPECT_EQ(after->bankStamp(0), reader.list().bankStamp(0));
    EXPECT_EQ(readBanks(0), changed);
    EXPECT_EQ(banksOf(reader.list()), kFirst);
}

TEST_F(SharedBankRecordTest, ADamagedRecordLeavesTheBanksAndAMissingOneReadsAsMissing)
{
    write(0, bytesOf(kFirst));
    CSharedBankList banks;
    ASSERT_EQ(read(0, banks), Result::Read);
    CBuffer damaged = bytesOf(kSecond);
    damaged.resize(damaged.size() - 3);
    write(0, damaged);
    EXPECT_EQ(read(0, banks, /*expectError=*/true), Result::Damaged);
    EXPECT_EQ(banksOf(banks.list()), kFirst);
    // Damaged again, read again: never taken for the banks read before.
    EXPECT_EQ(read(0, banks, /*expectError=*/true), Result::Damaged);
    write(0, bytesOf(kFirst));
    EXPECT_EQ(readBanks(0), kFirst);
    CSharedBankList none;
    EXPECT_EQ(read(1, none), Result::Missing);
    EXPECT_EQ(none.count(), 0);
}

// A record as another process changes it: a reader's work follows what
// changed. The banks whose bytes stayed are the very banks read before,
// known unchanged; the changed one is read anew, its values left as stored
// until they are used.
TEST_F(SharedBankRecordTest, ARecordReadAgainSharesTheBanksWhoseBytesDidNotChange)
{
    const Banks before = {{"Mine", "Warm=1", "Bright=2"}, {"Other", "Flat=0"}, {"Third", "T=3"}};
    const Banks after = {{"Mine", "Warm=1", "Bright=2"}, {"Other", "Flat=7"}, {"Third", "T=3"}};
    write(0, bytesOf(before));
    CSharedBankList first;
    ASSERT_EQ(read(0, first), Result::Read);
    write(0, bytesOf(after));
    CSharedBankList second;
    ASSERT_EQ(read(0, second), Result::Read);
    ASSERT_EQ(second.count(), 3);
    EXPECT_TRUE(second.bank(1)->preset(0)->values.isStoredOnly());
    EXPECT_EQ(banksOf(second.list()), after);
    EXPECT_EQ(banksOf(first.list()), before);
    for (const int32_t kept : {0, 2}) {
        EXPECT_EQ(second.bank(kept), first.bank(kept)) << "bank " << kept;
        EXPECT_EQ(second.list().bankStamp(kept), first.list().bankStamp(kept)) << "bank " << kept;
    }
    EXPECT_NE(second.bank(1), first.bank(1));
    EXPECT_NE(second.list().bankStamp(1), first.list().bankStamp(1));
}

// Damage in one bank's values, the other banks unchanged: the record is
// refused whole, as before, the banks read before stay, and the next good
// version still shares them.
TEST_F(SharedBankRecordTest, DamageInOneBanksValuesRefusesTheRecordWhole)
{
    const Banks before = {{"Mine", "Warm=1"}, {"Other", "Flat=0"}};
    write(0, bytesOf(before));
    CSharedBankList banks;
    ASSERT_EQ(read(0, banks), Result::Read);
    const CAudioPresetBank* mine = banks.bank(0);
    const Banks after = {{"Mine", "Warm=1"}, {"Other", "Flat=5"}};
    CBuffer damaged = bytesOf(after);
    // The key of the changed bank's value, not UTF-8 any more.
    const std::string text(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    const size_t key = text.find("gain", text.find("Flat"));
    ASSERT_NE(key, std::string::npos);
    damaged.data()[key + 2] = 0xFF;
    write(0, damaged);
    EXPECT_EQ(read(0, banks, /*expectError=*/true), Result::Damaged);
    EXPECT_EQ(banksOf(banks.list()), before);
    write(0, bytesOf(after));
    EXPECT_EQ(read(0, banks), Result::Read);
    EXPECT_EQ(banksOf(banks.list()), after);
    EXPECT_EQ(banks.bank(0), mine);
}

// A preset's row key from its values as stored is the key of its decoded
// values, whatever their keys: a list keyed before and after a change
// follows the chosen row.
TEST_F(SharedBankRecordTest, PresetKeysOfStoredValuesAreThoseOfTheirDecodedValues)
{
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = CString("B");
    const std::vector<std::vector<std::pair<std::string, std::string>>> presets = {
        {},
        {{"", ""}},
        {{"a", "1"}, {"ab", std::string("\0\xff", 2)}, {"gain", std::string(40, 'x')}},
        {{"caf\xc3\xa9", "1"}},
        {{"\xce\xb1", "2"}, {"k", ""}},
    };
    for (const auto& entries : presets) {
        CAudioPreset* preset = bank->addPreset();
        preset->name = CString("p");
        for (const auto& [key, value] : entries)
            preset->values.set(CString::fromUtf8(key), CBuffer(value.data(), uint32_t(value.size())));
    }
    CWriteSeqBuffer out;
    ASSERT_EQ(list.write(out), nullptr);
    CBuffer bytes;
    out.detachData(bytes);
    CAudioPresetBankList stored;
    CAudioPresetStored::CSpans spans;
    ASSERT_EQ(CAudioPresetStored::readList(std::make_shared<const CBuffer>(std::move(bytes)), {}, stored, spans),
              nullptr);
    ASSERT_EQ(stored.count(), 1);
    ASSERT_EQ(stored.bank(0)->count(), int32_t(presets.size()));
    for (int32_t p = 0; p < bank->count(); ++p) {
        const CListIdentity::CKey key = CListIdentity::presetKey(*stored.bank(0)->preset(p));
        EXPECT_EQ(key, CListIdentity::presetKey(*bank->preset(p))) << "preset " << p;
        EXPECT_TRUE(stored.bank(0)->preset(p)->values == bank->preset(p)->values) << "preset " << p;
        EXPECT_EQ(key, CListIdentity::presetKey(*stored.bank(0)->preset(p))) << "preset " << p << ", decoded";
    }
}

// The library's worker reads the record as the editor opens, whether or not
// a list ever shows it: names only, no preset's values decoded, no bank
// keyed. After a change of banks read before, the changed bank alone is
// keyed there, before a manager shows it.
TEST_F(SharedBankRecordTest, TheWorkersFirstReadDecodesNoValuesAndKeysNoBank)
{
    CSharedBankRecord::forgetDecoded();
    write(0, bytesOf(kFirst));
    const CString name(names[0].c_str());
    bool decoded = false;
    uint64_t generation = CAppData::kNoGeneration;
    ASSERT_EQ(CSharedBankRecord::decodeCached(CAppData::local(), name, decoded, generation), nullptr);
    ASSERT_TRUE(decoded);
    CSharedBankList first;
    ASSERT_EQ(read(0, first), Result::Read);
    ASSERT_EQ(first.count(), 2);
    for (int32_t b = 0; b < first.count(); ++b) {
        EXPECT_EQ(CPresetKeys::find(first.list().bankStamp(b)), nullptr) << "bank " << b;
        for (int32_t p = 0; p < first.bank(b)->count(); ++p)
            EXPECT_TRUE(first.bank(b)->preset(p)->values.isStoredOnly()) << "bank " << b << ", preset " << p;
    }
    write(0, bytesOf(kSecond));
    ASSERT_EQ(CSharedBankRecord::decodeCached(CAppData::local(), name, decoded, generation), nullptr);
    ASSERT_TRUE(decoded);
    CSharedBankList second;
    ASSERT_EQ(read(0, second), Result::Read);
    ASSERT_EQ(second.count(), 2);
    const CPresetKeys::CShared changed = CPresetKeys::find(second.list().bankStamp(0));
    ASSERT_NE(changed, nullptr);
    EXPECT_TRUE(*changed == CPresetKeys::keyBank(*second.bank(0)));
    EXPECT_EQ(second.bank(1), first.bank(1));
    EXPECT_EQ(CPresetKeys::find(second.list().bankStamp(1)), nullptr);
    EXPECT_TRUE(second.bank(1)->preset(0)->values.isStoredOnly());
}

TEST_F(SharedBankRecordTest, AReadKeepsTheRecordsBytesOnceWithTheStore)
{
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    // Values above the pool's largest block: what the read takes for them,
    // and for the record's bytes, is seen on the system heap.
    constexpr uint32_t kValueBytes = 64 * 1024;
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = CString("Long");
    for (int i = 0; i < 8; ++i) {
        CAudioPreset* preset = bank->addPreset();
        preset->name = CString::fromInt(i);
        CBuffer value(kValueBytes);
        for (uint32_t b = 0; b < kValueBytes; ++b)
            value[b] = uint8_t(b * 7 + uint32_t(i));
        preset->values.set(CString("gain"), value);
    }
    CWriteSeqBuffer out;
    ASSERT_EQ(list.write(out), nullptr);
    CBuffer bytes;
    out.detachData(bytes);
    write(0, bytes);

    CSharedBankList banks;
    Result result = Result::Missing;
    SystemHeapCounter::begin();
    CError* err = CSharedBankRecord::read(CAppData::local(), CString(names[0].c_str()), false, banks, result);
    const int64_t taken = SystemHeapCounter::bytes();
    SystemHeapCounter::end();
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(result, Result::Read);
    ASSERT_EQ(banks.count(), 1);
    ASSERT_EQ(banks.bank(0)->count(), 8);
    // The store holds the record's bytes already, and the reader keeps them
    // with it, not a copy; the values stay as stored there until used.
    EXPECT_LT(taken, int64_t(kValueBytes));
    // Decoded when used: they take the record's size once.
    SystemHeapCounter::begin();
    for (int32_t i = 0; i < banks.bank(0)->count(); ++i)
        EXPECT_EQ(banks.bank(0)->preset(i)->values.count(), 1u);
    const int64_t decoded = SystemHeapCounter::bytes();
    SystemHeapCounter::end();
    EXPECT_GE(decoded, int64_t(8 * kValueBytes));
    EXPECT_LT(decoded, int64_t(bytes.size()) * 3 / 2);
}

// In a child process: the application's teardown, then the pool released
// as it is last of all, then the process's static destructors, as a module
// unloads. Nothing the reader keeps may point into the pool by then: a bank
// list read afterwards reads no freed memory, and no static destructor
// gives back a block of the released pool.
TEST_F(SharedBankRecordTest, NothingKeptOutlivesThePoolAtTheTeardown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write(0, bytesOf(kFirst));
    EXPECT_EXIT(
        {
            // As the product's start-up registers it.
            if (CError* error = CApplication::addExitHandler(CSharedBankRecord::forgetDecoded)) {
                CError::release(error);
                std::_Exit(3);
            }
            {
                CSharedBankList banks;
                const bool read = this->read(0, banks) == Result::Read && banks.count() == 2;
                CSharedBankList none;
                if (!read || none.count() != 0)
                    std::_Exit(1);
            }
            CApplication::staticExit();
            memPoolShutdown();
            CSharedBankList after;
            std::exit(after.count() == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zel::test
