/*
 * Implements a counted, zero-terminated string whose units are either 8-bit or 32-bit, held in a
 * small inline array or in a pooled block. Editing goes through resize, which provides room and
 * terminator and measures in the current width, so the width has to be settled before it is
 * called. Narrow text is widened once a unit above 255 must be stored. Number parsing, searching
 * and UTF-8 conversion work unit by unit on this storage, and the UTF-8 decoder turns the lengths
 * reported by the sequence reader into steps through its input.
 */
#include "Core/CString.h"

#include "Core/CStringArray.h"

#include <cmath>
#include <cstring>
#include <cwchar>

namespace zel {

namespace {

inline uint32_t unitAt(const void* text, bool wide, uint32_t i)
{
    return wide ? static_cast<const uint32_t*>(text)[i] : static_cast<const uint8_t*>(text)[i];
}

// Units compared in one order for both widths: 8-bit units as 0..255, 32-bit
// units as signed values.
inline int64_t orderValue(const void* text, bool wide, uint32_t i)
{
    return wide ? int64_t(int32_t(static_cast<const uint32_t*>(text)[i]))
                : int64_t(static_cast<const uint8_t*>(text)[i]);
}

} // namespace

// ---------------------------------------------------------------- lifecycle

CString::CString(const char* bytes)
{
    setInlineEmpty();
    initFromBytes(bytes, bytes ? uint32_t(std::strlen(bytes)) : 0);
}

CString::CString(const char* bytes, uint32_t count)
{
    setInlineEmpty();
    initFromBytes(bytes, count);
}

CString::CString(const wchar_t* text)
{
    setInlineEmpty();
    uint32_t n = text ? uint32_t(std::wcslen(text)) : 0;
    // Set before resize, which sizes the storage by it. The string stays wide even when every unit
    // would fit in 8 bits.
    wide_ = 1;
    resize(n, false);
    for (uint32_t i = 0; i < n; ++i)
        static_cast<uint32_t*>(text_)[i] = uint32_t(text[i]);
}

CString::CString(const CString& other)
{
    setInlineEmpty();
    initCopy(other);
}

CString::CString(CString&& other) noexcept
{
    // Gives the assignment below a valid empty target, so that its release step finds no block to
    // free.
    setInlineEmpty();
    *this = static_cast<CString&&>(other);
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    // Inline text lies inside the other object, so its pointer cannot be taken over. In this case
    // the source keeps its text, whereas a source with a pooled block is left empty.
    if (other.usesInline()) {
        assign(other); // inline text is copied
        return *this;
    }
    releaseBlock(); // take over the other's pooled block
    text_ = other.text_;
    capacity_ = other.capacity_;
    length_ = other.length_;
    wide_ = other.wide_;
    other.setInlineEmpty();
    return *this;
}

CString::~CString()
{
    releaseBlock();
}

// Leaves length_, capacity_ and wide_ as they were, so a caller that goes on using the string must
// set them again.
void CString::releaseBlock()
{
    if (!usesInline())
        freeMem(text_);
    text_ = inline_;
}

void CString::initFromBytes(const char* bytes, uint32_t count)
{
    resize(count, false);
    if (count > 0)
        std::memcpy(text_, bytes, count);
}

// For a freshly emptied string only: wide_ is simply overwritten, since there are no units to
// convert. The terminator is not copied because resize has already written it.
void CString::initCopy(const CString& other)
{
    wide_ = other.wide_;
    resize(other.length_, false);
    std::memcpy(text_, other.text_, size_t(other.length_) * other.unitBytes());
}

const CString& CString::empty()
{
    // Holds no pooled block, so its destruction at exit frees nothing.
    static const CString emptyString;
    return emptyString;
}

// ---------------------------------------------------------------- storage

void CString::resize(uint32_t length, bool keep)
{
    // Makes room for length units plus the terminator and sets length_. With keep false the old
    // units may be lost, and in either case added units are undefined until the caller fills them.
    // Storage never shrinks here, and a pooled block is not given back for inline space.
    const uint32_t ub = unitBytes();
    const uint32_t need = ub * (length + 1);
    if (usesInline()) {
        // The first block gets exactly the bytes needed; slack is added only when a block has to
        // grow again, which keeps strings that are set once small.
        if (need > kInlineBytes) {
            void* block = allocMemChecked(need);
            if (keep)
                std::memcpy(block, text_, size_t(ub) * (length_ + 1));
            text_ = block;
            capacity_ = need;
        }
    } else if (need > capacity_) {
        // Growth by about a quarter makes repeated appends cheap. With capacity_ 100 and need 120,
        // narrow text gets 120 + 25 + 8 = 153 bytes and wide text 120 + 24 + 32 = 176, the mask
        // keeping the wide size a multiple of 4.
        uint32_t slack = wide_ ? ((capacity_ >> 2) & ~3u) + 32 : (capacity_ >> 2) + 8;
        uint32_t cap = need + slack;
        if (keep) {
            text_ = reallocMemChecked(text_, cap);
        } else {
            // Freeing first spares the copy that a reallocation would make of units nobody wants.
            freeMem(text_);
            text_ = allocMemChecked(cap);
        }
        capacity_ = cap;
    }
    length_ = length;
    if (wide_)
        static_cast<uint32_t*>(text_)[length] = 0;
    else
        static_cast<uint8_t*>(text_)[length] = 0;
}

// Converts the first n units from 8 to 32 bits. Room is made for all of length_, but units from n
// on are not converted and the terminator goes to n, so a caller passing less than length_ must
// fill the rest itself, as decodeUtf8 does.
void CString::widen(uint32_t n)
{
    const uint32_t need = 4 * (length_ + 1);
    if (usesInline()) {
        if (need > kInlineBytes) {
            void* block = allocMemChecked(need);
            std::memcpy(block, text_, size_t(length_) + 1);
            text_ = block;
            capacity_ = need;
        }
    } else if (capacity_ < need) {
        text_ = reallocMemChecked(text_, need);
        capacity_ = need;
    }
    uint8_t* bytes = static_cast<uint8_t*>(text_);
    uint32_t* units = static_cast<uint32_t*>(text_);
    // Runs from the end because both views share the memory: unit i covers bytes 4i to 4i + 3, so
    // going upwards would overwrite bytes not yet read.
    for (uint32_t i = n; i-- > 0;)
        units[i] = bytes[i];
    units[n] = 0;
    wide_ = 1;
}

// Keeps the low 8 bits of each unit and changes neither length_ nor the storage. Other methods
// here empty the string first, so that only the terminator is converted.
void CString::narrowInPlace()
{
    if (!wide_)
        return;
    const uint32_t* units = static_cast<const uint32_t*>(text_);
    uint8_t* bytes = static_cast<uint8_t*>(text_);
    // Upward order is right here, as byte i never lies beyond unit i. The bound includes the
    // terminator.
    for (uint32_t i = 0; i <= length_; ++i) {
        uint8_t b = uint8_t(units[i]);
        bytes[i] = b;
    }
    wide_ = 0;
}

void CString::assign(const CString& other)
{
    if (this == &other)
        return;
    // The width is matched first, on an emptied string, because resize and the copy below both
    // count in this string's units. The old text is about to be replaced, so none of it is
    // converted.
    if (other.wide_ && !wide_) {
        length_ = 0;
        widen(0);
    } else if (!other.wide_ && wide_) {
        resize(0, false);
        narrowInPlace();
    }
    resize(other.length_, false);
    std::memcpy(text_, other.text_, size_t(other.length_) * other.unitBytes());
}

void CString::assign(const char* bytes)
{
    uint32_t n = bytes ? uint32_t(std::strlen(bytes)) : 0;
    if (wide_) {
        resize(0, false);
        narrowInPlace();
    }
    // bytes may point into this string's own storage
    if (n > 0 && static_cast<const void*>(bytes) >= text_ &&
        static_cast<const void*>(bytes) < static_cast<uint8_t*>(text_) + length_) {
        // The copy outlives the resize, which may free the very block that bytes points into.
        CString copy(bytes, n);
        assign(copy);
        return;
    }
    resize(n, false);
    if (n > 0)
        std::memcpy(text_, bytes, n);
}

void CString::append(const CString& other)
{
    // Appending to itself needs a copy: after resize, other.length_ would already be the doubled
    // length and the copy would run past the source text.
    if (this == &other) {
        CString copy(other);
        append(copy);
        return;
    }
    if (other.length_ == 0)
        return;
    if (other.wide_ && !wide_)
        widen(length_);
    const uint32_t old = length_;
    resize(old + other.length_, true);
    if (wide_ == other.wide_) {
        std::memcpy(static_cast<uint8_t*>(text_) + size_t(old) * unitBytes(), other.text_,
                    size_t(other.length_) * unitBytes());
    } else {
        // After the widening above, differing widths can only mean wide text here and narrow text
        // in other, so each byte is extended to a unit.
        uint32_t* dst = static_cast<uint32_t*>(text_) + old;
        for (uint32_t i = 0; i < other.length_; ++i)
            dst[i] = other.data8()[i];
    }
}

void CString::append(const char* bytes)
{
    if (bytes == nullptr || *bytes == 0)
        return;
    append(CString(bytes));
}

// Adds one unit with the value of the byte, without any UTF-8 decoding.
void CString::appendChar(uint8_t byte)
{
    const uint32_t old = length_;
    resize(old + 1, true);
    if (wide_)
        static_cast<uint32_t*>(text_)[old] = byte;
    else
        static_cast<uint8_t*>(text_)[old] = byte;
}

void CString::appendCodePoint(uint32_t cp)
{
    if (cp > 255 && !wide_)
        widen(length_);
    // The new unit is reserved before setAt writes it, as setAt neither extends the string nor
    // touches the terminator.
    const uint32_t old = length_;
    resize(old + 1, true);
    setAt(old, cp);
}

// The index must be below length_; it is not checked. One value above 255 turns the whole string
// wide, and later smaller values do not turn it back.
void CString::setAt(uint32_t i, uint32_t cp)
{
    if (cp > 255 && !wide_)
        widen(length_);
    if (wide_)
        static_cast<uint32_t*>(text_)[i] = cp;
    else
        static_cast<uint8_t*>(text_)[i] = uint8_t(cp);
}

void CString::replace(uint32_t position, uint32_t count, const CString& with)
{
    // The tail is saved before the text is cut. Comparing count with the remaining length avoids
    // overflow in position + count. For "abcdef" with position 1, count 2 and "X", the tail is
    // "def" and the result "aXdef".
    CString tail = position < length_ && count < length_ - position ? substring(int32_t(position + count)) : CString();
    CString replacement(with); // `with` may be this string
    if (length_ > position)
        resize(position, true);
    // A position past the end skips the cut, so the replacement is simply appended.
    append(replacement);
    append(tail);
}

void CString::replaceAll(const CString& from, const CString& to)
{
    if (from.isEmpty())
        return;
    // Either argument may be this string, which changes during the loop, so both are copied.
    CString f(from), t(to);
    int32_t pos = find(f, 0);
    while (pos >= 0) {
        replace(uint32_t(pos), f.length(), t);
        // Searching resumes behind the inserted text, so a replacement that contains the searched
        // text, such as "a" by "aa", is not replaced again and the loop ends.
        pos = find(f, pos + int32_t(t.length()));
    }
}

void CString::replaceAll(const char* from, const char* to)
{
    replaceAll(CString(from), CString(to));
}

// ---------------------------------------------------------------- copies

CString CString::narrowCopy() const
{
    CString out;
    out.resize(length_, false);
    uint8_t* dst = static_cast<uint8_t*>(out.text_);
    // Units above 255 lose their upper bits: 0x141 becomes 0x41, the letter A.
    for (uint32_t i = 0; i < length_; ++i)
        dst[i] = uint8_t(at(i));
    return out;
}

CString CString::substring(int32_t start, uint32_t count) const
{
    if (start < 0)
        start = 0;
    if (uint32_t(start) >= length_ || count == 0)
        return CString();
    // The count is limited by comparison with what is left, so a huge count means "to the end" and
    // no sum can overflow.
    uint32_t n = length_ - uint32_t(start);
    if (count < n)
        n = count;
    CString out;
    // The result keeps the width of the source, even if the units taken would all fit in 8 bits.
    // It must be set before resize.
    out.wide_ = wide_;
    out.resize(n, false);
    std::memcpy(out.text_, static_cast<const uint8_t*>(text_) + size_t(start) * unitBytes(), size_t(n) * unitBytes());
    return out;
}

CString CString::concat(const CString& s, const char* bytes)
{
    CString out(s);
    out.append(bytes);
    return out;
}

CString CString::concat(const char* bytes, const CString& s)
{
    CString out(bytes);
    out.append(s);
    return out;
}

CString CString::concat(const CString& a, const CString& b)
{
    CString out(a);
    out.append(b);
    return out;
}

// Starts narrow and widens at the first value above 255, so the width follows from the content.
CString CString::fromCodePoints(const uint32_t* units, uint32_t count)
{
    CString out;
    for (uint32_t i = 0; i < count; ++i)
        out.appendCodePoint(units[i]);
    return out;
}

// ---------------------------------------------------------------- numbers

CString CString::fromInt64(int64_t value, int32_t width, int32_t radix)
{
    // Digits are built from the end of the buffer towards its start, and its size is also the
    // upper limit for width.
    constexpr int kWork = 129;
    char work[kWork];
    if (radix < 2 || radix > 36)
        radix = 10;
    if (width > kWork)
        width = kWork;
    const bool negative = value < 0;
    // The magnitude is formed in unsigned arithmetic, since negating the smallest int64_t would
    // overflow as a signed value.
    uint64_t mag = negative ? 0 - uint64_t(value) : uint64_t(value);
    int pos = kWork;
    do {
        unsigned d = unsigned(mag % unsigned(radix));
        work[--pos] = char(d < 10 ? '0' + d : 'A' + d - 10);
        mag /= unsigned(radix);
    } while (mag != 0 && pos > 0);
    // width counts the sign and is a minimum: -5 with width 4 gives "-005", while a longer number
    // is not cut.
    int digitWidth = negative ? width - 1 : width;
    while (kWork - pos < digitWidth && pos > 0)
        work[--pos] = '0';
    if (negative && pos > 0)
        work[--pos] = '-';
    return CString(work + pos, uint32_t(kWork - pos));
}

CString CString::fromInt(int32_t value, int32_t width, int32_t radix)
{
    return fromInt64(value, width, radix);
}

CString CString::fromInt16(int16_t value, int32_t width, int32_t radix)
{
    return fromInt64(value, width, radix);
}

// Writes value as a decimal number whose last `decimals` digits stand behind the point: -1234 with
// 2 gives "-12.34". With 0 decimals the point is still written, so 5 becomes "5.".
void CString::setFixed(int64_t value, uint32_t decimals)
{
    const bool negative = value < 0;
    const uint64_t mag = negative ? 0 - uint64_t(value) : uint64_t(value);
    char work[24];
    int pos = 24;
    for (uint64_t m = mag; pos == 24 || m != 0; m /= 10)
        work[--pos] = char('0' + m % 10);
    const CString digits(work + pos, uint32_t(24 - pos));
    CString out;
    if (negative && value != 0)
        out.appendChar('-');
    // Pad so that at least one digit stands before the point.
    CString padded;
    // Fills up to decimals + 1 digits. For 5 with 2 decimals, two zeros give "005", which splits
    // into "0" and "05", hence "0.05".
    for (uint32_t i = digits.length(); i < decimals + 1; ++i)
        padded.appendChar('0');
    padded.append(digits);
    out.append(padded.substring(0, padded.length() - decimals));
    out.appendChar('.');
    out.append(padded.substring(int32_t(padded.length() - decimals)));
    assign(out);
}

// Accepts an optional minus, then decimal digits, or hex digits behind 0x, 0X, # or $. The whole
// text must fit: a plus sign, a blank or a bare prefix yields def with ok false.
int32_t CString::toInt(int32_t def, bool* ok) const
{
    uint32_t i = 0;
    const uint32_t n = length_;
    bool negative = false;
    if (i < n && at(i) == '-') {
        negative = true;
        ++i;
    }
    bool hex = false;
    // A lone zero is answered at once because skipping it would leave no digits. Otherwise a
    // leading zero is dropped and does not mean octal: "010" is 10.
    if (i < n && at(i) == '0') {
        if (i + 1 == n) {
            if (ok)
                *ok = true;
            return 0;
        }
        if (at(i + 1) == 'x' || at(i + 1) == 'X') {
            hex = true;
            i += 2;
        } else {
            i += 1;
        }
    } else if (i < n && (at(i) == '#' || at(i) == '$')) {
        hex = true;
        ++i;
    }
    if (i >= n) {
        if (ok)
            *ok = false;
        return def;
    }
    uint32_t v = 0;
    for (; i < n; ++i) {
        const int32_t digit = hexDigitValue(at(i));
        if (digit < 0 || (!hex && digit > 9)) {
            if (ok)
                *ok = false;
            return def;
        }
        const uint32_t d = uint32_t(digit);
        // Unsigned arithmetic wraps modulo 2 to the 32nd instead of failing, so "0xFFFFFFFF" gives
        // -1 with ok true.
        v = v * (hex ? 16u : 10u) + d;
    }
    if (negative)
        v = 0u - v;
    if (ok)
        *ok = true;
    return int32_t(v);
}

// The text must end in a zero unit, which stops every scan because it is no digit, sign or
// separator. Point and comma both serve as decimal separator. The return value is meaningful only
// when ok is true; for bad text it is whatever was gathered so far.
double textToDouble(const void* units, bool wide, bool* ok)
{
    auto unit = [&](uint32_t i) { return unitAt(units, wide, i); };
    auto isDigit = [](uint32_t c) { return c >= '0' && c <= '9'; };
    uint32_t i = 0;
    bool negative = false;
    if (unit(i) == '+' || unit(i) == '-') {
        negative = unit(i) == '-';
        ++i;
    }
    double v = 0;
    uint32_t intDigits = 0;
    while (isDigit(unit(i))) {
        v = v * 10 + double(unit(i) - '0');
        ++intDigits;
        ++i;
    }
    // Follows the digit count of the last part seen, so an unfinished part makes the text invalid:
    // "1." and "1e" both fail, while ".5" passes.
    uint32_t lastPartDigits = intDigits;
    bool separator = false;
    double f = 0;
    int32_t k = 0;
    if (unit(i) == '.' || unit(i) == ',') {
        separator = true;
        ++i;
        while (isDigit(unit(i))) {
            f = f * 10 + double(unit(i) - '0');
            ++k;
            ++i;
        }
        lastPartDigits = uint32_t(k);
    }
    // An exponent needs a digit directly before it, so in "1.e5" the e is left unread and the text
    // counts as incomplete.
    const bool exponentAllowed = separator ? k > 0 : intDigits > 0;
    uint32_t exponent = 0;
    bool expNegative = false;
    if ((unit(i) == 'e' || unit(i) == 'E') && exponentAllowed) {
        ++i;
        if (unit(i) == '+' || unit(i) == '-') {
            expNegative = unit(i) == '-';
            ++i;
        }
        uint32_t expDigits = 0;
        while (isDigit(unit(i))) {
            exponent = exponent * 10 + (unit(i) - '0');
            ++expDigits;
            ++i;
        }
        lastPartDigits = expDigits;
    }
    const bool complete = unit(i) == 0;
    double value = v;
    // The fraction was gathered as a whole number: "1.5e2" gives v = 1, f = 5 and k = 1, so 1 + 5
    // * 0.1 = 1.5, then times 100 is 150.
    if (complete && k > 0)
        value += f * std::pow(10.0, -double(k));
    if (exponent != 0) {
        int32_t e = int32_t(exponent);
        value *= std::pow(10.0, expNegative ? -double(e) : double(e));
    }
    if (negative)
        value = -value;
    if (ok)
        *ok = complete && lastPartDigits > 0;
    return value;
}

double textToDouble(const char* text, bool* ok)
{
    return textToDouble(static_cast<const void*>(text ? text : ""), false, ok);
}

double CString::toDouble(bool* ok) const
{
    return textToDouble(text_, wide_ != 0, ok);
}

bool CString::toBool(bool def, bool* ok) const
{
    // The usual spellings are settled before number parsing, and the words match in lower case
    // only.
    if ((length_ == 1 && at(0) == '0') || equals("false")) {
        if (ok)
            *ok = true;
        return false;
    }
    if ((length_ == 1 && at(0) == '1') || equals("true")) {
        if (ok)
            *ok = true;
        return true;
    }
    bool parsed = false;
    double v = toDouble(&parsed);
    if (ok)
        *ok = parsed;
    if (!parsed)
        return def;
    // Other numbers count as true from a magnitude of one half: "0.5" and "-1" are true, "0.4" is
    // false.
    return v >= 0.5 || v <= -0.5;
}

// ---------------------------------------------------------------- UTF-8

namespace {

// The bytes available to a zero-terminated input: a sequence never reads past
// the terminator, since a zero byte is no continuation byte.
constexpr uint32_t kUntilZero = 0xFFFFFFFFu;

// A byte of 1..127: a whole code point of its own, and no terminator.
bool isPlainAsciiByte(uint8_t byte)
{
    // Subtracting 1 wraps zero to 255, so a single comparison rejects both zero and bytes from 128
    // up.
    return uint8_t(byte - 1u) < 0x7Fu;
}

bool isPlainAscii(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!isPlainAsciiByte(bytes[i]))
            return false;
    return true;
}

// Shared by assignUtf8 (counted input) and setUtf8 (zero-terminated input):
// a zero byte ends the text, each malformed sequence becomes one replacement
// character.
void decodeUtf8(CString& out, const uint8_t* bytes, uint32_t count, bool counted)
{
    // stored counts the units written, while the length of out is the room reserved for them. The
    // two are made equal by the last resize.
    uint32_t stored = 0;
    for (uint32_t i = 0; (!counted || i < count) && bytes[i] != 0;) {
        const Utf8Sequence s = readUtf8Sequence(bytes + i, counted ? count - i : kUntilZero);
        i += s.length;
        const uint32_t cp = s.valid ? s.codePoint : kReplacementCharacter;
        if (stored >= out.length())
            out.resize(out.length() + 32, true);
        // Only the units stored so far hold text, so only those are converted; the reserved rest
        // is written later by setAt.
        if (cp > 255 && !out.isWide())
            out.widen(stored);
        out.setAt(stored++, cp);
    }
    out.resize(stored, true);
}

} // namespace

