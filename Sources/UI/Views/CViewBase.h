#pragma once
// Main thread only.
//
// The level between the control events and CView; it adds nothing.

#include "UI/Views/CViewBaseCtlEvents.h"

namespace zel {

class CViewBase : public CViewBaseCtlEvents {
public:
    CViewBase() = default;
    ~CViewBase() override = default;

    static void bindClass(CClassInfo& info) { CViewBaseCtlEvents::bindClass(info); }
};

} // namespace zel
