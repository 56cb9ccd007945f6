#pragma once
// Main thread only (the editor's).
//
// "ui:plugin-infolist": an invisible view holding entries about other
// products (text, title, link), read once from the children of its child
// ".plugins". It publishes the current entry as its own "current-text",
// "current-title" and "current-url", to which sibling views bind with live
// references; "sel-next" and "sel-prev" step through the list, wrapping
// around. A list without entries fails its initChilds.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CPluginInfoList : public CView {
public:
    static constexpr char kTag[] = "ui:plugin-infolist";

    struct CEntry : public CZelMemAllocator {
        CString text;
        CString title;
        CString url;
    };

    CPluginInfoList();
    ~CPluginInfoList() override;

    // Reads the entries and makes the first one current.
    CError* initChilds() override;

    // --- virtual operations after those of CView, in this order
    virtual CError* onSelNext();
    virtual CError* onSelPrev();

    // Moves the current index by delta (wrapping) and publishes the entry.
    CError* step(int32_t delta);

    int32_t getCurrentIndex() const { return current_; }
    int32_t getEntryCount() const { return entries_.count(); }

    static CObject* create() { return new CPluginInfoList(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT(info, CPluginInfoList, "sel-next", onSelNext);
        ZEL_BIND_EVENT(info, CPluginInfoList, "sel-prev", onSelPrev);
    }

private:
    void clearEntries();

    CArray<CEntry*, 8> entries_; // owned
    int32_t current_ = -1;
};

} // namespace zel
