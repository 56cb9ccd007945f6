// A bank added with "+" whose name is typed and never entered: whatever
// goes first, the Preset Manager's window, the editor or the whole effect,
// the bank is stored with the name typed so far, and when the host ends the
// effect it is on disk by the time terminate() returns (a host may end its
// process right after it).

#include "Journey/PresetManagerJourney.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CRecordLock.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "ZdrProduct.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// What goes before the name's Return.
enum class Goes {
    ManagerWindow, // the Preset Manager closed with its title bar's close
    Editor,        // the host closes its plug-in window (the view released)
    Effect,        // the host ends the effect, another writer holding the record meanwhile
};

// How long another process holds the record while the effect ends: longer
// than the effect's end takes without waiting for the store.
constexpr auto kOtherWriterHolds = std::chrono::milliseconds(2000);

class TypedBankNameJourney : public PresetManagerJourney {
protected:
    // The banks' names in the record as a new process reads it from disk.
    static Rows storedBankNames()
    {
        CAppDataLocal store(productDefinition().vendor, productDefinition().group, productDefinition().product);
        CBuffer content;
        store.readData(CString(test::kSharedBankRecord), content, CAppData::kTypePresetList, /*reload=*/true);
        CAudioPresetBankList banks;
        CMemoryReader in(content.data(), content.size());
        EXPECT_OK(banks.read(in));
        Rows names;
        for (int32_t b = 0; b < banks.count(); ++b)
            names.push_back(banks.bank(b)->name.toStdString());
        return names;
    }
    // "+" under the banks and `name` typed into the box, no Return.
    void addAndType(const std::string& name)
    {
        editor().click(editor().centre(manager_ + ".c.banks.buttons.add"));
        const std::string box = manager_ + kBankList + ".temp-editbox.readout";
        editor().settleUntil([&] { return editor().find(box) != nullptr; }, 40);
        ASSERT_NE(editor().find(box), nullptr) << "no name box";
        editor().type(name);
        editor().settle(4);
    }
};

} // namespace

TEST_F(TypedBankNameJourney, ABankNamedAndNotEnteredKeepsItsNameWhateverGoesFirst)
{
    struct Row {
        const char* label;
        Goes goes;
        const char* name;
    } rows[] = {
        {"the manager's window closes", Goes::ManagerWindow, "Typed Then Window Closed"},
        {"the host closes the plug-in's window", Goes::Editor, "Typed Then Editor Closed"},
        {"the host ends the effect", Goes::Effect, "Typed Then Effect Ended"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_OK(test::writeSharedBanks({{"Bank 01", 2}}));
        ASSERT_FALSE(openManager().empty());
        addAndType(r.name);
        switch (r.goes) {
        case Goes::ManagerWindow:
            closeManager();
            CLibraryStoreQueue::flush();
            break;
        case Goes::Editor:
            reopenEditor();
            CLibraryStoreQueue::flush();
            break;
        case Goes::Effect: {
            // Another process holds the record for a while, so that the
            // store is still on its way when the host ends the effect.
            CRecordLock held;
            ASSERT_OK(held.acquire(
                    CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord)), 0));
            std::thread other([&held] {
                std::this_thread::sleep_for(kOtherWriterHolds);
                held.release();
            });
            editor().close();
            host().close();
            // Read at once: the host may end its process now.
            const Rows stored = storedBankNames();
            other.join();
            EXPECT_EQ(stored, (Rows{"Bank 01", r.name})) << "not on disk when terminate() returned";
            reopenSuite();
            continue;
        }
        }
        EXPECT_EQ(storedBankNames(), (Rows{"Bank 01", r.name}));
    }
}
