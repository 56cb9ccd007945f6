// A place the window manager imposed is not the user's: the Preset Manager
// at content scale 3 (1500 x 1020 pixels, nearly the screen) is held on the
// screen by a window manager when it opens; closed there without the user
// moving it, its record stays the place chosen for it, and it opens again
// where it opened before. A move the user makes is still kept.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "support/ZelTest.h"

#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kManagerRecord[] = "winpos-plugin-preset-manager";

class WindowManagerHeldPlaceJourneyAt3 : public JourneyTest {
public:
    static void SetUpTestSuite() { openSuite(3.0); }

protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        forgetRecord();
    }
    void TearDown() override
    {
        forgetRecord();
        editor().forgetClosedWindows();
        JourneyTest::TearDown();
    }
    static void forgetRecord() { CAppData::writeString(CAppData::local(), CString(kManagerRecord), CString(), nullptr); }
    static std::string record()
    {
        return CAppData::readString(CAppData::local(), CString(kManagerRecord), CString()).toStdString();
    }
    // Opens the Preset Manager, passes the pointer over it (a window the
    // pointer never crossed stores nothing), and returns its path.
    static std::string openManager()
    {
        const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
        if (manager.empty())
            return manager;
        editor().settle(8);
        editor().moveTo(editor().centre(manager + kTitleArea));
        editor().settle(4);
        editor().park();
        return manager;
    }
};

TEST_F(WindowManagerHeldPlaceJourneyAt3, AWindowHeldOnTheScreenKeepsItsRecordAndPlace)
{
    std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    const CViewRect first = editor().rect(manager);
    CUIPoint origin;
    editor().savePicture("held-place-first", editor().screen(origin));
    editor().closeAsCloseButton(manager);
    const std::string stored = record();
    ASSERT_FALSE(stored.empty()) << "nothing was stored";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        manager = openManager();
        ASSERT_FALSE(manager.empty());
        const CViewRect again = editor().rect(manager);
        EXPECT_NEAR(again.x, first.x, 0.5) << "it opened elsewhere";
        EXPECT_NEAR(again.y, first.y, 0.5) << "it opened elsewhere";
        editor().closeAsCloseButton(manager);
        EXPECT_EQ(record(), stored) << "a place the user did not choose was stored";
    }
}

} // namespace
