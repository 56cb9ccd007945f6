// The copy of a shown bank made ahead on the library's worker: a change of
// the bank as it was copied takes it instead of copying the bank, and a
// copy of what the bank no longer holds is never lent.

#include "UI/Presets/CSpareBank.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Platform/CMainLoop.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include "support/CTestMainLoop.h"
#include "support/ZelTest.h"

#include <memory>
#include <string>

namespace zel::test {
namespace {

class SpareBankTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = CMainLoop::setInstance(&loop_);
        CAudioPresetBank* bank = shown_.addBank();
        bank->name = CString("A");
        for (int n = 0; n < 4; ++n)
            bank->addPreset()->name = CString(("p" + std::to_string(n)).c_str());
        banks_.shareBanks(shown_);
    }
    void TearDown() override
    {
        CLibraryStoreQueue::finish();
        CMainLoop::setInstance(previous_);
    }
    // The copies made so far, answered.
    void settle()
    {
        CLibraryStoreQueue::flush();
        loop_.runPending();
    }
    static std::vector<std::string> names(const CAudioPresetBank& bank)
    {
        std::vector<std::string> out{bank.name.toStdString()};
        for (int32_t i = 0; i < bank.count(); ++i)
            out.push_back(bank.preset(i)->name.toStdString());
        return out;
    }

    CTestMainLoop loop_;
    CMainLoop* previous_ = nullptr;
    // What another holder reads, and the list to change.
    CAudioPresetBankList shown_;
    CAudioPresetBankList banks_;
};

TEST_F(SpareBankTest, AChangeOfTheBankAsCopiedTakesTheCopy)
{
    CSpareBank spare;
    spare.prepare(banks_, 0);
    settle();
    const uint64_t stamp = banks_.bankStamp(0);
    ASSERT_TRUE(spare.lend(banks_, 0));
    EXPECT_FALSE(banks_.isBankShared(0));
    EXPECT_NE(banks_.bank(0), shown_.bank(0));
    EXPECT_EQ(banks_.bankStamp(0), stamp);
    EXPECT_EQ(names(*banks_.bank(0)), names(*shown_.bank(0)));
    // Lent once.
    EXPECT_FALSE(spare.lend(banks_, 0));
}

TEST_F(SpareBankTest, ACopyOfWhatTheBankNoLongerHoldsIsNotLent)
{
    struct Case {
        const char* label;
        bool changedBeforeAnswer; // the bank changed while the copy was made
    };
    for (const Case c : {Case{"changed after the copy came", false}, Case{"changed before it came", true}}) {
        SCOPED_TRACE(c.label);
        CAudioPresetBankList banks;
        banks.shareBanks(shown_);
        CSpareBank spare;
        spare.prepare(banks, 0);
        if (c.changedBeforeAnswer) {
            banks.editBank(0)->name = CString("B");
            spare.prepare(banks, 0);
        }
        settle();
        if (!c.changedBeforeAnswer)
            banks.editBank(0)->name = CString("B");
        // Whatever was made, the list as it is now holds its own bank.
        EXPECT_FALSE(spare.lend(banks, 0));
        EXPECT_EQ(banks.bank(0)->name.toStdString(), "B");
    }
}

} // namespace
} // namespace zel::test
