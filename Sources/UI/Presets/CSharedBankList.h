#pragma once
// Main thread only (the editor's).
//
// A view's banks as read from a bank-list record: the decoded banks are
// shared by every view that read the same bytes, read-only; the first
// change makes the view's own list of the same banks, and a bank is copied
// when it is changed (CAudioPresetBankList::editBank), so opening a view on
// a long bank costs no copy of its presets, a change copies the bank it
// changes alone (sharing its presets but the one it edits), and a view that
// changes its banks changes no other view's.

#include "Audio/Params/CAudioPresetBankList.h"

#include <cstdint>
#include <memory>

namespace zel {

class CSharedBankList {
public:
    using CShared = std::shared_ptr<const CAudioPresetBankList>;

    CSharedBankList() = default;
    CSharedBankList(const CSharedBankList&) = delete;
    CSharedBankList& operator=(const CSharedBankList&) = delete;
    // Banks dropped here that nothing else holds are freed off this thread
    // (CLibraryStoreQueue::releaseBehind).
    ~CSharedBankList();

    int32_t count() const { return list().count(); }
    const CAudioPresetBank* bank(int32_t i) const { return list().bank(i); }
    // The banks to read (an empty list before any).
    const CAudioPresetBankList& list() const;

    // The banks to change: this holder's own list, made first while the
    // list is shared; its banks change through `editBank`.
    CAudioPresetBankList& edit();
    // Shows `banks` from here on (shared, not copied).
    void share(CShared banks);

private:
    CShared shared_;
    // Set once the banks are this holder's own (made by `edit`).
    CAudioPresetBankList* own_ = nullptr;
};

} // namespace zel
