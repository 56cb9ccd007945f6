/*
 * Converts between the values of an enumerated parameter and their names. A named value is the
 * rounded range minimum plus an index into a name list, either the converter's own, filled from
 * its attribute, or the one in the parameter info. Text is tried as an integer first and as a name
 * second. In both directions the converter's own names take precedence over those of the info.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/Params/CAudioParamInfo.h"

namespace zel {

namespace {

// The index of the first entry equal to `lowered` in lower case, or -1.
int32_t findLowered(const CStringArray& list, const CString& lowered)
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i].toLower() == lowered)
            return i;
    return -1;
}

} // namespace

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    const double base = roundHalfAway(minOf(info, component));
    // Stays at the rounded minimum when the text is rejected, since readText() writes its result
    // only on success.
    double value = base;
    const bool accepted = readText(info, text, base, value);
    if (ok != nullptr)
        *ok = accepted;
    return clamp(info, component, value);
}

double CAudioParamConverterEnum::textToValueUnclamped(const CAudioParamInfo& info, int32_t, const CString& text,
                                                      bool* ok) const
{
    // The base is 0 here, so a name yields its bare index: the third name gives 2 whatever the
    // range minimum is.
    double value = 0.0;
    const bool accepted = readText(info, text, 0.0, value);
    return acceptUnclamped(accepted, value, 0.0, ok);
}

bool CAudioParamConverterEnum::readText(const CAudioParamInfo& info, const CString& text, double base,
                                        double& out) const
{
    bool isInteger = false;
    // An integer is the value itself, not an index. With a minimum of 2, both "3" and the second
    // name give 3.
    const int32_t integer = text.toInt(0, &isInteger);
    if (isInteger) {
        out = integer;
        return true;
    }
    return findName(info, text, base, out);
}

bool CAudioParamConverterEnum::findName(const CAudioParamInfo& info, const CString& text, double base,
                                        double& out) const
{
    const CString lowered = text.trim().toLower();
    // These words stand for fixed values, so the base is not added to them.
    if (boolean_) {
        if (lowered == "false" || lowered == "0") {
            out = 0.0;
            return true;
        }
        if (lowered == "true" || lowered == "1") {
            out = 1.0;
            return true;
        }
    }
    // Short names are stored cut to this length, so the text must be cut alike before an exact
    // comparison can match.
    const CString prefix = lowered.substring(0, kShortNameLength);
    const struct {
        const CStringArray& list;
        const CString& key;
    } searches[] = {
        {names_, lowered},
        {info.stateNames, lowered},
        {shortNames_, prefix},
        {info.stateShortNames, prefix},
    };
    // The order matters: full names come before short ones, so text that spells out one name is
    // not taken for another whose short name equals its beginning.
    for (const auto& search : searches) {
        const int32_t index = findLowered(search.list, search.key);
        if (index >= 0) {
            out = base + index;
            return true;
        }
    }
    return false;
}

CString CAudioParamConverterEnum::valueToText(const CAudioParamInfo& info, int32_t component,
                                              const CAudioParamData*, ParamTextMode mode, double value) const
{
    const double k = roundHalfAway(value);
    const int32_t ownCount = names_.count();
    const int32_t recordCount = info.stateNames.count();
    // Without any names the rounded number itself is the text.
    if (ownCount == 0 && recordCount == 0)
        return formatFixed(k, 0);
    const double index = k - roundHalfAway(minOf(info, component));
    // Written as a negated comparison so that NaN is caught too. Past this test the index lies
    // inside at least one list, which makes the cast and the final lookup valid.
    if (!(index >= 0.0) || (index >= ownCount && index >= recordCount))
        return CString(mode == ParamTextMode::kShort ? "Rsv" : "Reserve");
    const int32_t i = int32_t(index);
    // The info's list is read at the same index, not continued after the own names: with 2 own
    // names and 4 in the info, index 2 shows the info's third name.
    const bool own = i < ownCount;
    const CStringArray& longNames = own ? names_ : info.stateNames;
    const CStringArray& shortNames = own ? shortNames_ : info.stateShortNames;
    // The short list may have fewer entries than the long one; the text is then empty.
    const CString& shortName = i < shortNames.count() ? shortNames[i] : CString::empty();
    switch (mode) {
    case ParamTextMode::kCompact:
        return shortName;
    case ParamTextMode::kShort:
        return shortName.substring(0, kShortModeLength);
    case ParamTextMode::kNormal:
    case ParamTextMode::kPrecise:
        break;
    }
    return longNames[i];
}

CError* CAudioParamConverterEnum::attrIsBoolean(CAttrValue& value)
{
    boolean_ = value.getBool(false);
    return nullptr;
}

CError* CAudioParamConverterEnum::attrStateNames(CAttrValue& value)
{
    // Cleared first because splitStateNames() appends; setting the attribute again replaces the
    // names.
    names_.clear();
    shortNames_.clear();
    splitStateNames(value.getString(), NameStyle::kConverter, names_, shortNames_);
    return nullptr;
}

void CAudioParamConverterEnum::splitStateNames(const CString& text, NameStyle style, CStringArray& names,
                                               CStringArray& shortNames)
{
    // In the definition style "Left | L" gives "Left" and "L"; the converter style keeps the
    // blanks, giving "Left " and " L".
    const bool trim = style == NameStyle::kDefinition;
    CStringArray entries;
    CStringArray pieces;
    text.split(';', entries, /*skipEmpty=*/true, /*clear=*/true);
    // Each pass adds one item to both lists, so a name and its short name share an index.
    for (const CString& entry : entries) {
        entry.split('|', pieces, /*skipEmpty=*/true, /*clear=*/true);
        if (pieces.isEmpty()) {
            // Only "|": the entry stands as it is.
            names.add(entry);
            shortNames.add(trim ? CString() : entry.substring(0, kShortNameLength));
            continue;
        }
        const CString name = trim ? pieces[0].trim() : pieces[0];
        // Pieces after the second are ignored.
        if (pieces.count() >= 2) {
            names.add(name);
            shortNames.add((trim ? pieces[1].trim() : pieces[1]).substring(0, kShortNameLength));
        } else {
            // The name is the whole entry, untrimmed only in the converter style.
            names.add(trim ? name : entry);
            // Taken from the name just added, so it follows the same trimming.
            shortNames.add(names[names.count() - 1].substring(0, kShortNameLength));
        }
    }
}

} // namespace zel
