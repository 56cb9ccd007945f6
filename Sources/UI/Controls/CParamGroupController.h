#pragma once
// Main thread only (the editor's); no lock is taken.
//
// "ui:param-group-controller": acts on one channel group of a set of
// parameters at once. "copy-group-from" ("text": a group number counted
// from 1 after the text's last ";") copies every value of that group into
// the current group; "reset-group" resets the current group to the
// defaults. Either is one undo step, titled with the group names of the
// interface client and the controller's "title".
//
// The parameters are the bridges its children name: an "item" with
// "bridge" (resolved from that child), or one with "object" naming another
// controller whose bridges are taken over. Both kinds resolve at each use,
// so a bridge or controller created later, or initialised after this one,
// is found; a chain of take-overs is followed at most kMaxTakeOverDepth
// controllers deep, which also ends a cycle.
//
//   <ui:param-group-controller name="eq-controller" title="Equalizer"
//       group-selector="ui.groupsel" interface-client="ui.interface-client">
//     <core:object name="item" bridge="ui.eq-gain-bridge"/>
//   </ui:param-group-controller>

#include "Core/CArray.h"
#include "Core/CObjArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
public:
    static constexpr char kTag[] = "ui:param-group-controller";
    static constexpr char kCopyGroupFromEvent[] = "copy-group-from";
    static constexpr char kGroupChangeEvent[] = "group-change";
    static constexpr char kResetGroupEvent[] = "reset-group";
    static constexpr int32_t kMaxTakeOverDepth = 8;
    using CBridgeList = CArray<CParamBridge*, 16>;

    CParamGroupController() = default;
    ~CParamGroupController() override;

    // The object's, then the interface client and the group selector (both
    // required) and one entry per child naming a bridge or a controller.
    CError* initChilds() override;
    // Drops the entries, then the object's uninit.
    void uninit() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* onCopyGroupFrom(CAttrMap& args);
    // Nothing: the current group is read at each use.
    virtual CError* onGroupChange(CAttrMap& args);
    virtual CError* onResetGroup();

    // The bridges that resolve now, in child order, those of a controller
    // taken over in its place.
    void collectBridges(CBridgeList& out, int32_t depth = 0);
    // The group number of a "copy-group-from" text, counted from 1: the
    // part after the last ";" as a whole number, 0 when it is none.
    static int32_t parseGroupNumber(const CString& text);

    static CObject* create() { return new CParamGroupController(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CParamGroupController, kCopyGroupFromEvent, onCopyGroupFrom);
        ZEL_BIND_EVENT_ARGS(info, CParamGroupController, kGroupChangeEvent, onGroupChange);
        ZEL_BIND_EVENT(info, CParamGroupController, kResetGroupEvent, onResetGroup);
    }

private:
    // One child's reference: a bridge, or a controller taken over.
    struct CEntry {
        CTarget<CParamBridge*> bridge;
        CTarget<CParamGroupController*> controller;
        bool isTakeOver = false;
    };

    // The undo titles, with the client's group names: "Group <s> to <d>
    // copy", then " (<title>)" with a title; "<title> (<g>) reset", or
    // "Group <g> reset" without one.
    CString copyTitle(CAudioInterfaceClient* client, int32_t source, int32_t target);
    CString resetTitle(CAudioInterfaceClient* client, int32_t group);
    // Opens the undo record `title`; kNoUndo when the client gives none.
    uint32_t openUndo(CAudioInterfaceClient* client, const CString& title);
    void closeUndo(CAudioInterfaceClient* client, uint32_t undoId);
    void dropEntries();

    CObjArray<CEntry> entries_;
    CTarget<CAudioInterfaceClient*> client_;
    CTarget<CParamGroupSelector*> groupSelector_;
};

} // namespace zel
