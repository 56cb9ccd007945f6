#pragma once
// Reading interface messages in tests: a message is [u32 byte count][UTF-8
// name][payload], little-endian. `decodeMessage` splits one into its name and
// payload bytes, `PayloadReader` takes the payload apart field by field, and
// `describe` prints one as "name: 01 00 00 00 ..." for failure messages.
//
//   LoggedMessage m = decodeMessage(buffer);
//   EXPECT_EQ(m.name, "update-undo-history");
//   PayloadReader p(m);
//   EXPECT_EQ(p.u32(), 0u);                // position
//   EXPECT_EQ(p.strings(), (std::vector<std::string>{"Undo history start"}));
//   EXPECT_TRUE(p.atEnd());
//
// A malformed message decodes with the name "<malformed>"; a read past the
// end of a payload returns 0 or "" and sets `failed`.

#include "Core/CBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace zel::test {

struct LoggedMessage {
    std::string name;
    std::vector<uint8_t> payload;

    bool operator==(const LoggedMessage&) const = default;
};

inline LoggedMessage decodeMessage(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t n = 0;
    if (size < 4)
        return {"<malformed>", std::vector<uint8_t>(bytes, bytes + size)};
    std::memcpy(&n, bytes, 4);
    if (n > size - 4)
        return {"<malformed>", std::vector<uint8_t>(bytes, bytes + size)};
    return {std::string(reinterpret_cast<const char*>(bytes) + 4, n),
            std::vector<uint8_t>(bytes + 4 + n, bytes + size)};
}

inline LoggedMessage decodeMessage(const CBuffer& buffer)
{
    return decodeMessage(buffer.data(), buffer.size());
}

// The names of a run of messages, in order.
inline std::vector<std::string> messageNames(const std::vector<LoggedMessage>& messages)
{
    std::vector<std::string> names;
    for (const LoggedMessage& m : messages)
        names.push_back(m.name);
    return names;
}

inline std::string describe(const LoggedMessage& m)
{
    std::string s = m.name + ":";
    char hex[4];
    for (uint8_t b : m.payload) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        s += hex;
    }
    return s;
}

inline void PrintTo(const LoggedMessage& m, std::ostream* os)
{
    *os << describe(m);
}

class PayloadReader {
public:
    explicit PayloadReader(const LoggedMessage& m) : bytes_(m.payload) {}
    explicit PayloadReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    uint32_t u32() { return take<uint32_t>(); }
    int32_t i32() { return take<int32_t>(); }
    double f64() { return take<double>(); }
    std::string str()
    {
        const uint32_t n = u32();
        if (failed || n > bytes_.size() - pos_) {
            failed = true;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data()) + pos_, n);
        pos_ += n;
        return s;
    }
    // A u32 count and that many strings.
    std::vector<std::string> strings()
    {
        std::vector<std::string> out;
        const uint32_t n = u32();
        for (uint32_t i = 0; i < n && !failed; ++i)
            out.push_back(str());
        return out;
    }
    // The bytes not read yet.
    std::vector<uint8_t> rest() const { return std::vector<uint8_t>(bytes_.begin() + long(pos_), bytes_.end()); }
    bool atEnd() const { return pos_ == bytes_.size(); }

    bool failed = false;

private:
    template<typename T> T take()
    {
        T value{};
        if (sizeof(T) > bytes_.size() - pos_) {
            failed = true;
            return value;
        }
        std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }

    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

} // namespace zel::test
