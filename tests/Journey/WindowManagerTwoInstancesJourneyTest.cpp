// Two instances of the effect in one host process, each with its editor in
// a host window of its own and its windows open: every window belongs to
// its own instance's host window (transient for it, hidden and shown with
// it, the keyboard given back to it), whichever instance opened first, and
// the host closing one instance's window leaves the other's as they were.
#include "Journey/JourneyHarness.h"
#include "Journey/KeptAsideJourney.h"
#include "Journey/TwoInstancesJourney.h"

#include "Core/CRecordLock.h"
#include "Platform/PrivateKeyCodes.h"
#include "support/ZelTest.h"

#include "CProbe.h"

#include <memory>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kBankAdd[] = ".c.banks.buttons.add";
constexpr char kBankDelete[] = ".c.banks.buttons.delete";
constexpr char kYes[] = ".c.buttons.yes";
// Render ticks a store's answer may take.
constexpr int kStoreTicks = 250;

class WindowManagerTwoInstancesJourney : public TwoInstancesJourney {
protected:
    // Opens the Preset Manager and Settings of the instance.
    static void openWindows(CInstance& instance)
    {
        CJourneyEditor& editor = *instance.editor;
        instance.manager = editor.openWindow(kPresetsTitle, kPresetsButton);
        instance.settings = editor.openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(instance.manager.empty());
        ASSERT_FALSE(instance.settings.empty());
        editor.settle(8);
        editor.park();
    }
    // Each of the instance's windows is transient for its own host window.
    static void expectOwnHost(const CInstance& instance, const char* label)
    {
        for (const std::string& window : {instance.manager, instance.settings}) {
            SCOPED_TRACE(window);
            EXPECT_TRUE(instance.editor->isTransientFor(window, "")) << label << ": transient for another window";
        }
    }

    // Whether the keys go to the instance's editor: headless its view;
    // on X11 its host's window (as a window manager activates it) or the
    // view's own window in it.
    static bool keysOnEditor(const CInstance& instance)
    {
        const CJourneyEditor& editor = *instance.editor;
        if (editor.pass() == Pass::Headless)
            return editor.hasKeyboard("");
        const uint32_t focus = editor.probe()->inputFocus();
        return focus == editor.hostWindow() || focus == editor.editorWindow();
    }
};

// Escape in one instance's Preset Manager: the keyboard goes back to the
// editor that opened it, not to the other instance's Preset Manager that
// had it before (a window manager's focus order) nor to another window.
TEST_F(WindowManagerTwoInstancesJourney, ClosingAPresetManagerGivesTheKeyboardBackToItsEditor)
{
    if (currentPass() == Pass::X11 && !first_.editor->underWindowManager())
        GTEST_SKIP() << "without a window manager the keys follow the pointer";
    // Headless, a press focuses the window pressed on, as a manager does.
    first_.editor->useWindowManagerStacking(true);
    struct Row {
        const char* label;
        CInstance* closing;
        CInstance* other;
    } rows[] = {{"the second instance's", &second_, &first_}, {"the first instance's", &first_, &second_}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        CJourneyEditor& editor = *r.closing->editor;
        CJourneyEditor& other = *r.other->editor;
        // The user opens one instance's Preset Manager, then the other's,
        // works in that one and comes back to the first.
        r.closing->manager = editor.openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(r.closing->manager.empty());
        editor.settle(8);
        r.other->manager = other.openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(r.other->manager.empty());
        other.settle(8);
        other.click(other.centre(r.other->manager + kTitleArea));
        other.settle(6);
        editor.click(editor.centre(r.closing->manager + kTitleArea));
        editor.settle(6);
        ASSERT_TRUE(editor.hasKeyboard(r.closing->manager)) << "the Preset Manager did not take the keyboard";

        editor.key(PrivateKey::kEscape);
        EXPECT_TRUE(editor.settleUntil([&] { return editor.windowTitled(kPresetsTitle).empty(); }, 20))
            << "Escape left the Preset Manager open";
        editor.forgetClosedWindows();
        // A window manager that falls back on its focus order does so at
        // once; the keyboard stays where it went.
        editor.settle(10);
        other.settle(4);
        EXPECT_TRUE(keysOnEditor(*r.closing)) << "the keyboard did not go back to the editor";
        EXPECT_FALSE(other.hasKeyboard(r.other->manager)) << "the other instance's Preset Manager took the keyboard";
        CUIPoint origin;
        editor.savePicture("keyboard-back-to-editor", editor.screen(origin));
        other.closeAsCloseButton(r.other->manager);
    }
    first_.editor->useWindowManagerStacking(false);
}

