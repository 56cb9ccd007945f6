// The editor's secondary windows on the keyboard: a question or error window
// opens with its default button focused (a ring shows it); Return presses
// the focused button, Space too, Tab and Shift+Tab move the focus between
// the buttons, Escape answers No or closes the window, a letter presses the
// button it begins, Copy says on the status line that it copied; Escape
// closes Settings while it has the keyboard. A library change refused while
// a name is typed is said once the name is entered.
// Headless, on X11 and under openbox, where the window manager gives the
// new window the keyboard.
#include "Journey/ModalWindowsJourney.h"

#include "Core/CRecordLock.h"
#include "UI/Controls/CButton.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include "CProbe.h"

#include <functional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kNo[] = ".c.buttons.no";
constexpr char kOk[] = ".c.buttons.ok";
constexpr char kCopy[] = ".c.buttons.copy";
constexpr char kBankList[] = ".c.banks.frame.list";

// One key as the user strikes it: a key without a character (with Shift
// held or not), or a typed character.
struct CStroke {
    int32_t key = 0;
    bool shift = false;
    char typed = '\0';
};
const CStroke kReturn{PrivateKey::kEnter}, kEscape{PrivateKey::kEscape}, kTab{PrivateKey::kTab};
const CStroke kShiftTab{PrivateKey::kTab, true}, kSpace{0, false, ' '};

// What the keys did to the window.
enum class After : uint8_t {
    Answered,  // the default button (Yes, OK) was pressed
    Dismissed, // closed without the answer (No, Escape, the close)
    StaysOpen,
};

class WindowKeysJourney : public ModalWindowsJourney {
protected:
    static std::string modalWindow() { return editor().modalWindow(); }
    static void close(const std::string& window) { editor().closeAsCloseButton(window); }
    static void strike(const CStroke& s)
    {
        if (s.typed != '\0') {
            editor().type(std::string(1, s.typed));
        } else {
            if (s.shift)
                editor().holdModifiers(ModifierKey::kShift);
            editor().key(s.key);
            if (s.shift)
                editor().holdModifiers(0);
        }
        editor().settle(6);
    }
    // The button of `window` that shows the key focus, by its path suffix
    // among `buttons`; "" when none does.
    static std::string ringed(const std::string& window, const std::vector<const char*>& buttons)
    {
        std::string shown;
        for (const char* b : buttons) {
            auto* button = editor().find<CButton>(window + b);
            if (button != nullptr && button->hasKeyFocusRing())
                shown += shown.empty() ? b : std::string("+") + b;
        }
        return shown;
    }
    static int32_t sharedBankCount(const std::string& manager)
    {
        auto* object = editor().find<CPresetManager>(manager);
        return object != nullptr ? object->sharedBanks().count() : -1;
    }
};

class WindowManagerKeysJourney : public WindowKeysJourney {};

struct CKeyRow {
    const char* label;
    std::vector<CStroke> keys;
    // The focused button after the keys, while the window stays open.
    const char* focusAfter;
    After after;
};

// The Delete question: Yes is the default and focused as it opens.
TEST_F(WindowManagerKeysJourney, TheQuestionAnswersTheKeyboard)
{
    const CKeyRow rows[] = {
        {"Return presses Yes", {kReturn}, "", After::Answered},
        {"Escape answers No", {kEscape}, "", After::Dismissed},
        {"n answers No", {{0, false, 'n'}}, "", After::Dismissed},
        {"Tab moves to No, Space presses it", {kTab, kSpace}, "", After::Dismissed},
        {"Shift+Tab moves to No, Return presses it", {kShiftTab, kReturn}, "", After::Dismissed},
        {"Tab twice comes back to Yes", {kTab, kTab}, kYes, After::StaysOpen},
        {"Tab twice and Space presses Yes", {kTab, kTab, kSpace}, "", After::Answered},
    };
    for (const CKeyRow& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string manager = askDelete();
        const std::string question = modalWindow();
        ASSERT_FALSE(question.empty()) << "no question opened";
        EXPECT_EQ(ringed(question, {kYes, kNo}), kYes) << "the default button shows no focus";
        const int32_t banks = sharedBankCount(manager);
        for (const CStroke& s : r.keys)
            strike(s);
        if (r.after == After::StaysOpen) {
            EXPECT_EQ(modalWindow(), question) << "the question closed";
            EXPECT_EQ(ringed(question, {kYes, kNo}), r.focusAfter);
            editor().savePicture("question-keys-focus", question);
            close(question);
            continue;
        }
        EXPECT_TRUE(modalWindow().empty()) << "the question stayed open";
        EXPECT_EQ(sharedBankCount(manager), r.after == After::Answered ? banks - 1 : banks);
    }
}

