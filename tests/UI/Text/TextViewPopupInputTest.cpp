// Text view popups driven end to end through the windows' dispatch: a list
// with its sub-list open as a window of its own (a picture of both
// windows), and the virtual keyboard an editable field opens on focus,
// whose keys type into the field and which the field's blur closes; a
// removable list whose removed row is hovered again after the next paint;
// a click on the chosen item that closes the list unless the item opens a
// sub-list; a wheel over a scrollable list, whose hover follows the
// scrolled text; and a window that shows nothing where no view draws any
// more (cells drawn whole start from nothing).
#include "Graphics/CImageSet.h"
#include "UI/Text/TextViewInputFixture.h"
#include "UI/Text/WheelBar.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"
#include "support/WindowCapture.h"

#include <algorithm>

namespace zel::test {

namespace {

const CCreatorRecord kPopupInputClasses[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CWheelBar::kTag, &CWheelBar::create, &CView::bindClass},
};

} // namespace

class TextViewPopupInputTest : public TextViewInputTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kPopupInputClasses);
        ASSERT_NO_FATAL_FAILURE(TextViewInputTest::SetUp());
    }
    // The work a paint starts in the view's next area update.
    static void areaUpdate(CView* view)
    {
        const CViewRect frame = view->getPlacedRect();
        EXPECT_OK(view->handleViewAreaUpdate(frame, frame));
    }
    // The window of the local popup `opener` last learnt of.
    CWindowRenderer* popupOf(CView* opener) const
    {
        const CString* name = opener->getLocalPopupName();
        return name != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObject(*name)) : nullptr;
    }
    void clickIn(CWindowRenderer* w, const CUIPoint& p)
    {
        EXPECT_OK(moveTo(p, w));
        EXPECT_OK(button(p, kButtonL, true, false, 0, w));
        EXPECT_OK(button(p, kButtonL, false, false, 0, w));
    }
};

// The goldens of this suite are rewritten by the update-golden target.
using TextViewPopupInputPicture = TextViewPopupInputTest;

TEST_F(TextViewPopupInputPicture, AListWithItsSubListOpenInAWindowBesideIt)
{
    // The window's place on the screen, where the popup is placed from.
    ASSERT_OK(mainWindow->updateActualPos(false));
    clickAt(row(list, 1));
    CWindowRenderer* popup = replayOpenRequest(list);
    ASSERT_NE(popup, nullptr);
    auto* subList = dynamic_cast<CTextView*>(popup->getRootView()->findChild(CString("list")));
    ASSERT_NE(subList, nullptr);
    EXPECT_OK(moveTo(row(subList, 1), popup));
    for (int i = 0; i < 3; ++i)
        loop.advance(1.0 / 60.0);

    // The two windows, cut from the desktop at its backing factor.
    const CUIRect a = desktop.ui.frame(mainWindow->getContentView());
    const CUIRect b = desktop.ui.frame(popup->getContentView());
    ASSERT_GT(b.width, 0);
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    CDesktopImage image = desktopImage(desktop.ui);
    const double factor = 2.0;
    const auto px = [&](double points, double origin) { return int32_t((points - origin) * factor); };
    const int32_t x0 = px(left, image.origin.x);
    const int32_t y0 = px(top, image.origin.y);
    const CPixelView cut{image.pixels.data() + (size_t(y0) * size_t(image.width) + size_t(x0)) * 4,
                         px(right, left), px(bottom, top), image.width * 4};
    ASSERT_LE(x0 + cut.width, image.width);
    ASSERT_LE(y0 + cut.height, image.height);
    EXPECT_TRUE(matchesGoldenImage("text-view-sub-list-popup", cut));
}

