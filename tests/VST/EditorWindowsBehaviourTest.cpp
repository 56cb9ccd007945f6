// The product's secondary windows under the pointer: the frame's close
// button and hints switch, the stored positions under the parent window's
// id, and the information window's links.
#include "Core/CAppData.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "VST/EditorWindowsFixture.h"
#include "support/LogCapture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Drives the product's secondary windows with a simulated pointer and checks what follows in view
// attributes, stored records, the clipboard, opened pages and the log. Each test attaches the
// editor first, opens a window template under the main window, takes the renderer from its root
// view and aims clicks at views by path. Ticks are pumped after each input, because the results
// are read straight afterwards. Closed windows are checked by a fresh lookup by name. The settings
// tests share a button and a list, which pressOpensList must fill before clickItem can use them.
class EditorWindowsInput : public EditorWindowsTest {
protected:
    // The centre of a view of an open window, in global points (scale 1).
    CUIPoint centreOf(CWindowRenderer* window, const char* path)
    {
        auto* view = dynamic_cast<CView*>(window->getRootView()->findObject(CString(path)));
        EXPECT_NE(view, nullptr) << path;
        // A missing view has already failed the test here; the default point only lets the caller
        // carry on, since a function that returns a value cannot use a fatal ASSERT.
        if (view == nullptr)
            return {};
        // The placed rectangle is relative to the window's content, so the content's global origin
        // is added. With the content at (100, 50), a view at (20, 10) of size 40 by 16 gives (140,
        // 68).
        const CUIRect frame = desktop.ui.frame(window->getContentView());
        const CViewRect& r = view->getPlacedRect();
        return CUIPoint{frame.x + r.x + r.width / 2, frame.y + r.y + r.height / 2};
    }
    void clickOn(CWindowRenderer* window, const char* path)
    {
        desktop.ui.click(centreOf(window, path));
        desktop.pumpTicks(3);
    }
};

TEST_F(EditorWindowsInput, TheTitleBarSwitchesHintsAndClosesTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    // Capturing starts after the editor is attached, so only lines logged from the opening of this
    // window onwards count.
    LogCapture log;
    CView* root = openWindow("ui:win-whatsnew", "history");
    CWindowRenderer* window = rendererOf(root);
    ASSERT_NE(window, nullptr);
    // Leaves the pointer on the close button and reads the status label only after the ticks, so
    // the label has had time to follow the move.
    const auto statusOverClose = [&] {
        desktop.ui.movePointer(centreOf(window, ".window-title.close"));
        desktop.pumpTicks(3);
        return root->findObject(CString(".window-status.label"))->getAttrString(CString("title")).toStdString();
    };
    // Hints are on when the window opens; the switch turns them off and on.
    EXPECT_TRUE(root->getAttrBool(CString("is-show-hints")));
    clickOn(window, ".window-title.show-hints-switch");
    EXPECT_FALSE(root->getAttrBool(CString("is-show-hints")));
    EXPECT_EQ(statusOverClose(), "");
    clickOn(window, ".window-title.show-hints-switch");
    EXPECT_TRUE(root->getAttrBool(CString("is-show-hints")));
    // The status line shows the hint of what lies under the pointer.
    EXPECT_EQ(statusOverClose(), "Close this window.");

    // Neither root nor window is touched after this click, because the window they belong to is
    // gone.
    clickOn(window, ".window-title.close");
    EXPECT_EQ(windowRoot("history"), nullptr);
    EXPECT_EQ(errorLevelLines(log), std::vector<std::string>{});
}

// One window template, the name of its position record and the store that holds it: the global one
// when the flag is set, otherwise the local one.
struct CStoredCase {
    const char* tag;
    const char* record;
    bool global;
};

TEST_F(EditorWindowsInput, AWindowTheUserPointedAtStoresItsPlaceUnderTheMainWindowsId)
{
    const CStoredCase kCases[] = {
        {"ui:win-settings", "winpos-plugin-settings", false},
        {"ui:win-preset-manager", "winpos-plugin-preset-manager", false},
        {"ui:win-global-settings", "winpos-plugin-global-settings", true},
        {"ui:win-whatsnew", "winpos-plugin-whatsnew", false},
    };
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    for (const CStoredCase& c : kCases) {
        SCOPED_TRACE(c.tag);
        CAppData* store = c.global ? CAppData::global() : CAppData::local();
        // Blanks the record first, so a position left by an earlier run cannot pass for one
        // written in this round.
        CAppData::writeString(store, CString(c.record), CString(), nullptr);
        CWindowRenderer* window = rendererOf(openWindow(c.tag, "w"));
        ASSERT_NE(window, nullptr);
        // The pointer passes over the window: only then is its place worth keeping.
        const CUIRect frame = desktop.ui.frame(window->getContentView());
        desktop.ui.movePointer(CUIPoint{frame.x + 20, frame.y + 40});
        desktop.pumpTicks(2);
        ASSERT_OK(window->runEvent(CString("close-window")));
        desktop.pumpTicks(3);
        // The next case opens its window under the same name, so this one must be gone before the
        // loop goes on.
        ASSERT_EQ(windowRoot("w"), nullptr);
        // Two whole numbers: the offset from the main window, in points.
        const std::string record = CAppData::readString(store, CString(c.record), CString()).toStdString();
        // The trailing %c catches leftovers: "12 -40" converts exactly two fields, "12 -40 1"
        // gives three and "12.5 40" stops after one.
        int x = 0, y = 0;
        char rest = 0;
        EXPECT_EQ(std::sscanf(record.c_str(), "%d %d%c", &x, &y, &rest), 2) << "\"" << record << "\"";
        CAppData::writeString(store, CString(c.record), CString(), nullptr);
        // Parks the pointer in the corner again, so the next window does not open with the pointer
        // already over it.
        desktop.ui.movePointer(CUIPoint{1919, 1079});
    }
}

