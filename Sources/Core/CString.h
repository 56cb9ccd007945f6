#pragma once
// The framework string: 8-bit units (code points 0 to 255) or 32-bit units
// (Unicode code points), a 27-byte inline area for short texts and pooled
// storage beyond it. Text outside the string (streams, files, paths, product
// data) is UTF-8.

#include "Core/CBuffer.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zel {

class CStringArray;

class CString {
public:
    static constexpr uint32_t kInlineBytes = 27;
    static constexpr uint32_t kToEnd = 0xFFFFFFFFu;

    CString() { setInlineEmpty(); }
    CString(const char* bytes);
    CString(const char* bytes, uint32_t count);
    CString(const wchar_t* text);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other)
    {
        assign(other);
        return *this;
    }
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* bytes)
    {
        assign(bytes);
        return *this;
    }

    // The process-wide empty string: stands for "no text" everywhere.
    static const CString& empty();

    // --- construction helpers
    CString narrowCopy() const;
    CString substring(int32_t start, uint32_t count = kToEnd) const;
    static CString concat(const CString& s, const char* bytes);
    static CString concat(const char* bytes, const CString& s);
    static CString concat(const CString& a, const CString& b);
    static CString fromInt16(int16_t value, int32_t width = 0, int32_t radix = 10);
    static CString fromInt(int32_t value, int32_t width = 0, int32_t radix = 10);
    static CString fromInt64(int64_t value, int32_t width = 0, int32_t radix = 10);
    static CString fromUtf8(std::string_view utf8);
    static CString fromCodePoints(const uint32_t* units, uint32_t count);
    void setFixed(int64_t value, uint32_t decimals);
    // Replaces the content by the UTF-8 text of `count` bytes (a zero byte
    // ends it early; each malformed sequence becomes one U+FFFD, so that the
    // text always writes back as valid UTF-8); fromUtf8 makes a new string
    // instead. Text from people and the system goes this way; stored records
    // are read strictly (CInputStream::readString).
    void assignUtf8(const uint8_t* bytes, uint32_t count);
    void setUtf8(const char* text);
    CBuffer toUtf8() const;
    std::string toStdString() const;

    // --- editing
    void resize(uint32_t length, bool keep);
    void widen(uint32_t n);
    void assign(const CString& other);
    void assign(const char* bytes);
    void append(const CString& other);
    void append(const char* bytes);
    void appendChar(uint8_t byte);
    void appendCodePoint(uint32_t cp);
    void replace(uint32_t position, uint32_t count, const CString& with);
    void replaceAll(const char* from, const char* to);
    void replaceAll(const CString& from, const CString& to);
    void clear() { resize(0, false); }
    // Frees the pooled block and returns to the empty inline state (for
    // process-wide strings that the library's teardown empties before the
    // pooled allocator goes; normal clearing keeps the block).
    void releaseStorage()
    {
        releaseBlock();
        setInlineEmpty();
    }
    void setAt(uint32_t i, uint32_t cp);

    // --- queries
    uint32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    bool isWide() const { return wide_ != 0; }
    bool usesInline() const { return text_ == inline_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t at(uint32_t i) const
    {
        return wide_ ? reinterpret_cast<const uint32_t*>(text_)[i] : static_cast<const uint8_t*>(text_)[i];
    }
    uint32_t operator[](uint32_t i) const { return at(i); }
    // The 8-bit units (valid only while the string is 8-bit).
    const char* c_str() const { return static_cast<const char*>(text_); }
    const uint8_t* data8() const { return static_cast<const uint8_t*>(text_); }
    const uint32_t* data32() const { return static_cast<const uint32_t*>(text_); }
    const void* rawData() const { return text_; }

    // Code-unit order; inline for two 8-bit strings, the ordered maps' keys.
    static int compare(const CString& a, const CString& b)
    {
        if (a.wide_ || b.wide_)
            return compareWide(a, b);
        const uint32_t n = a.length_ < b.length_ ? a.length_ : b.length_;
        const int c = n != 0 ? std::memcmp(a.text_, b.text_, n) : 0;
        if (c != 0)
            return c;
        return a.length_ < b.length_ ? -1 : (a.length_ > b.length_ ? 1 : 0);
    }
    bool equals(const char* bytes) const;
    bool notEquals(const char* bytes) const { return !equals(bytes); }
    bool operator==(const CString& o) const { return compare(*this, o) == 0; }
    bool operator!=(const CString& o) const { return compare(*this, o) != 0; }
    bool operator<(const CString& o) const { return compare(*this, o) < 0; }
    bool operator==(const char* bytes) const { return equals(bytes); }
    bool operator!=(const char* bytes) const { return !equals(bytes); }

    int32_t find(const CString& needle, int32_t start = 0) const;
    int32_t findLast(const CString& needle, int32_t start = -1) const;
    int32_t findChar(uint32_t unit, int32_t start = 0) const;
    bool startsWith(const CString& prefix) const;
    bool endsWith(const CString& suffix) const;
    bool matchWildcard(const CString& pattern) const;
    void split(uint32_t separator, CStringArray& out, bool skipEmpty, bool clear) const;
    CString trim() const;
    CString toLower() const;
    int32_t toInt(int32_t def, bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;
    bool toBool(bool def, bool* ok = nullptr) const;

private:
    friend class CStringTest;
    // `compare` when either string holds 32-bit units.
    static int compareWide(const CString& a, const CString& b);
    void setInlineEmpty()
    {
        text_ = inline_;
        capacity_ = 0;
        length_ = 0;
        inline_[0] = 0;
        wide_ = 0;
    }
    void initFromBytes(const char* bytes, uint32_t count);
    void initCopy(const CString& other);
    void narrowInPlace();
    void releaseBlock();
    uint32_t unitBytes() const { return wide_ ? 4u : 1u; }

    void* text_;
    uint32_t capacity_;
    uint32_t length_;
    alignas(4) unsigned char inline_[kInlineBytes];
    uint8_t wide_;
};

template<> struct CTreeKeyOrder<CString> {
    static int compare(const CString& a, const CString& b) { return CString::compare(a, b); }
};

// The value of a hexadecimal digit of either case, or -1.
inline int32_t hexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return int32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int32_t(c - 'A' + 10);
    return -1;
}

