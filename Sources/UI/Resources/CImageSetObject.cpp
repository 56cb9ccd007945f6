#include "UI/Resources/CImageSetObject.h"

#include "Graphics/CImageSet.h"
#include "UI/Resources/CEditorResources.h"

#include <memory>

namespace zel {

// Out of line, where the resources the slots own are complete types.
CImageSetObject::CImageSetObject() = default;
CImageSetObject::~CImageSetObject() = default;

CError* CImageSetObject::attrFile(CAttrValue& value)
{
    if (isReadOnly())
        return nullptr;
    const CString name = value.getString();
    if (name.isEmpty())
        return nullptr;
    if (CEditorResources::isDeferring()) {
        std::lock_guard<std::mutex> decoding(decodeMutex_);
        slots_.record(0, name);
        return nullptr;
    }
    auto loaded = std::make_unique<CImageSet>();
    if (CError* error = loaded->load(name))
        return CError::add(error, ZEL_HERE, getFullName());
    // After a decoding on its way: it is older than this set.
    setImageSet(loaded.release());
    return nullptr;
}

CImageSet* CImageSetObject::decodeSet(const CString& file, CError*& error)
{
    auto loaded = std::make_unique<CImageSet>();
    error = loaded->load(file);
    return error == nullptr ? loaded.release() : nullptr;
}

CImageSet* CImageSetObject::getImageSet() const
{
    if (slots_.isPending())
        finishLoading();
    return slots_.get(0);
}

int64_t CImageSetObject::deferredBytes() const
{
    const CString file = slots_.pendingFiles()[0];
    return file.isEmpty() ? 0 : CEditorResources::resourceBytes(file);
}

void CImageSetObject::finishLoading() const
{
    // One decode of the object at a time, so that sets decode side by side;
    // a getter meeting one on its way, and the setters, wait for it. The
    // thread that started the decoding ahead (the editor's, in its attach)
    // does not wait for a worker that may be off the processor: it decodes
    // the set itself beside the worker, and the first decode to finish is
    // the object's set, the other's dropped.
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    slots_.finish(&decodeSet, getFullName());
}

void CImageSetObject::setImageSet(CImageSet* set)
{
    // After a decoding on its way; it replaces a recorded file not decoded
    // yet.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    slots_.give(0, set);
}

CImage* CImageSetObject::findImage(const CString& path, const CString& imageName, bool fallback)
{
    CObject* shared = CObject::getSharedObject();
    auto* object = dynamic_cast<CImageSetObject*>(shared != nullptr ? shared->findObject(path) : nullptr);
    const CImageSet* set = object != nullptr ? object->getImageSet() : nullptr;
    if (set == nullptr)
        return nullptr;
    if (CImage* image = set->getImage(set->findRange(imageName)))
        return image;
    return fallback && set->getImageCount() > 0 ? set->getImage(0) : nullptr;
}

} // namespace zel
