// A settings file met damaged as the host loads a session (the editor
// reads its palette cache as it opens): the editor says so as it
// opens, in a window that shows without taking the keyboard from the host
// (the user did nothing in the editor yet, and may be typing in the host);
// a press in the window hands it the keys, and Escape closes it.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Core/CSystem.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Colors/CPaletteCache.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "ZdrProduct.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Render ticks a notice may take to open.
constexpr int kNoticeTicks = 250;

class WindowManagerNoticeAtOpenJourney : public JourneyTest {
protected:
    // The host quits and loads the session again on the same settings
    // folder, as a new process does: no record read yet.
    static void restartHost()
    {
        const double scale = editor().contentScale();
        closeSuite();
        const CProductDefinition& product = productDefinition();
        CAppData::shutdown();
        CAppData::startup(product.vendor, product.group, product.product);
        CSharedBankRecord::forgetDecoded();
        openSuite(scale);
    }
    static std::string cacheRecord()
    {
        return CAppData::local()->getPrimaryFolder().toStdString() + CPaletteCache::kRecordName;
    }
};

TEST_F(WindowManagerNoticeAtOpenJourney, ANoticeAsTheEditorOpensLeavesTheKeyboardUntilThePressInIt)
{
    const std::string record = cacheRecord();
    ASSERT_TRUE(CSystem::makeFolders(CAppData::local()->getPrimaryFolder()));
    const std::string aside = record + ".journey";
    std::remove(aside.c_str());
    const bool had = std::rename(record.c_str(), aside.c_str()) == 0;
    // A block of the record's type cut short, as a crashed writer leaves it.
    std::ofstream(record, std::ios::binary | std::ios::trunc) << std::string("adat\x08\0\0\0", 8) << "cut";
    struct Restore {
        std::string record, aside;
        bool had;
        ~Restore()
        {
            std::remove(record.c_str());
            if (had)
                std::rename(aside.c_str(), record.c_str());
            restartHost();
        }
    } restore{record, aside, had};
    restartHost();
    ASSERT_TRUE(editor().isOpen());

    editor().settleUntil([] { return !editor().modalWindow().empty(); }, kNoticeTicks);
    const std::string notice = editor().modalWindow();
    ASSERT_FALSE(notice.empty()) << "the damaged file was not said as the editor opened";
    EXPECT_EQ(editor().attr(notice, "title"), "Settings File Cannot Be Read");
    editor().settleUntil([&] { return editor().isWindowShown(notice); }, kNoticeTicks);
    editor().settle(10);
    CUIPoint origin;
    editor().savePicture("notice-at-open", editor().screen(origin));
    EXPECT_FALSE(editor().hasKeyboard(notice)) << "the message took the keyboard as the editor opened";

    // The user turns to it.
    editor().click(editor().centre(notice + kTitleArea));
    editor().settle(8);
    EXPECT_TRUE(editor().hasKeyboard(notice)) << "a press in the message did not hand it the keys";
    editor().key(PrivateKey::kEscape);
    EXPECT_TRUE(editor().settleUntil([] { return editor().modalWindow().empty(); }, 20)) << "Escape left it open";
    if (!editor().modalWindow().empty())
        editor().closeAsCloseButton(editor().modalWindow());
    editor().forgetClosedWindows();
}

} // namespace
