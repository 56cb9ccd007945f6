#pragma once
// The operation records of the filter-operation library: every operation is a
// plain function that takes one call record describing raw buffers. It
// allocates nothing, reports nothing and cannot fail.
//
// Audio thread: operations run on the thread of the module that owns the
// state blocks; a call record is filled, run and returned by one thread.
//
// An op set ties one filter kind to its init, update and processing records
// and the size of the state block they share; the module allocates a state
// block of that size per stage and channel.

#include <cstdint>

namespace zel {

struct CDCDAWOpCall;

// The two byte flags an operation may ask its runner to raise after the call
// (a null flag is left alone).
struct CDCDAWOpNotify {
    uint8_t* flags[2];
};

// What an operation record is for (no runner reads it).
enum class CDCDAWOpKind : uint32_t {
    kSetup = 1,   // init and update: state, coefficients
    kProcess = 3, // processing: output, state, input (or the array arguments)
};

// Operation record: a constant table entry, never modified.
struct CDCDAWOp {
    void (*function)(CDCDAWOpCall& call);
    uint32_t argumentCount; // held references the runner releases after the call
    CDCDAWOpKind kind;
    const char* name;
};

// One call of an operation, filled by the runner and read by the operation.
struct CDCDAWOpCall {
    static constexpr int kMaxArguments = 5;

    const CDCDAWOp* op;
    // Empty before every call; see CDCDAWOpNotify.
    const CDCDAWOpNotify* notify;
    // Samples (processing) or coefficients (init, update); never negative.
    int32_t count;
    // The sample rate in Hz for init and update; the scalar of array operations.
    double scalar;
    // Pooled blocks the runner holds a reference on for the call.
    void* held[kMaxArguments];
    // Setup: 0 state, 1 coefficients. Processing: 0 output, 1 state, 2 input.
    // Array operations: 0 output, 1 to 4 inputs.
    void* args[kMaxArguments];
    // Link of the context's free list.
    CDCDAWOpCall* nextFree;
};

// The operations of one filter kind and the state block they share.
struct CDCDAWOpSet {
    const CDCDAWOp* init;
    const CDCDAWOp* update;
    const CDCDAWOp* process;
    uint32_t stateSize; // bytes
};

// Runs an operation with a call record filled from the arguments, without
// held references (generators' tests, tools and benchmarks; the module's
// runner also manages the pooled blocks). Returns the call's notify slot.
inline const CDCDAWOpNotify* runOp(const CDCDAWOp& op, int32_t count, void* a0, void* a1, void* a2 = nullptr,
                                   double scalar = 0.0)
{
    CDCDAWOpCall call{};
    call.op = &op;
    call.count = count;
    call.scalar = scalar;
    call.args[0] = a0;
    call.args[1] = a1;
    call.args[2] = a2;
    op.function(call);
    return call.notify;
}

} // namespace zel
