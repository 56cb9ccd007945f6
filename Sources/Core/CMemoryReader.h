#pragma once
// Positioned input stream over bytes it does not own (they must outlive the
// reader): application-data records, presets and banks held in buffers,
// message payloads. Every bound is checked in 64-bit arithmetic, so no count
// can wrap past the end; a failed read, skip or seek copies nothing and
// leaves the position unchanged. A negative count is an error.

#include "Core/CPosInputStream.h"

#include <cstdint>

namespace zel {

class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader(const void* data, uint32_t size);
    ~CMemoryReader() override;

    CError* skip(int32_t count) override;
    CError* read(void* destination, int32_t count) override;
    // Copies min(count, bytes left); never fails.
    CError* readPartial(void* destination, uint32_t& count) override;
    int64_t getRemaining() override { return int64_t(size_) - int64_t(position_); }

    CError* getPosition(int64_t& position) override;
    // Any position from 0 to the size.
    CError* setPosition(int64_t position) override;
    CError* getSize(int64_t& size) override;

protected:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;

private:
    CError* checkCount(int32_t count, const char* path, int32_t line, const char* message) const;
};

} // namespace zel
