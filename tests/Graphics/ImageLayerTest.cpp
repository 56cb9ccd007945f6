/*
 * Checks how image layers are parsed from binary records and written back. Records are built with
 * LayerRecord and imageRecord, read through CImage::read from memory or a file, inspected field by
 * field and in several tests compared byte for byte with what CImage::write gives. Other tests set
 * up a CImageLayer directly to check its level, its inverse scale and its reset state. Where a
 * layer is read in place it points into the record string, so that string has to outlive the
 * image.
 */
#include "Core/CMemoryReaderStatic.h"
#include "Core/CResourceReader.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include "ImageRecords.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace zel;
using test::Bytes;
using test::imageRecord;
using test::LayerRecord;
using test::readerOf;
using test::written;

namespace {

// Bytes of an image record before the first layer's pixel bytes: the layer
// count, the layer's fixed fields and its byte count.
constexpr size_t kFirstPixelOffset = 2 + CImageLayer::kRecordFixedBytes;

// The reader is gone once this returns. Tests that need layers to point into the record read from
// a CMemoryReaderStatic over the string instead.
CError* readImage(CImage& image, const std::string& record)
{
    CMemoryReader in = readerOf(record);
    return image.read(in);
}

// Covers size, pixel format and pixel storage only, since scale and level are checked separately
// in ResetFreesOwnedPixels. An empty layer has 1 byte per pixel, not 0.
void expectReset(const CImageLayerData& l)
{
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.height, 0);
    EXPECT_EQ(l.bytesPerPixel, 1);
    EXPECT_EQ(l.isRunForm, 0);
    EXPECT_EQ(l.pixelByteCount(), 0u);
    EXPECT_EQ(l.externalPixels, nullptr);
}

} // namespace

TEST(ImageLayer, RecordIsFortyOneBytesPlusPixels)
{
    // The fields take 2 + 8 + 6 * 2 + 2 * 2 + 8 + 2 + 1 = 37 bytes and the pixel byte count 4
    // more. The 3 x 2 pixels of 2 bytes add 12.
    EXPECT_EQ(LayerRecord::raw(3, 2, 2).bytes().size(), 41u + 12u);
    EXPECT_EQ(CImageLayer::kRecordFixedBytes, 41u);
}

TEST(ImageLayer, ReadsEveryFieldInRecordOrderSignExtended)
{
    // The negative values catch a 16-bit field widened without its sign: y = -26 would come back
    // as 65510.
    LayerRecord l = LayerRecord::raw(3, 2, 4);
    l.colorSlot = 3;
    l.scale = 2.0;
    l.x = -32768; // 0x8000
    l.y = -26;
    l.extraWidth = -2;
    l.extraHeight = 5;
    l.anchor = 10;
    l.level = -1; // 0xFFFF
    l.advance = 8.25;
    const std::string record = imageRecord({l}).data;
    CImage image;
    ASSERT_OK(readImage(image, record));
    ASSERT_EQ(image.layers.count(), 1);
    const CImageLayer& read = *image.layers[0];
    EXPECT_EQ(read.colorSlot, 3);
    EXPECT_EQ(read.scale, 2.0);
    // The inverse is not in the record; it is derived from the scale, here 1 / 2.0.
    EXPECT_EQ(read.invScale, 0.5);
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.x, -32768);
    EXPECT_EQ(read.y, -26);
    EXPECT_EQ(read.extraWidth, -2);
    EXPECT_EQ(read.extraHeight, 5);
    EXPECT_EQ(read.anchor, 10);
    EXPECT_EQ(read.level, -1);
    EXPECT_EQ(read.advance, 8.25);
    EXPECT_EQ(read.bytesPerPixel, 4);
    EXPECT_EQ(read.isRunForm, 0);
    EXPECT_EQ(read.pixelByteCount(), 24u);
    // Written back, the negative level becomes the pixels' own level.
    l.level = read.computeLevel(read.pixelBytes(), 32);
    // Guards the comparison below: a computed level of -1 would match a -1 written unchanged and
    // hide the failure.
    EXPECT_GE(l.level, 0);
    EXPECT_EQ(written([&](COutputStream& out) { return image.write(out); }), imageRecord({l}).data);
}

TEST(ImageLayer, CountsBelowOneGiveNoLayers)
{
    for (int16_t count : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        Bytes record;
        record.i16(count);
        CImage image;
        // A layer present beforehand shows that the read empties the image even when the record
        // brings no layers.
        image.addLayer(new CImageLayer());
        EXPECT_OK(readImage(image, record.data)) << count;
        EXPECT_EQ(image.layers.count(), 0) << count;
    }
}

