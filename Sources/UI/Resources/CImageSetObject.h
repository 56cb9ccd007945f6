#pragma once
// Main thread only, but for the getters, which render workers call too:
// declared in the shared tree; views and the text markup read it.
//
// An image set of the product data (tag "imageset", "is.button"): one image
// set loaded from the resource its attribute "file" names, whenever "file"
// gets a new, non-empty value.
//
//   <imageset name="button" file="../../../Gfx/Imagesets/button.is"/>
//
// A load that fails keeps the set loaded before (none at first); lookups on
// an object without a set find nothing, and their callers draw nothing.
// While the product defers its editor resources (CEditorResources), the
// setter only records the name; the set is decoded by the first editor's
// attach or the first `getImageSet`, whichever comes first.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Resources/CDeferredSlots.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CImage;
class CImageSet;

class CImageSetObject : public CObject {
public:
    static constexpr char kTag[] = "imageset";
    static constexpr char kFileAttr[] = "file";

    CImageSetObject();
    ~CImageSetObject() override;

    // Creator-table record: {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass}
    static CObject* create() { return new CImageSetObject(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CImageSetObject, kFileAttr, attrFile);
    }

    // The setter of "file": loads the set it names and replaces the current
    // one. An empty name, or a read-only object, changes nothing. A failed
    // load leaves the current set and returns the error with this object's
    // full name.
    virtual CError* attrFile(CAttrValue& value);

    // The loaded set, or null; decodes a deferred set first.
    CImageSet* getImageSet() const;
    // Decodes the set recorded while deferring, if any; a failure is logged
    // and keeps the set loaded before.
    void finishLoading() const;
    // Recorded while deferring and not decoded yet.
    bool isDeferred() const { return slots_.isPending(); }
    // The bytes of the files recorded and not decoded yet.
    int64_t deferredBytes() const;
    // Gives the object an owned set (or none), destroying the one it had: a
    // set made in code rather than loaded.
    void setImageSet(CImageSet* set);

    // The image `imageName` (a range name; its first number) of the image-set
    // object at `path` from the shared object. Null when there is no such
    // object, it is no image-set object, it has no set, or the set has no
    // image at that number; with `fallback`, image 0 of a set that has any
    // entry stands in for a missing image (and may itself be null).
    static CImage* findImage(const CString& path, const CString& imageName, bool fallback);

private:
    static CImageSet* decodeSet(const CString& file, CError*& error);

    CDeferredSlots<CImageSet, 1, FailedSlot::kKeepsWhatItHad> slots_;
    // Held over a deferred set's decoding (but see
    // CEditorResources::lockForDecoding) and by the setters.
    mutable std::mutex decodeMutex_;
};

} // namespace zel
