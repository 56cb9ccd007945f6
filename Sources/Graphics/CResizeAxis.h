#pragma once
// Threads: one thread at a time (it belongs to one resampler state).
//
// The tap list of one axis of the image resampler: for each destination
// position the weight row and the first source sample it reads. Samples are
// addressed in padded positions (left pad + source index) so that the taps
// of edge positions read repeated edge samples instead of leaving the row.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

class CResizeKernel;

class CResizeAxis {
public:
    struct Entry {
        const float* weights = nullptr;
        // Address of the first sample: base + padded index x channels floats
        // (a byte offset when the base is 0).
        uintptr_t address = 0;
        int64_t paddedIndex = 0;
    };

    // Builds the list unless sizes and start equal the ones it was built
    // for (and it was not invalidated). Position i samples i x step + start
    // in source coordinates, pixel centres at whole numbers.
    void setup(int32_t sourceSize, int32_t destinationSize, CResizeKernel& kernel, uintptr_t base, double start);
    // Makes the next setup build the list again (the table changed).
    void invalidate() { hasKeys_ = false; }
    // Points the entries at a new base (the buffer they read moved).
    void rebase(uintptr_t base, uint32_t channels);

    uint32_t leftPad() const { return leftPad_; }
    uint32_t rightPad() const { return rightPad_; }
    const Entry* entries() const { return entries_.data(); }
    size_t count() const { return entries_.size(); }

    // For tests: how many times the list was built.
    uint64_t buildCount() const { return builds_; }

private:
    uint32_t leftPad_ = 0;
    uint32_t rightPad_ = 0;
    std::vector<Entry> entries_;
    bool hasKeys_ = false;
    int32_t sourceSize_ = 0;
    int32_t destinationSize_ = 0;
    double start_ = 0.0;
    uint64_t builds_ = 0;
};

} // namespace zel
