/*
 * Maps a data type to a newly allocated item of the matching subclass; a type without one gives
 * null, so callers must test the result.
 */
#include "Audio/CAudioParamDataItem.h"

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamDataItemString.h"

namespace zel {

CAudioParamDataItem* CAudioParamDataItem::create(ParamDataType type)
{
    switch (type) {
    case ParamDataType::kString:
        return new CAudioParamDataItemString();
    case ParamDataType::kRaw:
        return new CAudioParamDataItemRaw();
    default:
        return nullptr;
    }
}

} // namespace zel