TEST_F(WindowManagerTwoInstancesJourney, EachInstancesWindowsBelongToItsOwnHostWindow)
{
    CJourneyEditor& second = *second_.editor;
    // The second instance's read-out takes the keyboard for an edit and
    // gives it back to its own host's window (with no window manager, where
    // the keyboard was on no window in particular).
    const std::string readout = paths::bandGroup("column-lo") + ".readout";
    second.click(second.centre(readout));
    second.settle(6);
    second.key(PrivateKey::kEscape);
    second.settle(6);
    if (second.pass() == Pass::X11 && !second.underWindowManager()) {
        EXPECT_EQ(second.probe()->inputFocus(), second.hostWindow()) << "the keyboard went to another host's window";
    }

    openWindows(second_);
    openWindows(first_);
    expectOwnHost(first_, "the first instance");
    expectOwnHost(second_, "the second instance");
    CUIPoint origin;
    first_.editor->savePicture("two-instances", first_.editor->screen(origin));

    // The host hides the first instance's window: only its windows go.
    using State = CJourneyEditor::HostWindowState;
    ASSERT_TRUE(first_.editor->setHostWindowState(State::Unmapped));
    EXPECT_TRUE(first_.editor->settleUntil(
        [&] { return !first_.editor->isWindowShown(first_.manager) && !first_.editor->isWindowShown(first_.settings); },
        50))
        << "the first instance's windows stayed on the screen";
    second.settle(4);
    EXPECT_TRUE(second.isWindowShown(second_.manager)) << "the second instance's Preset Manager went with it";
    EXPECT_TRUE(second.isWindowShown(second_.settings)) << "the second instance's Settings went with it";

    // The host closes the first instance's window (removes its view, then
    // destroys the window): the second instance's windows stay its own.
    first_.editor->close();
    second.settle(8);
    expectOwnHost(second_, "after the first instance's window closed");
    EXPECT_TRUE(second.isWindowShown(second_.manager));
    second.closeAsCloseButton(second_.settings);
    second_.settings = second.openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(second_.settings.empty());
    second.settle(8);
    EXPECT_TRUE(second.isTransientFor(second_.settings, "")) << "reopened Settings is transient for another window";

    // Then the second.
    second.close();
    EXPECT_FALSE(second.isOpen());
}

// A bank added over an unreadable record in the second instance's Preset
// Manager, while the first instance's editor is open too: the record is
// kept aside as the new bank is stored with its name, and the notice then
// opens over the second instance's editor with the keyboard.
TEST_F(WindowManagerTwoInstancesJourney, TheKeptAsideNoticeOpensWhereTheUserActsAndAfterTheEdit)
{
    ASSERT_FALSE(damageSharedBanks().empty());
    struct Cleanup {
        ~Cleanup() { forgetKeptAside(); }
    } cleanup;
    CJourneyEditor& first = *first_.editor;
    CJourneyEditor& second = *second_.editor;
    second_.manager = second.openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(second_.manager.empty());
    // The damaged record is said as the manager opens, where the user acts.
    second.settleUntil([&] { return !second.modalWindow().empty() || !first.modalWindow().empty(); }, kStoreTicks);
    const std::string opening = second.modalWindow();
    ASSERT_FALSE(opening.empty()) << "the damaged record was not said at open over the editor the user acts in";
    EXPECT_TRUE(first.modalWindow().empty());
    second.closeAsCloseButton(opening);
    second.settle(12);
    second.click(second.centre(second_.manager + kBankAdd));
    const std::string box = second_.manager + ".c.banks.frame.list.temp-editbox.readout";
    second.settleUntil([&] { return second.find(box) != nullptr; }, kStoreTicks);
    first.settle(6);
    EXPECT_TRUE(first.modalWindow().empty() && second.modalWindow().empty())
        << "a notice opened while the new bank's name box had the keys";

    // The new bank is stored with its name: the record is kept aside then.
    second.type("Mine");
    second.key(PrivateKey::kEnter);
    second.settleUntil([&] { return !second.modalWindow().empty() || !first.modalWindow().empty(); }, kStoreTicks);
    ASSERT_EQ(keptAsideCopies().size(), 1u) << "the record was not kept aside";
    const std::string notice = second.modalWindow();
    EXPECT_TRUE(first.modalWindow().empty()) << "the notice opened over the other instance's editor";
    ASSERT_FALSE(notice.empty()) << "nothing was said";
    EXPECT_EQ(second.attr(notice, "title"), "Settings File Kept Aside");
    second.settleUntil([&] { return second.isWindowShown(notice); }, kStoreTicks);
    second.settle(6);
    CUIPoint origin;
    second.savePicture("kept-aside-two-instances", second.screen(origin));
    if (second.pass() == Pass::Headless || second.underWindowManager()) {
        EXPECT_TRUE(second.hasKeyboard(notice)) << "the notice opened without the keyboard";
        second.key(PrivateKey::kEscape);
        EXPECT_TRUE(second.settleUntil([&] { return second.modalWindow().empty(); }, 20))
            << "Escape left the notice open";
    }
    if (!second.modalWindow().empty())
        second.closeAsCloseButton(second.modalWindow());
    second.settle(20);
    EXPECT_EQ(storedBankNames(), "Mine|") << "the typed name did not reach the new bank";
    second.closeAsCloseButton(second_.manager);
}

