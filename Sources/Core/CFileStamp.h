#pragma once
// Any thread.
//
// What the file system tells of a file without reading it: device, inode,
// size, and the modification and status-change times to the nanosecond.
// Two equal stamps of a path, the earlier one settled, mean that the file
// was neither written nor replaced in between.
//
// Settled: the file's times lie a whole settle window before the clock
// reading taken with the stamp. File times come from a coarse clock (a
// kernel tick; a second or two on some file systems), so a write within the
// same step as the stamped one keeps times, size and inode alike; a stamp
// taken that close to the file's last change vouches for nothing.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CFileStamp {
public:
    // The coarsest time step of the file systems in common use, 2 s.
    static constexpr int64_t kSettleWindowNs = 2'000'000'000;

    enum class State : uint8_t {
        None,    // no path: nothing to stamp
        Missing, // no file at the path
        Present, // a file, stamped
        Unknown, // the file system did not say: equal to nothing
    };

    // The stamp of `path` (an empty path gives None); `nowNs` is the
    // wall-clock reading (nanoseconds since the epoch) taken before it.
    static CFileStamp take(const CString& path, int64_t nowNs);
    // The wall clock as `take` expects it.
    static int64_t wallClockNs();

    State state() const { return state_; }
    // A stamp that vouches for the file until it changes: no file (or no
    // path), or a file whose times are settled.
    bool isSettled() const { return settled_; }
    // Same state and, for a present file, the same device, inode, size and
    // times; an Unknown stamp equals no stamp.
    bool sameAs(const CFileStamp& other) const;

private:
    State state_ = State::None;
    bool settled_ = true;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t size_ = 0;
    int64_t modifiedNs_ = 0;
    int64_t changedNs_ = 0;
};

} // namespace zel
