#pragma once
// A forced allocation failure, for the programs that link
// support/alloc/FailingAllocation.cpp (it replaces the global operator new
// and operator new[], which pass everything on to the allocator they stand
// in front of): while a CFailingAllocation lives, the calling thread's
// allocation after the first `succeeding` ones throws std::bad_alloc, once,
// as when a large block cannot be had; the ones after it succeed again.
// Other threads are untouched.
//
// What the failed call leaves behind (objects an unwinding left unowned) is
// not counted by the leak checker: the forced failure is about the answer
// the caller gets, not about reclaiming memory after it.

#include <cstdint>

namespace zel::test {

class CFailingAllocation {
public:
    explicit CFailingAllocation(int64_t succeeding = 0);
    ~CFailingAllocation();
    CFailingAllocation(const CFailingAllocation&) = delete;
    CFailingAllocation& operator=(const CFailingAllocation&) = delete;

    // Whether the failure happened (the code reached that many allocations).
    bool failed() const;
};

} // namespace zel::test