// Pixel bytes inside a stream's memory stay there; from a file they are
// copied.
TEST(ImageLayer, PixelsStayInStreamMemoryAndAreCopiedFromFiles)
{
    // 4 x 3 pixels of 2 bytes are 24 bytes, numbered 0 to 23, so a shifted or shortened copy
    // cannot compare equal.
    LayerRecord l = LayerRecord::raw(4, 3, 2);
    for (size_t i = 0; i < l.pixels.size(); ++i)
        l.pixels[i] = char(i);
    const std::string record = imageRecord({l}).data;

    CImage inPlace;
    CMemoryReaderStatic memory(record.data(), uint32_t(record.size()));
    ASSERT_OK(inPlace.read(memory));
    const CImageLayer& a = *inPlace.layers[0];
    // The first pixel byte lies at 2 + 41 = 43, and the pointer must be that very address in the
    // record, not a copy of the bytes.
    EXPECT_EQ(a.externalPixels, reinterpret_cast<const uint8_t*>(record.data()) + kFirstPixelOffset);
    EXPECT_EQ(a.externalByteCount, 24u);
    EXPECT_EQ(a.pixels.size(), 0u);

    const std::string path = std::string(std::getenv("HOME")) + "/layer.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the reader opens it.
    std::ofstream(path, std::ios::binary) << record;
    CResourceReader file;
    ASSERT_OK(file.open(CString::fromUtf8(path)));
    CImage copied;
    ASSERT_OK(copied.read(file));
    const CImageLayer& b = *copied.layers[0];
    EXPECT_EQ(b.externalPixels, nullptr);
    EXPECT_EQ(b.pixels.size(), 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.pixelBytes()), 24), l.pixels);

    // Both write the same record back, the referenced bytes included.
    EXPECT_EQ(written([&](COutputStream& out) { return inPlace.write(out); }), record);
    EXPECT_EQ(written([&](COutputStream& out) { return copied.write(out); }), record);
}

TEST(ImageLayer, StreamEndingInsideTheThirdOfFiveLayersLeavesThree)
{
    std::vector<LayerRecord> layers;
    for (int i = 0; i < 5; ++i)
        layers.push_back(LayerRecord::raw(int16_t(2 + i), 2, 2));
    const std::string record = imageRecord(layers).data;
    // Offset where the third layer starts: 2 + (41 + 8) + (41 + 12) = 104. The cuts then fall
    // inside its first field, among its fixed fields, and after 3 of its 16 pixel bytes.
    const size_t third = 2 + layers[0].bytes().size() + layers[1].bytes().size();
    for (size_t cut : {third + 1, third + 20, third + CImageLayer::kRecordFixedBytes + 3}) {
        SCOPED_TRACE(cut);
        CImage image;
        EXPECT_ANY_ERROR(readImage(image, record.substr(0, cut)));
        // The layer being read when the data ran out stays in the list, but reset; the two after
        // it were never added.
        ASSERT_EQ(image.layers.count(), 3);
        EXPECT_EQ(image.layers[1]->width, 3);
        expectReset(*image.layers[2]);
    }
}

TEST(ImageLayer, LevelsComputedFromPixelsByCase)
{
    // 8 x 8, 4 bytes: byte 0 is 200 outside rows and columns 1 to 6 and 10
    // or 11 inside, half of each, so the mean 10.5 rounds up.
    std::vector<uint8_t> big(8 * 8 * 4, 200);
    // The inner block has 18 pixels of 10 and 18 of 11, so its mean is 378 / 36 = 10.5. With the
    // border of 200 included the mean would be about 93, so the expected 11 also proves that the
    // border is left out.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c)
            big[size_t(r * 8 + c) * 4] = uint8_t(r <= 3 ? 10 : 11);
    // Four pixels whose first bytes are 1, 2, 3 and 44. In a 2 x 2 layer pixel (1, 1) has index 1
    // * 2 + 1 = 3, hence 44; a single row or column has no such pixel and gives 255.
    const std::vector<uint8_t> small4 = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 44, 0, 0, 0};
    const std::vector<uint8_t> two = {77, 255, 1, 2, 3, 4};
    const struct {
        const char* name;
        int32_t width, height, bitsPerPixel, level;
        const uint8_t* pixels;
        int32_t expected;
    } cases[] = {
        {"4-byte width 1", 1, 4, 32, -1, small4.data(), 255},
        {"4-byte height 1", 4, 1, 32, -1, small4.data(), 255},
        {"4-byte 2 x 2: pixel (1, 1)", 2, 2, 32, -1, small4.data(), 44},
        {"4-byte 8 x 8: mean of the inner block", 8, 8, 32, -1, big.data(), 11},
        {"2-byte: first pixel", 3, 1, 16, -1, two.data(), 77},
        {"1-byte: first pixel", 6, 1, 8, -1, two.data(), 77},
        {"empty 2-byte", 0, 5, 16, -1, two.data(), 255},
        {"given level kept", 3, 1, 16, 9, two.data(), 9},
    };
    for (const auto& c : cases) {
        CImageLayer layer;
        CImageLayer::Properties p;
        p.width = c.width;
        p.height = c.height;
        p.bytesPerPixel = c.bitsPerPixel / 8;
        p.bitsPerPixel = c.bitsPerPixel;
        p.level = c.level;
        p.pixels = c.pixels;
        p.scale = 4.0;
        // Set beforehand so that setProperties has to clear it.
        layer.isRunForm = 1;
        layer.setProperties(p);
        EXPECT_EQ(layer.level, c.expected) << c.name;
        EXPECT_EQ(layer.isRunForm, 0) << c.name;
        EXPECT_EQ(layer.invScale, 0.25) << c.name;
    }
}

