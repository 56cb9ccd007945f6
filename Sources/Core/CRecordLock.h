#pragma once
// Any thread but the audio thread: taking the lock waits.
//
// An exclusive lock between processes on one record of a settings folder,
// held for one read-modify-write of the record: flock on a lock file beside
// the record (the record's path followed by ".lock"), so that two writers,
// in two processes or through two stores of one process, never interleave.
// The lock file stays; it holds nothing. Writers waiting for the lock take
// it in turn: one that comes back for it goes behind one already waiting.
// The lock taken is the record's only while its file is the one at the
// path: a lock file deleted (or replaced) while a writer waits on it is
// left for the one there now, which a newcomer may hold.
//
// A writer is never turned away while the holder's work goes on: the holder
// marks its progress in the lock file (a new mark when it takes the lock,
// then at least every kMarkEveryMs while its thread calls `workGoesOn`),
// and a waiter's time-out counts only the time since the last mark it saw.
// A holder that marks nothing (an older version, a process that stopped)
// is waited for that long from the start of the wait.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CError;

class CRecordLock {
public:
    // How long a writer waits for another one that shows no progress, by
    // default.
    static constexpr int32_t kDefaultTimeoutMs = 10000;
    // How often a holder marks its progress while its work goes on.
    static constexpr int32_t kMarkEveryMs = 200;
    static constexpr char kSuffix[] = ".lock";

    CRecordLock() = default;
    ~CRecordLock() { release(); }
    CRecordLock(const CRecordLock&) = delete;
    CRecordLock& operator=(const CRecordLock&) = delete;

    // Takes the lock of the record at `recordPath` (tried again every 2 ms,
    // in turn with other waiting writers) while its holder shows progress,
    // giving up once it showed none for `timeoutMs`; an error names why not
    // (the lock file cannot be made, or the holder stalled).
    CError* acquire(const CString& recordPath, int32_t timeoutMs = kDefaultTimeoutMs);
    void release();
    bool isHeld() const { return descriptor_ >= 0; }

    // While it lives, the calling thread's `workGoesOn` marks the progress
    // of the work done under `lock` (held), for the writers waiting for it.
    class CWork {
    public:
        explicit CWork(CRecordLock& lock);
        ~CWork();
        CWork(const CWork&) = delete;
        CWork& operator=(const CWork&) = delete;

    private:
        CRecordLock* outer_;
    };
    // Any thread, cheap: a long step of the work under a lock (a loop over
    // banks, a compression) calls it as it goes; it marks the progress of
    // the calling thread's `CWork`, if any, once kMarkEveryMs have passed.
    static void workGoesOn();

private:
    void mark();

    int descriptor_ = -1;
    int64_t markedMs_ = 0;
    uint64_t marks_ = 0;
};

} // namespace zel
