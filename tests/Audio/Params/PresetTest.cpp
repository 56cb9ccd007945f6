// Presets, banks and lists of banks: stream forms, failed reads, resources,
// sorting and the routing check.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CCompressedBlock.h"
#include "Core/StreamFixtures.h"
#include "support/PresetValueBytes.h"
#include "support/StoredParamValue.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// The length is passed on its own, so a value holding zero bytes, as stored parameter values may,
// is taken whole rather than cut at the first zero.
CBuffer bufferOf(const std::string& s)
{
    return CBuffer(s.data(), uint32_t(s.size()));
}

// The value a float parameter of element size 1 stores.
std::string parameterValue(const char* definition, std::vector<double> values)
{
    return storedParamValue(definition, std::move(values));
}

// Serialises the preset through its own write. The tests compare these bytes before and after an
// operation, because equal bytes cover the name, the entry count and each key and value in one
// check.
std::string presetByteString(const CAudioPreset& p)
{
    return written([&](COutputStream& out) { return p.write(out); });
}

std::string bankByteString(const CAudioPresetBank& b)
{
    return written([&](COutputStream& out) { return b.write(out); });
}

// Entries go in one by one through set, so the order of the list says nothing about the stored
// order. The key order test below relies on that by listing its keys out of order.
CAudioPreset preset(const char* name, std::initializer_list<std::pair<const char*, std::string>> entries = {})
{
    CAudioPreset p;
    p.name = name;
    for (const auto& [key, value] : entries)
        p.values.set(CString(key), bufferOf(value));
    return p;
}

// Names in bank order, so one comparison checks both which presets are there and how they are
// arranged.
std::vector<std::string> names(const CAudioPresetBank& bank)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < bank.count(); ++i)
        out.push_back(bank.preset(i)->name.toStdString());
    return out;
}

// --- presets

TEST(Preset, EntriesAreWrittenInAscendingKeyOrder)
{
    // The keys are listed out of order on purpose. Ascending order compares code units:
    // "instance-name" comes first since 'n' is below 'o', and "io-params.group-names" precedes
    // "io-params.grouping" since '-' (0x2D) is below 'i' (0x69).
    const CAudioPreset p =
        preset("v03a:Test", {{"io-params.grouping", "g"}, {"instance-name", "n"}, {"io-params.group-names", "gn"}});
    // The stream form is the name, a 32-bit entry count, then for each entry the key string, a
    // 32-bit value length and the raw value bytes.
    Bytes stream;
    stream.str("v03a:Test").u32(3);
    stream.str("instance-name").u32(1).raw("n");
    stream.str("io-params.group-names").u32(2).raw("gn");
    stream.str("io-params.grouping").u32(1).raw("g");
    const std::string expected = stream.data;
    EXPECT_EQ(presetByteString(p), expected);
}

TEST(Preset, BypassEntryOfAFloatParameter)
{
    const std::string value = parameterValue("audio.modMain.bypass-enable", {0.0});
    // The exact size matters because the length is written into the stream ahead of the value, and
    // the checks below are built on it.
    EXPECT_EQ(value.size(), 59u);
    CAudioPreset p = preset("v03a:Default", {{"bypass-enable", value}});
    const std::string bytes = presetByteString(p);
    const size_t header = 4 + 12 + 4; // name string and entry count
    // The single entry takes 4 + 13 bytes for the key string, 4 for the value length and 59 for
    // the value: 17 + 4 + 59 = 80.
    EXPECT_EQ(bytes.size() - header, 80u);
    EXPECT_EQ(bytes.substr(header), Bytes().str("bypass-enable").u32(59).raw(value).data);
}

TEST(Preset, ReadKeepsTheLastValueOfADuplicatedKey)
{
    // The count says three, but "k" comes twice, so the set ends up with two entries and "k" holds
    // "22". A repeated key is accepted, not treated as an error.
    const Bytes b = Bytes().str("dup").u32(3).str("k").u32(1).raw("1").str("other").u32(0).str("k").u32(2).raw("22");
    CMemoryReader in = readerOf(b.data);
    // The preset starts with a name and an entry that the stream lacks. A successful read replaces
    // both instead of merging into what was there.
    CAudioPreset p = preset("old", {{"stale", "x"}});
    ASSERT_OK(p.read(in));
    EXPECT_EQ(p.name, CString("dup"));
    EXPECT_EQ(p.values.count(), 2u);
    EXPECT_EQ(*storedBytes(p.values, CString("k")), bufferOf("22"));
    EXPECT_FALSE(p.values.contains(CString("stale")));
}