// Readers take the level as a shade index (a frame's centre fill), so a
// level not yet computed is never stored: raw layers get their pixels'
// level, layers in run form the default.
TEST(ImageLayer, ANegativeLevelIsNeverWritten)
{
    const uint8_t raw[] = {77, 255, 10, 128};
    for (const bool runForm : {false, true}) {
        SCOPED_TRACE(runForm ? "run form" : "raw");
        auto* layer = new CImageLayer();
        CImageLayer::Properties p;
        p.width = 2;
        p.height = 1;
        p.bytesPerPixel = 2;
        p.bitsPerPixel = 16;
        p.pixels = raw;
        p.scale = 2.0;
        layer->setProperties(p);
        if (runForm)
            layer->encodeRuns(raw, 16);
        else
            layer->pixels.assign(raw, sizeof(raw));
        // Set last, overriding whatever level the calls above left, so that the write itself has
        // to supply one.
        layer->level = CImageLayer::kLevelUnknown;
        CImage image;
        image.addLayer(layer);
        const std::string record = written([&](COutputStream& out) { return image.write(out); });
        CImage read;
        ASSERT_OK(readImage(read, record));
        ASSERT_EQ(read.layers.count(), 1);
        // 77 is the first byte of the first raw pixel.
        EXPECT_EQ(read.layers[0]->level, runForm ? CImageLayer::kLevelDefault : 77);
    }
}

TEST(ImageLayer, ResetFreesOwnedPixels)
{
    CImageLayer layer;
    layer.pixels.setSize(100);
    layer.width = 10;
    layer.level = 3;
    layer.scale = layer.invScale = 2.0;
    layer.reset();
    EXPECT_EQ(layer.pixels.size(), 0u);
    // A null pointer, not just size 0, shows that the buffer itself was given up.
    EXPECT_EQ(layer.pixels.data(), nullptr);
    EXPECT_EQ(layer.scale, 1.0);
    EXPECT_EQ(layer.level, 128);
    expectReset(layer);
}

// Nothing read is trusted: a layer whose fields do not describe its bytes
// fails the read, and the failed layer holds nothing.
TEST(ImageLayer, LayersThatDoNotHoldTogetherFailTheRead)
{
    // Starts from a valid 4 x 2 layer of 2-byte pixels, 16 bytes in all, and breaks one thing, so
    // each message can be traced to a single change.
    auto with = [](auto change) {
        LayerRecord l = LayerRecord::raw(4, 2, 2);
        change(l);
        return l;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The stored byte count follows the pixels string, so with 15 or 18 bytes the stream is still
    // complete; what fails is the comparison with 4 * 2 * 2 = 16.
    const struct {
        const char* name;
        LayerRecord layer;
        const char* message;
    } cases[] = {
        {"3 bytes per pixel", with([](LayerRecord& l) { l.bytesPerPixel = 3; }),
         "Invalid image layer pixel size of 3 bytes."},
        {"0 bytes per pixel", with([](LayerRecord& l) { l.bytesPerPixel = 0; }),
         "Invalid image layer pixel size of 0 bytes."},
        {"negative width", with([](LayerRecord& l) { l.width = -4; }), "Invalid image layer size -4 x 2."},
        {"negative height", with([](LayerRecord& l) { l.height = -1; }), "Invalid image layer size 4 x -1."},
        {"too few bytes", with([](LayerRecord& l) { l.pixels.pop_back(); }),
         "Image layer of 4 x 2 pixels holds 15 pixel bytes instead of 16."},
        {"too many bytes", with([](LayerRecord& l) { l.pixels += "xy"; }),
         "Image layer of 4 x 2 pixels holds 18 pixel bytes instead of 16."},
        {"zero scale", with([](LayerRecord& l) { l.scale = 0.0; }), "Invalid image layer scale."},
        {"NaN scale", with([&](LayerRecord& l) { l.scale = nan; }), "Invalid image layer scale."},
        {"form flag 2", with([](LayerRecord& l) { l.runForm = 2; }), "Invalid image layer form 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid layer goes first, so the failing one is at index 1.
        const std::string record = imageRecord({LayerRecord::raw(1, 1, 1), c.layer}).data;
        for (bool inPlace : {false, true}) {
            CImage image;
            CMemoryReaderStatic memory(record.data(), uint32_t(record.size()));
            CMemoryReader copy = readerOf(record);
            // The cast gives both arms of the conditional the common stream type, so one call
            // serves both readers.
            EXPECT_ERROR(image.read(inPlace ? static_cast<CInputStream&>(memory) : copy), c.message);
            ASSERT_EQ(image.layers.count(), 2);
            expectReset(*image.layers[1]);
        }
    }
}
