// Pop-up lists behave as a desktop's menus: every level (the quick preset
// menu's list and a bank's sub-list) is a pop-up that no window manager
// takes in and that never takes the keyboard, a press anywhere outside the
// editor's pop-ups closes them all, and Escape keeps closing them level by
// level whatever the pointer did over them.
#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kQuick[] = "window-title.button-popup-presets-quick";
constexpr char kList[] = ".main-frame.list";
// The editor's render ticks in a second.
constexpr int kFramesPerSecond = 40;

class WindowManagerPopupJourney : public JourneyTest {
public:
    // A shared bank whose sub-list the quick menu shows; none after them.
    static void SetUpTestSuite()
    {
        JourneyTest::SetUpTestSuite();
        CError::logAndRelease(test::writeSharedBanks({{"Bank 01", 4}}));
    }
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    void TearDown() override
    {
        if (editor().isOpen()) {
            closeAll();
            editor().useWindowManagerStacking(false);
            editor().park();
        }
        JourneyTest::TearDown();
    }
    // The quick preset menu's list and the first bank's sub-list, opened
    // with the pointer; empty paths when either did not open.
    struct CLevels {
        std::string list, subList;
    };
    static CLevels openBothLevels()
    {
        CLevels out;
        const std::string list = editor().openPopup(kQuick);
        if (!isOpen(list) || editor().popupItems(list).size() <= size_t(CPresetManager::kFixedBankItems))
            return out;
        out.list = list;
        editor().click(editor().popupRow(list, CPresetManager::kFixedBankItems));
        editor().settle(12);
        const std::string subList = editor().popupOpenedBy(list + kList);
        if (isOpen(subList))
            out.subList = subList;
        return out;
    }
    // A second passes with the editor running: on the virtual clock
    // headless, on the clock on X11.
    static void waitASecond()
    {
        if (editor().pass() == Pass::Headless) {
            editor().settle(kFramesPerSecond);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            editor().settle(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    static bool isOpen(const std::string& popup)
    {
        auto* window = editor().find<CWindowRenderer>(popup + ".window-renderer");
        return window != nullptr && window->isOpen();
    }
    static void closeAll()
    {
        const std::string list = editor().popupOpenedBy(kQuick);
        if (auto* window = editor().find<CWindowRenderer>(list + ".window-renderer"))
            CError::logAndRelease(window->runEvent(CString("close-window")));
        editor().settle(8);
    }
};

TEST_F(WindowManagerPopupJourney, EveryLevelIsAPopupAndEscapeClosesThemAfterAWheelNotch)
{
    editor().useWindowManagerStacking(true);
    const CLevels open = openBothLevels();
    ASSERT_FALSE(open.list.empty()) << "the quick preset menu did not open";
    ASSERT_FALSE(open.subList.empty()) << "the bank's sub-list did not open";
    EXPECT_TRUE(editor().isPopupKind(open.list)) << "the list is a window a window manager takes in";
    EXPECT_TRUE(editor().isPopupKind(open.subList)) << "the sub-list is a window a window manager takes in";
    for (const std::string& level : {open.list, open.subList})
        EXPECT_FALSE(editor().hasKeyboard(level)) << level << " took the keyboard";
    CUIPoint origin;
    editor().savePicture("popup-both-levels", editor().screen(origin));
    editor().wheel(editor().popupRow(open.subList, 0), -1);
    editor().settle(4);
    EXPECT_FALSE(editor().hasKeyboard(open.subList)) << "the wheel gave the sub-list the keyboard";
    editor().key(PrivateKey::kEscape);
    editor().settle(8);
    EXPECT_FALSE(isOpen(open.subList)) << "Escape left the sub-list open";
    EXPECT_TRUE(isOpen(open.list)) << "Escape closed more than the sub-list";
    editor().key(PrivateKey::kEscape);
    editor().settle(8);
    EXPECT_FALSE(isOpen(open.list)) << "Escape left the list open";
}

TEST_F(WindowManagerPopupJourney, APressOutsideTheEditorClosesEveryLevel)
{
    using Outside = CJourneyEditor::Outside;
    editor().useWindowManagerStacking(true);
    const struct {
        const char* label;
        Outside where;
    } rows[] = {{"the desktop", Outside::Desktop},
                {"the host's window beside the editor", Outside::HostWindow},
                {"the host window's title bar", Outside::HostTitleBar}};
    int pressed = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const CUIPoint at = editor().outsidePoint(r.where);
        if (at.x < 0)
            continue; // no such place on this pass
        const CLevels open = openBothLevels();
        ASSERT_FALSE(open.subList.empty()) << "the lists did not open";
        editor().click(at);
        editor().settle(8);
        ++pressed;
        EXPECT_FALSE(isOpen(open.subList)) << "the sub-list stayed open";
        EXPECT_FALSE(isOpen(open.list)) << "the list stayed open";
        closeAll();
        // The pointer is the user's again: a press in the editor reaches it.
        const CLevels again = openBothLevels();
        EXPECT_FALSE(again.subList.empty()) << "the lists did not open again after the press outside";
        closeAll();
    }
    EXPECT_GT(pressed, 0);
}

// A click on the item a list marks as current (the value in use) chooses
// nothing and closes the list, however soon after the list opened.
TEST_F(WindowManagerPopupJourney, AClickOnTheCurrentItemClosesTheList)
{
    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const struct {
        const char* label;
        std::string button;
        bool waitASecond; // between the list opening and the click
    } rows[] = {
        {"the oversampling list", "window-title.quality-selector.object0.button", false},
        {"the oversampling list, once more", "window-title.quality-selector.object0.button", false},
        {"the oversampling list, a second after it opened", "window-title.quality-selector.object0.button", true},
        {"the colour scheme list", info + ".c.settings.colors.selector", false},
        {"the colour scheme list, once more", info + ".c.settings.colors.selector", false},
        {"the colour scheme list, a second after it opened", info + ".c.settings.colors.selector", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string before = editor().text(r.button);
        const std::string popup = editor().openPopup(r.button);
        ASSERT_TRUE(isOpen(popup)) << "the list did not open";
        auto* list = editor().find<CTextView>(popup + kList);
        ASSERT_NE(list, nullptr);
        const int32_t current = list->getWrapper()->selectedParagraph;
        ASSERT_GE(current, 0) << "the list marks no item";
        EXPECT_EQ(editor().popupItems(popup)[size_t(current)], before);
        if (r.waitASecond)
            waitASecond();
        host().takeEdits();
        editor().click(editor().popupRow(popup, current));
        EXPECT_TRUE(editor().settleUntil([&] { return !isOpen(popup); }, 20)) << "the list stayed open";
        EXPECT_EQ(editor().text(r.button), before);
        EXPECT_TRUE(host().takeEdits().empty()) << "the click changed a parameter";
        if (isOpen(popup)) {
            editor().key(PrivateKey::kEscape);
            editor().settle(8);
        }
        editor().park();
    }
    editor().closeAsCloseButton(info);
}

// The pointer is the editor's only while its lists are open: however they
// close, the grab goes with them.
TEST_F(WindowManagerPopupJourney, NoGrabOutlivesTheLists)
{
    using State = CJourneyEditor::HostWindowState;
    const struct {
        const char* label;
        std::function<void()> close;
    } rows[] = {
            {"Escape on each level",
             [] {
                 editor().key(PrivateKey::kEscape);
                 editor().settle(8);
                 editor().key(PrivateKey::kEscape);
             }},
            {"a press on the desktop", [] { editor().click(editor().outsidePoint(CJourneyEditor::Outside::Desktop)); }},
            {"the menu's button again", [] { editor().click(editor().centre(kQuick)); }},
            {"the host's window hidden",
             [] {
                 editor().setHostWindowState(State::Unmapped);
                 editor().setHostWindowState(State::Shown);
             }},
            {"the view removed", [] { reopenEditor(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const CLevels open = openBothLevels();
        ASSERT_FALSE(open.subList.empty()) << "the lists did not open";
        EXPECT_TRUE(editor().holdsPointer()) << "the open lists hold no pointer";
        r.close();
        editor().settle(8);
        EXPECT_FALSE(isOpen(open.list)) << "the lists stayed open";
        EXPECT_FALSE(editor().holdsPointer()) << "the pointer stayed held";
        closeAll();
    }
}

} // namespace
