#pragma once
// "audio:cvt-enum": whole-numbered states shown by name. State i has the
// plain value rnd(min) + i. The names come first from the converter's own
// "state-names" ("Name|Short;...") and, for indexes beyond them, from the
// parameter's record; text is accepted as an integer or as a long or short
// name in any case, and with "is-boolean" also as true/false.
//
// Any thread: the conversions keep no state (the attribute setters run while
// the shared tree loads, before any parameter uses the converter).

#include "Audio/Converters/CAudioParamConverterRound.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamConverterEnum : public CAudioParamConverterRound {
public:
    // Longest short name, in characters.
    static constexpr uint32_t kShortNameLength = 7;
    // Characters of a short name in short text mode.
    static constexpr uint32_t kShortModeLength = 3;

    // How a "state-names" text is split into names and short names.
    enum class NameStyle {
        kConverter,  // nothing is trimmed; an entry without pieces is its own short name
        kDefinition, // pieces are trimmed; an entry without pieces gets an empty short name
    };

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;

    // --- attribute setters, after the converter operations
    virtual CError* attrIsBoolean(CAttrValue& value);
    virtual CError* attrStateNames(CAttrValue& value);

    // Splits "Name|Short;Name;..." (empty pieces skipped) and appends to both
    // lists; a short name is at most kShortNameLength characters.
    static void splitStateNames(const CString& text, NameStyle style, CStringArray& names,
                                CStringArray& shortNames);

    bool isBoolean() const { return boolean_; }
    const CStringArray& getNames() const { return names_; }
    const CStringArray& getShortNames() const { return shortNames_; }

    static CObject* create() { return new CAudioParamConverterEnum(); }
    // Creator-table record: {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CAudioParamConverterEnum, "is-boolean", attrIsBoolean);
        ZEL_BIND_ATTR(info, CAudioParamConverterEnum, "state-names", attrStateNames);
    }

private:
    // Text as an integer or a name, relative to `base`; false when neither.
    bool readText(const CAudioParamInfo& info, const CString& text, double base, double& out) const;
    // The name lookup: trimmed and lowered text against the boolean words,
    // then the long names, then the first 7 characters against the short
    // names (the converter's lists before the record's).
    bool findName(const CAudioParamInfo& info, const CString& text, double base, double& out) const;

    bool boolean_ = false;
    CStringArray names_;
    CStringArray shortNames_;
};

} // namespace zel
