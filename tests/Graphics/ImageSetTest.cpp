/*
 * Tests image sets, and fonts, which are sets with four metrics after the glyphs, by reading
 * hand-built files and comparing what is written back. SetBody and setFile make the bytes, readSet
 * loads them, and shape sums up the result in one string that shows the holes. A set owns its
 * images, and their layers can point into the body the set decoded, so images must go before that
 * body does. The remaining tests cover range lookup and its log lines, number limits, failed reads
 * and heap use.
 */
#include "Core/CMemoryReaderStatic.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include "ImageRecords.h"
#include "support/LogCapture.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using test::Bytes;
using test::imageRecord;
using test::LayerRecord;
using test::readerOf;
using test::SetBody;
using test::setFile;
using test::written;

namespace {

// "<count> x <number of layers>" of the set's images, "-" for holes.
std::string shape(const CImageSet& set)
{
    // The count is the highest number plus one, holes included: images 1 and 5 with one layer each
    // give "6: - 1 - - - 1".
    std::string out = std::to_string(set.getImageCount()) + ":";
    for (int32_t i = 0; i < set.getImageCount(); ++i)
        out += set.getImage(i) ? " " + std::to_string(set.getImage(i)->layers.count()) : " -";
    return out;
}

// Takes the base type, yet a CFont passed in runs its own read; the font tests depend on that to
// get the metrics.
CError* readSet(CImageSet& set, const std::string& bytes)
{
    CMemoryReader in = readerOf(bytes);
    return set.read(in);
}

// The layer is width x 1 pixels of one byte, so the width doubles as a mark that tells the images
// apart after a read.
Bytes oneLayerImage(int16_t width)
{
    return imageRecord({LayerRecord::raw(width, 1, 1)});
}

// In file order: ascent, descent, line gap, height. All four differ, so swapped fields would show.
const double kMetrics[4] = {14.5, 3.25, 3.0, 10.5};

} // namespace

TEST(ImageSet, TypeCodesSpellTheirNamesInMemory)
{
    CImageSet set;
    CFont font;
    const uint32_t setCode = set.getTypeCode(), fontCode = font.getTypeCode();
    // Compares the code's bytes as they lie in memory. On a little-endian machine the first letter
    // is the lowest byte, so "imgs" is 0x73676D69.
    EXPECT_EQ(std::memcmp(&setCode, "imgs", 4), 0);
    EXPECT_EQ(std::memcmp(&fontCode, "font", 4), 0);
}

TEST(ImageSet, OtherVersionsReadAsAnEmptySet)
{
    for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
        CImageSet set;
        // Filled beforehand to show that an unknown version also discards what the set held,
        // although the read reports success.
        set.setImage(3, new CImage());
        set.setRange("x", 1, 2);
        Bytes file;
        // The text is no valid body, so a successful read means nothing after the version was
        // parsed.
        file.u32(version).raw("anything after it");
        EXPECT_OK(readSet(set, file.data)) << version;
        EXPECT_EQ(set.getImageCount(), 0);
        EXPECT_EQ(set.ranges().count(), 0u);
    }
}

TEST(ImageSet, HolesAreWrittenAsPresentImagesOnlyAndReadBackAsNulls)
{
    CImageSet set;
    for (int32_t number : {1, 5}) {
        const std::string record = oneLayerImage(int16_t(number)).data;
        CMemoryReader in = readerOf(record);
        CImage* image = new CImage();
        ASSERT_OK(image->read(in));
        set.setImage(number, image);
    }
    const std::string file = written([&](COutputStream& out) { return set.write(out); });
    SetBody body;
    body.images = {{1, oneLayerImage(1)}, {5, oneLayerImage(5)}};
    EXPECT_EQ(file, setFile(body.bytes()));

    CImageSet back;
    ASSERT_OK(readSet(back, file));
    EXPECT_EQ(shape(back), "6: - 1 - - - 1");
    EXPECT_EQ(back.getImage(5)->layers[0]->width, 5);
    // 6 is the first number past the end; it gives null just as -1 does.
    EXPECT_EQ(back.getImage(6), nullptr);
    EXPECT_EQ(back.getImage(-1), nullptr);
}

TEST(ImageSet, RangesAreWrittenInCodeUnitOrderAndKeepTheirLastNumber)
{
    CImageSet set;
    set.setRange("abc", 1, 2);
    // The set has no images, so the 99 shows that a range's end is stored as given and not clamped
    // to the image count.
    set.setRange("Zed", 3, 99);
    set.setRange("", 1, 8);
    const std::string file = written([&](COutputStream& out) { return set.write(out); });
    SetBody body;
    // Differs from the order of insertion: the empty name comes first, and 'Z' (0x5A) sorts before
    // 'a' (0x61).
    body.ranges = {{"", {1, 8}}, {"Zed", {3, 99}}, {"abc", {1, 2}}};
    EXPECT_EQ(file, setFile(body.bytes()));

    CImageSet back;
    ASSERT_OK(readSet(back, file));
    EXPECT_EQ(back.ranges().lookup("Zed")->last, 99);
    EXPECT_EQ(written([&](COutputStream& out) { return back.write(out); }), file);
}