// The error windows of a damaged bank and a damaged colour scheme: OK is the
// default; Copy puts the message on the clipboard and leaves it open, with
// the keys back on OK.
TEST_F(WindowManagerKeysJourney, TheErrorWindowsAnswerTheKeyboard)
{
    const struct {
        const char* label;
        std::function<std::string()> provoke;
    } windows[] = {
        {"a damaged bank",
         [] { return loadDamaged(kPresetsTitle, kPresetsButton, kBankLoad, "journey-keys-damaged.cbf"); }},
        {"a damaged colour scheme",
         [] { return loadDamaged(kInfoTitle, kInfoButton, kSchemeLoad, "journey-keys-damaged.ccf"); }},
    };
    const CKeyRow rows[] = {
        {"Return presses OK", {kReturn}, "", After::Answered},
        {"Escape closes it", {kEscape}, "", After::Dismissed},
        {"Space presses OK", {kSpace}, "", After::Answered},
        {"Tab moves to Copy, Space copies and gives the keys back to OK", {kTab, kSpace}, kOk, After::StaysOpen},
        {"Tab moves to Copy, Space copies, Return then presses OK", {kTab, kSpace, kReturn}, "", After::Answered},
        {"Shift+Tab moves to Copy", {kShiftTab}, kCopy, After::StaysOpen},
        {"Tab and Shift+Tab come back to OK, Return presses it", {kTab, kShiftTab, kReturn}, "", After::Answered},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.label);
        for (const CKeyRow& r : rows) {
            SCOPED_TRACE(r.label);
            w.provoke();
            const std::string error = modalWindow();
            ASSERT_FALSE(error.empty()) << "no error window opened";
            EXPECT_EQ(ringed(error, {kOk, kCopy}), kOk) << "the default button shows no focus";
            for (const CStroke& s : r.keys)
                strike(s);
            if (r.after == After::StaysOpen) {
                EXPECT_EQ(modalWindow(), error) << "the error window closed";
                EXPECT_EQ(ringed(error, {kOk, kCopy}), r.focusAfter);
                editor().savePicture("error-keys-focus", error);
                close(error);
                continue;
            }
            EXPECT_TRUE(modalWindow().empty()) << "the error window stayed open";
        }
    }
}

// Copy in an error window answers on its status line.
TEST_F(WindowManagerKeysJourney, CopySaysOnTheStatusLineThatTheMessageWasCopied)
{
    loadDamaged(kPresetsTitle, kPresetsButton, kBankLoad, "journey-copy-damaged.cbf");
    const std::string error = modalWindow();
    ASSERT_FALSE(error.empty()) << "no error window opened";
    editor().click(editor().centre(error + kCopy));
    editor().settle(6);
    EXPECT_EQ(editor().text(error + ".window-status.label"), "The message was copied to the clipboard.");
    close(error);
}

// Settings and the Preset Manager close on Escape while they have the
// keyboard; the editor in the host keeps Escape for the host.
TEST_F(WindowManagerKeysJourney, EscapeClosesASecondaryWindow)
{
    for (const auto& [title, button] : {std::pair{kInfoTitle, kInfoButton}, {kPresetsTitle, kPresetsButton}}) {
        SCOPED_TRACE(title);
        const std::string window = editor().openWindow(title, button);
        ASSERT_FALSE(window.empty());
        editor().settle(8);
        // The user clicks into the window (on its title) and strikes Escape.
        editor().click(editor().centre(window + kTitleArea));
        editor().settle(4);
        strike(kEscape);
        editor().settle(6);
        EXPECT_TRUE(editor().windowTitled(title).empty()) << "the window stayed open";
        editor().forgetClosedWindows();
    }
}

