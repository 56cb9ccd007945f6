#pragma once
// Main thread only (the editor's), but for the copying, which runs on the
// library's worker (CLibraryStoreQueue).
//
// A private copy of the bank a view shows, made on the library's worker
// ahead of the view's next change of it: the banks a view shows are shared
// (CSharedBankList), so its first change of a bank copies the bank, and for
// a long bank that copy would be most of what the change costs the GUI
// thread. A copy is of the bank as one stamp names it
// (CAudioPresetBankList::bankStamp): it stands in for that bank alone.

#include <cstdint>
#include <memory>

namespace zel {

class CAudioPresetBank;
class CAudioPresetBankList;

class CSpareBank {
public:
    CSpareBank();
    // A copy not used is freed on the worker; one on its way is dropped.
    ~CSpareBank();
    CSpareBank(const CSpareBank&) = delete;
    CSpareBank& operator=(const CSpareBank&) = delete;

    // Asks for a copy of bank `i` of `banks` when a change would copy it
    // and no copy of what it holds now is there or on its way.
    void prepare(const CAudioPresetBankList& banks, int32_t i);
    // Gives bank `i` of `banks` (the list about to change it) the copy
    // when it is one of what the bank holds now; true then.
    bool lend(CAudioPresetBankList& banks, int32_t i);

    // What the copy's job finds when it answers (the view may have gone).
    struct CState;

private:
    std::shared_ptr<CState> state_;
};

} // namespace zel
