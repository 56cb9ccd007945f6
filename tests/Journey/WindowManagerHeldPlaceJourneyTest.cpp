// A place the window manager imposed is not the user's: the Preset Manager
// at content scale 3 (1500 x 1020 pixels, nearly the screen) is held on the
// screen by a window manager when it opens; closed there without the user
// moving it, its record stays the place chosen for it, and it opens again
// where it opened before. So it is when a manager first shows the window
// elsewhere and puts it where it asked to be only after it was mapped. A
// move the user makes is still kept.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/ZelTest.h"

#include "CLateFramingManager.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kManagerRecord[] = "winpos-plugin-preset-manager";
// The host's window low on the screen and to the right: the Preset Manager
// beside the editor is kept on the screen, away from the place chosen for
// it (1600 x 1200 pixels on the X11 passes).
constexpr CUIPoint kHostLowRight{300, 250};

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
    static std::string openManager() { return editor().openWindowPointedAt(kPresetsTitle, kPresetsButton); }
    static void expectAt(const std::string& manager, const CViewRect& at, const char* otherwise)
    {
        const CViewRect now = editor().rect(manager);
        EXPECT_NEAR(now.x, at.x, 0.5) << otherwise;
        EXPECT_NEAR(now.y, at.y, 0.5) << otherwise;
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
        expectAt(manager, first, "it opened elsewhere");
        editor().closeAsCloseButton(manager);
        EXPECT_EQ(record(), stored) << "a place the user did not choose was stored";
    }
}

// A click on the caption (a press and a release, no move) is no move of the
// user's: the window stays where it is held and its record as it was.
TEST_F(WindowManagerHeldPlaceJourneyAt3, AClickOnTheCaptionOfAHeldWindowKeepsItsRecord)
{
    ASSERT_TRUE(editor().moveHostWindow(kHostLowRight));
    std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    const CViewRect first = editor().rect(manager);
    editor().closeAsCloseButton(manager);
    const std::string stored = record();
    ASSERT_FALSE(stored.empty()) << "nothing was stored";

    manager = openManager();
    ASSERT_FALSE(manager.empty());
    editor().click(editor().centre(manager + kTitleArea));
    editor().settle(4);
    expectAt(manager, first, "the click moved it");
    editor().closeAsCloseButton(manager);
    EXPECT_EQ(record(), stored) << "the click stored the place the window is held at";
}

TEST_F(WindowManagerHeldPlaceJourneyAt3, AWindowAManagerPlacesAfterMappingItKeepsItsRecordAndPlace)
{
    ASSERT_TRUE(editor().moveHostWindow(kHostLowRight));
    std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    const CViewRect first = editor().rect(manager);
    editor().closeAsCloseButton(manager);
    const std::string stored = record();
    ASSERT_FALSE(stored.empty()) << "nothing was stored";

    // On a server without a window manager, one of the test's own frames
    // the window late: it goes into a frame at the root's origin, then under
    // its title bar, where it is mapped; the editor reads where it is in
    // between (its position timer), or not.
    for (const bool readBetween : {false, true}) {
        SCOPED_TRACE(readBetween ? "read in the frame's corner" : "not read there");
        forgetRecord(); // opened afresh, where its placement puts it
        std::unique_ptr<x11check::CLateFramingManager> late;
        if (editor().pass() == Pass::X11 && !editor().underWindowManager())
            late = std::make_unique<x11check::CLateFramingManager>(std::getenv("DISPLAY"));
        if (late != nullptr) {
            ASSERT_TRUE(late->managing());
            editor().click(editor().centre(kPresetsButton));
            editor().settle(10);
            manager = editor().windowTitled(kPresetsTitle);
            ASSERT_FALSE(manager.empty());
            ASSERT_EQ(late->answerRequests(), 1) << "the window was not taken in";
            editor().readServer();
            auto* renderer = editor().find<CWindowRenderer>(manager + ".window-renderer");
            ASSERT_NE(renderer, nullptr);
            if (readBetween)
                CError::logAndRelease(renderer->runEvent(CString("update-actual-pos-timer")));
            late->seatFramed();
            editor().readServer();
            late->placeFramed();
            editor().passPointerOver(manager);
        } else {
            manager = openManager();
            ASSERT_FALSE(manager.empty());
        }
        CUIPoint origin;
        editor().savePicture("held-place-framed-late", editor().screen(origin));
        expectAt(manager, first, "it opened elsewhere");
        editor().closeAsCloseButton(manager);
        late.reset();
        EXPECT_EQ(record(), stored) << "a place the user did not choose was stored";
    }

    manager = openManager();
    ASSERT_FALSE(manager.empty());
    expectAt(manager, first, "it opened elsewhere");
    // The user's move, up and to the left, is kept.
    const CViewRect moved{first.x - 20, first.y - 30, first.width, first.height};
    editor().moveWindowAsUser(manager, CUIPoint{moved.x, moved.y});
    editor().closeAsCloseButton(manager);
    EXPECT_NE(record(), stored) << "the user's move was not stored";
    manager = openManager();
    ASSERT_FALSE(manager.empty());
    expectAt(manager, moved, "it did not open where the user left it");
    editor().closeAsCloseButton(manager);
}

} // namespace
