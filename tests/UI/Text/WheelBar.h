#pragma once
// Stands in for the scroller bar of a scrollable text (a child "bar" of its
// "scroller-v"): a wheel is recorded into the shared trace and scrolls the
// text by a fixed step ("offset-y" 0.25). Register it with {CWheelBar::kTag,
// &CWheelBar::create, &CView::bindClass}.

#include "UI/Views/CView.h"
#include "support/RecordingTarget.h"

namespace zel::test {

class CWheelBar : public CView {
public:
    static constexpr char kTag[] = "test:wheel-bar";
    static CObject* create() { return new CWheelBar(); }
    CError* onMouseWheel(CAttrMap& args) override
    {
        CView* text = getParentView() != nullptr ? getParentView()->getParentView() : nullptr;
        trace().push_back(recordedLine(this, "mouse-wheel", args));
        return text != nullptr ? text->setAttributeDouble(CString("offset-y"), 0.25) : nullptr;
    }
};

} // namespace zel::test
