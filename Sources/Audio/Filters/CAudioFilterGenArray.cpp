/*
 * Maps integer indices to generators through a sparse table that is filled at load time and just
 * read afterwards. An item resolves its generator reference and its index in its own init; the
 * array then collects its child items and stores pointers to them, so a lookup goes from slot to
 * item to generator.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

CAudioFilterGenArray::~CAudioFilterGenArray() = default;

CError* CAudioFilterGenArray::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    for (CObject* child : getChildren()) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(child);
        if (item == nullptr || item->getIndex() < 0)
            continue;
        const int32_t index = item->getIndex();
        // the table has a slot for every index below the largest one
        if (index > kMaxIndex)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CAudioFilterGenArray_initChilds_IndexTooLarge Generator index %1 exceeds the "
                               "largest index %2.",
                               CString::fromInt(index), CString::fromInt(kMaxIndex));
        // Pads with null up to the wanted slot, so children may come in any order: indices 3 and 0
        // give four slots, with 1 and 2 left null.
        while (items_.count() <= index)
            items_.add(nullptr);
        items_[index] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGen(int32_t i) const
{
    // A gap in the table looks to the caller just like an index past its end.
    if (i < 0 || i >= items_.count() || items_[i] == nullptr)
        return nullptr;
    return items_[i]->getGen();
}

CAudioFilterGenArrayItem::~CAudioFilterGenArrayItem() = default;

CError* CAudioFilterGenArrayItem::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (dynamic_cast<CAudioFilterGenArray*>(getParent()) == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent "
                           "expected.");
    if (CError* err = findObjectByAttr(gen_, "fltgen", true))
        return CError::add(err, ZEL_HERE, getFullName());
    index_ = getAttrInt("index");
    return nullptr;
}

} // namespace zel
