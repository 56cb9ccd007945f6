// The preset rows kept by bank stamp: a preset edit made on the GUI thread
// keys the one preset it touches, and the rows it keeps are those a whole
// keying of the bank gives.

#include "UI/Presets/CPresetKeys.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "UI/Presets/CSharedBankRecord.h"

#include "support/ZelTest.h"

#include <memory>
#include <string>

namespace zel::test {
namespace {

using Kind = CBankListEdit::Kind;
using Place = CBankListEdit::Place;

// Bank "A": presets "p0".."p3" (one value each, its number), then "p1" again
// with other values.
std::shared_ptr<CAudioPresetBankList> library()
{
    auto banks = std::make_shared<CAudioPresetBankList>();
    CAudioPresetBank* bank = banks->addBank();
    bank->name = CString("A");
    for (const int n : {0, 1, 2, 3, 1}) {
        CAudioPreset* preset = bank->addPreset();
        preset->name = CString(("p" + std::to_string(n)).c_str());
        preset->values.set(CString("gain"), CBuffer(reinterpret_cast<const uint8_t*>(&n), sizeof n));
    }
    // Both "p1" presets were given the same gain bytes (n = 1), so this extra entry on the fifth
    // preset, index 4, is what sets their values apart.
    bank->editPreset(4)->values.set(CString("more"), CBuffer());
    return banks;
}

// Keeps the rows of bank "A" of `banks` as the worker does.
void keepRows(const CAudioPresetBankList& banks)
{
    // The rows are filed under the stamp the bank has at this moment, so a later lookup has to ask
    // with that same stamp to find them.
    CPresetKeys::keep(banks.bankStamp(0),
                      std::make_shared<const CListIdentity::CRows>(CPresetKeys::keyBank(*banks.bank(0))));
}

class PresetKeysTest : public ::testing::Test {
protected:
    // GoogleTest runs this even when an ASSERT ends the test body early, so the clean-up does not
    // depend on the body reaching its end.
    void TearDown() override { CSharedBankRecord::forgetDecoded(); }
};

TEST_F(PresetKeysTest, APresetEditKeepsTheRowsAWholeKeyingGives)
{
    CAudioPreset values;
    values.name = CString("new");
    // Two bytes, without the terminating zero: a length no int-sized gain in the library has, so
    // the new values differ from those of every preset there.
    values.values.set(CString("gain"), CBuffer(reinterpret_cast<const uint8_t*>("zz"), 2));
    struct Case {
        const char* label;
        Kind kind;
        Place place;
        int32_t preset; // the anchor's index in bank "A"
        const char* name;
    };
    // Anchors 1 and 4 are both named "p1", so the cases reach each of the two presets that share a
    // name.
    const Case cases[] = {
        {"added first", Kind::AddPreset, Place::Start, 2, "new"},
        {"added last", Kind::AddPreset, Place::End, 2, "new"},
        {"added before", Kind::AddPreset, Place::Before, 2, "new"},
        {"added after the second p1", Kind::AddPreset, Place::After, 4, "new"},
        {"replaced with a name", Kind::ReplacePreset, Place::End, 4, "p9"},
        {"replaced, name kept", Kind::ReplacePreset, Place::End, 1, ""},
        {"renamed", Kind::RenamePreset, Place::End, 3, "p7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::shared_ptr<CAudioPresetBankList> shown = library();
        keepRows(*shown);
        CAudioPresetBankList banks;
        // The rows were kept through `shown`, but the edit works on `banks`; the non-null check on
        // `before` below shows that they are found through the sharing list too.
        banks.shareBanks(*shown);
        CBankListEdit edit;
        edit.kind = c.kind;
        edit.bank = CBankListEdit::bankRef(banks, 0);
        edit.preset = CBankListEdit::presetRef(*banks.bank(0), c.preset);
        edit.place = c.place;
        edit.name = CString(c.name);
        edit.values = &values;
        // This has to run ahead of apply(), while the bank still has the stamp and presets its
        // rows were kept for.
        const CPresetKeys::CShared before = CPresetKeys::beforeEdit(banks, edit);
        ASSERT_NE(before, nullptr);
        const CBankListEdit::CResult result = edit.apply(banks);
        // Without this check, an edit that did nothing would leave the old rows in place and the
        // comparison below would pass for the wrong reason.
        ASSERT_TRUE(result.changed);
        CPresetKeys::afterEdit(before, banks, c.kind, result);
        // The stamp is read again after the edit, so the lookup is for the bank as it now stands.
        const CPresetKeys::CShared kept = CPresetKeys::find(banks.bankStamp(0));
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(*kept == CPresetKeys::keyBank(*banks.bank(0)));
    }
}

TEST_F(PresetKeysTest, AnEditOfABankNotKeyedOrOfNoOnePresetKeepsNothing)
{
    struct Case {
        const char* label;
        Kind kind;
        bool keyedBefore;
    };
    // The last two banks are keyed beforehand, so finding nothing for them comes from the kind of
    // edit and not from a lack of rows to start with.
    const Case cases[] = {
        {"a preset added to a bank not keyed", Kind::AddPreset, false},
        {"a preset deleted", Kind::DeletePreset, true},
        {"the bank sorted", Kind::SortBank, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::shared_ptr<CAudioPresetBankList> shown = library();
        if (c.keyedBefore)
            keepRows(*shown);
        CAudioPresetBankList banks;
        banks.shareBanks(*shown);
        CAudioPreset values;
        CBankListEdit edit;
        edit.kind = c.kind;
        edit.bank = CBankListEdit::bankRef(banks, 0);
        edit.preset = CBankListEdit::presetRef(*banks.bank(0), 0);
        edit.name = CString("new");
        edit.values = &values;
        // The result is not checked here, as the first case has no rows to hand on; afterEdit()
        // must cope with whatever comes back.
        const CPresetKeys::CShared before = CPresetKeys::beforeEdit(banks, edit);
        const CBankListEdit::CResult result = edit.apply(banks);
        // Sorting does change the bank: its names run p0, p1, p2, p3, p1, so the last one is out
        // of order.
        ASSERT_TRUE(result.changed);
        CPresetKeys::afterEdit(before, banks, c.kind, result);
        EXPECT_EQ(CPresetKeys::find(banks.bankStamp(0)), nullptr);
    }
}

} // namespace
} // namespace zel::test
