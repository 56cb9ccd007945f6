#include "UI/Resources/CImageSetObject.h"

#include "Graphics/CImageSet.h"

#include <memory>

namespace zel {

CImageSetObject::~CImageSetObject()
{
    delete imageSet_;
}

CError* CImageSetObject::attrFile(CAttrValue& value)
{
    if (isReadOnly())
        return nullptr;
    const CString name = value.getString();
    if (name.isEmpty())
        return nullptr;
    auto loaded = std::make_unique<CImageSet>();
    if (CError* error = loaded->load(name))
        return CError::add(error, ZEL_HERE, getFullName());
    delete imageSet_;
    imageSet_ = loaded.release();
    return nullptr;
}

void CImageSetObject::setImageSet(CImageSet* set)
{
    if (set != imageSet_)
        delete imageSet_;
    imageSet_ = set;
}

CImage* CImageSetObject::findImage(const CString& path, const CString& imageName, bool fallback)
{
    CObject* shared = CObject::getSharedObject();
    auto* object = dynamic_cast<CImageSetObject*>(shared != nullptr ? shared->findObject(path) : nullptr);
    const CImageSet* set = object != nullptr ? object->imageSet_ : nullptr;
    if (set == nullptr)
        return nullptr;
    if (CImage* image = set->getImage(set->findRange(imageName)))
        return image;
    return fallback && set->getImageCount() > 0 ? set->getImage(0) : nullptr;
}

} // namespace zel