// A choice in one of Settings' lists (a colour scheme, a UI scale) leaves
// the keyboard in Settings, wherever the pointer goes then: Escape closes it
// afterwards. On X11 without a window manager the probe gives Settings the
// keyboard as one does at the click (and hands nothing on by itself when a
// client lets it go).
TEST_F(WindowManagerKeysJourney, AChoiceInAListOfSettingsLeavesItTheKeyboard)
{
    const struct {
        const char* label;
        const char* selector;
        int32_t row; // the row chosen, or the first where that is the one in use
    } rows[] = {
        {"a colour scheme", ".c.settings.colors.selector", 1},
        {"a UI scale", ".c.settings.scale.selector.button", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        editor().click(editor().centre(info + kTitleArea));
        editor().settle(4);
        if (editor().pass() == Pass::X11 && !editor().underWindowManager()) {
            editor().probe()->focus(uint32_t(editor().systemWindowOf(info)));
            editor().settle(2);
        }
        ASSERT_TRUE(editor().hasKeyboard(info)) << "Settings did not get the keyboard";
        const std::string before = editor().text(info + r.selector);
        const std::string list = editor().openPopup(info + r.selector);
        const std::vector<std::string> items = editor().popupItems(list);
        ASSERT_GT(items.size(), size_t(r.row)) << "the list did not open";
        const std::string chosen = items[size_t(r.row)] == before ? items[0] : items[size_t(r.row)];
        ASSERT_TRUE(editor().choosePopupItem(list, chosen));
        editor().settle(8);
        EXPECT_EQ(editor().text(info + r.selector), chosen);
        editor().savePicture("settings-choice-keys", info);
        // The pointer on the desktop, away from every window.
        const CUIPoint away = editor().outsidePoint(CJourneyEditor::Outside::Desktop);
        ASSERT_GE(away.x, 0.0);
        editor().moveTo(away);
        editor().settle(2);
        EXPECT_TRUE(editor().hasKeyboard(info)) << "the choice took the keyboard from Settings";
        strike(kEscape);
        EXPECT_TRUE(editor().windowTitled(kInfoTitle).empty()) << "Escape left Settings open after the choice";
        editor().forgetClosedWindows();

        // What was in use before, chosen back.
        info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        ASSERT_TRUE(editor().choosePopupItem(editor().openPopup(info + r.selector), before));
        editor().settle(8);
        close(info);
    }
}

// Another writer holds the library's record past the store's time-out
// when the user adds a bank: the new bank is stored with its name, and
// refused. The name typed stays the box's; the message "Change Not Stored"
// opens once the edit ends (with Return, or with a click in the bank list,
// which then has the key focus and no edit) and takes the keyboard: Escape
// or Return closes it.
TEST_F(WindowManagerKeysJourney, AChangeNotStoredWaitsForTheNameBeingTyped)
{
    const struct {
        const char* label;
        bool endWithClick; // else Return ends the edit
        CStroke close;
    } rows[] = {
        {"Return ends the name, Escape closes the message", false, kEscape},
        {"Return ends the name, Return closes the message", false, kReturn},
        {"a click in the bank list ends the name, Escape closes the message", true, kEscape},
    };
    CError::logAndRelease(test::writeSharedBanks({}));
    const CString record = CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(manager.empty());
        editor().settle(8);
        struct Writer {
            CRecordLock lock;
            ~Writer() { CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs); }
        } other;
        ASSERT_OK(other.lock.acquire(record, 0));
        CAppData::local()->setLockTimeoutMs(50);

        // The new bank waits for its name: its store is on its way.
        editor().click(editor().centre(manager + kBankAdd));
        const std::string box = manager + kBankList + ".temp-editbox.readout";
        editor().settleUntil([&] { return editor().find(box) != nullptr || !modalWindow().empty(); }, 40);
        auto* object = editor().find<CPresetManager>(manager);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->pendingStores(), 1u) << "the new bank was stored before its name";
        EXPECT_TRUE(modalWindow().empty()) << "the message opened before the new bank's name was typed";
        editor().type("Mine");
        editor().settle(4);
        EXPECT_TRUE(modalWindow().empty()) << "the message opened while the name was typed";
        auto* typed = editor().find<CTextView>(box);
        ASSERT_NE(typed, nullptr) << "the name box did not open, or closed while the name was typed";
        EXPECT_EQ(typed->getWrapper()->getParagraph(0).text.toStdString(), "Mine")
            << "the typed name did not reach the box";

        if (r.endWithClick)
            editor().click(editor().listRow(manager + kBankList, 1));
        else
            editor().key(PrivateKey::kEnter);
        settleUntilModalShown();
        const std::string message = modalWindow();
        ASSERT_FALSE(message.empty()) << "the refusal was not said after the edit";
        EXPECT_EQ(editor().attr(message, "title"), "Change Not Stored");
        editor().savePicture("change-not-stored-after-edit", message);
        if (editor().pass() == Pass::Headless || editor().underWindowManager()) {
            EXPECT_TRUE(editor().hasKeyboard(message)) << "the message opened without the keyboard";
        }
        strike(r.close);
        EXPECT_TRUE(modalWindow().empty()) << "the key left the message open";
        EXPECT_EQ(sharedBankCount(manager), 0) << "the refused bank is shown";
        if (!modalWindow().empty())
            close(modalWindow());
        close(manager);
    }
}

} // namespace
