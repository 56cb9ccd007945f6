#pragma once
// Main thread only.
//
// "ui:control-array": a view that shows one small control per object, made
// at run time from the template "object-tag" as the children "object0",
// "object1", ... Object i shows element i of the UI parameter
// "ui-param-values" (or, in attribute mode, the array's own "object-value");
// the captions of the values come from the dynamic list bound through
// "object-value-list". The number of objects comes from the title list
// "object-title-list", the UI parameter "ui-param-count" or "object-count".
//
// Each child receives at creation, before its own children exist,
// "object-index", "object-index-incr", "object-title", "object-value",
// "object-value-title" and (with a bound list) "object-value-list"; its
// "object-state-path" names the view that shows the "error" state while the
// value is unknown (the child itself by default).

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/Params/CUIParamChangeSet.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CDynListObject;
class CStringArray;
class CUIParam;
class CValueList;

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:control-array";
    static constexpr char kReadyEvent[] = "control-array-ready";
    static constexpr char kCountParamName[] = "ui-param-count";
    static constexpr char kSelectedObjectParamName[] = "ui-param-selected-object";
    static constexpr char kValuesParamName[] = "ui-param-values";

    CControlArray();
    ~CControlArray() override;

    static CObject* create() { return new CControlArray(); }

    CError* init() override;
    CError* initChilds() override;

    // --- the mix-in's operations (direct mode)
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- view operations
    CError* setDisabled(bool disabled) override;
    CError* attrIsDisabled(CAttrValue& value) override;
    CError* onDisabledChanged() override;
    // Replaces the view's handling: the chosen item's value goes to the
    // object named by "source" (CControlArrayChanges.cpp).
    CError* onPopupResult(CAttrMap& args) override;

    // --- virtual operations after those of CView, in this order
    // A registered parameter changed.
    virtual CError* updateUIParam(CUIParam* param);
    virtual CError* attrElement(CAttrValue& value);
    virtual CError* attrSelectedObject(CAttrValue& value);
    virtual CError* onObjectTitleListUpdate();
    virtual CError* onObjectValueListUpdate();
    virtual CError* onSetObjectValueByString(CAttrMap& args);
    virtual CError* onToggleDefaultValue(CAttrMap& args);

    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CControlArray, "element", attrElement);
        ZEL_BIND_ATTR(info, CControlArray, "selected-object", attrSelectedObject);
        ZEL_BIND_EVENT(info, CControlArray, "object-title-list-update", onObjectTitleListUpdate);
        ZEL_BIND_EVENT(info, CControlArray, "object-value-list-update", onObjectValueListUpdate);
        ZEL_BIND_EVENT_ARGS(info, CControlArray, "set-object-value-by-string", onSetObjectValueByString);
        ZEL_BIND_EVENT_ARGS(info, CControlArray, "toggle-default-value", onToggleDefaultValue);
    }

    // Grows (new children) or shrinks (hidden at once, destroyed through the
    // event bridge) to n objects; a negative n counts as 0.
    CError* setObjectCount(int32_t n);
    // Refreshes every child's value, caption and "error" state; nothing
    // before the array's children are initialised.
    CError* updateObjects();
    // The value index of object i: the position of its value in the dynamic
    // list when one is bound; -1 when unknown.
    int32_t getObjectValue(int32_t i);
    // Binds "object-value-list" (a value list is wrapped in a dynamic list
    // made from "dynlist-value-list-tag") when it is not bound yet.
    CError* bindObjectValueList();

    int32_t getObjectCount() const { return objects_.count(); }
    CView* getObject(int32_t i) const { return objects_[i]; }
    int32_t getElement() const { return element_; }
    int32_t getSelectedObject() const { return selectedObject_; }
    CUIParam* getValuesParam() const { return valuesParam_; }
    // Per element, object index -> the value it had before it was toggled to
    // its default.
    using CSavedValues = CTreeMap<int32_t, CTreeMap<int32_t, double>>;
    const CSavedValues& getSavedValues() const { return savedValues_; }

private:
    // The captions of list 0 of the bound dynamic list (none unbound).
    void fetchValueCaptions(CStringArray& texts);
    // The caption shown for value v.
    CString captionFor(int32_t v, const CStringArray& captions) const;
    // The view of a child that shows the "error" state.
    CView* stateViewOf(CView* child) const;
    // The array counts as disabled when a registered parameter is inactive.
    CError* updateDisabledState(bool flag);
    void queueLayout();
    // The "object-index" of the object at `source` (or of its nearest
    // ancestor below the array that has one); 0 when there is none.
    int32_t objectIndexAt(const CString& source);
    // The value of list 0's item at `index`; the index itself without a list
    // or without such an item.
    int32_t itemValueAt(int32_t index);
    // Writes the chosen value into the values parameter, as one undo step or
    // one combined change.
    void writeChosenValue(int32_t k, int32_t value, bool combine);

    int32_t element_ = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isAttrMode_ = false;
    bool isCallPopupResult_ = false;
    bool isDisableValuesUpdate_ = false;
    bool isIgnoreInactiveValues_ = false;
    bool isUniqueValuesOnly_ = false;
    // Not owning: the tree owns the children.
    CArray<CView*, 8> objects_;
    CString objectTag_;
    CTarget<CValueList*> titleList_;
    CTarget<CDynListObject*> valueList_;
    CUIParamChangeSet changeSet_;
    CSavedValues savedValues_;
    int32_t selectedObject_ = -1;
    CUIParam* countParam_ = nullptr;
    CUIParam* selectedObjectParam_ = nullptr;
    CUIParam* valuesParam_ = nullptr;
    CString unknownValueChar_;
    CString valueSeparatorChar_;
    bool bindingValueList_ = false;
};

} // namespace zel
