#pragma once
// Main thread only.
//
// "ui:selector-scale": the invisible logic of the user-scale drop-down. The
// drop-down button ("dropdown-button-path") shows "scale" as a percentage
// ("125%") and selects the matching item of the child value list
// ".ui-scale-titles" (items "title;factor"); "select-scale" (the button's
// popup result, "text" = the chosen item) stores the factor through
// "shared-attribute" with four decimals, and, when the host imposes no
// scale ("VisualScale" 0), has every open window keep its position before
// the change and re-scale after it. "shared-attribute2" is never written
// but must resolve for a scale to be applied.
//
// A factor that is no number or lies outside [kMinScale, kMaxScale] is
// refused (logged; nothing stored, the windows untouched): a stored scale
// of 0 would give every later editor a zero pixel scale.

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

namespace zel {

class CButton;
class CSharedAttribute;

class CSelectorScale : public CView {
public:
    static constexpr char kTag[] = "ui:selector-scale";
    static constexpr char kTitlesPath[] = ".ui-scale-titles";
    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 4.0;
    // The "mode" of "update-window-scale": keep the position / re-scale.
    static constexpr int32_t kKeepPosition = 1;
    static constexpr int32_t kRescale = 2;

    static CObject* create() { return new CSelectorScale(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CSelectorScale, "scale", attrScale);
        ZEL_BIND_ATTR(info, CSelectorScale, "scale2", attrScale2);
        ZEL_BIND_ATTR(info, CSelectorScale, "scale-usesr", attrScaleUsesr);
        ZEL_BIND_EVENT_ARGS(info, CSelectorScale, "select-scale", onSelectScale);
    }

    CError* init() override;
    // The view's, then the three references and the button.
    CError* initChilds() override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrScale(CAttrValue& value);
    virtual CError* attrScale2(CAttrValue& value);
    virtual CError* attrScaleUsesr(CAttrValue& value);
    virtual CError* onSelectScale(CAttrMap& args);

    // The button's title from "scale" and the item that matches it.
    CError* updateButton();
    CError* applyScale(double factor);

    // The title of a factor: rnd(factor x 100) followed by "%".
    static CString titleOf(double factor);
    // The stored text of a factor: four decimals.
    static CString storedTextOf(double factor);

private:
    // "update-window-scale" with the mode on every open window of the list
    // that is not closing.
    CError* runOnWindows(int32_t mode);

    CTarget<CButton*> button_;
    CTarget<CSharedAttribute*> sharedAttribute_;
    CTarget<CSharedAttribute*> sharedAttribute2_;
};

} // namespace zel
