/*
 * Reads a filter definition's source and destination names from its attributes and refuses a
 * definition that lacks either.
 */
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zel {

CAudioParamFilterDef::CAudioParamFilterDef() = default;

CAudioParamFilterDef::~CAudioParamFilterDef() = default;

CError* CAudioParamFilterDef::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    getAttrString("src").split(',', sourceNames_, true, true);
    getAttrString("dst").split(',', destinationNames_, true, true);
    // Tested after splitting, so a value of only commas fails too. Whether the number of names
    // suits the filter is checked later, in CAudioParamFilter::init.
    if (sourceNames_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    if (destinationNames_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return nullptr;
}

} // namespace zel
