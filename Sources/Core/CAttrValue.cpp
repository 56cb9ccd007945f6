/*
 * Stores one value in the form it arrives in and derives the other forms on demand. The setters
 * write one slot, set the kind and replace the form flags, so older conversions stop counting. A
 * getter returns its slot when the flag is set and otherwise has convert() fill it from the slot
 * of the current kind. Getters therefore write to the object, and threads reading the same value
 * need a lock of their own. The map readers find an entry by name and pass their fallback on to
 * the getter.
 */
#include "Core/CAttrValue.h"

#include <cmath>
#include <cstdint>

namespace zel {

namespace {

// Rounds half away from zero to a signed 64-bit integer, saturating at the
// ends of the range (NaN gives 0).
int64_t roundToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    // The value is moved half a unit away from zero before flooring: 2.5 gives floor(3.0) = 3, and
    // -2.5 gives -floor(3.0) = -3.
    const double r = x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
    // As a double this constant is 2^63, the first value the cast cannot hold, so the test is >=
    // and must come before the cast, which is undefined outside the range.
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(r);
}

} // namespace

int32_t roundToInt32(double x)
{
    const int64_t r = roundToInt64(x);
    // Clamped before narrowing: 3e9 gives 2147483647, where a bare cast would turn it into a
    // negative number.
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return int32_t(r);
}

void CAttrValue::setText(const CString& value)
{
    // Only a text that starts like a decimal integer can come back unchanged
    // from the integer writer; skip the parse for everything else.
    const uint32_t n = value.length();
    if (n > 0) {
        const uint32_t c = value.at(0);
        if ((c >= '0' && c <= '9') || (c == '-' && n > 1)) {
            bool ok = false;
            const int32_t v = value.toInt(0, &ok);
            // The round trip keeps spellings an integer would lose: "007" cannot come back from
            // the writer with its zeros, so it stays text.
            if (ok && CString::compare(CString::fromInt(v), value) == 0) {
                setInt(v);
                return;
            }
        }
    }
    if (n == 0) {
        setEmpty();
    } else if (value.equals("true")) {
        setBool(true);
    } else if (value.equals("false")) {
        setBool(false);
    } else {
        // The argument may be this value's own slot, as getString() returns it; the content is
        // then already in place and just the kind and flags change.
        if (&value != &text)
            text.assign(value);
        kind = kText;
        setContentFlags(kHasText);
    }
}

void CAttrValue::setText(const char* value)
{
    // A null pointer counts as empty text and leaves the value with the empty kind.
    setText(CString(value ? value : ""));
}

void setAttrValueText(CAttrValue& value, const char* text)
{
    value.setText(text);
}

void CAttrValue::setInt(int32_t value)
{
    integer = value;
    kind = kInt;
    // Replacing the flags invalidates forms cached from the previous value; their slots keep old
    // data until convert() refills them.
    setContentFlags(kHasInt);
}

void CAttrValue::setDouble(double value)
{
    dbl = value;
    kind = kDouble;
    setContentFlags(kHasDouble);
}

void CAttrValue::setBool(bool value)
{
    boolean = value ? 1 : 0;
    kind = kBool;
    setContentFlags(kHasBool);
}

void CAttrValue::setPtr(void* value)
{
    opaque = value;
    kind = kOpaque;
    setContentFlags(kHasOpaque);
}

void CAttrValue::setEmpty()
{
    text.clear();
    kind = kEmpty;
    // With no form marked valid, the next getter converts to false, 0 or empty text, so an empty
    // value yields those and not the caller's default.
    setContentFlags(0);
}

void CAttrValue::assign(const CAttrValue& other)
{
    if (&other == this)
        return;
    // Slots without a flag may be stale and are skipped; conversions the source has already cached
    // come along and need not be repeated.
    const uint8_t forms = other.flags & kFormFlags;
    if (forms & kHasDouble)
        dbl = other.dbl;
    if (forms & kHasOpaque)
        opaque = other.opaque;
    if (forms & kHasInt)
        integer = other.integer;
    if (forms & kHasText)
        text.assign(other.text);
    if (forms & kHasBool)
        boolean = other.boolean;
    kind = other.kind;
    setContentFlags(forms);
}

