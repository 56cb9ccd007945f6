/*
 * Fills the description record info_ from the object's attributes during init. The layout comes
 * first, because the element size decides how many converter names are read and the default values
 * are parsed against that layout. A step that reports an error ends init at once, leaving the
 * record partly filled. The last step insists on at least one group of default values.
 */
#include "Audio/Params/CAudioParamDef.h"

#include "Audio/Params/CAudioParamStorage.h"

namespace zel {

CAudioParamDef::CAudioParamDef() = default;

CAudioParamDef::~CAudioParamDef() = default;

CError* CAudioParamDef::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = readLayout())
        return CError::add(err, ZEL_HERE);
    readFlagsAndNames();
    readConverterNames();
    // Has to follow readConverterNames, which fills the list of names.
    if (CError* err = info_.parseConverterNames())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = info_.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = info_.parseStateNames(getAttrString("state-names")))
        return CError::add(err, ZEL_HERE, getFullName());
    // This parse reports no error, unlike the ones around it.
    info_.parseSwitches(getAttrString("switch-values"), getAttrString("switch-names"));
    if (CError* err = readDefaultValues())
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamDef::readLayout()
{
    info_.elementSize = getAttrInt("element-size");
    // The message quotes the attribute's text rather than the parsed number, so it shows what was
    // actually written.
    if (info_.elementSize < 1)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                           getAttrString("element-size"));
    const CString& type = getAttrString("data-type");
    // Any text other than these two words selects float.
    info_.dataType = type == "string" ? ParamDataType::kString
                     : type == "raw"  ? ParamDataType::kRaw
                                      : ParamDataType::kFloat;
    // Sizes below 1 are already refused, so string and raw parameters pass with exactly one
    // element.
    if (!info_.isFloat() && info_.elementSize >= 2)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                           CString::fromInt(info_.elementSize));
    if (info_.elementSize > CAudioParamLayout::kMaxElementSize)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                           getAttrString("element-size"));
    return nullptr;
}

void CAudioParamDef::readFlagsAndNames()
{
    info_.singleGroup = getAttrBool("is-single-group");
    info_.singleElement = getAttrBool("is-single-element");
    info_.persistent = getAttrBool("is-persistent");
    // A persistent parameter is never storable; either makes it global.
    info_.storable = !info_.persistent && getAttrBool("is-storable");
    // With both is-persistent and is-storable set, the record ends up persistent, not storable,
    // and global.
    info_.global = info_.persistent || info_.storable || getAttrBool("is-global");
    info_.visualName = getAttrString("visual-name");
    info_.fullName = getFullName();
    info_.registryName = getAttrString("param-registry");
}

void CAudioParamDef::readConverterNames()
{
    // Emptying the list first keeps a repeated call from appending a second set of names.
    info_.converterNames.clear();
    info_.converterNames.add(getAttrString("converter"));
    // The first attribute has no number and the rest count from 2: element size 3 reads converter,
    // converter2 and converter3. An entry is added for each element, so the list index equals the
    // component index.
    for (int32_t k = 2; k <= info_.elementSize; ++k)
        info_.converterNames.add(getAttrString(CString::concat("converter", CString::fromInt(k))));
}

CError* CAudioParamDef::readDefaultValues()
{
    // The parse takes the record's layout and makes its first group the
    // fallback defaults.
    CAudioParamStorage& defaults = info_.getDefaultValues();
    if (CError* err = defaults.parseDefValues(getAttrString("def-values"), info_))
        return CError::add(err, ZEL_HERE, getFullName());
    // A parse can succeed and still yield no group, so this is checked separately; after a
    // successful init at least one default group exists.
    if (defaults.groupCount() == 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

} // namespace zel
