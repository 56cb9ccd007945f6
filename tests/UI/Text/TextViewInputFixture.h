#pragma once
// The text view input tests' fixture: the input dispatch fixture with the
// list and popup templates of "TextViewInput.xml" on the shared object, a
// list "ui.main.list" on the dynamic list "ui.dyn" (item 1 opens a
// sub-list), its result target "ui.result" redirecting to "ui.receiver",
// and helpers to make children, find rows and click.
#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/ResultReceiver.h"
#include "UI/Text/TextViewFixture.h"
#include "UI/Windows/InputFixture.h"

#include <cstdlib>

namespace zel::test {

// Counts the caret blinks it is given.
class CCountingTextView : public CTextView {
public:
    static constexpr char kTag[] = "test:counting-textview";
    static CObject* create() { return new CCountingTextView(); }
    CError* onCursorTimer() override
    {
        ++blinks;
        return CTextView::onCursorTimer();
    }
    int32_t blinks = 0;
};

// A key of the virtual keyboard: a release over it raises
// "virtual-keyboard-press" with its "key" and "caps-button" on the text view
// that opened its keyboard.
class CKeyboardKeyView : public CView {
public:
    static constexpr char kTag[] = "test:keyboard-key";
    static CObject* create() { return new CKeyboardKeyView(); }
    CError* onMouseRelease(CAttrMap&) override
    {
        CView* keyboard = getRootView();
        CObject* opener = keyboard != nullptr ? findObject(keyboard->getAttrString(CString("opener"))) : nullptr;
        if (opener == nullptr)
            return nullptr;
        CAttrMap args;
        args.get("key").setText(getAttrString(CString("key")));
        args.get("caps-button").setText(getAttrString(CString("caps-button")));
        return opener->runEvent(CString("virtual-keyboard-press"), args);
    }
};

inline const CCreatorRecord kInputListClasses[] = {
    {CKeyboardKeyView::kTag, &CKeyboardKeyView::create, &CView::bindClass},
    {CCountingTextView::kTag, &CCountingTextView::create, &CTextView::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
    {CResultReceiver::kTag, &CResultReceiver::create, &CResultReceiver::bindClass},
};

class TextViewInputTest : public InputTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kTextViewClasses);
        registerMissingClasses(kInputListClasses);
        ASSERT_NO_FATAL_FAILURE(InputTest::SetUp());
        // The list and popup templates, seen from every object through the
        // shared object.
        ASSERT_NO_FATAL_FAILURE(loadFixtureTree(sharedObject, "TextViewInput.xml", templateBytes));
        // Fonts live in the shared object, which outlives the editor: the
        // layer preparation keeps their glyph layers as keys.
        auto* font = dynamic_cast<CFontObject*>(child(sharedObject, CFontObject::kTag, "font"));
        ASSERT_NE(font, nullptr);
        fillTestFont(*font);
        dyn = dynamic_cast<CTestTextDynList*>(child(ui(), CTestTextDynList::kTag, "dyn"));
        ASSERT_NE(dyn, nullptr);
        child(ui(), CResultReceiver::kTag, "receiver");
        CObject* result = child(ui(), "core:object", "result");
        ASSERT_NE(result, nullptr);
        ASSERT_OK(result->setAttribute(CString("redirect"), CString("ui.receiver"), false));
        list = dynamic_cast<CTextView*>(child(rootOfMain(), "test:input-list", "list"));
        ASSERT_NE(list, nullptr);
        ASSERT_OK(rootOfMain()->updateLayout());
        trace().clear();
    }

    // A child from the template or, without one, the class `tag`.
    CObject* child(CObject* parent, const char* tag, const char* name, const CAttrList& attrs = {})
    {
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(CString(key.c_str())).setText(CString(text.c_str()));
        CObject* made = nullptr;
        EXPECT_OK(parent->createChild(&made, CString(tag), CString(name), false, &pending, nullptr));
        return made;
    }
    // The global point 5 points into row i of a list.
    static CUIPoint row(CTextView* view, int32_t i)
    {
        CTextWrapper* w = view->getWrapper();
        w->updateLayout();
        const CTextWrapper::CParagraph& p = w->getParagraph(i);
        const double ratio = view->getWindow()->getPixelRatio();
        return at(view, 5, (p.top + p.height / 2.0) / ratio);
    }
    static CError* run(CObject* target, const char* event, const CAttrList& attrs)
    {
        CAttrMap args;
        for (const auto& [key, text] : attrs)
            args.get(CString(key.c_str())).setText(CString(text.c_str()));
        return target->runEvent(CString(event), args);
    }
    // A key pressed on the main window, as its content view raises it.
    void key(int32_t code, bool shift = false)
    {
        CAttrMap args;
        args.get("is-alt").setInt(0);
        args.get("is-ctrl").setInt(0);
        args.get("is-shift").setInt(shift);
        args.get("keycode").setInt(code);
        EXPECT_OK(mainWindow->runEvent(CString("key-press"), args));
    }
    void clickAt(const CUIPoint& p)
    {
        move(p);
        press(p);
        release(p);
    }
    // What the window opener does with the last request it recorded: the
    // window from the template under the opener, which then learns of its
    // popup. `opener` must be the requesting view.
    CWindowRenderer* replayOpenRequest(CView* opener)
    {
        EXPECT_FALSE(this->opener()->requests.empty());
        if (this->opener()->requests.empty())
            return nullptr;
        const CRecordingWindowOpener::Request& request = this->opener()->requests.back();
        EXPECT_EQ(root->findObject(CString(request.parent.c_str())), opener);
        CWindowRenderer* popup = openWindow(opener, request.tag.c_str(), request.name.c_str(),
                                            CAttrList(request.args.begin(), request.args.end()));
        EXPECT_NE(popup, nullptr);
        if (popup == nullptr)
            return nullptr;
        EXPECT_OK(popup->runEvent(CString("update-pixel-size")));
        EXPECT_OK(run(opener, "popup-created",
                      {{"is-local-popup", "1"}, {"window", str(popup->getRootView()->getAttrString(CString("window")))}}));
        return popup;
    }

    std::string templateBytes;
    CTestTextDynList* dyn = nullptr;
    CTextView* list = nullptr;
};

} // namespace zel::test
