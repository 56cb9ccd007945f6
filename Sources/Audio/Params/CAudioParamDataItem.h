#pragma once
// One item of a parameter data list (CAudioParamData): the text or the bytes
// of one string or raw parameter value. The concrete classes are
// CAudioParamDataItemString and CAudioParamDataItemRaw.
//
// Main thread, or the owner's lock: an item has no lock of its own.

#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioParamDataItem : public CCheckedObject, public CZelMemAllocator {
public:
    // A new item of the same class holding a copy of the content.
    virtual CAudioParamDataItem* clone() const = 0;
    virtual CError* save(COutputStream& out) const = 0;
    // Replaces the content with what the stream holds.
    virtual CError* load(CInputStream& in) = 0;
    // String for text items, Raw for byte items; the value is the item's
    // type code in the data-list stream.
    virtual ParamDataType type() const = 0;

    // A new empty item of a type (String or Raw; anything else gives null).
    static CAudioParamDataItem* create(ParamDataType type);
};

} // namespace zel