TEST(Preset, FailedReadLeavesThePresetAsItWas)
{
    const CAudioPreset original = preset("kept", {{"a", "1"}});
    const std::string before = presetByteString(original);
    // Each stream breaks off or lies at a different point, and each has a readable name "x". A
    // read that assigned the name as soon as it was decoded would therefore show up in the byte
    // comparison.
    const Bytes cases[] = {
        Bytes().str("x").u32(2).str("k").u32(1).raw("1"),    // second entry missing
        Bytes().str("x").u32(1).str("k").u32(1000).raw("1"), // value longer than the rest
        Bytes().str("x").u32(0x80000000u),                   // count beyond the stream
        Bytes().str("x"),                                    // no count
    };
    for (const Bytes& b : cases) {
        // A fresh copy for each case keeps the damage of one failed read from being carried into
        // the next.
        CAudioPreset p = original;
        CMemoryReader in = readerOf(b.data);
        CError* error = p.read(in);
        EXPECT_NE(error, nullptr);
        // A failed read hands its error to the caller, who has to release it.
        CError::release(error);
        EXPECT_EQ(presetByteString(p), before);
    }
}

TEST(Preset, EntryCountIsBoundedWhereTheStreamCannotTell)
{
    // This input cannot say how many bytes are left, so the count cannot be weighed against the
    // stream and the fixed limit has to catch it: 65536 + 1 = 65537. Without that limit a few
    // bytes could ask for storage of any size.
    BytesInput in(Bytes().str("x").u32(CAudioPreset::kMaxStoredEntries + 1).data, /*knowsRemaining=*/false);
    CAudioPreset p;
    EXPECT_ERROR(p.read(in), "Count 65537 in a stored record exceeds the limit 65536.");
}

// --- banks

TEST(PresetBank, StreamFormAndRoundTrip)
{
    // One preset with an entry and one without cover both shapes. The second is written as its
    // name followed by a zero count, with nothing after it.
    CAudioPresetBank bank;
    bank.name = "Bank";
    bank.appendCopy(preset("v03a:A", {{"k", "v"}}));
    bank.addPreset()->name = "v03a:B";
    const std::string expected =
        Bytes().str("Bank").u32(2).str("v03a:A").u32(1).str("k").u32(1).raw("v").str("v03a:B").u32(0).data;
    EXPECT_EQ(bankByteString(bank), expected);
    CAudioPresetBank back;
    CMemoryReader in = readerOf(expected);
    ASSERT_OK(back.read(in));
    // Comparing the rewritten bytes, rather than single fields, also catches a part that is read
    // but not kept.
    EXPECT_EQ(bankByteString(back), expected);
}

// The bank's count is taken as signed: 0x80000000 is -2147483648 and 0xFFFFFFFF is -1, and both
// mean no presets. A preset's entry count differs, as the same 0x80000000 there makes the read
// fail.
TEST(PresetBank, CountBelowOneReadsAsEmpty)
{
    for (uint32_t count : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        CAudioPresetBank bank;
        // The bank holds a preset beforehand, so a read that merely skipped the loop without
        // emptying the bank would fail the count check.
        bank.addPreset();
        const Bytes b = Bytes().str("Empty").u32(count);
        CMemoryReader in = readerOf(b.data);
        ASSERT_OK(bank.read(in));
        EXPECT_EQ(bank.count(), 0) << count;
        EXPECT_EQ(bank.name, CString("Empty"));
    }
}

TEST(PresetBank, FailureInTheThirdPresetLeavesTheBankAsItWas)
{
    CAudioPresetBank bank;
    bank.name = "Mine";
    bank.appendCopy(preset("p", {{"a", "1"}}));
    const std::string before = bankByteString(bank);
    // Two complete presets come first. The third promises one entry but ends after its key, with
    // no value length. The bank must therefore gather the presets aside and take them over only
    // once the last has been read.
    const Bytes b = Bytes().str("New").u32(3).str("one").u32(0).str("two").u32(0).str("three").u32(1).str("k");
    CMemoryReader in = readerOf(b.data);
    CError* error = bank.read(in);
    EXPECT_NE(error, nullptr);
    CError::release(error);
    EXPECT_EQ(bankByteString(bank), before);
}

