#pragma once
// The editor tests' words for a window's views on the headless desktop:
// find a view by full name, its rectangle in window pixels and on the
// screen, click or drag it by points, type, pump render ticks.
//
//   ViewDriver driver(desktop, root, window);   // window: the view tree's platform view
//   driver.click("ui.main.knob");              // its centre
//   driver.drag("ui.main.knob", {0, 0}, {0, -40});
//   driver.type("12.5\r");
//   driver.pumpTicks(2);
//
// Points given for a view are relative to its top left, in points (window
// pixels divided by the window's backing factor).

#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Views/CView.h"
#include "support/HeadlessDesktop.h"

#include <string>

namespace zel::test {

class ViewDriver {
public:
    ViewDriver(HeadlessDesktop& desktop, CObject* root, ViewHandle window)
        : desktop_(desktop), root_(root), window_(window)
    {
    }

    // The view of that full name; null when there is none or it is no view.
    CView* view(const std::string& fullName) const
    {
        return dynamic_cast<CView*>(root_->findObject(CString(fullName.c_str())));
    }
    // Its placed rectangle in window pixels; empty when there is no such view.
    CViewRect windowRect(const std::string& fullName) const
    {
        CView* v = view(fullName);
        return v != nullptr ? v->getPlacedRect() : CViewRect{};
    }
    // Its rectangle in global points.
    CUIRect screenRect(const std::string& fullName) const
    {
        const CViewRect r = windowRect(fullName);
        const double scale = desktop_.ui.backingScale(window_);
        const CUIRect frame = desktop_.ui.rectOnScreen(window_);
        return CUIRect{frame.x + r.x / scale, frame.y + r.y / scale, r.width / scale, r.height / scale};
    }
    // The global point `at` points inside the view; its centre by default.
    CUIPoint screenPoint(const std::string& fullName, const CUIPoint* at = nullptr) const
    {
        const CUIRect r = screenRect(fullName);
        return at != nullptr ? CUIPoint{r.x + at->x, r.y + at->y} : CUIPoint{r.x + r.width / 2, r.y + r.height / 2};
    }

    void click(const std::string& fullName, PointerButton button = PointerButton::Left, uint32_t clickCount = 1)
    {
        desktop_.ui.click(screenPoint(fullName), button, clickCount);
    }
    void clickAt(const std::string& fullName, const CUIPoint& at, PointerButton button = PointerButton::Left)
    {
        desktop_.ui.click(screenPoint(fullName, &at), button);
    }
    // Presses at `from` inside the view and releases `by` points further.
    void drag(const std::string& fullName, const CUIPoint& from, const CUIPoint& by, int steps = 4)
    {
        const CUIPoint start = screenPoint(fullName, &from);
        desktop_.ui.drag(start, CUIPoint{start.x + by.x, start.y + by.y}, steps);
    }
    void type(const std::string& utf8) { desktop_.ui.typeText(utf8); }
    void pumpTicks(int n) { desktop_.pumpTicks(n); }

private:
    HeadlessDesktop& desktop_;
    CObject* root_;
    ViewHandle window_;
};

} // namespace zel::test