// Works from the slot of the current kind and not from another cached form, so rounding errors do
// not add up. The kind stays as it was. The flag is set on success alone, so a failed conversion
// is tried again at the next read.
bool CAttrValue::convert(uint8_t form)
{
    bool ok = true;
    switch (kind) {
    case kBool:
        if (form == kHasInt)
            integer = boolean;
        else if (form == kHasText)
            text.assign(boolean ? "true" : "false");
        else
            ok = false; // a bool has no double form
        break;
    case kDouble:
        if (form == kHasBool) {
            // 0.4 gives false, 0.5 and -0.5 give true; NaN fails both comparisons and gives false.
            boolean = (dbl >= 0.5 || dbl <= -0.5) ? 1 : 0;
        } else if (form == kHasInt) {
            integer = roundToInt32(dbl);
        } else if (form == kHasText) {
            // The double is passed on as whole ten-thousandths: 1.23456 becomes 12346 with 4
            // decimal places, so finer digits are lost.
            text.setFixed(roundToInt64(dbl * 10000.0), 4);
        } else {
            ok = false;
        }
        break;
    case kInt:
        if (form == kHasBool)
            boolean = integer != 0;
        else if (form == kHasDouble)
            dbl = integer;
        else if (form == kHasText)
            text = CString::fromInt(integer);
        else
            ok = false;
        break;
    case kText:
        // The parser decides ok here; on a failed parse the slot may have been overwritten, but
        // its flag stays clear and the getter returns its default.
        if (form == kHasBool)
            boolean = text.toBool(false, &ok) ? 1 : 0;
        else if (form == kHasDouble)
            dbl = text.toDouble(&ok);
        else if (form == kHasInt)
            integer = text.toInt(0, &ok);
        else
            ok = false;
        break;
    case kEmpty:
        if (form == kHasBool)
            boolean = 0;
        else if (form == kHasDouble)
            dbl = 0.0;
        else if (form == kHasInt)
            integer = 0;
        else if (form == kHasText)
            text.clear();
        else
            ok = false;
        break;
    default: // opaque: no other form
        ok = false;
        break;
    }
    if (ok)
        flags |= form;
    return ok;
}

bool CAttrValue::getBool(bool def)
{
    if ((flags & kHasBool) || convert(kHasBool))
        return boolean != 0;
    return def;
}

int32_t CAttrValue::getInt(int32_t def)
{
    if ((flags & kHasInt) || convert(kHasInt))
        return integer;
    return def;
}

double CAttrValue::getDouble(double def)
{
    if ((flags & kHasDouble) || convert(kHasDouble))
        return dbl;
    return def;
}

const CString& CAttrValue::getString()
{
    // A later store or conversion can change the text behind the returned reference, so a caller
    // that needs the present content must copy it.
    if ((flags & kHasText) || convert(kHasText))
        return text;
    return CString::empty();
}

bool CAttrMap::readBool(const char* name, bool fallback) const
{
    // The map is const but the entry is not: the getter may cache a converted form in it.
    CAttrValue* value = findValue(name);
    return value != nullptr ? value->getBool(fallback) : fallback;
}

int32_t CAttrMap::readInt(const char* name, int32_t fallback) const
{
    CAttrValue* value = findValue(name);
    return value != nullptr ? value->getInt(fallback) : fallback;
}

double CAttrMap::readDouble(const char* name, double fallback) const
{
    CAttrValue* value = findValue(name);
    return value != nullptr ? value->getDouble(fallback) : fallback;
}

double CAttrMap::readFinite(const char* name, double fallback) const
{
    const double v = readDouble(name, fallback);
    // The fallback itself is not tested, so a non-finite fallback is returned as it is.
    return std::isfinite(v) ? v : fallback;
}

CString CAttrMap::readText(const char* name) const
{
    CAttrValue* value = findValue(name);
    return value != nullptr ? value->getString() : CString::empty();
}

template class CTreeMap<CString, CAttrValue>;

} // namespace zel
