/*
 * Turns a type code into a new empty item owned by the caller, which CAudioParamData::readItem
 * then fills through load.
 */
#include "Audio/Params/CAudioParamDataItem.h"

#include "Audio/Params/CAudioParamDataItemRaw.h"
#include "Audio/Params/CAudioParamDataItemString.h"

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