TEST_F(EditorWindowsInput, TheInformationWindowOpensTheMakersPages)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    CView* root = openWindow("ui:win-settings", "info");
    CWindowRenderer* window = rendererOf(root);
    ASSERT_NE(window, nullptr);
    clickOn(window, ".c.about.website");
    clickOn(window, ".c.products.browse.page");
    clickOn(window, ".c.products.browse.next");
    EXPECT_EQ(root->findObject(CString(".c.products.product-title"))->getAttrString(CString("title")).toStdString(),
              "RVB-7 Room");
    clickOn(window, ".c.products.browse.page");
    clickOn(window, ".c.products.browse.prev");
    clickOn(window, ".c.products.browse.prev"); // wraps round to the last
    clickOn(window, ".c.products.browse.page");
    // The pages in click order: the website, the first product, the one after it, then the last
    // product, reached by stepping back to the first and once more. Comparing the whole list also
    // fails if a page opens twice or if a browse button opens one.
    const std::vector<std::string> expected = {
        "https://kestrelin.example/",
        "https://kestrelin.example/products/lmt-20/",
        "https://kestrelin.example/products/rvb-7/",
        "https://kestrelin.example/products/sat-5/",
    };
    EXPECT_EQ(desktop.ui.openedUrls(), expected);
}

TEST_F(EditorWindowsInput, TheErrorWindowCopiesItsMessageUnlessTheOpenerHidesCopy)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    CAttrMap args;
    args.get("title-message").setText(CString("Unable to read the preset file."));
    CWindowRenderer* window = rendererOf(openWindow("ui:win-error-message", "error", args));
    ASSERT_NE(window, nullptr);
    clickOn(window, ".c.buttons.copy");
    EXPECT_EQ(desktop.clipboardText(), "Unable to read the preset file.");
    clickOn(window, ".c.buttons.ok");
    EXPECT_EQ(windowRoot("error"), nullptr);

    // The message stays in the arguments and only the flag is added. The window name can be used
    // again because OK closed the first window.
    args.get("is-copy-to-clipboard-hidden").setInt(1);
    CView* root = openWindow("ui:win-error-message", "error", args);
    ASSERT_NE(root, nullptr);
    // The hidden button remains in the tree and is only marked hidden, so it can still be found by
    // its path.
    EXPECT_TRUE(root->findObject(CString(".c.buttons.copy"))->getAttrBool(CString("is-hidden")));
    EXPECT_FALSE(root->findObject(CString(".c.buttons.ok"))->getAttrBool(CString("is-hidden")));
}

TEST_F(EditorWindowsInput, DeletingABankAsksFirstAndTheSessionBankCannotBeDeleted)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    LogCapture log;
    CView* manager = openWindow("ui:win-preset-manager", "presets");
    CWindowRenderer* window = rendererOf(manager);
    ASSERT_NE(window, nullptr);
    // Counts afresh at each call; -1 sets a missing list apart from an empty one, which gives 0.
    auto bankCount = [manager] {
        auto* list = dynamic_cast<CValueList*>(manager->findObject(CString(".bank-values")));
        return list != nullptr ? list->getShownItems().count() : -1;
    };
    const int32_t before = bankCount();
    auto* button = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));
    ASSERT_NE(button, nullptr);
    // The question opens under the button, modal, over the manager.
    const auto question = [button]() -> CView* {
        // A child view counts as the question only if it has a window renderer of its own, which
        // tells a window's root from the button's ordinary child views.
        for (CObject* child : button->getChildren())
            if (auto* view = dynamic_cast<CView*>(child); view != nullptr && rendererOf(view) != nullptr)
                return view;
        return nullptr;
    };
    // The session bank is selected: its Delete is off and a click asks nothing.
    EXPECT_TRUE(button->isDisabledInTree());
    clickOn(window, ".c.banks.buttons.delete");
    EXPECT_EQ(question(), nullptr);
    // An enabled Delete (a bank of the user's) runs its release: the question.
    for (int round = 0; round < 2; ++round) {
        // The session bank is still selected, so a click would do nothing; running the event
        // directly gets past the disabled state. The second round shows that the question can be
        // asked again after a No.
        CAttrMap none;
        ASSERT_OK(button->runEvent(CString("mouse-release"), none));
        desktop.pumpTicks(3);
        CView* asking = question();
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->getAttrString(CString("title")).toStdString(), "Confirmation");
        EXPECT_EQ(asking->findObject(CString(".c.text"))->getAttrString(CString("title")).toStdString(),
                  "Delete the selected bank and all its presets?");
        EXPECT_TRUE(asking->getAttrBool(CString("is-modal-window")));
        // The question is a window of its own, so the click is placed with its renderer and not
        // the manager's.
        clickOn(rendererOf(asking), ".c.buttons.no");
        EXPECT_EQ(question(), nullptr) << "the question is gone";
    }
    EXPECT_EQ(bankCount(), before);
    EXPECT_NE(windowRoot("presets"), nullptr);
    EXPECT_EQ(errorLevelLines(log), std::vector<std::string>{});
}

