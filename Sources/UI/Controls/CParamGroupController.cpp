/*
 * Applies a copy or a reset of one group to a whole set of parameter bridges. initChilds turns the
 * children into entries that hold references, and collectBridges resolves these into a flat list
 * for each action. Both actions take the same path: find the selector and the client, read the
 * current group, open an undo record, pass its id to the bridges, and submit the record. If the
 * selector or the client is missing, they do nothing and report no error.
 */
#include "UI/Controls/CParamGroupController.h"

#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"

namespace zel {

namespace {

// Undo data ids of the client: "none" and "used up".
constexpr uint32_t kNoUndo = 0xFFFFFFFFu;
// openUndo turns this id into kNoUndo, so the code after it has a single value to test for a
// missing record.
constexpr uint32_t kUndoRefused = 0;
// Every element of a group, in a reset.
constexpr int32_t kEveryElement = -1;

} // namespace

CParamGroupController::~CParamGroupController()
{
    dropEntries();
}

CError* CParamGroupController::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    client_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    client_.required = true;
    groupSelector_.set(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector_.required = true;
    // Clears the entries first, so running initChilds again does not list the same children twice.
    dropEntries();
    for (CObject* child : getChildren()) {
        // A child with both attributes counts as a bridge, and one with neither gets no entry.
        if (!child->getAttrString(CString("bridge")).isEmpty()) {
            CEntry* entry = entries_.add();
            entry->bridge.set(child, CString(), CString(), nullptr, CString("bridge"));
        } else if (!child->getAttrString(CString("object")).isEmpty()) {
            // Resolved at each use from this controller, so the order in
            // which the controllers are initialised does not matter.
            CEntry* entry = entries_.add();
            entry->isTakeOver = true;
            entry->controller.set(this, child->getAttrString(CString("object")), CString(), nullptr, CString());
        }
    }
    return nullptr;
}

void CParamGroupController::uninit()
{
    dropEntries();
    client_.reset();
    groupSelector_.reset();
    CObject::uninit();
}

void CParamGroupController::dropEntries()
{
    for (int32_t i = 0; i < entries_.count(); ++i) {
        entries_[i]->bridge.reset();
        entries_[i]->controller.reset();
    }
    entries_.clear();
}

// The starting controller has depth 0 and the check admits depths up to 7, so a chain covers eight
// controllers including the first. References that do not resolve are left out. Duplicates are
// kept: a bridge reached by two routes is listed twice.
void CParamGroupController::collectBridges(CBridgeList& out, int32_t depth)
{
    for (int32_t i = 0; i < entries_.count(); ++i) {
        CEntry& entry = *entries_[i];
        if (!entry.isTakeOver) {
            if (CParamBridge* bridge = entry.bridge.resolve())
                out.add(bridge);
        } else if (depth + 1 < kMaxTakeOverDepth) {
            if (CParamGroupController* other = entry.controller.resolve())
                other->collectBridges(out, depth + 1);
        }
    }
}

// "Drums;3" and plain "3" both give 3. Cutting at the last semicolon lets the name before it
// contain semicolons; "Drums;x" gives 0, which onCopyGroupFrom rejects with its test for numbers
// below 1.
int32_t CParamGroupController::parseGroupNumber(const CString& text)
{
    const int32_t cut = text.findLast(CString(";"));
    const CString number = cut >= 0 ? text.substring(cut + 1) : text;
    bool ok = false;
    const int32_t n = number.trim().toInt(0, &ok);
    return ok ? n : 0;
}

CString CParamGroupController::copyTitle(CAudioInterfaceClient* client, int32_t source, int32_t target)
{
    CString out("Group ");
    out.append(client->getGroupName(source));
    out.append(" to ");
    out.append(client->getGroupName(target));
    out.append(" copy");
    const CString& title = getAttrString(CString("title"));
    if (!title.isEmpty()) {
        out.append(" (");
        out.append(title);
        out.append(")");
    }
    return out;
}

// With the title "Equalizer" and a group named "Left" the result is "Equalizer (Left) reset".
CString CParamGroupController::resetTitle(CAudioInterfaceClient* client, int32_t group)
{
    const CString& title = getAttrString(CString("title"));
    if (title.isEmpty()) {
        CString out("Group ");
        out.append(client->getGroupName(group));
        out.append(" reset");
        return out;
    }
    CString out(title);
    out.append(" (");
    out.append(client->getGroupName(group));
    out.append(") reset");
    return out;
}

uint32_t CParamGroupController::openUndo(CAudioInterfaceClient* client, const CString& title)
{
    // A refused record does not stop the action: the bridges then receive kNoUndo as their id, and
    // closeUndo submits nothing.
    const uint32_t id = client->createUndoData(title, false, kNoUndo);
    return id == kUndoRefused ? kNoUndo : id;
}

void CParamGroupController::closeUndo(CAudioInterfaceClient* client, uint32_t undoId)
{
    if (undoId != kNoUndo)
        client->submitUndoData(undoId, CString());
}

CError* CParamGroupController::onCopyGroupFrom(CAttrMap& args)
{
    const int32_t number = parseGroupNumber(args.readText("text"));
    if (number < 1)
        return nullptr;
    // The text counts groups from 1, while the selector's index, the client's names and the
    // bridges count from 0, so "Drums;3" means source 2.
    const int32_t source = number - 1;
    CParamGroupSelector* selector = groupSelector_.get();
    CAudioInterfaceClient* client = client_.get();
    if (selector == nullptr || client == nullptr)
        return nullptr;
    const int32_t target = selector->getGroupIndex();
    // Copying a group onto itself ends before openUndo, so it leaves no undo record.
    if (source == target)
        return nullptr;
    const uint32_t undoId = openUndo(client, copyTitle(client, source, target));
    CBridgeList bridges;
    collectBridges(bridges);
    // The bridges share one id, and the record is submitted after the last of them, which makes
    // the whole copy a single undo step.
    for (CParamBridge* bridge : bridges)
        bridge->sendElementChange(source, target, undoId);
    closeUndo(client, undoId);
    return nullptr;
}

CError* CParamGroupController::onGroupChange(CAttrMap&)
{
    return nullptr;
}

CError* CParamGroupController::onResetGroup()
{
    CParamGroupSelector* selector = groupSelector_.get();
    CAudioInterfaceClient* client = client_.get();
    if (selector == nullptr || client == nullptr)
        return nullptr;
    const int32_t group = selector->getGroupIndex();
    const uint32_t undoId = openUndo(client, resetTitle(client, group));
    CBridgeList bridges;
    collectBridges(bridges);
    for (CParamBridge* bridge : bridges)
        if (bridge->hasDescription())
            bridge->resetValues(group, kEveryElement, undoId, false, false);
    closeUndo(client, undoId);
    return nullptr;
}

} // namespace zel
