#pragma once
// Attribute values and the name-ordered map that holds them. A value keeps
// the form it was given (bool, double, integer, text, opaque or empty) and
// caches conversions to the other forms, computed once on first demand.
// The same map holds an object's attributes and an event's arguments.

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CError;
class CObject;
class CAttrValue;

// Attribute handler of a class: receives the object and the stored value.
using CAttrSetter = CError* (*)(CObject* object, CAttrValue& value);

class CAttrValue {
public:
    enum Kind : uint8_t { kBool = 0, kDouble = 1, kInt = 2, kText = 3, kOpaque = 4, kEmpty = 5 };
    enum Flags : uint8_t {
        kHasBool = 1,
        kHasDouble = 2,
        kHasInt = 4,
        kHasText = 8,
        kHasOpaque = 16,
        kFormFlags = 31,
        kHandlerPending = 32,
        kHandlerLookedUp = 64,
    };

    CAttrValue() = default;
    // A copy takes the content (kind and valid forms) only: the pending link
    // and the handler describe the source's place in its owner.
    CAttrValue(const CAttrValue& other) { assign(other); }
    CAttrValue& operator=(const CAttrValue& other)
    {
        assign(other);
        return *this;
    }

    // Stores text with type detection: "12" becomes the integer 12 (only
    // when writing it back gives the same text), "" the empty kind,
    // "true"/"false" a bool, anything else text.
    void setText(const CString& text);
    void setText(const char* text);
    void setInt(int32_t value);
    void setDouble(double value);
    void setBool(bool value);
    void setPtr(void* value);
    void setEmpty();
    // Copies the kind and every valid form; the flags 32 and 64 stay.
    void assign(const CAttrValue& other);

    // Readers: the form, converted and cached on first demand; the default
    // when the value does not convert (nothing is cached then).
    bool getBool(bool def = false);
    int32_t getInt(int32_t def = 0);
    double getDouble(double def = 0.0);
    // The value's own text slot (valid while the value lives), or the shared
    // empty string when the value has no text form (opaque).
    const CString& getString();
    // The opaque form, or null when the value is of another kind.
    void* getPtr() const { return kind == kOpaque ? opaque : nullptr; }

    // Converts into the slot of one form (a k...Has flag); false when the
    // conversion table has no entry for this kind.
    bool convert(uint8_t form);

    Kind getKind() const { return Kind(kind); }
    bool isEmpty() const { return kind == kEmpty; }

    // Fields in record order. A form whose flag is clear may hold stale data.
    CAttrValue* nextPending = nullptr; // owner's pending-handler list
    CAttrSetter handler = nullptr;     // cached class handler; null: none
    double dbl = 0.0;
    void* opaque = nullptr;
    int32_t integer = 0;
    CString text;
    uint8_t boolean = 0;
    uint8_t kind = kEmpty;
    uint8_t flags = 0;

private:
    void setContentFlags(uint8_t form) { flags = uint8_t((flags & ~kFormFlags) | form); }
};

// Same as CAttrValue::setText, from C text.
void setAttrValueText(CAttrValue& value, const char* text);

// Double to integer, rounding half away from zero; saturates outside the
// signed 32-bit range, NaN gives 0.
int32_t roundToInt32(double x);

// Compiled once, in CAttrValue.cpp.
extern template class CTreeMap<CString, CAttrValue>;

// Attribute name -> value, in the string order of CString::compare. Values
// live inside the map nodes, so a value's address is stable while its entry
// exists.
class CAttrMap : public CTreeMap<CString, CAttrValue> {
public:
    // Find-or-insert: a new entry holds an empty value.
    CAttrValue& get(const CString& name) { return findOrInsert(name)->value; }
    CAttrValue& get(const char* name) { return get(CString(name)); }
    // The value of the name, or null; never inserts.
    CAttrValue* findValue(const CString& name) const { return lookup(name); }
    CAttrValue* findValue(const char* name) const { return lookup(CString(name)); }

    // Typed reads of an entry (an event's argument, mostly); a missing entry
    // gives the fallback. readFinite also turns NaN and infinities into the
    // fallback, for coordinates and deltas that must not poison a position.
    bool readBool(const char* name, bool fallback = false) const;
    int32_t readInt(const char* name, int32_t fallback = 0) const;
    double readDouble(const char* name, double fallback = 0.0) const;
    double readFinite(const char* name, double fallback = 0.0) const;
    CString readText(const char* name) const;
};

} // namespace zel