// The settings window's drop-down buttons: a press (and its release) on
// the view at `path` opens its list. The list's text view, or null.
class SettingsListInput : public EditorWindowsInput {
protected:
    // Returns null when the window, the button, the popup or its text view is missing, so callers
    // must check the result before using the list.
    CTextView* pressOpensList(const char* path)
    {
        CView* root = openWindow("ui:win-settings", "info");
        CWindowRenderer* window = rendererOf(root);
        button = root != nullptr ? dynamic_cast<CView*>(root->findObject(CString(path))) : nullptr;
        if (window == nullptr || button == nullptr)
            return nullptr;
        // The press takes no position and lands where the pointer is, so the move comes first.
        // Ticks run between press and release, so the list has to survive the release as well.
        desktop.ui.movePointer(centreOf(window, path));
        desktop.ui.press();
        desktop.pumpTicks(3);
        desktop.ui.release();
        desktop.pumpTicks(3);
        // The popup's name is looked up from the editor's root, not from the settings window, and
        // leads to the renderer; the list's text is then found through that renderer's root view.
        const CString* name = button->getLocalPopupName();
        list = name != nullptr ? dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(*name)) : nullptr;
        return list != nullptr ? dynamic_cast<CTextView*>(list->getRootView()->findObject(CString(".main-frame.list")))
                               : nullptr;
    }
    // Clicks item `index` of the open list.
    void clickItem(CTextView* text, int32_t index)
    {
        // The list has its own window, so the frame comes from the list's renderer. An item's top
        // counts from the text view: top 80 and height 20 aim 90 points below the view's top.
        const CUIRect frame = desktop.ui.frame(list->getContentView());
        const CViewRect r = text->getPlacedRect();
        const CTextWrapper::CParagraph& item = text->getWrapper()->getParagraph(index);
        desktop.ui.click(CUIPoint{frame.x + r.x + 10, frame.y + r.y + item.top + item.height / 2});
        desktop.pumpTicks(20);
    }

    // Both are set by pressOpensList and belong to the editor's tree; they serve only while their
    // windows are open.
    CView* button = nullptr;
    CWindowRenderer* list = nullptr;
};

// The UI scale: the list of scales opens; the one chosen is stored.
TEST_F(SettingsListInput, TheScaleButtonOpensItsListAndTheChoiceIsStored)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    LogCapture log;
    CTextView* text = pressOpensList(".c.settings.scale.selector.button");
    ASSERT_NE(text, nullptr) << "the list opened";
    // Ties the index to its label before the click: 125% is the scale factor 1.25, stored as text
    // with four decimals.
    ASSERT_EQ(text->getWrapper()->getParagraph(4).text.toStdString(), "125%");
    clickItem(text, 4);
    EXPECT_EQ(CAppData::readString(CAppData::local(), CString("ui-scale"), CString()).toStdString(), "1.2500");
    EXPECT_EQ(errorLevelLines(log), std::vector<std::string>{});
}

// The colour scheme: the list of schemes opens; the one chosen is in use.
TEST_F(SettingsListInput, TheColourSchemeSelectorOpensItsListOfSchemes)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    LogCapture log;
    CTextView* text = pressOpensList(".c.settings.colors.selector");
    ASSERT_NE(text, nullptr) << "the list opened";
    ASSERT_GT(text->getWrapper()->getParagraphCount(), 2);
    // Copied before the click, so the comparison does not depend on the list's text still existing
    // after the choice.
    const std::string chosen = text->getWrapper()->getParagraph(1).rawText.toStdString();
    // The choice must differ from the scheme now shown, or the final check would pass without any
    // change.
    ASSERT_NE(button->getAttrString(CString("title")).toStdString(), chosen);
    clickItem(text, 1);
    EXPECT_EQ(button->getAttrString(CString("title")).toStdString(), chosen);
    EXPECT_EQ(errorLevelLines(log), std::vector<std::string>{});
}

} // namespace
