/*
 * Builds a map from index to colour name out of the children's attributes, after the base class
 * has run its initChilds, and answers lookups from it.
 */
#include "UI/Colors/CColorSwatch.h"

namespace zel {

CColorSwatch::CColorSwatch() = default;
CColorSwatch::~CColorSwatch() = default;

CError* CColorSwatch::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    for (CObject* child : getChildren()) {
        if (child->getAttrBool("is-color"))
            names_[child->getAttrInt("index")] = child->getAttrString("color");
    }
    return nullptr;
}

const CString& CColorSwatch::getColorName(int32_t index) const
{
    const CString* name = names_.lookup(index);
    // Returns a reference, so no string is copied.
    return name != nullptr ? *name : CString::empty();
}

} // namespace zel
