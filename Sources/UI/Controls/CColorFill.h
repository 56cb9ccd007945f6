#pragma once
// Main thread only (draw may run on a render worker and only reads).
//
// A flat fill of the view's drawing slot (tag "ui:color-fill") in shade 255
// of a colour record the view owns. The owner writes the record in place
// (the colour editor paints its hue area this way); a record never built
// fills black, and a view drawn disabled fills in its disabled colour.

#include "Graphics/CColor.h"
#include "UI/Views/CView.h"

namespace zel {

class CColorFill : public CView {
public:
    static constexpr char kTag[] = "ui:color-fill";

    CColorFill();
    ~CColorFill() override = default;

    static CObject* create() { return new CColorFill(); }
    static void bindClass(CClassInfo& info) { CView::bindClass(info); }

    void draw(CTileContext& tile) override;

    // The record the owner rebuilds; opacity 1 and black until then.
    CColor& getFillColor() { return color_; }

private:
    CColor color_;
};

} // namespace zel
