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
        ++generation_;
        if (!pending_.exchange(true, std::memory_order_acq_rel))
            CEditorResources::notePending();
        return nullptr;
    }
    auto loaded = std::make_unique<CImageSet>();
    if (CError* error = loaded->load(name))
        return CError::add(error, ZEL_HERE, getFullName());
    // After a decoding on its way: it is older than this set.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    replaceSet(loaded.release());
    return nullptr;
}

void CImageSetObject::replaceSet(CImageSet* set) const
{
    CImageSet* old = nullptr;
    {
        // A set given here replaces a recorded one that is not decoded yet,
        // and a decoding of that one on its way finds it gone.
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (pending_.exchange(false, std::memory_order_acq_rel))
            CEditorResources::noteLoaded();
        pendingFile_ = CString();
        ++generation_;
        old = imageSet_.exchange(set, std::memory_order_acq_rel);
    }
    if (old != set)
        delete old;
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
    // setters, wait for it. The thread that started the decoding ahead (the
    // editor's, in its attach) does not wait for a worker that may be off
    // the processor: it decodes the set itself beside the worker, and the
    // first decode to finish is the object's set, the other's dropped.
    const std::unique_lock<std::mutex> decoding = CEditorResources::lockForDecoding(decodeMutex_);
    CString name;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (!pending_.load(std::memory_order_acquire))
            return;
        name = pendingFile_;
        generation = generation_;
    }
    auto loaded = std::make_unique<CImageSet>();
    CError* error = loaded->load(name);
    CImageSet* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(CEditorResources::loadMutex());
        if (!pending_.load(std::memory_order_acquire) || generation_ != generation) {
            // Another decode of it, or a set given meanwhile, came first.
            CError::release(error);
            return;
        }
        // A failure keeps the set loaded before.
        if (error == nullptr)
            old = imageSet_.exchange(loaded.release(), std::memory_order_acq_rel);
        pendingFile_ = CString();
        pending_.store(false, std::memory_order_release);
        CEditorResources::noteLoaded();
    }
    delete old;
    if (error != nullptr)
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
}

void CImageSetObject::setImageSet(CImageSet* set)
{
    // After a decoding on its way.
    std::lock_guard<std::mutex> decoding(decodeMutex_);
    replaceSet(set);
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
