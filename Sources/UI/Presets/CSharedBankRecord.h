#pragma once
// Main thread only (the editor's), but for `keepDecoded`, `claimWritten`,
// `decodeReloaded`, `decodeCached` and `decodedFor`: any thread (the
// library's worker).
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
        Pending, // read and decoded on the library's worker: the banks are
                 // unchanged, and the record's readers hear when it is ready
    };
    // The most content a reader decodes on its own thread; a longer record
    // is decoded on the library's worker.
    static constexpr uint32_t kDecodeHereBytes = 1u << 20;
    // How long `read` waits for the worker's decoding of the record before
    // it decodes the record itself.
    static constexpr int32_t kAwaitDecodingMs = 10000;

    // Reads the record `name` of `store` (re-reading its file with `reload`)
    // into `banks`. An empty name or no store reads as Missing.
    static CError* read(CAppData* store, const CString& name, bool reload, CSharedBankList& banks, Result& result);
    // As `read` without `reload`, for a reader on the host's GUI thread: the
    // record's files are read, and a long record decoded, on the library's
    // worker instead (Pending), which then tells the record's listeners (as
    // a write does) that its banks are ready to share.
    static CError* readReady(CAppData* store, const CString& name, CSharedBankList& banks, Result& result);
    // The library's worker: decodes the record's content as the store's
    // cache holds it, unless it is decoded already; `decoded` tells whether
    // it was decoded now. Damaged content is left to the readers (the error
    // returned).
    static CError* decodeCached(CAppData* store, const CString& name, bool& decoded);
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
    // Any thread (the library's worker, changing the record): the kept
    // banks that `content` of the record `name` of `store` decodes to,
    // shared, when they are kept; else null.
    static CSharedBankList::CShared decodedFor(const CAppData* store, const CString& name, const CBuffer& content);
    // Any thread, after the write of kept banks: names them by the
    // record's generation now when they are its content, so that its
    // readers share them without even copying the content.
    static void claimWritten(CAppData* store, const CString& name);
};

} // namespace zel