void CString::assignUtf8(const uint8_t* bytes, uint32_t count)
{
    resize(0, false);
    narrowInPlace();
    // A sequence takes at least one byte, so count units are enough and the decoder never has to
    // grow the string.
    resize(count, false);
    // Plain ASCII (names, tags, most texts) decodes to itself.
    if (count > 0 && isPlainAscii(bytes, count)) {
        std::memcpy(text_, bytes, count);
        return;
    }
    decodeUtf8(*this, bytes, count, true);
}

void CString::setUtf8(const char* text)
{
    resize(0, false);
    // Starting narrow lets plain text stay at 8 bits whatever the string held before. A null text
    // leaves it empty.
    narrowInPlace();
    if (text != nullptr)
        decodeUtf8(*this, reinterpret_cast<const uint8_t*>(text), 0, false);
}

CString CString::fromUtf8(std::string_view utf8)
{
    CString out;
    out.assignUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), uint32_t(utf8.size()));
    return out;
}

// Reads one sequence from at least one available byte. The reported length is never 0, even for
// bad input, so callers always advance. A zero byte is returned as a valid code point, and callers
// that treat it as an end must test for it.
Utf8Sequence readUtf8Sequence(const uint8_t* bytes, uint32_t left)
{
    const uint8_t lead = bytes[0];
    if (lead < 0x80)
        return {lead, 1, true};
    // The length, the lead's payload and the range of the second byte, which
    // rules out overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4); C0, C1 and F5..FF never lead.
    uint32_t n = 0;
    uint32_t cp = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 1, false};
    }
    // Adds six bits per continuation byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC. The
    // narrowed range applies to the second byte only and is reset after it.
    for (uint32_t j = 1; j < n; ++j) {
        // The offending byte is not counted, so it is read again as a possible lead: E2 82 41
        // gives one bad sequence of length 2, then the letter A.
        if (j >= left || bytes[j] < low || bytes[j] > high)
            return {0, j, false};
        cp = (cp << 6) | (bytes[j] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, n, true};
}