// The messages of the settings folder, opened again and again as a user
// meets them with both instances' editors open, the user going from one to
// the other: the notice of the damaged library said as the Preset Manager
// opens (after a press in the editor), the notice of the copy kept aside
// once the new bank's name is entered (after keys in the Preset Manager),
// "Change Not Stored" for a bank deleted while another writer holds the
// library (after the question that asked closed). Each takes the keyboard
// as it opens: Escape, or Return, closes it.
TEST_F(WindowManagerTwoInstancesJourney, EachMessageOfTheSettingsFolderOpensWithTheKeyboard)
{
    struct Cleanup {
        ~Cleanup()
        {
            CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);
            forgetKeptAside();
        }
    } cleanup;
    const CString record = CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
    const struct {
        const char* label;
        CInstance* instance;
        int32_t closeKey;
    } rows[] = {
        {"the second instance, Escape", &second_, PrivateKey::kEscape},
        {"the first instance, Escape", &first_, PrivateKey::kEscape},
        {"the second instance, Return", &second_, PrivateKey::kEnter},
        {"the first instance, Return", &first_, PrivateKey::kEnter},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        CJourneyEditor& editor = *r.instance->editor;
        CJourneyEditor& other = *(r.instance == &first_ ? second_.editor : first_.editor);
        CError::release(test::writeSharedBanks({})); // the folder, made
        forgetKeptAside();
        ASSERT_FALSE(damageSharedBanks().empty());
        // Opens with the keyboard and closes with the row's key; false when
        // no message opened.
        const auto answer = [&](const char* title, const char* after) {
            SCOPED_TRACE(after);
            editor.settleUntil([&] { return !editor.modalWindow().empty(); }, kStoreTicks);
            const std::string message = editor.modalWindow();
            EXPECT_TRUE(other.modalWindow().empty()) << title << " opened over the other instance's editor";
            if (message.empty()) {
                ADD_FAILURE() << title << " did not open";
                return;
            }
            EXPECT_EQ(editor.attr(message, "title"), title);
            editor.settleUntil([&] { return editor.isWindowShown(message); }, kStoreTicks);
            editor.settle(6);
            EXPECT_TRUE(editor.hasKeyboard(message)) << title << " opened without the keyboard";
            editor.key(r.closeKey);
            EXPECT_TRUE(editor.settleUntil([&] { return editor.modalWindow().empty(); }, 20))
                << "the key left " << title << " open";
            if (!editor.modalWindow().empty())
                editor.closeAsCloseButton(editor.modalWindow());
            editor.settle(6);
        };

        r.instance->manager = editor.openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(r.instance->manager.empty());
        answer("Settings File Cannot Be Read", "a press on the editor's Presets");

        editor.click(editor.centre(r.instance->manager + kBankAdd));
        editor.settle(8);
        editor.type("Kept");
        editor.key(PrivateKey::kEnter);
        answer("Settings File Kept Aside", "Return in the new bank's name box");

        CRecordLock writer;
        ASSERT_OK(writer.acquire(record, 0));
        CAppData::local()->setLockTimeoutMs(50);
        editor.click(editor.centre(r.instance->manager + kBankDelete));
        editor.settleUntil([&] { return !editor.modalWindow().empty(); }, kStoreTicks);
        const std::string question = editor.modalWindow();
        ASSERT_FALSE(question.empty()) << "Delete asked nothing";
        editor.settleUntil([&] { return editor.isWindowShown(question); }, kStoreTicks);
        editor.click(editor.centre(question + kYes));
        answer("Change Not Stored", "the question closed");

        // Once more, the user going on to the other instance's editor while
        // the store waits: the message opens over this one's Preset
        // Manager, where the change was made.
        editor.click(editor.centre(r.instance->manager + kBankDelete));
        editor.settleUntil([&] { return !editor.modalWindow().empty(); }, kStoreTicks);
        const std::string again = editor.modalWindow();
        ASSERT_FALSE(again.empty()) << "Delete asked nothing";
        editor.settleUntil([&] { return editor.isWindowShown(again); }, kStoreTicks);
        CAppData::local()->setLockTimeoutMs(300);
        editor.moveTo(editor.centre(again + kYes));
        editor.press();
        editor.release();
        editor.readServer();
        EXPECT_TRUE(editor.modalWindow().empty() || editor.modalWindow() != again) << "Yes did not answer";
        other.click(other.centre(kTitleArea));
        answer("Change Not Stored", "a press in the other instance's editor");
        writer.release();
        CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);

        editor.closeAsCloseButton(r.instance->manager);
        editor.forgetClosedWindows();
    }
}

