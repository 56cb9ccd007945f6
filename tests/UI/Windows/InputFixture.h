#pragma once
// The input dispatch tests: the fixture tree "InputDispatch.xml" (the tree
// says what each view holds) on a headless desktop of one screen at a
// backing factor of 2, its main window inside a host window at (100, 50):
// a view at (x, y) points in the window is at (2x, 2y) device pixels. Every
// recording view writes its control events into `events`.
//
// The raw window events are built here as the content view builds them
// ("mouse-button", "mouse-move", "mouse-wheel", "key-press" with the common
// argument set), at global points, and run on a window directly.

#include "UI/Windows/WindowFixture.h"
#include "support/EventLogView.h"
#include "support/HeadlessDesktop.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kInputClasses[] = {
    {CEventLogView::kTag, &CEventLogView::create, &CEventLogView::bindClass},
};

inline const CScreenInfo kInputScreen{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 2.0};
inline constexpr CUIRect kHostFrame{100, 50, 200, 100};

class InputTest : public WindowTest {
protected:
    using Lines = std::vector<std::string>;
    static constexpr int32_t kButtonL = 76;
    static constexpr int32_t kButtonR = 82;
    static constexpr int32_t kButtonM = 2;

    const char* treeFile() const override { return "InputDispatch.xml"; }
    const char* mainWindowRoot() const override { return "ui.main"; }

    InputTest();
    ~InputTest() override;

    void SetUp() override;
    void TearDown() override;

    // "ui.main.<path>", or any full name starting with "ui.".
    CView* v(const std::string& path) const
    {
        const std::string full = path.rfind("ui.", 0) == 0 ? path : "ui.main." + path;
        return dynamic_cast<CView*>(root->findObject(CString(full.c_str())));
    }
    // The global point (dx, dy) points from the view's top left corner.
    static CUIPoint at(CView* view, double dx = 1, double dy = 1)
    {
        CWindowRenderer* w = view->getWindow();
        CError::logAndRelease(w->updateActualPos(true));
        const double ratio = w->getPixelRatio();
        const CViewRect& frame = view->getPlacedRect();
        return CUIPoint{w->getActualPosX() + frame.x / ratio + dx, w->getActualPosY() + frame.y / ratio + dy};
    }

    // --- raw window events
    CAttrMap common(const CUIPoint& p) const
    {
        CAttrMap args;
        args.get("is-button-l").setInt(buttonL);
        args.get("is-button-r").setInt(buttonR);
        args.get("is-alt").setInt(mods.alt);
        args.get("is-ctrl").setInt(mods.ctrl);
        args.get("is-shift").setInt(mods.shift);
        args.get("x").setDouble(p.x);
        args.get("y").setDouble(p.y);
        return args;
    }
    CError* button(const CUIPoint& p, int32_t code, bool down, bool doubleClick = false, int32_t xbutton = 0,
                   CWindowRenderer* w = nullptr)
    {
        if (code == kButtonL)
            buttonL = down;
        if (code == kButtonR)
            buttonR = down;
        CAttrMap args = common(p);
        args.get("button").setInt(code);
        args.get("is-button-down").setInt(down);
        args.get("is-double-click").setInt(doubleClick);
        if (xbutton > 0)
            args.get("xbutton").setInt(xbutton);
        return (w != nullptr ? w : mainWindow)->runEvent(CString(xbutton > 0 ? "mouse-xbutton" : "mouse-button"), args);
    }
    void press(const CUIPoint& p, int32_t code = kButtonL, bool doubleClick = false)
    {
        EXPECT_OK(button(p, code, true, doubleClick));
    }
    void release(const CUIPoint& p, int32_t code = kButtonL) { EXPECT_OK(button(p, code, false)); }
    CError* moveTo(const CUIPoint& p, CWindowRenderer* w = nullptr)
    {
        CAttrMap args = common(p);
        return (w != nullptr ? w : mainWindow)->runEvent(CString("mouse-move"), args);
    }
    void move(const CUIPoint& p) { EXPECT_OK(moveTo(p)); }
    void wheel(const CUIPoint& p, double delta)
    {
        CAttrMap args = common(p);
        args.get("delta").setInt(delta > 0 ? 1 : -1);
        EXPECT_OK(mainWindow->runEvent(CString("mouse-wheel"), args));
    }
    void exitWindow(CWindowRenderer* w = nullptr)
    {
        EXPECT_OK((w != nullptr ? w : mainWindow)->runEvent(CString("mouse-exit")));
    }

    // Opens the popup "popup-1" of the view "opener" under it.
    CWindowRenderer* openPopup()
    {
        CWindowRenderer* popup = openWindow(rootOfMain(), "test:popup", "popup-1",
                                            {{"opener", "ui.main.opener"}, {"window-x", "400"}, {"window-y", "300"}});
        EXPECT_NE(popup, nullptr);
        EXPECT_EQ(shared->getPopupWindow(), popup);
        if (popup != nullptr) {
            EXPECT_OK(popup->runEvent(CString("update-pixel-size")));
        }
        return popup;
    }
    std::string title() const { return v("window-status")->getAttrString(CString("title")).toStdString(); }

    HeadlessDesktop desktop;
    uint64_t host = 0;
    CViewEventLog events;
    // The modifiers of the raw events.
    struct Mods {
        bool alt, ctrl, shift;
    } mods{false, false, false};
    int32_t buttonL = 0;
    int32_t buttonR = 0;
};

} // namespace zel::test
