#pragma once
// Main thread only.
//
// Combines the edits of several UI parameters, on any bridges and groups,
// into one undo step with one generated title. A plain record embedded in
// its owner (the control array, the UI-parameter controller), not an object
// of the product data. Once its interface client is set it always holds one
// open undo data; every member's bridge records its changes under it
// (`CParamBridge::setUndoId`) instead of opening its own action.
//
//   set.setInterfaceClient(client);      // opens the first undo data
//   set.addUIParam(lo);                  // at the gesture's start
//   lo->beginEdit(false, CParamBridge::kNoMergeId, nullptr, true);
//   lo->setNormValue(0, CUIParam::kCurrentGroup, value);
//   lo->endEdit(false);
//   set.commit(CString());               // "Lo change (G1)", then a fresh undo data
//
// Title: the first name of the group that sorts first as text followed by
// " change" (or the default title when one is given and that group names
// several parameters), then " (<group>)" for every group unless every
// member is single-group. A gesture that changed nothing leaves no trace:
// its undo data is removed instead of submitted.

#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "UI/Views/CLiveToken.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioInterfaceClient;
class CParamBridge;
class CUIParam;

class CUIParamChangeSet {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    CUIParamChangeSet() = default;
    CUIParamChangeSet(const CUIParamChangeSet&) = delete;
    CUIParamChangeSet& operator=(const CUIParamChangeSet&) = delete;

    // Stores the client and opens the set's first undo data.
    void setInterfaceClient(CAudioInterfaceClient* client);
    // A member: its bridge's changes and resets go under the set's undo
    // data. A parameter without a bridge, or already a member, is ignored.
    // For active parameters only (the bridge has its description).
    void addUIParam(CUIParam* param);
    // Drops a member that is being destroyed or is already gone: its bridge
    // (the one it had when it joined) is detached; the parameter itself is
    // not touched. A parameter that is no member is ignored.
    void removeUIParam(CUIParam* param);
    // Submits the members' changes as one step (or removes the undo data
    // when nothing changed), detaches the members, opens a fresh undo data.
    void commit(const CString& defaultTitle);
    // `commit` without a default title; the fresh undo data is mergeable.
    void reset();
    // Every member detached; the undo data stays open.
    void detachAll();
    // The undo data removed untitled, the members detached, a fresh one.
    void discard();

    uint32_t getUndoId() const { return undoId_; }
    int32_t memberCount() const { return int32_t(members_.size()); }
    bool isAllSingleGroup() const { return allSingleGroup_; }

private:
    // Submits or removes the held undo data.
    void closeUndo(const CString& defaultTitle);
    // The title of the titles map.
    CString buildTitle(const CString& defaultTitle) const;
    void detachMembers();
    void openUndo(bool mergeable);

    struct Member {
        CUIParam* param = nullptr; // not owned; touched only while alive
        // The bridge and group it had when it joined: the bridge is the one
        // to detach, the group titles a member destroyed since.
        CParamBridge* bridge = nullptr; // not owned
        int32_t group = 0;
        CLiveToken::Ref alive;
    };
    // The last entry of `param`, or -1.
    int32_t indexOf(const CUIParam* param, bool aliveOnly) const;

    // Cleared, never shrunk: a set reused gesture after gesture allocates
    // nothing once it has held its largest membership.
    std::vector<Member> members_;
    CAudioInterfaceClient* client_ = nullptr; // not owned
    // Group name -> the visual names of the members changed in it.
    CTreeMap<CString, CStringArray> titles_;
    bool allSingleGroup_ = true;
    uint32_t undoId_ = kNoId;
};

} // namespace zel
