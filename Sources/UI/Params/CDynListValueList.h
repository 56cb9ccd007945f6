#pragma once
// Main thread only (the editor's).
//
// "ui:dynlist-value-list": a value list (CValueList, named by "value-list")
// as a dynamic list. Every list number gives the same items: the value
// list's full texts, each cut before the last separator of the value list,
// whose number after it becomes the item's id (the item's index when it
// is no number or there is no separator). Every "values-changed" of the
// value list, and a change of the target, raise "dynamic-list-updated".
//
// `bindValueList` is how a control connects its item source: a value list
// named by one of its attributes is wrapped in such an adapter, created as
// the child "dynlist-value-list" from the run-time template that the
// control's "dynlist-value-list-tag" names; a dynamic list is used as it is.

#include "Core/CTarget.h"
#include "UI/Params/CDynListObject.h"

namespace zel {

class CValueList;

class CDynListValueList : public CDynListObject {
public:
    static constexpr char kTag[] = "ui:dynlist-value-list";
    // The name of the adapter `bindValueList` creates.
    static constexpr char kChildName[] = "dynlist-value-list";

    // Sets up the value-list target.
    CError* init() override;
    void uninit() override;

    // --- virtual operations after those of CObject and CDynList, in this
    // order
    // Handler of "values-changed" of the value list.
    virtual CError* onValuesChanged();
    void getItems(int32_t list, CStringArray& texts) override;

    // Points `target` at the item source named by `owner`'s attribute
    // `attrName` (see above); with a handler event, the owner runs it on
    // every "dynamic-list-updated" of the source. A required source that
    // does not resolve is an error.
    static CError* bindValueList(CObject* owner, CTarget<CDynListObject*>& target, const CString& attrName,
                                 const CString& handlerEvent, bool required);

    static CObject* create() { return new CDynListValueList(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CDynListValueList, "values-changed", onValuesChanged);
    }

private:
    CTarget<CValueList*> valueList_;
};

} // namespace zel
