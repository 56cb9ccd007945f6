#pragma once
// Main thread only (the editor's), like every object of the UI tree; no
// lock is taken.
//
// "ui:param-group-selector": the editor's current channel group. Objects
// that show or edit per-group values name it in their "group-selector",
// ask `getGroupIndex` and `getActiveGroups`, and listen to "group-change"
// ("index").
//
// The index comes from the child UI parameter "ui-param-group" while it is
// registered and active (its value rounded half away from zero; choosing a
// group writes that parameter, so the choice travels to the audio side),
// else from the own attribute "group-index". Either way an optional value
// list of active groups ("active-groups-list", each shown item ending in
// ";" and a one-based group number) then limits it: an index that names no
// listed group becomes the first listed one. A negative "group-index"
// without the parameter skips that check.
//
// The group is recomputed on "update-group-count" of the interface client,
// "values-changed" of the list, a change of the list target, every change
// of the group parameter and every write of "group-index"; "group-change"
// is raised only when the result differs from the last one announced.
//
// Events raised: "group-selector-ready" (end of `initChilds`),
// "group-change" ("index"). Handled: "update-group-count".

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/Params/CUIParamGroupSource.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CValueList;

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler, public CUIParamGroupSource {
public:
    static constexpr char kTag[] = "ui:param-group-selector";
    static constexpr char kReadyEvent[] = "group-selector-ready";
    static constexpr char kUpdateGroupCountEvent[] = "update-group-count";
    // The registration path of the group parameter, relative to the
    // selector.
    static constexpr char kGroupParamPath[] = ".ui-param-group";
    using CGroupList = CArray<int32_t, 8>;

    CParamGroupSelector();
    ~CParamGroupSelector() override;

    // Registers the group parameter and sets up the two targets.
    CError* init() override;
    // Resolves the list, then "group-selector-ready".
    CError* initChilds() override;
    void uninit() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrGroupIndex(CAttrValue& value);
    virtual CError* onUpdateGroupCount();
    // Any change of the group parameter refreshes the group.
    CError* onUIParamUpdateById(const CUIParamUpdate& update) override;

    // Writes the group parameter when it is available, else stores the
    // index and refreshes.
    CError* setGroupIndex(int32_t index);
    int32_t getGroupIndex() override;
    // The zero-based groups of the list's items, in item order, each once;
    // empty without a list.
    void getActiveGroups(CGroupList& groups);
    // Announces the current group when it differs from the last announced.
    CError* refreshGroup();
    // The zero-based group of an item's shown text: the number after its
    // last ";" minus 1 (0 without a ";", -1 for unreadable text).
    static int32_t parseGroupEntry(const CString& text);

    static CObject* create() { return new CParamGroupSelector(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CParamGroupSelector, "group-index", attrGroupIndex);
        ZEL_BIND_EVENT(info, CParamGroupSelector, kUpdateGroupCountEvent, onUpdateGroupCount);
    }

private:
    // The matched, active group parameter, or null.
    CUIParam* availableGroupParam() const;
    // The index limited to the listed groups.
    int32_t limitToList(int32_t index);

    // Fields in record order.
    CTarget<CValueList*> activeGroupsList_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    int32_t lastReportedGroup_ = 0;
    int32_t groupIndex_ = 0;
    int32_t groupParamId_ = 0;
};

} // namespace zel
