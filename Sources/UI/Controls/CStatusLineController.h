#pragma once
// Main thread only.
//
// A frame holding a status line that gets out of the pointer's way (tag
// "ui:status-line-controller"): each time the pointer enters it, its
// "placement" flips from "bottom" to "top", and from anything else to
// "bottom", so it docks at the other edge of its parent.

#include "UI/Controls/CFrame.h"

namespace zel {

class CStatusLineController : public CFrame {
public:
    static constexpr char kTag[] = "ui:status-line-controller";

    CStatusLineController() = default;
    ~CStatusLineController() override = default;

    static CObject* create() { return new CStatusLineController(); }
    static void bindClass(CClassInfo& info) { CFrame::bindClass(info); }

    CError* onMouseEnter() override;
};

} // namespace zel
