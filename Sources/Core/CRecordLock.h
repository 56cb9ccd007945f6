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

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CError;

class CRecordLock {
public:
    // How long a writer waits for another one by default.
    static constexpr int32_t kDefaultTimeoutMs = 5000;
    static constexpr char kSuffix[] = ".lock";

    CRecordLock() = default;
    ~CRecordLock() { release(); }
    CRecordLock(const CRecordLock&) = delete;
    CRecordLock& operator=(const CRecordLock&) = delete;

    // Takes the lock of the record at `recordPath`, waiting up to
    // `timeoutMs` (tried again every 2 ms, in turn with other waiting
    // writers); an error names why not (the lock file cannot be made, or
    // another writer held it the whole time).
    CError* acquire(const CString& recordPath, int32_t timeoutMs = kDefaultTimeoutMs);
    void release();
    bool isHeld() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace zel
