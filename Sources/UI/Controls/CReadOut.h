#pragma once
// Main thread only (the editor's).
//
// "ui:readout": the value box under a knob and in the settings windows. A
// text view that shows the text of one element of its UI parameter, takes
// a typed value (one undo step) and hands wheel turns, and drags unless
// "is-ui-param-controller-drag-disabled", to its controller.
//
// At init it makes its own children from run-time templates: "ui-param"
// (from "ui-param-tag", on "bridge" or on "shared-attribute"), the
// controller "ui-param-controller" when "needs-ui-param-controller", and
// "ui-param-def" on "bridge-def" (its text stands in while the parameter
// gives none). Without "bridge" and "shared-attribute" it makes none and a
// typed text simply becomes its title.
//
// It is disabled while its element is negative or its parameter inactive.

#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Text/CTextView.h"

#include <cstdint>

namespace zel {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:readout";
    static constexpr int32_t kNoElement = -1;

    CReadOut();
    ~CReadOut() override;

    // Makes the children.
    CError* init() override;
    // Then shows the element named by "element".
    CError* initChilds() override;

    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    // The edited text goes to the parameter (one undo step).
    CError* notifyTextChanged() override;

    // --- from the UI-parameter children
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // Shows the element's text (or the stand-ins).
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- virtual operations after those of CTextView
    virtual CError* attrElement(CAttrValue& value);

    // Nothing without a UI parameter or for the element already shown.
    CError* setElement(int32_t element);

    int32_t getElement() const { return element_; }
    CUIParam* getUIParam() const { return uiParam_; }
    CUIParam* getDefaultUIParam() const { return defaultParam_; }
    CUIParamController* getController() const { return controller_; }

    static CObject* create() { return new CReadOut(); }
    static void bindClass(CClassInfo& info)
    {
        CTextView::bindClass(info);
        ZEL_BIND_ATTR(info, CReadOut, "element", attrElement);
    }

private:
    CError* createChildren();
    CError* updateDisabled();
    // The controller when the mouse may drag the value.
    CUIParamController* dragController() const { return isDragDisabled_ ? nullptr : controller_; }
    // The default parameter's text of the element, empty without one.
    CString defaultParamText();

    CString valueText_;
    int32_t element_ = kNoElement;
    bool isSharedAttributeMode_ = false;
    bool isDragDisabled_ = false;
    CUIParam* uiParam_ = nullptr;              // a child, not owned
    CUIParam* defaultParam_ = nullptr;         // a child, not owned
    CUIParamController* controller_ = nullptr; // a child, not owned
};

} // namespace zel