// Returns the offset of the first malformed sequence or zero byte, or -1 when there is none. The
// zero byte needs its own test because the sequence reader accepts it.
int64_t findInvalidUtf8(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count;) {
        if (isPlainAsciiByte(bytes[i])) {
            ++i;
            continue;
        }
        const Utf8Sequence s = readUtf8Sequence(bytes + i, count - i);
        if (!s.valid || bytes[i] == 0)
            return int64_t(i);
        i += s.length;
    }
    return -1;
}

// Writes up to 4 bytes, which out must have room for, and returns their number. 0xE9 becomes C3
// A9. Surrogates and values above 0x10FFFF write nothing and return 0.
uint32_t encodeUtf8(uint32_t c, uint8_t* out)
{
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF) {
        out[0] = uint8_t(0xF0 | (c >> 18));
        out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

// The result ends in a zero byte that its size includes. Encoding stops at the first zero unit,
// and units that have no UTF-8 form are left out.
CBuffer CString::toUtf8() const
{
    // One byte per unit is exact for ASCII apart from the terminator; other text grows the buffer
    // in ensure.
    CBuffer out(length_);
    uint32_t pos = 0;
    auto ensure = [&](uint32_t n) {
        uint32_t size = out.size();
        if (pos + n <= size)
            return;
        while (size < pos + n)
            size = size + size * 10 / 16 + 1;
        out.resize(size);
    };
    for (uint32_t i = 0; i < length_; ++i) {
        uint32_t c = at(i);
        if (c == 0)
            break;
        uint8_t seq[4];
        uint32_t n = encodeUtf8(c, seq);
        ensure(n);
        std::memcpy(out.data() + pos, seq, n);
        pos += n;
    }
    ensure(1);
    out.data()[pos++] = 0;
    out.resize(pos);
    return out;
}

std::string CString::toStdString() const
{
    CBuffer utf8 = toUtf8();
    // Leaves out the terminator counted in the buffer's size.
    return std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size() - 1);
}

