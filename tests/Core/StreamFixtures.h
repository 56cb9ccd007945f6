#pragma once
// Stream doubles for the stream tests: an output stream that records every
// write, and an input stream over bytes that can hide how much remains.

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

class RecordingOutput : public COutputStream {
public:
    CError* write(const void* data, int32_t count) override
    {
        sizes.push_back(count);
        if (failAt >= 0 && int32_t(sizes.size()) - 1 == failAt)
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "Write refused.");
        if (count > 0)
            bytes.append(static_cast<const char*>(data), size_t(count));
        return nullptr;
    }

    std::vector<int32_t> sizes;
    std::string bytes;
    int32_t failAt = -1; // index of the write that fails
};

class BytesInput : public CInputStream {
public:
    explicit BytesInput(std::string data, bool knowsRemaining = true)
        : data_(std::move(data)), knowsRemaining_(knowsRemaining)
    {
    }

    CError* read(void* destination, int32_t count) override
    {
        reads.push_back(count);
        if (count < 1)
            return nullptr;
        if (size_t(count) > data_.size() - pos) {
            pos = data_.size();
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "End of test data.");
        }
        std::memcpy(destination, data_.data() + pos, size_t(count));
        pos += size_t(count);
        return nullptr;
    }
    int64_t getRemaining() override { return knowsRemaining_ ? int64_t(data_.size() - pos) : -1; }

    std::vector<int32_t> reads;
    size_t pos = 0;

private:
    std::string data_;
    bool knowsRemaining_;
};

} // namespace zel::test
