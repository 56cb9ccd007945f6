/*
 * Holds numbered images and named number ranges, and moves them between memory and a compressed
 * stream block. read decodes the block into decoded_ and readBody parses it there, storing what it
 * finds through setRange and setImage. Images may refer to bytes inside decoded_, so that buffer
 * must stay unchanged until clear has deleted them. write gathers the same layout in memory first,
 * then sends it out as one block.
 */
#include "Graphics/CImageSet.h"

#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CLog.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Graphics/CImage.h"

#include <cstdio>

namespace zel {

namespace {

// The debug-log line of a missing range, at most this many bytes.
constexpr size_t kLogLineBytes = 1024;

} // namespace

CImageSet::~CImageSet()
{
    clear();
}

uint32_t CImageSet::getTypeCode() const
{
    return blockId("imgs");
}

void CImageSet::clear()
{
    // Images may point into the decoded body: they go first.
    for (int32_t i = images_.count() - 1; i >= 0; --i)
        delete images_[i];
    images_.clear();
    ranges_.clear();
    decoded_ = CBuffer();
}

// Takes ownership on every path, so the caller must not use the pointer after a refused number.
void CImageSet::setImage(int32_t number, CImage* image)
{
    if (number < 0 || number > kMaxImageNumber) {
        delete image;
        return;
    }
    if (number >= images_.count()) {
        const int32_t old = images_.count();
        images_.resize(number + 1);
        // With 3 entries and number 5, entries 3 to 5 become null; the delete below and the one in
        // clear rely on empty entries being null.
        for (int32_t i = old; i <= number; ++i)
            images_[i] = nullptr;
    }
    delete images_[number];
    images_[number] = image;
}

void CImageSet::setRange(const CString& name, int32_t first, int32_t last)
{
    ranges_[name] = Range{first, last};
}

// 0 can also be the first number of a known range, so the result alone does not tell a missing
// name.
int32_t CImageSet::findRange(const CString& name) const
{
    if (const Range* range = ranges_.lookup(name))
        return range->first;
    if (!name.isEmpty()) {
        char line[kLogLineBytes];
        // A long name is cut so that the line and its terminator fit the buffer.
        std::snprintf(line, sizeof line, "Range not found <%s>", name.toStdString().c_str());
        logMessage(line);
    }
    return 0;
}

CError* CImageSet::read(CInputStream& in)
{
    // Images of an earlier read may refer to decoded_, so they must go before it is filled again.
    clear();
    uint32_t version = 0;
    if (CError* error = in.readU32(version))
        return CError::add(error, ZEL_HERE);
    if (version != kVersion)
        return nullptr;
    if (CError* error = in.readCompressedDataKRUN(decoded_, kBodyId))
        return CError::add(error, ZEL_HERE);
    if (CError* error = readBody())
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CImageSet::readBody()
{
    // The images' pixel bytes stay in place inside the decoded body.
    CMemoryReaderStatic body(decoded_.data(), decoded_.size());
    uint32_t rangeCount = 0;
    if (CError* error = body.readU32(rangeCount))
        return error;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        CString name;
        uint32_t first = 0, last = 0;
        CError* error = body.readString(name);
        if (error == nullptr)
            error = body.readU32(first);
        if (error == nullptr)
            error = body.readU32(last);
        if (error != nullptr)
            return error;
        // The casts here and in write undo each other, so a negative bound survives: -1 is stored
        // as 0xFFFFFFFF and read back as -1.
        setRange(name, int32_t(first), int32_t(last));
    }
    uint32_t imageCount = 0;
    if (CError* error = body.readU32(imageCount))
        return error;
    for (uint32_t i = 0; i < imageCount; ++i) {
        uint32_t number = 0;
        if (CError* error = body.readU32(number))
            return error;
        // Compared as unsigned before the cast, so 0x80000000 is reported as an error rather than
        // turning negative and being dropped silently by setImage.
        if (number > uint32_t(kMaxImageNumber))
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CImageSet_read_ImageNumber Image number %1 is out of range (at most %2).",
                               CString::fromInt64(number), CString::fromInt(kMaxImageNumber));
        CImage* image = new CImage();
        if (CError* error = image->read(body)) {
            // The set does not own the image until setImage, so it is freed here.
            delete image;
            return error;
        }
        // A number that occurs twice keeps the later image.
        setImage(int32_t(number), image);
    }
    return nullptr;
}

CError* CImageSet::write(COutputStream& out)
{
    CWriteSeqBuffer body;
    CError* error = body.writeU32(ranges_.count());
    for (const RangeMap::Node& range : ranges_) {
        if (error == nullptr)
            error = body.writeString(range.key);
        if (error == nullptr)
            error = body.writeU32(uint32_t(range.value.first));
        if (error == nullptr)
            error = body.writeU32(uint32_t(range.value.last));
    }
    // Counts only the entries written below: for image, null, image it stores 2, followed by
    // records numbered 0 and 2.
    uint32_t imageCount = 0;
    for (const CImage* image : images_)
        imageCount += image != nullptr ? 1 : 0;
    if (error == nullptr)
        error = body.writeU32(imageCount);
    for (int32_t i = 0; error == nullptr && i < images_.count(); ++i) {
        if (images_[i] == nullptr)
            continue;
        error = body.writeU32(uint32_t(i));
        if (error == nullptr)
            error = images_[i]->write(body);
    }
    // After an error the body is still detached but nothing reaches out, since both writes to it
    // need error to be null.
    CBuffer bytes;
    body.detachData(bytes);
    if (error == nullptr)
        error = out.writeU32(kVersion);
    if (error == nullptr)
        error = out.writeCompressedDataKRUN(bytes, kBodyId);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
