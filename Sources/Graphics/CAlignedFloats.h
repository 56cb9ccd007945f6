#pragma once
// A float array from the system heap whose usable start is 16-byte aligned.
// It only grows: reserve keeps the old start when the capacity suffices, so
// pointers into it stay valid until a larger reserve.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zel {

class CAlignedFloats {
public:
    // Makes room for at least n floats past the aligned start; the contents
    // are not kept when the array moves. Returns whether the start moved.
    bool reserve(size_t n)
    {
        if (n <= capacity_)
            return false;
        storage_ = std::make_unique<float[]>(n + 4);
        const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.get());
        start_ = storage_.get() + ((16 - raw % 16) % 16) / sizeof(float);
        capacity_ = n;
        return true;
    }
    float* data() { return start_; }
    const float* data() const { return start_; }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<float[]> storage_;
    float* start_ = nullptr;
    size_t capacity_ = 0;
};

} // namespace zel