TEST(ImageSet, RepeatedRangeNameKeepsTheLastEntry)
{
    SetBody body;
    body.ranges = {{"Active", {1, 2}}, {"Active", {7, 9}}};
    CImageSet set;
    ASSERT_OK(readSet(set, setFile(body.bytes())));
    // The second entry replaces the first, so there is one range, 7 to 9, and not two or a merged
    // one.
    EXPECT_EQ(set.ranges().count(), 1u);
    EXPECT_EQ(set.findRange("Active"), 7);
    EXPECT_EQ(set.ranges().lookup("Active")->last, 9);
}

TEST(ImageSet, FindRangeByCase)
{
    CImageSet withEmpty;
    withEmpty.setRange("", 1, 8);
    withEmpty.setRange("Pushed", 9, 16);
    CImageSet without;
    // A missing name gives 0 and a log line, but a missing empty name gives 0 silently. Names are
    // case-sensitive, so "pushed" does not find "Pushed".
    const struct {
        const CImageSet* set;
        const char* name;
        int32_t number;
        std::vector<std::string> log;
    } cases[] = {
        {&withEmpty, "Pushed", 9, {}},
        {&withEmpty, "", 1, {}},
        {&without, "", 0, {}},
        {&withEmpty, "pushed", 0, {"Range not found <pushed>"}},
        {&without, "Indicator", 0, {"Range not found <Indicator>"}},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        // The second call shows that the line is logged on every failed lookup, not just on the
        // first.
        for (int call = 0; call < 2; ++call) {
            log.texts.clear();
            EXPECT_EQ(c.set->findRange(c.name), c.number) << c.name;
            EXPECT_EQ(log.texts, c.log) << c.name;
        }
    }
}

