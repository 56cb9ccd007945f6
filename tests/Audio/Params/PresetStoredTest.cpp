// Bank lists read where their bytes lie: the presets' values kept as stored
// until used give what the list reader's decoding gives, damaged bytes are
// refused as the list reader refuses them, and a list read again shares the
// banks whose bytes did not change.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Audio/Params/CAudioPresetStored.h"
#include "Core/CMemoryReader.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zel::test::stored_lists {
namespace {

// The size comes from the string, not from a terminator, so zero bytes in a value are kept.
CBuffer bufferOf(const std::string& s)
{
    return CBuffer(s.data(), uint32_t(s.size()));
}

std::string presetByteString(const CAudioPreset& p)
{
    return written([&](COutputStream& out) { return p.write(out); });
}

// readStored lets go of its own pointer when it returns, while the values read from these bytes
// are decoded later.
std::shared_ptr<const CBuffer> contentOf(const std::string& bytes)
{
    return std::make_shared<const CBuffer>(bytes.data(), uint32_t(bytes.size()));
}

std::string listBytes(const CAudioPresetBankList& list)
{
    return written([&](COutputStream& out) { return list.write(out); });
}

// A preset of entries given as they lie: the count, then each key and value.
Bytes presetOf(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> entries)
{
    // Entries go out just as given, neither sorted nor merged, which is what lets a case hold keys
    // out of order or twice. {"a", "1"} becomes the key, the length 1 and the byte '1'.
    Bytes b;
    b.str(name).u32(uint32_t(entries.size()));
    for (const auto& [key, value] : entries)
        b.str(key).u32(uint32_t(value.size())).raw(value);
    return b;
}

Bytes bankOf(const std::string& name, std::initializer_list<Bytes> presets)
{
    // The count is taken from the presets given, so it agrees with what follows. Cases that need a
    // false count write their bytes by hand.
    Bytes b;
    b.str(name).u32(uint32_t(presets.size()));
    for (const Bytes& preset : presets)
        b.bytes(preset);
    return b;
}

Bytes listOf(std::initializer_list<Bytes> banks)
{
    Bytes b;
    b.u32(uint32_t(banks.size()));
    for (const Bytes& bank : banks)
        b.bytes(bank);
    return b;
}

// The length is given because the text starts with a zero byte; without it the string would end
// there and be empty.
const std::string kBinary("\0\x01\xff\x80 z", 6);

// Lists whose presets cover the edges of the form: no entries, empty keys
// and values, keys out of order and twice, 8-bit and wide keys, names in
// other scripts, empty banks and banks whose count is below 1.
struct ValidCase {
    const char* what;
    std::string bytes;
};
std::vector<ValidCase> validCases()
{
    // "a" is a prefix of "ab", so order and lookup must compare whole keys, and the 300-byte value
    // has a length that does not fit in one byte.
    const Bytes plain = presetOf("Warm", {{"a", "1"}, {"ab", kBinary}, {"gain", std::string(300, 'g')}});
    // As signed 32-bit numbers the counts 0x80000000 and 0xFFFFFFFF are -2147483648 and -1, and
    // both readers must accept them. The accented key fits 8-bit characters (U+00E9), the Greek
    // one does not (U+03B1). "ber" is a literal of its own because 'b' and 'e' are hex digits and
    // would be drawn into the escape before them.
    return {
        {"no banks", Bytes().u32(0).data},
        {"a bank count below 1", Bytes().u32(0x80000000u).data},
        {"an empty bank", listOf({bankOf("", {})}).data},
        {"a preset count below 1", listOf({Bytes().str("B").u32(0xFFFFFFFFu)}).data},
        {"a preset without entries", listOf({bankOf("B", {presetOf("", {})})}).data},
        {"an empty key and value", listOf({bankOf("B", {presetOf("p", {{"", ""}})})}).data},
        {"keys in order", listOf({bankOf("B", {plain, plain})}).data},
        {"keys out of order", listOf({bankOf("B", {presetOf("p", {{"b", "2"}, {"a", "1"}})})}).data},
        {"a key twice", listOf({bankOf("B", {presetOf("p", {{"k", "1"}, {"z", ""}, {"k", "22"}})})}).data},
        {"an 8-bit key", listOf({bankOf("B", {presetOf("p", {{"caf\xc3\xa9", "1"}, {"d", "2"}})})}).data},
        {"a wide key", listOf({bankOf("B", {presetOf("p", {{"\xce\xb1", "1"}})})}).data},
        {"names in other scripts",
         listOf({bankOf("\xe6\x97\xa5\xe6\x9c\xac",
                        {presetOf("\xc3\x9c"
                                  "ber",
                                  {{"a", "1"}})})})
             .data},
        {"several banks",
         listOf({bankOf("One", {plain}), bankOf("Two", {}), bankOf("Three", {plain, presetOf("x", {{"q", ""}})})})
             .data},
    };
}

// What one reader made of the bytes. A null `error` means they were accepted; the record is not
// released by this struct, so a test that expects refusals releases it itself.
struct Read {
    CError* error = nullptr;
    CAudioPresetBankList banks;
};

void readEagerly(const std::string& bytes, Read& out)
{
    CMemoryReader in(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    out.error = out.banks.read(in);
}

// With no `earlier` given there is nothing to share and every bank is read anew. Where the banks
// lay is dropped here; the sharing test calls readList itself to keep it.
void readStored(const std::string& bytes, Read& out, const CAudioPresetStored::CEarlier& earlier = {})
{
    CAudioPresetStored::CSpans spans;
    out.error = CAudioPresetStored::readList(contentOf(bytes), earlier, out.banks, spans);
}

// Bank and preset names and every preset's values, compared one by one.
void expectSameBanks(const CAudioPresetBankList& stored, const CAudioPresetBankList& eager)
{
    // The counts are asserted because the loops index both lists by the eager one's. A failed
    // assertion leaves only this function, and the calling test goes on.
    ASSERT_EQ(stored.count(), eager.count());
    for (int32_t b = 0; b < eager.count(); ++b) {
        ASSERT_EQ(stored.bank(b)->count(), eager.bank(b)->count()) << "bank " << b;
        EXPECT_EQ(stored.bank(b)->name, eager.bank(b)->name);
        for (int32_t p = 0; p < eager.bank(b)->count(); ++p) {
            const CAudioPreset& s = *stored.bank(b)->preset(p);
            const CAudioPreset& e = *eager.bank(b)->preset(p);
            EXPECT_EQ(s.name, e.name);
            // Looking at the values decodes them, so checks of the stored state have to come
            // before a call to this function.
            EXPECT_TRUE(s.values == e.values) << "bank " << b << ", preset " << p;
            EXPECT_EQ(s.values.count(), e.values.count());
        }
    }
}

TEST(PresetStored, ValuesDecodedOnUseEqualTheListReadersAndWriteTheSameBytes)
{
    for (const ValidCase& c : validCases()) {
        SCOPED_TRACE(c.what);
        Read eager, stored;
        readEagerly(c.bytes, eager);
        ASSERT_OK(eager.error);
        readStored(c.bytes, stored);
        ASSERT_OK(stored.error);
        for (int32_t b = 0; b < stored.banks.count(); ++b)
            for (int32_t p = 0; p < stored.banks.bank(b)->count(); ++p) {
                const CAudioPresetValues& values = stored.banks.bank(b)->preset(p)->values;
                // A preset with entries must still be undecoded after the read. One without
                // entries has nothing to put off and is expected to say false.
                EXPECT_EQ(values.isStoredOnly(), !values.isEmpty());
            }
        // Nothing decoded yet: the stored form writes what the decoded one
        // would.
        EXPECT_EQ(listBytes(stored.banks), listBytes(eager.banks));
        expectSameBanks(stored.banks, eager.banks);
        // Decoded now: the same bytes still.
        EXPECT_EQ(listBytes(stored.banks), listBytes(eager.banks));
    }
}

TEST(PresetStored, AStoredPresetIsCopiedAndChangedAsADecodedOne)
{
    Read stored;
    readStored(listOf({bankOf("B", {presetOf("p", {{"a", "1"}, {"b", "2"}})})}).data, stored);
    ASSERT_OK(stored.error);
    const CAudioPreset& held = *stored.banks.bank(0)->preset(0);
    // Copying alone must not decode: the copy is checked to be stored only, and `held` is found so
    // again further down.
    CAudioPreset copy = held;
    EXPECT_TRUE(copy.values.isStoredOnly());
    // Adding an entry needs the others decoded, giving 2 + 1 = 3 in the copy. `held` must not
    // notice: below it still counts 2 and has no "c".
    copy.values.set(CString("c"), bufferOf("3"));
    EXPECT_FALSE(copy.values.isStoredOnly());
    EXPECT_EQ(copy.values.count(), 3u);
    // Found as stored, then decoded: the same answers.
    for (const bool stored : {true, false}) {
        EXPECT_EQ(held.values.isStoredOnly(), stored);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(held.values.findValue(CString("b"), data, size));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "2");
        EXPECT_FALSE(held.values.findValue(CString("c"), data, size));
        // "ab" begins with the key "a", so a lookup that compared only the shorter length would
        // wrongly find it.
        EXPECT_FALSE(held.values.findValue(CString("ab"), data, size));
        EXPECT_EQ(held.values.count(), 2u);
    }
    // Taking "a" from a, b and c leaves two entries, which must be written as b, then c.
    EXPECT_TRUE(copy.values.remove(CString("a")));
    EXPECT_EQ(presetByteString(copy), Bytes().str("p").u32(2).str("b").u32(1).raw("2").str("c").u32(1).raw("3").data);
}

TEST(PresetStored, PresetsSharedBetweenThreadsDecodeToOneBlock)
{
    Read stored;
    const Bytes preset = presetOf("p", {{"a", std::string(5000, 'a')}, {"b", "2"}});
    readStored(listOf({bankOf("B", {preset})}).data, stored);
    ASSERT_OK(stored.error);
    const CAudioPreset& shared = *stored.banks.bank(0)->preset(0);
    // Sized before the threads start, so the vector never moves and each thread writes an element
    // of its own without a lock.
    std::vector<const uint8_t*> seen(4, nullptr);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back([&shared, &seen, t] { seen[t] = shared.values.at(1).data(); });
    // Joining makes the threads' writes to `seen` visible here; it must come before the
    // comparison.
    for (std::thread& reader : readers)
        reader.join();
    // Equal addresses show that whichever threads met the undecoded values, all ended up with one
    // decoded block and none kept its own.
    for (const uint8_t* data : seen)
        EXPECT_EQ(data, seen[0]);
    EXPECT_EQ(*seen[0], '2');
}

// Every damage refused as the list reader refuses it: each byte of a list
// cut off or overwritten, the outcome of both readers compared.
TEST(PresetStored, DamagedBytesAreRefusedWhereTheListReaderRefusesThem)
{
    const std::string whole =
        listOf({bankOf("One", {presetOf("Warm", {{"a", "1"}, {"gain", kBinary}}), presetOf("", {})}),
                bankOf("Two", {presetOf("x", {{"caf\xc3\xa9", "22"}, {"k", ""}})})})
            .data;
    std::vector<std::pair<std::string, std::string>> cases;
    // Cuts at 0 up to one byte short of the whole, so the undamaged list is not among them.
    for (size_t n = 0; n < whole.size(); ++n)
        cases.emplace_back("cut at " + std::to_string(n), whole.substr(0, n));
    // Four overwrites per byte and one cut per length make five cases for each byte of the list.
    // An overwrite may hit a byte that already has that value, or still give a valid list; then
    // both readers must accept it and agree on the content.
    for (size_t i = 0; i < whole.size(); ++i)
        for (const char b : {'\xff', '\x80', '\x00', '\x7f'}) {
            std::string damaged = whole;
            damaged[i] = b;
            cases.emplace_back("byte " + std::to_string(i) + " = " + std::to_string(uint8_t(b)), damaged);
        }
    int refused = 0;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        Read eager, stored;
        readEagerly(bytes, eager);
        // Read into banks already there: a refusal leaves them.
        readStored(whole, stored);
        ASSERT_OK(stored.error);
        const std::string before = listBytes(stored.banks);
        // `stored.error` is null at this point, as just asserted, so overwriting it loses no
        // record.
        readStored(bytes, stored);
        // What is compared is whether each reader refuses, not the kind of error it gives.
        ASSERT_EQ(stored.error != nullptr, eager.error != nullptr);
        if (eager.error != nullptr) {
            ++refused;
            EXPECT_EQ(listBytes(stored.banks), before);
        } else {
            expectSameBanks(stored.banks, eager.banks);
        }
        CError::release(eager.error);
        CError::release(stored.error);
    }
    // The cuts can account for whole.size() refusals at most, so this passes only if some
    // overwritten bytes were refused too.
    EXPECT_GT(refused, int(whole.size()));
}

