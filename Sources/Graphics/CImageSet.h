#pragma once
// Threads: loaded and changed on the main thread; once loaded, drawing
// threads only read its images.
//
// A set of images addressed by number (holes allowed) with named ranges of
// numbers, which views use to pick the images of their states. Images read
// from memory keep their pixel bytes inside the set's decoded contents,
// which the set keeps for its whole life and frees only after its images.
//
// Format (little-endian):
//   u32 version: 1; any other value is an empty set (nothing more is read)
//   KRUN block, id 0, whose decoded body is:
//     u32 range count; per range (in name order): string name, u32 first,
//     u32 last
//     u32 image count; per image (in increasing number): u32 number, image
//     record (CImage.h)
// Image numbers above kMaxImageNumber fail the read.

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CImage;

class CImageSet : public CDataSet {
public:
    // A named range of image numbers; lookups use only the first.
    struct Range {
        int32_t first = 0;
        int32_t last = 0;
    };
    using RangeMap = CTreeMap<CString, Range>;

    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kBodyId = 0;
    // Higher than any built-in set or font needs (fonts reach 8710), low
    // enough that no number read can size the array beyond reason.
    static constexpr int32_t kMaxImageNumber = 65535;

    CImageSet() = default;
    ~CImageSet() override;
    CImageSet(const CImageSet&) = delete;
    CImageSet& operator=(const CImageSet&) = delete;

    uint32_t getTypeCode() const override;
    // Replaces the whole content. On a failure the set keeps the ranges and
    // the images read before it; the image that failed is dropped.
    CError* read(CInputStream& in) override;
    CError* write(COutputStream& out) override;

    // Stores an owned image at a number (0 to kMaxImageNumber; any other
    // number destroys the image), growing the array with empty entries and
    // destroying an image stored there before.
    void setImage(int32_t number, CImage* image);
    // Adds or replaces a range.
    void setRange(const CString& name, int32_t first, int32_t last);
    // The first number of the named range. An unknown name gives 0, and one
    // debug-log line "Range not found <name>" unless the name is empty.
    int32_t findRange(const CString& name) const;

    // Image i, or null when there is none (also out of range).
    CImage* getImage(int32_t i) const { return i >= 0 && i < images_.count() ? images_[i] : nullptr; }
    int32_t getImageCount() const { return images_.count(); }
    const CArray<CImage*, 8>& images() const { return images_; }
    const RangeMap& ranges() const { return ranges_; }

protected:
    // Destroys the images (last to first), the ranges and the decoded body.
    void clear();

private:
    CError* readBody();

    CArray<CImage*, 8> images_;
    RangeMap ranges_;
    CBuffer decoded_;
};

} // namespace zel