TEST(ImageSet, LongRangeNameLogsAtMost1023Bytes)
{
    CImageSet set;
    test::LogCapture log;
    EXPECT_EQ(set.findRange(CString(std::string(2000, 'n').c_str())), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    // The text before the name takes 17 bytes, so 1006 of the 2000 letters fit and the closing
    // bracket is cut off.
    EXPECT_EQ(log.texts[0].size(), 1023u);
    EXPECT_EQ(log.texts[0].rfind("Range not found <nnn", 0), 0u);
}

TEST(ImageSet, FailedImageIsDroppedAndEarlierOnesStay)
{
    SetBody body;
    body.ranges = {{"a", {2, 3}}};
    Bytes broken = oneLayerImage(4);
    // Drops the last pixel byte. The broken image has to be the last in the body, or the bytes of
    // the next one would fill the gap.
    broken.data.resize(broken.data.size() - 1);
    body.images = {{2, oneLayerImage(2)}, {4, broken}};
    CImageSet set;
    EXPECT_ANY_ERROR(readSet(set, setFile(body.bytes())));
    // Three slots and not five: the failed number 4 never enlarged the set. The range survives
    // because ranges come before images in the body.
    EXPECT_EQ(shape(set), "3: - - 1");
    EXPECT_EQ(set.findRange("a"), 2);
}

// Numbers come from the data: one above 65535 fails instead of growing the
// array; 65535 itself is fine.
TEST(ImageSet, ImageNumbersAbove65535FailTheRead)
{
    // The first value past the limit, the largest signed 32-bit number, and one that would be -1
    // if taken as signed.
    for (uint32_t number : {65536u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SetBody body;
        body.images = {{1, oneLayerImage(1)}, {number, oneLayerImage(2)}};
        CImageSet set;
        EXPECT_ERROR(readSet(set, setFile(body.bytes())),
                     "Image number " + std::to_string(number) + " is out of range (at most 65535).");
        EXPECT_EQ(shape(set), "2: - 1");
    }
    SetBody body;
    body.images = {{65535, oneLayerImage(1)}};
    CImageSet set;
    EXPECT_OK(readSet(set, setFile(body.bytes())));
    // Number 65535 needs 65536 slots, since numbering starts at 0.
    EXPECT_EQ(set.getImageCount(), 65536);
}

TEST(ImageSet, SetImageReplacesAndIgnoresNumbersOutOfRange)
{
    CImageSet set;
    set.setImage(2, new CImage());
    CImage* second = new CImage();
    set.setImage(2, second); // the first is destroyed (ASan reports a leak otherwise)
    EXPECT_EQ(set.getImage(2), second);
    set.setImage(-1, new CImage());
    set.setImage(70000, new CImage());
    // Slot 2 holds the second image, which has no layers, and 70000 did not enlarge the set.
    EXPECT_EQ(shape(set), "3: - - 0");
}

// Images point into the decoded body of the read that made them: reading
// again destroys them before that body goes (ASan would see a layer touch
// freed memory otherwise), and the new images point into the new body.
TEST(ImageSet, RereadingReplacesImagesBeforeTheirBody)
{
    SetBody first, second;
    first.images = {{0, oneLayerImage(3)}, {1, oneLayerImage(4)}};
    // Only number 2, so the old images 0 and 1 must be gone and not merely replaced.
    second.images = {{2, oneLayerImage(5)}};
    const std::string a = setFile(first.bytes()), b = setFile(second.bytes());
    CImageSet set;
    ASSERT_OK(readSet(set, a));
    ASSERT_OK(readSet(set, b));
    EXPECT_EQ(shape(set), "3: - - 1");
    const CImageLayer& layer = *set.getImage(2)->layers[0];
    // Confirms that the layer refers to outside memory; otherwise the check of the bytes below
    // would say nothing about the new body.
    EXPECT_NE(layer.externalPixels, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(layer.pixelBytes()), 5), std::string(5, '\7'));
    EXPECT_EQ(written([&](COutputStream& out) { return set.write(out); }), b);
}

// A built-in set is read in place: the pixel bytes stay inside the decoded
// body, so a read takes a handful of system-heap blocks however many large
// layers the set holds (a copy would take one per layer).
TEST(ImageSet, ReadingInPlaceCopiesNoPixelBytes)
{
    SetBody body;
    // Each layer has 64 * 64 * 2 = 8192 bytes, all equal to its image number, so a pointer into
    // the wrong layer shows up in the last check.
    for (uint32_t number = 0; number < 16; ++number)
        body.images.push_back({number, imageRecord({LayerRecord::raw(64, 64, 2, char(number))})});
    const std::string file = setFile(body.bytes());
    CImageSet set;
    CMemoryReaderStatic warmUp(file.data(), uint32_t(file.size()));
    ASSERT_OK(set.read(warmUp)); // fills the pools the read uses
    // The first reader is used up, so the measured read gets a new one over the same bytes.
    CMemoryReaderStatic in(file.data(), uint32_t(file.size()));
    test::SystemHeapCounter::begin();
    // The result is kept and checked only after the count ends, so that blocks taken by the
    // assertion are not counted.
    CError* error = set.read(in);
    const int64_t calls = test::SystemHeapCounter::end();
    ASSERT_OK(error);
    EXPECT_LE(calls, 2) << "system-heap blocks taken by one read";
    for (int32_t i = 0; i < 16; ++i) {
        const CImageLayer& layer = *set.getImage(i)->layers[0];
        EXPECT_EQ(layer.pixels.size(), 0u);
        ASSERT_NE(layer.externalPixels, nullptr);
        EXPECT_EQ(layer.externalPixels[100], uint8_t(i));
    }
}

TEST(Font, ReadsGlyphsAndMetricsAndWritesThemBack)
{
    SetBody glyphs;
    glyphs.images = {{32, oneLayerImage(0)}, {8710, oneLayerImage(9)}};
    const std::string file = test::fontFile(setFile(glyphs.bytes()), kMetrics);
    CFont font;
    ASSERT_OK(font.loadFromMemory(CBuffer(file.data(), uint32_t(file.size()))));
    // The highest glyph number is 8710, so there are 8711 slots, nearly all of them holes that the
    // write skips.
    EXPECT_EQ(font.getImageCount(), 8711);
    EXPECT_EQ(font.getImage(8710)->layers[0]->width, 9);
    EXPECT_EQ(font.ascent, 14.5);
    EXPECT_EQ(font.descent, 3.25);
    EXPECT_EQ(font.lineGap, 3.0);
    EXPECT_EQ(font.height, 10.5);
    EXPECT_EQ(written([&](COutputStream& out) { return font.write(out); }), file);
}

TEST(Font, OuterVersionOtherThanOneReadsNothing)
{
    CFont font;
    font.ascent = 1.0;
    font.setImage(65, new CImage());
    Bytes file;
    file.u32(2).raw(setFile(SetBody().bytes()));
    ASSERT_OK(readSet(font, file.data));
    // An unknown outer version leaves the font as it was: the 66 slots up to number 65 remain,
    // whereas a plain set is emptied in that case.
    EXPECT_EQ(font.ascent, 1.0);
    EXPECT_EQ(font.getImageCount(), 66);
}

TEST(Font, InnerVersionOtherThanOneGivesNoGlyphsButTheMetrics)
{
    CFont font;
    font.setImage(65, new CImage());
    // With version 0 setFile returns only the 4 version bytes. The file is thus two versions, 8
    // bytes, and four doubles, 32 bytes, and the metrics follow at once.
    const std::string file = test::fontFile(setFile(Bytes(), 0), kMetrics);
    ASSERT_EQ(file.size(), 8u + 32u);
    ASSERT_OK(readSet(font, file));
    EXPECT_EQ(font.getImageCount(), 0);
    EXPECT_EQ(font.descent, 3.25);
    EXPECT_EQ(font.height, 10.5);
}

TEST(Font, CutMetricsFailAndKeepTheOldOnes)
{
    CFont font;
    font.ascent = 5.0;
    std::string file = test::fontFile(setFile(SetBody().bytes()), kMetrics);
    // Cuts into the last metric only. The ascent is still complete in the file, so its old value
    // of 5.0 shows that no metric is stored until all four are read.
    file.resize(file.size() - 3);
    EXPECT_ANY_ERROR(readSet(font, file));
    EXPECT_EQ(font.ascent, 5.0);
}