TEST(PresetBank, PresetCountBeyondTheStreamIsRefusedBeforeAnyPresetIsMade)
{
    CAudioPresetBank bank;
    // The smallest preset takes 8 bytes, an empty name's 4-byte length and a 4-byte entry count,
    // so 0x7FFFFFFF presets need at least 2147483647 * 8 = 17179869176 bytes. The product does not
    // fit in 32 bits and has to be formed in a wider type, or it would wrap and could pass the
    // check.
    const Bytes b = Bytes().str("B").u32(0x7FFFFFFF);
    CMemoryReader in = readerOf(b.data);
    EXPECT_ERROR(bank.read(in), "Record of 17179869176 bytes exceeds the 0 bytes left in the stream.");
    // With the remaining length unknown the byte comparison is not possible, and the fixed preset
    // limit applies instead.
    BytesInput unknown(Bytes().str("B").u32(CAudioPresetBank::kMaxStoredPresets + 1).data, /*knowsRemaining=*/false);
    EXPECT_ERROR(bank.read(unknown), "Count 65537 in a stored record exceeds the limit 65536.");
}

TEST(PresetBank, SortByNameIgnoresCaseOfEightBitUnits)
{
    CAudioPresetBank bank;
    bank.name = "Sorted";
    // The literal is split after \x80 because a hex escape takes as many hex digits as follow, and
    // the letter 'a' would otherwise be read as part of it. Compared with case, "Bass" would come
    // before "acoustic", as 'B' is 0x42 and 'a' is 0x61.
    for (const char* name : {"drum",
                             "\xC4\x80"
                             "a",
                             "Bass", "acoustic", "b"})
        bank.addPreset()->name = CString::fromUtf8(name);
    CAudioPresetBank sorted;
    // The destination holds a preset already, which the sort has to replace rather than append to.
    sorted.addPreset();
    bank.sortByName(sorted);
    // U+0100 is above every 8-bit unit and stays as it is.
    EXPECT_EQ(names(sorted),
              (std::vector<std::string>{"acoustic", "b", "Bass", "drum",
                                        "\xC4\x80"
                                        "a"}));
    EXPECT_EQ(sorted.name, CString("Sorted"));
    // Sorting a bank into itself.
    bank.sortByName(bank);
    // Source and destination were the same bank here, so the sort must not empty its destination
    // before it has taken the presets from the source.
    EXPECT_EQ(names(bank), names(sorted));
}

// The ways a bank's presets reach another bank without being copied.
struct CShareCase {
    const char* label;
    // A plain function pointer is enough because the lambdas below capture nothing. It gives both
    // operations one argument order, although copyPresets is called on the destination and
    // sortByName on the source.
    void (*copy)(const CAudioPresetBank& source, CAudioPresetBank& destination);
};

const CShareCase kShareCases[] = {
    {"copyPresets", [](const CAudioPresetBank& source, CAudioPresetBank& destination) {
         destination.copyPresets(source);
     }},
    {"sortByName", [](const CAudioPresetBank& source, CAudioPresetBank& destination) {
         source.sortByName(destination);
     }},
};

TEST(PresetBank, CopiesSharePresetsUntilOneIsEdited)
{
    for (const CShareCase& c : kShareCases) {
        SCOPED_TRACE(c.label);
        // The source is on the heap so that it can be destroyed partway through the test while the
        // copy lives on.
        auto source = std::make_unique<CAudioPresetBank>();
        // The names "p" and "q" are already in sorted order, so an index means the same preset in
        // both banks whether the case copies or sorts.
        source->appendCopy(preset("p", {{"k", "v"}}));
        source->appendCopy(preset("q", {{"k", "w"}}));
        CAudioPresetBank copy;
        // The copy starts with three presets, more than the source has, so the surplus must go as
        // well as the first two being replaced.
        copy.resize(3);
        c.copy(*source, copy);
        ASSERT_EQ(copy.count(), 2);
        // Shared: the same presets, not copies of them.
        for (int32_t i = 0; i < copy.count(); ++i)
            EXPECT_EQ(copy.preset(i), source->preset(i)) << "preset " << i;

        // An edit in the copy copies that preset alone, once.
        CAudioPreset* edited = copy.editPreset(0);
        // While a preset is shared, editPreset has to hand out a separate one. Writing to the
        // shared preset would change the source as well.
        EXPECT_NE(edited, source->preset(0));
        edited->values.set(CString("k"), bufferOf("changed"));
        edited->name = "a";
        // After the first edit the copy is the only holder, so asking again returns the same
        // preset. Pointers from earlier calls thus stay usable while the preset is not shared
        // anew.
        EXPECT_EQ(copy.editPreset(0), edited);
        EXPECT_EQ(copy.preset(1), source->preset(1));
        EXPECT_EQ(names(*source), (std::vector<std::string>{"p", "q"}));
        EXPECT_EQ(*storedBytes(source->preset(0)->values, CString("k")), bufferOf("v"));
        EXPECT_EQ(*storedBytes(copy.preset(0)->values, CString("k")), bufferOf("changed"));

        // An edit in the source leaves the copy as it was.
        source->editPreset(1)->name = "b";
        // Preset "q" was still shared when the source renamed its own to "b". The source had to
        // split off its version, which leaves the old one with the copy.
        EXPECT_EQ(names(copy), (std::vector<std::string>{"a", "q"}));

        // The copy outlives the bank it shared presets with.
        const CAudioPreset* kept = copy.preset(1);
        source.reset();
        EXPECT_EQ(copy.preset(1), kept);
        EXPECT_EQ(copy.editPreset(1), kept) << "its last holder changes it in place";
        EXPECT_EQ(*storedBytes(copy.preset(1)->values, CString("k")), bufferOf("w"));
        copy.resize(0);
        EXPECT_EQ(copy.count(), 0);
    }
}

