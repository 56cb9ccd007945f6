#pragma once
// Main thread only (the editor's), but for `keepDecoded`, `claimWritten`,
// `decodeReloaded`, `decodeCached` and `decodedFor`: any thread (the
// library's worker).
//
// Reading a bank-list record ("alst") of the application data, as the
// preset manager writes it and the preset menus read it. The list reader
// takes all banks or none, so a record whose banks cannot be read leaves
// the caller's banks as they were. The banks of a record are decoded once
// per content and shared by every reader of that content; a new content
// shares the banks whose bytes did not change with the banks read last, and
// the presets of the others keep their values as stored until they are used
// (CAudioPresetStored).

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
    // The most content a reader on the host's GUI thread decodes there; a
    // longer record is decoded on the library's worker.
    static constexpr uint32_t kDecodeHereBytes = 1u << 20;
    // How long `read` waits for the worker's decoding of the record before
    // it decodes the record itself.
    static constexpr int32_t kAwaitDecodingMs = 10000;

    // Reads the record `name` of `store` (re-reading its file with `reload`)
    // into `banks`, for a reader that can wait for them (the editor's views
    // read with `readReady`): the worker's decoding of the record on its way
    // is awaited (at most kAwaitDecodingMs) rather than made a second time. An empty name or no
    // store reads as Missing.
    static CError* read(CAppData* store, const CString& name, bool reload, CSharedBankList& banks, Result& result);

    // Where a reader on the host's GUI thread has a record read that the
    // store holds nothing of yet.
    enum class FirstRead : uint8_t {
        OnWorker,      // a view the editor's opening makes: on the library's worker
        HereWhenShort, // a window the user opens: here when its files state a short content
    };
    struct CReadyOptions {
        // The files read again when they changed: here when they state a
        // short content, else on the worker.
        bool reload = false;
        FirstRead first = FirstRead::OnWorker;
    };
    // As `read`, for a reader on the host's GUI thread, which neither waits
    // for the library's worker nor decodes a long record (over
    // kDecodeHereBytes): a long record not decoded yet is decoded on the
    // worker (Pending, also while that decoding is on its way), which then
    // tells the record's listeners (as a write does) that its banks are
    // ready to share, or that there are none for its content (no record, or
    // a damaged one: read as Missing or Damaged from then on, without asking
    // the worker again). A record the store holds nothing of yet is read as
    // `options.first` says.
    static CError* readReady(CAppData* store, const CString& name, CSharedBankList& banks, Result& result,
                             const CReadyOptions& options);
    // With the options' defaults: the record's files read on the worker.
    static CError* readReady(CAppData* store, const CString& name, CSharedBankList& banks, Result& result);
    // The library's worker: decodes the record's content as the store's
    // cache holds it, unless it is decoded already; `decoded` tells whether
    // it was decoded now, `generation` receives the content's
    // (kNoGeneration: the store holds none). Damaged content is left to the
    // readers (the error returned).
    static CError* decodeCached(CAppData* store, const CString& name, bool& decoded, uint64_t& generation);
    // Forgets every decoded record, the preset keys kept (CPresetKeys) and
    // how the worker's reads for readers ended (CBankRecordCheck), as a
    // process that starts anew has none (the readers keep the banks they
    // share).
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
    // Any thread, as a writer of the record `name` of `store` hears that
    // the store holds `content` in `generation` (CAppData::CRecordWriter)
    // and before the record's readers hear of it: `banks` are what the
    // content decodes to; its readers share them and the store's bytes.
    static void keepWritten(const CAppData* store, const CString& name, const std::shared_ptr<const CBuffer>& content,
                            uint64_t generation, CSharedBankList::CShared banks);
    // Any thread, after the write of kept banks: names them by the
    // record's generation now when they are its content, so that its
    // readers share them without even copying the content.
    static void claimWritten(CAppData* store, const CString& name);
};

} // namespace zel
