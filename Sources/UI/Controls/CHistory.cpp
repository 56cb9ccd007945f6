/*
 * Shows the undo history held by the audio interface client as a list with two buttons, and sends
 * position requests back to it. initChilds finds the child views and then connects the client,
 * whose change event arrives in onHistoryChange; that refills the list before the buttons are
 * worked out from the list's count and the client's position. The click and pop-up handlers only
 * ask the client for a new position and leave the list and buttons as they are until the next
 * change event.
 */
#include "UI/Controls/CHistory.h"

#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CValueList.h"

namespace zel {

CHistory::~CHistory()
{
    client_.reset();
}

CError* CHistory::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(redoButton_, CString(".button-redo")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(undoButton_, CString(".button-undo")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(historyList_, CString(".history-list")))
        return CError::add(err, ZEL_HERE, getFullName());
    // Stays null without the flag, and onHistoryChange takes null to mean there is no selection to
    // update.
    selectButton_ = nullptr;
    if (getAttrBool("is-log-enabled")) {
        if (CError* err = findObjectChecked(selectButton_, CString(".button-select")))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    client_.set(this, CString(), CString(kHistoryChangeEvent), nullptr, CString("interface-client"));
    client_.required = true;
    client_.listen(CString(CParamInterfaceClient::kUndoHistoryChangedEvent), CString(kHistoryChangeEvent));
    return nullptr;
}

CError* CHistory::onHistoryChange()
{
    CAudioInterfaceClient* client = client_.get();
    if (client == nullptr || historyList_ == nullptr)
        return nullptr;
    if (CError* err = historyList_->setValues(client->getUndoHistoryTitles()))
        return CError::add(err, ZEL_HERE, getFullName());
    if (selectButton_ != nullptr) {
        // The attribute is signed, so kNoPosition goes out as -1.
        const auto position = int32_t(client->getUndoHistoryPos());
        if (CError* err = selectButton_->setAttributeInt(CString("selected-item"), position))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // Must follow setValues, because updateButtons takes its entry count from the list.
    if (CError* err = updateButtons())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CHistory::updateButtons()
{
    CAudioInterfaceClient* client = client_.resolve();
    if (client == nullptr || historyList_ == nullptr || redoButton_ == nullptr || undoButton_ == nullptr)
        return nullptr;
    const auto count = uint32_t(historyList_->getCount());
    const uint32_t position = client->getUndoHistoryPos();
    // An empty list is caught here first, since count - 1 would wrap to 0xFFFFFFFF. With 3
    // entries, position 2 turns redo off and position 0 turns undo off; a single entry turns both
    // off.
    const bool none = count == 0 || position == kNoPosition;
    const bool redoOff = none || position == count - 1;
    const bool undoOff = none || position == 0;
    if (CError* err = redoButton_->setAttributeInt(CString("is-disabled"), redoOff ? 1 : 0))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = undoButton_->setAttributeInt(CString("is-disabled"), undoOff ? 1 : 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CHistory::onRedoClicked()
{
    if (CAudioInterfaceClient* client = client_.get())
        client->setUndoHistoryPos(client->getUndoHistoryPos() + 1);
    return nullptr;
}

CError* CHistory::onUndoClicked()
{
    if (CAudioInterfaceClient* client = client_.get())
        client->setUndoHistoryPos(client->getUndoHistoryPos() - 1);
    return nullptr;
}

CError* CHistory::onPopupResult(CAttrMap& args)
{
    if (CAudioInterfaceClient* client = client_.get())
        client->setUndoHistoryPos(uint32_t(args.readInt("index")));
    return nullptr;
}

} // namespace zel