// --- lists of banks

TEST(PresetBankList, StreamFormAndEmptyCounts)
{
    CAudioPresetBankList list;
    list.addBank()->appendCopy(preset("ZLMT:Soft"));
    list.addBank()->name = "second";
    const std::string bytes = written([&](COutputStream& out) { return list.write(out); });
    // A list has no name of its own: the stream begins with the bank count. The first bank was
    // never named and is written with an empty string, which still takes its length field.
    EXPECT_EQ(bytes, Bytes().u32(2).str("").u32(1).str("ZLMT:Soft").u32(0).str("second").u32(0).data);
    CAudioPresetBankList back;
    CMemoryReader in = readerOf(bytes);
    ASSERT_OK(back.read(in));
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.bank(0)->preset(0)->name, CString("ZLMT:Soft"));

    // 0xFFFFFFFF is -1 as a signed count and reads as an empty list. The target still holds the
    // two banks from the first read, so this also shows that they are dropped.
    const Bytes negative = Bytes().u32(0xFFFFFFFFu);
    CMemoryReader in2 = readerOf(negative.data);
    ASSERT_OK(back.read(in2));
    EXPECT_EQ(back.count(), 0);
}

TEST(PresetBankList, FailedReadKeepsTheList)
{
    CAudioPresetBankList list;
    list.addBank()->name = "kept";
    // Bank "one" is complete, while "two" ends before its preset count. The complete bank must not
    // reach the list either.
    const Bytes b = Bytes().u32(2).str("one").u32(0).str("two");
    CMemoryReader in = readerOf(b.data);
    CError* error = list.read(in);
    EXPECT_NE(error, nullptr);
    CError::release(error);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.bank(0)->name, CString("kept"));
}

// Sharing works on two levels. editBank gives this list its own bank, whose presets are still the
// shared ones, and editPreset then splits off the one preset about to change. Changing one preset
// in a large bank therefore costs one preset copy.
TEST(PresetBankList, AnEditedSharedBankCopiesOnlyThePresetItChanges)
{
    CAudioPresetBankList shown;
    CAudioPresetBank* bank = shown.addBank();
    bank->name = "Bank";
    for (const char* name : {"p0", "p1", "p2"})
        bank->appendCopy(preset(name, {{"k", name}}));
    // Another holder, as the library's worker holds the banks it stores.
    CAudioPresetBankList held;
    held.shareBanks(shown);
    // The other holder's bytes are taken before any edit, to prove later that nothing reached it.
    const std::string heldBytes = written([&](COutputStream& out) { return held.write(out); });

    CAudioPresetBank* own = shown.editBank(0);
    ASSERT_NE(own, held.bank(0));
    for (int32_t i = 0; i < own->count(); ++i)
        EXPECT_EQ(own->preset(i), held.bank(0)->preset(i)) << "preset " << i << " was copied";
    own->editPreset(1)->values.set(CString("k"), bufferOf("changed"));
    // The second call finds the preset already split off by the line above, so both changes land
    // in the same preset.
    own->editPreset(1)->name = "renamed";

    EXPECT_EQ(written([&](COutputStream& out) { return held.write(out); }), heldBytes);
    EXPECT_EQ(own->preset(0), held.bank(0)->preset(0));
    EXPECT_EQ(own->preset(2), held.bank(0)->preset(2));
    EXPECT_EQ(names(*own), (std::vector<std::string>{"p0", "renamed", "p2"}));
    EXPECT_EQ(*storedBytes(own->preset(1)->values, CString("k")), bufferOf("changed"));
}

// --- resources