// ---------------------------------------------------------------- queries

int CString::compareWide(const CString& a, const CString& b)
{
    // The first differing unit decides; if there is none, the shorter text comes first. Widths may
    // differ, as both sides are compared by value.
    const uint32_t n = a.length_ < b.length_ ? a.length_ : b.length_;
    for (uint32_t i = 0; i < n; ++i) {
        int64_t x = orderValue(a.text_, a.wide_, i), y = orderValue(b.text_, b.wide_, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.length_ < b.length_ ? -1 : (a.length_ > b.length_ ? 1 : 0);
}

// Compares units with raw byte values, so UTF-8 text beyond ASCII is not decoded. Null equals the
// empty string.
bool CString::equals(const char* bytes) const
{
    if (bytes == nullptr)
        return length_ == 0;
    const size_t n = std::strlen(bytes);
    if (n != length_)
        return false;
    if (!wide_)
        return std::memcmp(text_, bytes, n) == 0;
    for (uint32_t i = 0; i < length_; ++i)
        if (at(i) != static_cast<uint8_t>(bytes[i]))
            return false;
    return true;
}

namespace {

inline bool sameAt(const CString& s, uint32_t pos, const CString& needle)
{
    for (uint32_t j = 0; j < needle.length(); ++j)
        if (s.at(pos + j) != needle.at(j))
            return false;
    return true;
}

} // namespace

int32_t CString::find(const CString& needle, int32_t start) const
{
    if (start < 0)
        start = 0;
    // An empty needle is never found, unlike in many string libraries.
    if (needle.length_ == 0 || uint32_t(start) >= length_ || needle.length_ > length_)
        return -1;
    for (uint32_t p = uint32_t(start); p + needle.length_ <= length_; ++p)
        if (sameAt(*this, p, needle))
            return int32_t(p);
    return -1;
}

int32_t CString::findLast(const CString& needle, int32_t start) const
{
    if (needle.length_ == 0 || needle.length_ > length_)
        return -1;
    int64_t p = int64_t(length_) - needle.length_;
    // start is the last position where a match may begin, and a negative one means the end of the
    // text. In "abab", searching "ab" with start 1 tries 1, then finds it at 0.
    if (start >= 0 && start < p)
        p = start;
    for (; p >= 0; --p)
        if (sameAt(*this, uint32_t(p), needle))
            return int32_t(p);
    return -1;
}

int32_t CString::findChar(uint32_t unit, int32_t start) const
{
    for (uint32_t i = start < 0 ? 0 : uint32_t(start); i < length_; ++i)
        if (at(i) == unit)
            return int32_t(i);
    return -1;
}

bool CString::startsWith(const CString& prefix) const
{
    return prefix.length_ <= length_ && sameAt(*this, 0, prefix);
}

bool CString::endsWith(const CString& suffix) const
{
    return suffix.length_ <= length_ && sameAt(*this, length_ - suffix.length_, suffix);
}

namespace {

bool matchFrom(const CString& s, uint32_t p, const CString& pat, uint32_t q)
{
    // Matches the rest of the text from p against the pattern from q. A question mark takes
    // exactly one unit, a star takes any number including none, and both must be used up together.
    while (q < pat.length()) {
        uint32_t pc = pat.at(q);
        if (pc == '*') {
            while (q < pat.length() && pat.at(q) == '*')
                ++q;
            if (q == pat.length())
                return true;
            // Behind the star stands something that needs at least one unit, so an exhausted text
            // cannot match.
            if (p >= s.length())
                return false;
            uint32_t next = pat.at(q);
            for (uint32_t i = p; i < s.length(); ++i) {
                // Testing the unit after the star first avoids a recursive call at positions that
                // cannot match. Each group of stars adds one level of recursion.
                if (next != '?' && s.at(i) != next)
                    continue;
                if (matchFrom(s, i, pat, q))
                    return true;
            }
            return false;
        }
        if (p >= s.length())
            return false;
        if (pc != '?' && s.at(p) != pc)
            return false;
        ++p;
        ++q;
    }
    return p == s.length();
}

} // namespace

bool CString::matchWildcard(const CString& pattern) const
{
    return matchFrom(*this, 0, pattern, 0);
}

void CString::split(uint32_t separator, CStringArray& out, bool skipEmpty, bool clear) const
{
    if (clear)
        out.clear();
    // An empty text gives no pieces at all, not even an empty one, whatever skipEmpty says.
    if (length_ == 0)
        return;
    // A narrow string cannot contain such a separator, so it is one piece as a whole.
    if (!wide_ && separator > 255) {
        out.add(*this);
        return;
    }
    uint32_t begin = 0;
    // Runs one step past the last unit to close the final piece. "a;;b" gives "a", "" and "b", or
    // just "a" and "b" with skipEmpty; "a;" gives a trailing empty piece without it.
    for (uint32_t i = 0; i <= length_; ++i) {
        if (i == length_ || at(i) == separator) {
            if (i > begin || !skipEmpty) {
                if (i > begin)
                    out.add(substring(int32_t(begin), i - begin));
                else
                    out.addEmpty();
            }
            begin = i + 1;
        }
    }
}

CString CString::trim() const
{
    auto blank = [](uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    uint32_t b = 0, e = length_;
    while (b < e && blank(at(b)))
        ++b;
    while (e > b && blank(at(e - 1)))
        --e;
    // Text made only of blanks leaves a count of 0, which substring turns into an empty string.
    return substring(int32_t(b), e - b);
}

// Changes A to Z only; accented and other letters stay as they are.
CString CString::toLower() const
{
    CString out(*this);
    for (uint32_t i = 0; i < length_; ++i) {
        uint32_t c = at(i);
        if (c >= 'A' && c <= 'Z')
            out.setAt(i, c + ('a' - 'A'));
    }
    return out;
}

// ---------------------------------------------------------------- free functions

CString formatMessage(const CString& tmpl, const CStringArray& args)
{
    CString out;
    const uint32_t n = tmpl.length();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t c = tmpl.at(i);
        if (c != '%') {
            out.appendCodePoint(c);
            continue;
        }
        // A single percent sign at the end of the template is dropped.
        if (i + 1 >= n)
            break;
        // Placeholders run from %1 to %9, so "%12" is argument 1 followed by a 2. One without an
        // argument, or with another character behind the percent sign, vanishes. Inserted
        // arguments are not scanned again.
        uint32_t d = tmpl.at(++i);
        if (d == '%')
            out.appendChar('%');
        else if (d >= '1' && d <= '9' && int32_t(d - '1') < args.count())
            out.append(args[int32_t(d - '1')]);
    }
    return out;
}

CStringMap parseKeyValueString(const char* text)
{
    CStringMap map;
    if (text == nullptr)
        return map;
    CStringArray pieces, parts;
    // Empty entries are skipped, so doubled or trailing semicolons do no harm.
    CString(text).split(';', pieces, /*skipEmpty=*/true, /*clear=*/true);
    for (const CString& piece : pieces) {
        piece.split('=', parts, /*skipEmpty=*/false, /*clear=*/true);
        if (parts.count() == 0)
            continue;
        // A key without an equals sign gets an empty value, and anything behind a second one is
        // ignored: "a=1=2" stores "1". Blanks around keys and values are kept.
        map.findOrInsert(parts[0])->value = parts.count() >= 2 ? parts[1] : CString::empty();
    }
    return map;
}

} // namespace zel