TEST_F(TextViewPopupInputTest, AFocusedFieldOpensTheVirtualKeyboardWhoseKeysTypeIntoIt)
{
    opener()->forward = true;
    CObject::destroy(root->findObject(CString(CTextView::kGlobalSettingsPath)));
    auto* settings = dynamic_cast<CGlobalSettings*>(
            child(ui(), CGlobalSettings::kTag, "global-settings", {{"show-virtual-keyboard", "true"}}));
    ASSERT_NE(settings, nullptr);
    CObject* caps = child(ui(), CRecordingTarget::kTag, "caps", {{"is-active", "0"}});
    ASSERT_NE(caps, nullptr);
    auto* field = dynamic_cast<CTextView*>(
            child(rootOfMain(), "test:input-field", "typed",
                  {{"title", ""}, {"is-virtual-keyboard-allowed", "true"}, {"virtual-keyboard-tag", "test:input-keyboard"}}));
    ASSERT_NE(field, nullptr);
    ASSERT_OK(rootOfMain()->updateLayout());
    const CString windowName = rootOfMain()->getAttrString(CString("window"));
    const auto lastKeyboard = [&] {
        return str(root->findObject(windowName)->getAttrString(CString("last-virtual-keyboard")));
    };

    // The focus sets the guard and asks for the keyboard; the layout run
    // after the press opens it.
    shared->setCurrentTime(5.0);
    clickAt(at(field, 5, 5));
    ASSERT_TRUE(field->isFocused());
    EXPECT_DOUBLE_EQ(mainWindow->getFocusGuardTime(), 5.2);
    ASSERT_EQ(opener()->requests.size(), 1u);
    CWindowRenderer* keyboard = popupOf(field);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_OK(keyboard->runEvent(CString("update-pixel-size")));
    const std::string first = str(keyboard->getRootView()->getFullName());
    EXPECT_EQ(lastKeyboard(), str(*field->getLocalPopupName()));

    // Its keys type: q, Q with caps off, CAPS turns caps on, Q; OK ends the
    // line as Return does.
    const auto key = [&](const char* name) {
        clickIn(keyboard, at(dynamic_cast<CView*>(keyboard->getRootView()->findChild(CString(name))), 10, 10));
    };
    for (const char* name : {"q", "shift-q", "caps", "shift-q"})
        key(name);
    EXPECT_TRUE(caps->getAttrBool(CString("is-active")));
    EXPECT_EQ(paragraphTexts(field), std::vector<std::string>{"qqQ"});
    key("ok");
    EXPECT_EQ(paragraphTexts(field), (std::vector<std::string>{"qqQ", ""}));
    ASSERT_TRUE(field->isFocused());

    // The blur closes it; the next focus closes the one the window names
    // first and opens another.
    clickAt(at(v("focus")));
    ASSERT_FALSE(field->isFocused());
    ASSERT_EQ(closer()->requests.size(), 1u);
    EXPECT_EQ(closer()->requests[0].rootViews, std::vector<std::string>{first});
    clickAt(at(field, 5, 5));
    areaUpdate(field);
    ASSERT_EQ(closer()->requests.size(), 2u);
    EXPECT_EQ(closer()->requests[1].rootViews, std::vector<std::string>{first});
    ASSERT_EQ(opener()->requests.size(), 2u);
    CWindowRenderer* second = popupOf(field);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(str(second->getRootView()->getFullName()), first);
    EXPECT_EQ(lastKeyboard(), str(*field->getLocalPopupName()));
}

TEST_F(TextViewPopupInputTest, ARemovalThroughTheWindowHoversTheRowUnderTheReleaseAtTheNextPaint)
{
    // The remove glyph's image set lives in the shared object, as fonts do.
    auto* glyphs = dynamic_cast<CImageSetObject*>(child(sharedObject, CImageSetObject::kTag, "glyphs"));
    ASSERT_NE(glyphs, nullptr);
    auto* set = new CImageSet();
    set->setImage(0, solidGlyph(12, 12, 0, 0, 0.0));
    set->setRange(CString("X"), 0, 0);
    glyphs->setImageSet(set);
    auto* items = dynamic_cast<CValueList*>(child(ui(), CValueList::kTag, "items"));
    ASSERT_NE(items, nullptr);
    CStringArray values;
    for (const char* item : {"a", "b", "c"})
        values.add(CString(item));
    ASSERT_OK(items->setValues(values));
    CObject::destroy(list);
    list = dynamic_cast<CTextView*>(child(rootOfMain(), "test:input-list", "removable",
                                          {{"text-source", "ui.items"},
                                           {"text-source-single-value", "-1"},
                                           {"is-paragraph-removable", "true"},
                                           {"remove-paragraph-image-set", "shared::glyphs"},
                                           {"remove-paragraph-glyph", "X"}}));
    ASSERT_NE(list, nullptr);
    ASSERT_OK(rootOfMain()->updateLayout());
    const auto paint = [&] {
        for (int i = 0; i < 3; ++i)
            loop.advance(1.0 / 60.0);
    };
    paint();
    ASSERT_EQ(paragraphTexts(list), (std::vector<std::string>{"a", "b", "c"}));

    // Over row 1 the paint places its glyph; the click on it removes "b".
    move(row(list, 1));
    paint();
    const std::array<int32_t, 4>& g = list->getRemoveGlyphRect();
    ASSERT_GT(g[2], 0);
    const double ratio = mainWindow->getPixelRatio();
    const CViewRect& frame = list->getArea()->getFrameRect();
    const CUIPoint onGlyph = at(list, (g[0] - frame.x + g[2] / 2.0) / ratio, (g[1] - frame.y + g[3] / 2.0) / ratio);
    move(onGlyph);
    ASSERT_TRUE(list->isOverRemoveGlyph());
    press(onGlyph);
    release(onGlyph);
    EXPECT_EQ(paragraphTexts(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, -1);
    // "c" now lies under the pointer: the next paint hovers it.
    paint();
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, 1);
}

