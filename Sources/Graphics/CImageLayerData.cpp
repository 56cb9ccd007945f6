/*
 * Reads, checks and writes the data record of an image layer, and works out its level. Reading
 * goes through readFields, readPixels and check in that order, and a failure in any of them resets
 * the layer. Pixels either sit in the layer's own buffer or are referenced inside the memory
 * behind the stream. A layer is raw or in run form, and encodeRuns takes it from the first to the
 * second.
 */
#include "Graphics/CImageLayerData.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Graphics/CRunForm.h"
#include "Graphics/CRunFormEncoder.h"
#include "Graphics/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace zel {

CImageLayerData::CImageLayerData() = default;

namespace {

// The block of a 4-byte layer whose mean is its level: rows and columns 1 to
// at most 6 (the first row and column are skipped).
constexpr int32_t kLevelBlockEnd = 6;

// Sign-extends the stored value, so FE FF becomes -2. On a failure the field keeps its old value.
CError* readI16(CInputStream& in, int32_t& field)
{
    uint16_t value = 0;
    if (CError* error = in.readU16(value))
        return error;
    field = int16_t(value);
    return nullptr;
}

// Keeps the low 16 bits only, so a value survives the round trip through readI16 if it lies in
// -32768..32767.
CError* writeI16(COutputStream& out, int32_t field)
{
    return out.writeU16(uint16_t(field));
}

bool isPixelSize(int32_t bytesPerPixel)
{
    return bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4;
}

} // namespace

void CImageLayerData::reset()
{
    scale = 1.0;
    invScale = 1.0;
    width = height = x = y = 0;
    extraWidth = extraHeight = anchor = 0;
    level = 128;
    advance = 0.0;
    bytesPerPixel = 1;
    isRunForm = 0;
    // External bytes are merely forgotten, never freed, because the layer does not own them.
    externalPixels = nullptr;
    externalByteCount = 0;
    pixels = CBuffer();
}

CError* CImageLayerData::read(CInputStream& in)
{
    CError* error = readFields(in);
    if (error == nullptr)
        error = readPixels(in);
    // Checked last, since the tests compare the fields with the pixel bytes.
    if (error == nullptr)
        error = check();
    if (error != nullptr) {
        reset();
        return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

// Fills the layer directly, without judging the values. The fields take 8 + 8 * 2 + 8 + 2 + 1 = 35
// bytes, and after the first error the remaining ones are skipped.
CError* CImageLayerData::readFields(CInputStream& in)
{
    CError* error = in.readF64(scale);
    // A stored scale of 0 makes this infinite for a moment; check then rejects the scale and the
    // layer is reset.
    invScale = 1.0 / scale;
    for (int32_t* field : {&width, &height, &x, &y, &extraWidth, &extraHeight, &anchor, &level})
        if (error == nullptr)
            error = readI16(in, *field);
    if (error == nullptr)
        error = in.readF64(advance);
    if (error == nullptr)
        error = readI16(in, bytesPerPixel);
    if (error == nullptr)
        error = in.readU8(isRunForm);
    return error;
}

CError* CImageLayerData::readPixels(CInputStream& in)
{
    // Fetched before the count is read, which is why the pixels begin sizeof count bytes further
    // on.
    const uint8_t* memory = in.getMemoryPointer();
    if (memory == nullptr) {
        externalPixels = nullptr;
        externalByteCount = 0;
        return in.readBuffer(pixels);
    }
    // The bytes stay where they are, inside memory that outlives the layer.
    uint32_t count = 0;
    if (CError* error = in.readU32(count))
        return error;
    // Must come before the pointer is kept: the count is untrusted input until the stream confirms
    // that it holds that many bytes.
    if (CError* error = in.checkRemaining(count))
        return error;
    // The skip length is a signed 32-bit number, so a large count is split: 3000000000 bytes go as
    // 2147483647 and then 852516353.
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = std::min<uint32_t>(count - done, INT32_MAX);
        if (CError* error = in.skip(int32_t(piece)))
            return error;
        done += piece;
    }
    // The layer's former buffer is released, so that only the external bytes remain as its pixels.
    pixels = CBuffer();
    externalPixels = memory + sizeof count;
    externalByteCount = count;
    return nullptr;
}

CError* CImageLayerData::check() const
{
    if (!(std::isfinite(scale) && scale > 0.0))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CImageLayerData_read_BadScale Invalid image layer scale.");
    if (!isPixelSize(bytesPerPixel))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CImageLayerData_read_BadPixelSize Invalid image layer pixel size of %1 bytes.",
                           CString::fromInt(bytesPerPixel));
    if (width < 0 || height < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CImageLayerData_read_BadSize Invalid image layer size %1 x %2.",
                           CString::fromInt(width), CString::fromInt(height));
    if (isRunForm > 1)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CImageLayerData_read_BadForm Invalid image layer form %1.",
                           CString::fromInt(isRunForm));
    if (isRunForm == 0) {
        // Negative sides are already ruled out, and 64 bits hold the product without overflow. The
        // count must match exactly: 10 x 4 pixels of 2 bytes need 80 bytes, and 81 are refused as
        // well as 79.
        const uint64_t expected = uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
        if (pixelByteCount() != expected)
            return CError::add(
                nullptr, ZEL_HERE, CString::empty(),
                "@zelstr_CImageLayerData_read_BadByteCount Image layer of %1 x %2 pixels holds %3 pixel bytes instead of %4.",
                CString::fromInt(width), CString::fromInt(height), CString::fromInt64(pixelByteCount()),
                CString::fromInt64(int64_t(expected)));
        return nullptr;
    }
    if (const char* fault = CRunForm::check(pixelBytes(), pixelByteCount(), width, height, bytesPerPixel))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CImageLayerData_read_BadRunForm Invalid run form of an image layer (%1).",
                           CString(fault));
    return nullptr;
}