class PresetResource : public ::testing::Test {
protected:
    // A file holding one zlib block of the given identifier.
    std::string blockFile(const char* file, uint32_t id, const std::string& payload)
    {
        // Each caller passes a different file name, since the tests share one temporary directory.
        const std::string path = ::testing::TempDir() + file;
        const std::string bytes =
            written([&](COutputStream& out) { return out.writeCompressedData(bufferOf(payload), id); });
        // Binary mode keeps line ends in the compressed data from being translated. The stream is
        // a temporary, so it is flushed and closed at the end of this statement, before the path
        // is returned for reading.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(PresetResource, ReadsThePresetOfAnAprsBlock)
{
    const std::string path =
        blockFile("zel-preset.cpf", blockId("aprs"), presetByteString(preset("v03a:File", {{"k", "v"}})));
    CAudioPreset p;
    ASSERT_OK(p.readResource(CString::fromUtf8(path)));
    EXPECT_EQ(p.name, CString("v03a:File"));
}

TEST_F(PresetResource, BlockIdentifierIsChecked)
{
    CAudioPresetBank bank;
    bank.name = "Bank";
    const std::string bankFile = blockFile("zel-bank.cbf", blockId("abnk"), bankByteString(bank));
    CAudioPreset p;
    // The message shows identifiers as numbers, with the first character in the lowest byte:
    // "aprs" is 0x73727061 = 1936879713 and "abnk" is 0x6B6E6261 = 1802396257.
    EXPECT_ERROR(p.readResource(CString::fromUtf8(bankFile)),
                 "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
    CAudioPresetBank read;
    ASSERT_OK(read.readResource(CString::fromUtf8(bankFile)));
    EXPECT_EQ(read.name, CString("Bank"));
    // The payload is whatever the refused read left in p. Its content does not matter, because the
    // identifier is expected to stop the read.
    const std::string presetFile = blockFile("zel-preset2.cpf", blockId("aprs"), presetByteString(p));
    EXPECT_ERROR(read.readResource(CString::fromUtf8(presetFile)),
                 "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");
    EXPECT_EQ(read.name, CString("Bank"));
}

// --- routing check

TEST(PresetRouting, CheckRoutingCases)
{
    using Entries = std::initializer_list<std::pair<const char*, std::string>>;
    const std::string garbage = "\x05";
    const struct {
        const char* name;
        // The list only refers to its elements. Aggregate initialisation keeps them alive as long
        // as the cases array; with a constructor on this struct they would be gone before the loop
        // runs.
        Entries entries;
        bool plain, midSide, sideChain; // results without either, with mid/side, with side chain
    } cases[] = {
        {"no routing entries", {}, true, true, true},
        {"mid/side pair", {{"ms-pairs", parameterValue("m", {0, 1})}}, false, true, false},
        {"no mid/side pair", {{"ms-pairs", parameterValue("m", {0, 0.4})}}, true, true, true},
        {"identity side chain", {{"sidechain", parameterValue("s", {0, 1, 2})}}, true, true, true},
        {"crossed side chain", {{"sidechain", parameterValue("s", {1, 0})}}, false, false, true},
        {"side-chain mute", {{"sidechain-mute", parameterValue("s", {0, 1})}}, false, false, true},
        {"no side-chain mute", {{"sidechain-mute", parameterValue("s", {0, 0})}}, true, true, true},
        {"undecodable entries", {{"ms-pairs", garbage}, {"sidechain", garbage}}, true, true, true},
        {"empty group", {{"sidechain", parameterValue("s", {})}}, true, true, true},
    };
    // The two flags say what the caller allows, mid/side first and side chain second. A preset
    // passes when it uses nothing beyond that: {0, 1, 2} maps each channel to itself and passes
    // anywhere, while {1, 0} needs the side chain. Values that cannot be decoded count as no
    // routing, so they pass too.
    for (const auto& c : cases) {
        CAudioPreset p = preset("r", c.entries);
        EXPECT_EQ(CAudioPreset::checkRouting(p.values, false, false), c.plain) << c.name;
        EXPECT_EQ(CAudioPreset::checkRouting(p.values, true, false), c.midSide) << c.name;
        EXPECT_EQ(CAudioPreset::checkRouting(p.values, false, true), c.sideChain) << c.name;
    }
    // Mid/side in use fails even with a side chain unless mid/side is allowed.
    CAudioPreset both =
        preset("r", {{"ms-pairs", parameterValue("m", {1})}, {"sidechain", parameterValue("s", {1, 0})}});
    // This preset needs both features, so either flag alone is not enough.
    EXPECT_FALSE(CAudioPreset::checkRouting(both.values, false, true));
    EXPECT_FALSE(CAudioPreset::checkRouting(both.values, true, false));
    EXPECT_TRUE(CAudioPreset::checkRouting(both.values, true, true));
}

} // namespace
} // namespace zel::test