TEST_F(TextViewPopupInputTest, AClickOnTheChosenItemClosesTheListUnlessTheItemOpensASubList)
{
    ASSERT_OK(list->setAttribute(CString("is-selected-paragraph-click-cancels"), CString("true"), false));
    struct Case {
        int32_t row;
        bool closes;
    };
    const Case cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        clickAt(row(list, c.row));
        ASSERT_EQ(list->getWrapper()->selectedParagraph, c.row);
        closer()->requests.clear();
        clickAt(row(list, c.row));
        EXPECT_EQ(closer()->requests.size(), c.closes ? 1u : 0u);
        if (c.closes) {
            EXPECT_EQ(closer()->requests[0].rootViews, std::vector<std::string>{"ui.main"});
        }
    }
}

TEST_F(TextViewPopupInputTest, AWheelOverAScrollableListScrollsItAndTheHoverFollowsTheText)
{
    auto* items = dynamic_cast<CValueList*>(child(ui(), CValueList::kTag, "items"));
    ASSERT_NE(items, nullptr);
    CStringArray values;
    for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        values.add(CString(item));
    ASSERT_OK(items->setValues(values));
    CObject::destroy(list);
    list = dynamic_cast<CTextView*>(child(rootOfMain(), "test:input-list", "long",
                                          {{"text-source", "ui.items"},
                                           {"text-source-single-value", "-1"},
                                           {"is-scrollable", "true"}}));
    ASSERT_NE(list, nullptr);
    child(child(list, CView::kViewTag, "scroller-v"), CWheelBar::kTag, "bar");
    ASSERT_OK(rootOfMain()->updateLayout());
    const CUIPoint p = row(list, 0);
    move(p);
    ASSERT_EQ(list->getWrapper()->hoveredParagraph, 0);
    trace().clear();
    wheel(p, -1);
    // The bar gets the wheel with the window's arguments.
    ASSERT_EQ(trace().size(), 1u);
    EXPECT_EQ(trace()[0].rfind("bar.mouse-wheel ", 0), 0u);
    EXPECT_NE(trace()[0].find(" delta=-1 "), std::string::npos);
    EXPECT_EQ(list->getAttrDouble(CString("offset-y")), 0.25);
    // The pointer stayed; the text moved up under it.
    EXPECT_GT(list->getWrapper()->hoveredParagraph, 0);
}

TEST_F(TextViewPopupInputTest, WhereNoViewDrawsAnyMoreTheWindowShowsNothing)
{
    const auto paint = [&] {
        for (int i = 0; i < 3; ++i)
            loop.advance(1.0 / 60.0);
    };
    const auto litPixels = [&] {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.ui.framebuffer(mainWindow->getContentView());
        int32_t lit = 0;
        for (int32_t y = 0; y < fb.height; ++y)
            for (int32_t x = 0; x < fb.width; ++x) {
                const uint8_t* px = fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4;
                lit += (px[0] | px[1] | px[2]) != 0 ? 1 : 0;
            }
        return lit;
    };
    // The list is the only view of the window that draws.
    paint();
    ASSERT_GT(litPixels(), 0);
    CObject::destroy(list);
    list = nullptr;
    paint();
    EXPECT_EQ(litPixels(), 0);
}

} // namespace zel::test