// Gives write a level that is not negative. An unknown level is computed only from raw pixels that
// cover the whole size, because run-form bytes are not plain pixel values; otherwise the default
// is used. The layer itself keeps its unknown level.
int32_t CImageLayerData::storedLevel() const
{
    if (level >= 0)
        return level;
    const uint64_t rawBytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) *
                              uint64_t(std::max(bytesPerPixel, 0));
    if (isRunForm != 0 || pixelByteCount() < rawBytes)
        return kLevelDefault;
    return computeLevel(pixelBytes(), bytesPerPixel * 8);
}

// The order and widths must mirror readFields and readPixels. After an error nothing more is
// written.
CError* CImageLayerData::write(COutputStream& out) const
{
    CError* error = out.writeF64(scale);
    for (int32_t field : {width, height, x, y, extraWidth, extraHeight, anchor, storedLevel()})
        if (error == nullptr)
            error = writeI16(out, field);
    if (error == nullptr)
        error = out.writeF64(advance);
    if (error == nullptr)
        error = writeI16(out, bytesPerPixel);
    if (error == nullptr)
        error = out.writeU8(isRunForm);
    if (error == nullptr)
        error = out.writeU32(pixelByteCount());
    const uint8_t* bytes = pixelBytes();
    // Split like the skip in readPixels, as one write takes at most INT32_MAX bytes.
    for (uint32_t done = 0; error == nullptr && done < pixelByteCount();) {
        const uint32_t piece = std::min<uint32_t>(pixelByteCount() - done, INT32_MAX);
        error = out.write(bytes + done, int32_t(piece));
        done += piece;
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

// Width and height must already describe the raw pixels, since they are passed to the encoder. The
// result lands in the layer's own buffer, so any reference to external bytes is dropped.
void CImageLayerData::encodeRuns(const uint8_t* raw, int32_t bitsPerPixel)
{
    CRunFormEncoder::encode(raw, width, height, bitsPerPixel / 8, pixels);
    isRunForm = 1;
    externalPixels = nullptr;
    externalByteCount = 0;
}

int32_t CImageLayerData::computeLevel(const uint8_t* raw, int32_t bitsPerPixel) const
{
    if (raw == nullptr)
        return kLevelDefault;
    if (bitsPerPixel == 32) {
        // With the first row and column skipped, a smaller layer has no pixel left to average, and
        // the division below would be by zero.
        if (width < 2 || height < 2)
            return kLevelDefault;
        // A layer 4 wide and 10 high uses rows 1 to 6 and columns 1 to 3, so the mean is taken
        // over 18 pixels.
        const int32_t lastRow = std::min(height - 1, kLevelBlockEnd);
        const int32_t lastColumn = std::min(width - 1, kLevelBlockEnd);
        uint32_t sum = 0;
        for (int32_t r = 1; r <= lastRow; ++r)
            for (int32_t c = 1; c <= lastColumn; ++c)
                sum += raw[(size_t(r) * size_t(width) + size_t(c)) * 4];
        // Only byte 0 of each 4-byte pixel was summed. At most 36 values of 255 add up to 9180,
        // far within 32 bits.
        return roundHalfAway(double(sum) / double(lastRow * lastColumn));
    }
    // Other pixel sizes take the very first byte as the level, provided that the layer has a pixel
    // at all.
    return width != 0 && height != 0 ? raw[0] : kLevelDefault;
}

} // namespace zel
