#pragma once
// Main thread only (the editor's), but for `keepDecoded`, `claimWritten`
// and `decodeReloaded`: any thread (the library's worker).
//
// Reading a bank-list record ("alst") of the application data, as the
// preset manager writes it and the preset menus read it. The list reader
// takes all banks or none, so a record whose banks cannot be read leaves
// the caller's banks as they were. The banks of a record are decoded once
// per content and shared by every reader of that content.

#include "Core/CString.h"
#include "UI/Presets/CSharedBankList.h"

namespace zel {

class CAppData;
class CBuffer;
class CError;

class CSharedBankRecord {
public:
    enum class Result {
        Missing, // no bytes anywhere: the banks are unchanged
        Read,    // the banks were replaced by the record's
        Damaged, // unreadable: the banks are unchanged, the error returned
    };

    // Reads the record `name` of `store` (re-reading its file with `reload`)
    // into `banks`. An empty name or no store reads as Missing.
    static CError* read(CAppData* store, const CString& name, bool reload, CSharedBankList& banks, Result& result);
    // Forgets every decoded record and the preset keys kept (CPresetKeys),
    // as a process that starts anew has none (the readers keep the banks
    // they share).
    // Also the process's teardown step, registered by the product's
    // start-up: it runs while the pool and the stores are still there.
    static void forgetDecoded();
    // Any thread: `banks` are what `content` decodes to, as a writer of the
    // record `name` of `store` made them, so that the next read of that
    // content shares them instead of decoding it again.
    static void keepDecoded(const CAppData* store, const CString& name, const CBuffer& content,
                            CSharedBankList::CShared banks);
    // Any thread (the library's worker), as a reload of the record `name`
    // of `store` found `content` in `generation` and before its readers
    // hear of it: decodes it, so that every reader shares the banks in that
    // generation. Damaged content is left to the readers (the error
    // returned).
    static CError* decodeReloaded(const CAppData* store, const CString& name,
                                  const std::shared_ptr<const CBuffer>& content, uint64_t generation);
    // Any thread, after the write of kept banks: names them by the
    // record's generation now when they are its content, so that its
    // readers share them without even copying the content.
    static void claimWritten(CAppData* store, const CString& name);
};

} // namespace zel
