#pragma once
// Main thread only (the editor's): the interface client raises its
// "undo-history-changed" while it handles a message on the main thread.
//
// "ui:history": the undo history of the audio side as a view. It keeps its
// value list ".history-list" equal to the interface client's entry titles,
// enables its buttons ".button-undo" and ".button-redo" by the current
// position, and turns their clicks ("undo-clicked", "redo-clicked") or a
// choice from a pop-up list of the entries ("popup-result", "index") into a
// new position sent to the audio side. Nothing changes here until the audio
// side's answer comes back as "undo-history-changed" of the client; every
// refresh reads the client, the view copies no position of its own.
//
// With "is-log-enabled" the child ".button-select" is required too and its
// "selected-item" follows the position.
//
//   <ui:history name="history" interface-client="ui.interface-client">
//     <ui:value-list name="history-list" mode="manual"/>
//     <ui:button name="button-undo" title="[IMG=is.button#GlyphUndo]" .../>
//     <ui:button name="button-redo" title="[IMG=is.button#GlyphRedo]" .../>
//   </ui:history>

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CValueList;

class CHistory : public CView {
public:
    static constexpr char kTag[] = "ui:history";
    static constexpr char kHistoryChangeEvent[] = "history-change";
    static constexpr char kRedoClickedEvent[] = "redo-clicked";
    static constexpr char kUndoClickedEvent[] = "undo-clicked";
    // The position of a history the audio side could not give.
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

    CHistory() = default;
    ~CHistory() override;

    // The view's, then the children (each missing one fails with the
    // object model's find error) and the interface client, whose
    // "undo-history-changed" runs "history-change".
    CError* initChilds() override;
    // Sends the chosen entry ("index", 0 when missing) as the new position;
    // the view's own popup-result handling is not run.
    CError* onPopupResult(CAttrMap& args) override;

    // --- virtual operations after those of CView, in this order
    // Refreshes the list, the select button and the buttons.
    virtual CError* onHistoryChange();
    virtual CError* onRedoClicked();
    virtual CError* onUndoClicked();

    // "is-disabled" of the redo and then the undo button, by the list's
    // entry count and the client's position.
    CError* updateButtons();

    static CObject* create() { return new CHistory(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT(info, CHistory, kHistoryChangeEvent, onHistoryChange);
        ZEL_BIND_EVENT(info, CHistory, kRedoClickedEvent, onRedoClicked);
        ZEL_BIND_EVENT(info, CHistory, kUndoClickedEvent, onUndoClicked);
    }

private:
    CObject* undoButton_ = nullptr;
    CObject* redoButton_ = nullptr;
    CObject* selectButton_ = nullptr;
    CValueList* historyList_ = nullptr;
    CTarget<CAudioInterfaceClient*> client_;
};

} // namespace zel
