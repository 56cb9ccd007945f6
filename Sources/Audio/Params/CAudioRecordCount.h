#pragma once
// Counts and sizes read from stored records (items, groups, elements, ids,
// presets, entries) are checked here before any memory is sized from them:
// against the bytes the stream still holds, in 64-bit arithmetic, or, where
// the stream cannot tell, against a limit that no real record approaches.
// Negative counts are refused.
//
// Any thread: the checks keep no state.

#include <cstdint>

namespace zel {

class CError;
class CInputStream;

class CAudioRecordCount {
public:
    // Succeeds when `count` records of at least `bytesEach` bytes can follow
    // in the stream; when the stream cannot tell, when count is at most
    // `limit`.
    static CError* check(CInputStream& in, int64_t count, uint64_t bytesEach, uint64_t limit);
    // The same, and count is at most `limit` whatever the stream knows (for
    // records whose holder has a bound of its own).
    static CError* checkBounded(CInputStream& in, int64_t count, uint64_t bytesEach, uint64_t limit);
};

} // namespace zel
