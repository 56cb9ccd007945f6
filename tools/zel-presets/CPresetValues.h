#pragma once
// The value bytes of one preset entry, from the text a source gives for it.
// The text has the "def-values" syntax (groups separated by ";", elements by
// ",", components by single blanks) and is read by the value storage's own
// def-values reader, component by component either in the display form of
// the definition's converters (decibels, hertz, octaves, state names) or as
// plain values (the numbers the storage keeps). A value outside the
// definition's range is refused, not clamped. The bytes are written by the
// one value-bytes writer (Audio/Params/CAudioParamValueBytes.h).
//
// Plain numbers are read and printed exactly (shortest round-trip decimal
// form), so a dumped block compiles back to the same bytes.
//
// Main thread only.

#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <string>

namespace zel {

class CAudioParamInfo;
class CAudioParamStorage;

class CPresetValues {
public:
    enum class Form {
        kDisplay, // the converters' text forms
        kPlain,   // stored numbers; text items as they are
    };

    // Fills `bytes` for a declared parameter; false with `reason` set when
    // the text is refused.
    static bool encode(const CAudioParamInfo& definition, Form form, const CString& text, CBuffer& bytes,
                       std::string& reason);
    // The same for a parameter the product does not declare: plain floats,
    // one component per element, stored under `definitionName`.
    static bool encodeUndeclared(const CString& definitionName, const CString& text, CBuffer& bytes,
                                 std::string& reason);

    // The raw form: one element of a raw parameter given as its bytes in
    // hexadecimal (two digits a byte, either case). False with `reason` set
    // when the parameter is not raw data of one element or the text is no
    // byte sequence.
    static bool encodeRaw(const CAudioParamInfo& definition, const CString& hex, CBuffer& bytes, std::string& reason);
    // The bytes of a storage of one raw element in lower-case hexadecimal;
    // false when the storage is not of that form or its element is empty.
    static bool formatRaw(const CAudioParamStorage& values, std::string& hex);

    // A stored storage as plain "def-values" text that encodes back to it;
    // false with `reason` when the text form cannot express it.
    static bool formatPlain(const CAudioParamStorage& values, std::string& text, std::string& reason);

    // Exact decimal reading (an optional "+" or "-", digits, fraction,
    // exponent; nothing else) and the shortest text that reads back to the
    // same double.
    static bool parsePlainNumber(const CString& text, double& value);
    static std::string formatPlainNumber(double value);
};

} // namespace zel
