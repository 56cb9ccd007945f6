#pragma once
// Main thread: `check` and `read`; the library's worker (CLibraryStoreQueue): the
// reading and decoding it asks for.
//
// Looking for a change another process made to a bank-list record without
// reading it on the GUI thread: `check` is a stat of the record's files,
// cheap enough for every render tick; when they changed, the record is read
// again, decompressed and decoded on the library's worker, in order behind
// the stores submitted before (a store of this process on its way is never
// overtaken by a read of the record before it). The decoded banks are kept
// for every reader of the record (CSharedBankRecord) before the store's
// listeners hear of the change, so the views of every instance of the
// process share one decode. One read per record is on its way at a time,
// whoever asked; a check while it runs has it look once more when it is
// done, so that a change made meanwhile is read without a further check
// (a menu that opened asks once). A read that decodes for readers tells
// them when it ends whatever it found: the banks (as a write does), or
// none for the content the store holds (no record, or a damaged one), which
// its readers then take from `reading` instead of asking again.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CAppData;

class CBankRecordCheck {
public:
    // Asks for a read of the record `name` of `store` when its files
    // changed since it was read; nothing for no store or an empty name.
    static void check(CAppData* store, const CString& name);
    // Asks for that read whether or not the files changed: the record's
    // content as the store then holds it is decoded there too, unless it
    // is decoded already, and then the record's listeners hear of it (as
    // of a write), so that its readers share the banks.
    static void read(CAppData* store, const CString& name);
    // A reader that cannot do without the banks: waits, at most `timeoutMs`,
    // for such a read of the record on its way to be done, instead of
    // decoding the record a second time.
    static void awaitDecoding(const CAppData* store, const CString& name, int32_t timeoutMs);
    // Where the reading of the record for its readers (`read`) is.
    enum class Reading : uint8_t {
        NotAsked,   // none on its way, nor one that ended on this content
        OnItsWay,   // its readers hear when it ends
        EndedBare,  // the last one ended on this content with no banks for it
    };
    // For the content of `generation` (kNoGeneration: the store holds
    // nothing of the record); `why` receives what a damaged content's
    // decoding said (empty for no content).
    static Reading reading(const CAppData* store, const CString& name, uint64_t generation, CString& why);
    // Forgets how the reads ended (a process that starts anew).
    static void forgetEnded();

private:
    static void submitRead(CAppData* store, const CString& name, bool always);
};

} // namespace zel