// Both instances' Preset Managers open when another process leaves the
// shared-bank record cut short; "+" in the first meets it. The other
// instance only reads the record again: nothing opens over it. The user
// types the new bank's name undisturbed, and after Return one message
// tells of the record (damaged, and kept aside), over the first instance;
// its OK gives the keys back to the Preset Manager the user typed in.
TEST_F(WindowManagerTwoInstancesJourney, ARecordMetDamagedIsOneMessageOverTheActingInstanceAndOKGivesTheKeysBack)
{
    struct Cleanup {
        ~Cleanup() { forgetKeptAside(); }
    } cleanup;
    CError::release(test::writeSharedBanks({}));
    forgetKeptAside();
    CJourneyEditor& first = *first_.editor;
    CJourneyEditor& second = *second_.editor;
    first_.manager = first.openWindow(kPresetsTitle, kPresetsButton);
    second_.manager = second.openWindow(kPresetsTitle, kPresetsButton);
    ASSERT_FALSE(first_.manager.empty());
    ASSERT_FALSE(second_.manager.empty());
    first.settle(8);
    second.settle(8);
    ASSERT_TRUE(first.modalWindow().empty() && second.modalWindow().empty());
    // The user works in the first instance's Preset Manager.
    first.click(first.centre(first_.manager + kTitleArea));
    first.settle(6);

    ASSERT_FALSE(damageSharedBanks().empty());
    second.settle(12);
    first.settle(6);
    EXPECT_TRUE(first.modalWindow().empty() && second.modalWindow().empty())
        << "a look for another process's change opened a message";
    const std::string box = first_.manager + ".c.banks.frame.list.temp-editbox.readout";
    first.click(first.centre(first_.manager + kBankAdd));
    first.settleUntil([&] { return first.find(box) != nullptr; }, kStoreTicks);
    second.settle(12);
    first.settle(6);
    ASSERT_NE(first.find(box), nullptr) << "no name box";
    const auto noMessage = [&](const char* when) {
        EXPECT_TRUE(second.modalWindow().empty()) << "a message opened over the other instance " << when;
        EXPECT_TRUE(first.modalWindow().empty()) << "a message opened over the name box " << when;
    };
    noMessage("after +");
    first.type("M");
    second.settle(12);
    first.settle(6);
    noMessage("at the first letter");
    first.type("ine");
    second.settle(6);
    noMessage("while the name was typed");
    if (first.pass() == Pass::Headless || first.underWindowManager()) {
        EXPECT_TRUE(first.hasKeyboard(first_.manager)) << "the name box lost the keyboard";
    }

    first.key(PrivateKey::kEnter);
    first.settleUntil([&] { return !first.modalWindow().empty() || !second.modalWindow().empty(); }, kStoreTicks);
    const std::string notice = first.modalWindow();
    EXPECT_TRUE(second.modalWindow().empty()) << "the message opened over the other instance";
    ASSERT_FALSE(notice.empty()) << "nothing was said";
    EXPECT_EQ(first.attr(notice, "title"), "Settings File Kept Aside");
    EXPECT_EQ(keptAsideCopies().size(), 1u) << "the record was not kept aside";
    first.settleUntil([&] { return first.isWindowShown(notice); }, kStoreTicks);
    first.settle(6);
    CUIPoint origin;
    first.savePicture("damaged-record-one-message", first.screen(origin));
    first.click(first.centre(notice + ".c.buttons.ok"));
    EXPECT_TRUE(first.settleUntil([&] { return first.modalWindow().empty(); }, 20)) << "OK left the message open";
    first.forgetClosedWindows();
    first.settle(20);
    second.settle(20);
    EXPECT_TRUE(first.modalWindow().empty() && second.modalWindow().empty()) << "the record's fault was said twice";
    if (first.pass() == Pass::Headless || first.underWindowManager()) {
        EXPECT_TRUE(first.hasKeyboard(first_.manager)) << "OK did not give the keys back to the Preset Manager";
    }
    EXPECT_EQ(storedBankNames(), "Mine|") << "the typed name did not reach the new bank";
    first.closeAsCloseButton(first_.manager);
    second.closeAsCloseButton(second_.manager);
}

} // namespace
