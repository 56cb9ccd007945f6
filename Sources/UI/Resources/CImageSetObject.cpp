#include "UI/Resources/CImageSetObject.h"

#include "Graphics/CImageSet.h"
#include "UI/Resources/CEditorResources.h"

#include <memory>

namespace zel {

CImageSetObject::~CImageSetObject()
{
    if (pending_.load(std::memory_order_acquire))
        CEditorResources::noteLoaded(); // never needed
    delete imageSet_.load(std::memory_order_acquire);
}

CError* CImageSetObject::attrFile(CAttrValue& value)
{
    if (isReadOnly())
        return nullptr;
    const CString name = value.getString();
    if (name.isEmpty())
        return nullptr;
    if (CEditorResources::isDeferring()) {
        std::lock_guard<std::mutex> decoding(decodeMutex_);
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        pendingFile_ = name;
        if (!pending_.exchange(true, std::memory_order_acq_rel))
            CEditorResources::notePending();
        return nullptr;
    }
    return load(name);
}

CError* CImageSetObject::load(const CString& name)
{
    auto loaded = std::make_unique<CImageSet>();
    if (CError* error = loaded->load(name))
        return CError::add(error, ZEL_HERE, getFullName());
    delete imageSet_.exchange(loaded.release(), std::memory_order_acq_rel);
    return nullptr;
}

int64_t CImageSetObject::deferredBytes() const
{
    std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
    return pendingFile_.isEmpty() ? 0 : CEditorResources::resourceBytes(pendingFile_);
}

void CImageSetObject::finishLoading() const
{
    // One decode of the object at a time, outside the shared mutex, so that
    // sets decode side by side; a getter meeting one on its way, and the
    // setters, wait for it (the editor's thread decoding others meanwhile).
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    CString name;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (!pending_.load(std::memory_order_acquire))
            return;
        name = std::move(pendingFile_);
        pendingFile_ = CString();
    }
    CError::logAndRelease(const_cast<CImageSetObject*>(this)->load(name));
    pending_.store(false, std::memory_order_release);
    CEditorResources::noteLoaded();
}

void CImageSetObject::setImageSet(CImageSet* set)
{
    // After a decoding on its way.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    {
        // A set given in code replaces a recorded one that is not decoded yet.
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (pending_.exchange(false, std::memory_order_acq_rel))
            CEditorResources::noteLoaded();
        pendingFile_ = CString();
    }
    CImageSet* old = imageSet_.exchange(set, std::memory_order_acq_rel);
    if (old != set)
        delete old;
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
