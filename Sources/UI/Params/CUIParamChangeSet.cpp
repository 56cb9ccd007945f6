/*
 * Holds one undo data open on the client and gives its id to the bridge of a parameter that joins,
 * so that edits across bridges land under it. Closing reads the changed members into titles_, then
 * submits the undo data under the built title or removes it. Closing comes before detaching,
 * because the titles are read from the member list, and the fresh undo data opens last.
 */
#include "UI/Params/CUIParamChangeSet.h"

#include "Audio/Params/CAudioParamInfo.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"

namespace zel {

void CUIParamChangeSet::setInterfaceClient(CAudioInterfaceClient* client)
{
    client_ = client;
    openUndo(false);
}

void CUIParamChangeSet::openUndo(bool mergeable)
{
    if (client_ == nullptr)
        return;
    const uint32_t id = client_->createUndoData(CString(), mergeable, uint32_t(CParamBridge::kNoMergeId));
    // A client that returns 0 leaves the set on kNoId, the same state as before a client is set;
    // closeUndo then has nothing to submit or remove.
    undoId_ = id != 0 ? id : kNoId;
}

int32_t CUIParamChangeSet::indexOf(const CUIParam* param, bool aliveOnly) const
{
    for (size_t i = members_.size(); i-- > 0;)
        if (members_[i].param == param && (!aliveOnly || members_[i].alive.isAlive()))
            return int32_t(i);
    return -1;
}

void CUIParamChangeSet::addUIParam(CUIParam* param)
{
    // A destroyed member's entry stays (its bridge's changes count), also
    // when a new parameter now has its address.
    if (param == nullptr || param->getBridge() == nullptr || indexOf(param, true) >= 0)
        return;
    CParamBridge* bridge = param->getBridge();
    members_.push_back(Member{param, bridge, param->getCurrentGroup(), param->liveRef()});
    if (!bridge->isSingleGroup())
        allSingleGroup_ = false;
    bridge->setUndoId(undoId_);
}

void CUIParamChangeSet::removeUIParam(CUIParam* param)
{
    // Dead entries are accepted here, since the address is only compared and never followed.
    const int32_t i = indexOf(param, false);
    if (i < 0)
        return;
    members_[size_t(i)].bridge->setUndoId(kNoId);
    members_.erase(members_.begin() + i);
}

void CUIParamChangeSet::detachMembers()
{
    for (const Member& member : members_)
        member.bridge->setUndoId(kNoId);
    members_.clear();
    allSingleGroup_ = true;
}

CString CUIParamChangeSet::buildTitle(const CString& defaultTitle) const
{
    CString title = defaultTitle;
    const auto* first = titles_.first();
    // With Lo and Hi changed in G1, an empty default gives "Lo change" and the default "Move"
    // stays "Move"; with Lo alone, "Lo change" replaces "Move" too.
    if (first != nullptr && first->value.count() > 0 && (defaultTitle.isEmpty() || first->value.count() == 1)) {
        title = first->value[0];
        title.append(CString(" change"));
    }
    if (allSingleGroup_)
        return title;
    for (const auto& entry : titles_) {
        title.append(CString(" ("));
        title.append(entry.key);
        title.append(CString(")"));
    }
    return title;
}

void CUIParamChangeSet::closeUndo(const CString& defaultTitle)
{
    titles_.clear();
    if (undoId_ == kNoId)
        return;
    for (const Member& member : members_) {
        CParamBridge* bridge = member.bridge;
        if (!bridge->isChangedInAction() || bridge->getDescription() == nullptr || client_ == nullptr)
            continue;
        // A live member is titled by the group it shows now, which can differ from the one stored
        // when it joined.
        const int32_t group = member.alive.isAlive() ? member.param->getCurrentGroup() : member.group;
        CStringArray& names = titles_[client_->getGroupName(group)];
        const CString& name = bridge->getDescription()->visualName;
        // Two members with the same visual name in one group count once, so the title can still
        // use that name instead of the default.
        if (names.indexOf(name) < 0)
            names.add(name);
    }
    if (client_ != nullptr) {
        if (titles_.isEmpty())
            client_->removeUndoData(undoId_);
        else
            client_->submitUndoData(undoId_, buildTitle(defaultTitle));
    }
    undoId_ = kNoId;
}

void CUIParamChangeSet::commit(const CString& defaultTitle)
{
    closeUndo(defaultTitle);
    detachMembers();
    openUndo(false);
}

void CUIParamChangeSet::reset()
{
    closeUndo(CString());
    detachMembers();
    openUndo(true);
}

void CUIParamChangeSet::detachAll()
{
    detachMembers();
}

void CUIParamChangeSet::discard()
{
    if (undoId_ != kNoId && client_ != nullptr)
        client_->removeUndoData(undoId_);
    undoId_ = kNoId;
    detachMembers();
    openUndo(false);
}

} // namespace zel