TEST(PresetStored, AListReadAgainSharesTheBanksWhoseBytesDidNotChange)
{
    const Bytes a = bankOf("A", {presetOf("p", {{"k", "1"}})});
    const Bytes b = bankOf("B", {presetOf("q", {{"k", "2"}}), presetOf("r", {{"k", "3"}})});
    const Bytes c = bankOf("C", {presetOf("s", {{"k", "4"}})});
    // Differs from `b` in one value of equal length, "5" for "3". The bank's name, size and place
    // stay the same, so only comparing its bytes can tell the two apart.
    const Bytes changedB = bankOf("B", {presetOf("q", {{"k", "2"}}), presetOf("r", {{"k", "5"}})});
    const Bytes added = bankOf("New Bank", {});
    struct Case {
        const char* what;
        std::string now;
        std::vector<int32_t> sharedFrom; // per bank of `now`: the earlier bank, or -1
    };
    // In the last three rows unchanged banks lie at other offsets than before, so sharing cannot
    // go by position. With a bank added in front, for example, new bank 2 must be earlier bank 1.
    const Case cases[] = {
        {"the same bytes", listOf({a, b, c}).data, {0, 1, 2}},
        {"one bank changed", listOf({a, changedB, c}).data, {0, -1, 2}},
        {"a bank added before the others", listOf({added, a, b, c}).data, {-1, 0, 1, 2}},
        {"a bank removed", listOf({a, c}).data, {0, 2}},
        {"banks reordered", listOf({c, a, b}).data, {2, 0, 1}},
    };
    const std::string before = listOf({a, b, c}).data;
    // Held for the whole test, since `from` below carries only a plain pointer to it.
    const auto earlierContent = contentOf(before);
    // Five cases run twice, with the spans of the earlier read and with null in their place, where
    // readList has to find the banks in the earlier bytes again. Both ways must share the same
    // banks.
    for (const bool spansKnown : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (spansKnown ? "" : ", where the banks lay found again"));
            CAudioPresetBankList earlier;
            CAudioPresetStored::CSpans spans;
            // Read afresh for each case: the closing comparison decodes shared banks, which are
            // the same objects as those in `earlier`, and that must not carry over.
            ASSERT_OK(CAudioPresetStored::readList(earlierContent, {}, earlier, spans));
            CAudioPresetStored::CEarlier from{earlierContent.get(), spansKnown ? &spans : nullptr, &earlier};
            Read now, eager;
            readStored(c.now, now, from);
            ASSERT_OK(now.error);
            readEagerly(c.now, eager);
            ASSERT_OK(eager.error);
            ASSERT_EQ(now.banks.count(), int32_t(c.sharedFrom.size()));
            for (int32_t i = 0; i < now.banks.count(); ++i) {
                const int32_t j = c.sharedFrom[size_t(i)];
                SCOPED_TRACE("bank " + std::to_string(i));
                if (j >= 0) {
                    // Compares the bank objects themselves, not their content: an equal copy would
                    // fail. The stamp has to come along with the shared bank.
                    EXPECT_EQ(now.banks.bank(i), earlier.bank(j));
                    EXPECT_EQ(now.banks.bankStamp(i), earlier.bankStamp(j));
                } else {
                    // A changed or added bank must be none of the earlier objects, also when, like
                    // the changed "B", it keeps its name and its first preset.
                    for (int32_t k = 0; k < earlier.count(); ++k)
                        EXPECT_NE(now.banks.bank(i), earlier.bank(k));
                    // Read anew, its values as stored still.
                    if (now.banks.bank(i)->count() > 0) {
                        EXPECT_TRUE(now.banks.bank(i)->preset(0)->values.isStoredOnly());
                    }
                }
            }
            // Comes last because it decodes the values, which the check above needs as stored. It
            // also shows that a shared bank holds what a full read of the new bytes gives.
            expectSameBanks(now.banks, eager.banks);
        }
}

} // namespace
} // namespace zel::test::stored_lists