// One UTF-8 sequence as RFC 3629 allows it: no surrogates, nothing above
// U+10FFFF, no overlong form, every continuation byte in place.
struct Utf8Sequence {
    uint32_t codePoint; // valid sequences only
    // Bytes taken: the whole sequence when valid; else the longest start of
    // one that could still have been valid (at least 1), which stands for one
    // replacement character.
    uint32_t length;
    bool valid;
};
// The sequence at `bytes`, of which `left` (at least 1) may be read.
Utf8Sequence readUtf8Sequence(const uint8_t* bytes, uint32_t left);
// What a malformed sequence becomes where text is decoded leniently.
constexpr uint32_t kReplacementCharacter = 0xFFFD;
// The offset of the first byte of `count` that is no valid UTF-8 or is a
// zero byte (stored text never holds one: the writer ends text at a zero),
// or -1 when all of them are valid text.
int64_t findInvalidUtf8(const uint8_t* bytes, uint32_t count);

// Writes the UTF-8 form of one code point (at most 4 bytes) and returns its
// length; surrogates and values above U+10FFFF give 0 bytes.
uint32_t encodeUtf8(uint32_t cp, uint8_t* out);

// Parses units of either width as a decimal number.
double textToDouble(const void* units, bool wide, bool* ok = nullptr);
double textToDouble(const char* text, bool* ok = nullptr);

// Fills "%1".."%9" from the arguments, "%%" gives '%'.
CString formatMessage(const CString& tmpl, const CStringArray& args);

using CStringMap = CTreeMap<CString, CString>;
// "a=1;;b;c=2=3" -> a:"1", b:"", c:"2". A null text gives an empty map.
CStringMap parseKeyValueString(const char* text);

} // namespace zel
