/*
 * Pins the run form encoder to exact bytes, then tests it and the form reader with a decoder
 * written separately. Raw pixels go through encode(), and the bytes are compared as hex text, or
 * decoded and matched with what the raw pixels should draw. CRunForm::check sees the same bytes
 * and, for random layers, damaged copies too, where it has to agree with the decoder. The last
 * test sends broken forms through CImage::read, so each fault is seen as the error a caller gets.
 */
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CRunForm.h"

#include "ImageRecords.h"
#include "RunFormDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace zel;
using test::DrawnPixel;
using test::LayerRecord;

namespace {

// Sets an external pixel pointer first, so each call also shows that encoding clears it. The
// checks are EXPECT because gtest's ASSERT does not compile in a function that returns a value;
// after a failure the layer's bytes are still returned.
std::vector<uint8_t> encode(const std::vector<uint8_t>& raw, int32_t width, int32_t height, int32_t bpp)
{
    CImageLayerData layer;
    layer.width = width;
    layer.height = height;
    layer.bytesPerPixel = bpp;
    layer.externalPixels = raw.data(); // dropped by the encoder
    layer.externalByteCount = 1;
    layer.encodeRuns(raw.data(), bpp * 8);
    EXPECT_EQ(layer.isRunForm, 1);
    EXPECT_EQ(layer.externalPixels, nullptr);
    return std::vector<uint8_t>(layer.pixels.data(), layer.pixels.data() + layer.pixels.size());
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
        out += digits;
    }
    return out;
}

// " XX" n times.
std::string hexRepeat(int n, const char* byte)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out = out + " " + byte;
    return out;
}

// count pixels of one 1-byte alpha, or of one 2-byte (shade, alpha).
std::vector<uint8_t> repeat(size_t count, std::vector<uint8_t> pixel)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A single-row form's header: height 1, the row at offset 6.
const std::string kRow = "01 00 06 00 00 00";

} // namespace

TEST(RunForm, BytesByCase)
{
    // A header keeps the run type in its low two bits, bit 2 for a second byte, and the count
    // above them. 45 01 is 0x0145: type 1, long, 325 >> 3 = 40 pixels. A long count ends at 8191,
    // so 10 000 transparent pixels become FC FF (8191) and 8C 38 (1809), and 8192 opaque ones FF
    // FF and 0B (1). A short count ends at 31: FB is 31 opaque pixels, 04 01 is 32 transparent
    // ones.
    const struct {
        const char* name;
        int32_t width, height, bpp;
        std::vector<uint8_t> raw;
        // Offsets count from the start of the form, so with two rows the first run is at 2 + 4 * 2
        // = 0A. A row that one transparent run would cover has offset 0 and no data; the 10 000
        // pixel row needs two runs and is written out.
        std::string form;
    } cases[] = {
        {"transparent 10 x 3, 2 bytes", 10, 3, 2, repeat(30, {9, 0}), "03 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"one opaque 2-byte pixel", 1, 1, 2, {7, 255}, kRow + " 0B 07"},
        {"40 translucent 1-byte pixels", 40, 1, 1, repeat(40, {100}),
         kRow + " 45 01" + hexRepeat(40, "64")},
        {"10 000 transparent pixels", 10000, 1, 1, repeat(10000, {0}), kRow + " FC FF 8C 38"},
        {"width 0, height 2", 0, 2, 4, {}, "02 00 00 00 00 00 00 00 00 00"},
        {"alphas 3, 4, 253, 254", 4, 1, 1, {3, 4, 253, 254}, kRow + " 08 11 04 FD 0B"},
        {"4-byte opaque, one colour differs", 3, 1, 4, {1, 2, 3, 255, 1, 2, 3, 254, 1, 2, 4, 255},
         kRow + " 1A 03 02 01 FF 03 02 01 FF 04 02 01 FF"},
        {"4-byte opaque, equal colours", 3, 1, 4, {1, 2, 3, 255, 1, 2, 3, 254, 1, 2, 3, 255},
         kRow + " 1B 03 02 01 FF"},
        {"4-byte translucent swaps to red, green, blue", 2, 1, 4, {1, 2, 3, 100, 4, 5, 6, 4},
         kRow + " 11 03 02 01 64 06 05 04 04"},
        {"1-byte opaque is always uniform", 5, 1, 1, {255, 254, 255, 255, 254}, kRow + " 2B"},
        {"2-byte opaque with two shades", 3, 1, 2, {5, 255, 5, 255, 6, 254}, kRow + " 1A 05 05 06"},
        {"31 pixels: short header, 32: long", 63, 1, 1, concat({repeat(31, {255}), repeat(32, {0})}),
         kRow + " FB 04 01"},
        {"8192 opaque pixels: two runs", 8192, 1, 1, repeat(8192, {255}), kRow + " FF FF 0B"},
        {"empty row, then a row with runs", 2, 2, 1, {0, 0, 0, 255}, "02 00 00 00 00 00 0A 00 00 00 08 0B"},
        {"transparent row of 2 rows after one with runs", 1, 2, 2, {3, 200, 3, 0},
         "02 00 0A 00 00 00 00 00 00 00 09 03 C8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> form = encode(c.raw, c.width, c.height, c.bpp);
        EXPECT_EQ(hex(form), c.form);
        EXPECT_EQ(CRunForm::check(form.data(), uint32_t(form.size()), c.width, c.height, c.bpp), nullptr);
    }
}

namespace {

struct RandomLayer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 1;
    std::vector<uint8_t> raw;
};

// Runs of random classes and lengths, alphas at the class edges among
// others, colours that often repeat (so uniform runs occur), now and then a
// row wider than one run can hold.
RandomLayer randomLayer(std::mt19937& rng, int32_t bpp)
{
    RandomLayer l;
    l.bpp = bpp;
    if (rng() % 32 == 0) {
        l.width = int32_t(8000 + rng() % 9000);
        l.height = 1;
    } else {
        l.width = int32_t(rng() % 49);
        l.height = int32_t(rng() % 11);
    }
    const size_t pixels = size_t(l.width) * size_t(l.height);
    l.raw.resize(pixels * size_t(bpp));
    uint8_t colour[3] = {0, 0, 0};
    uint32_t kind = 0;
    size_t left = 0;
    const uint8_t edges[3][3] = {{0, 3, 1}, {4, 253, 128}, {254, 255, 255}};
    for (size_t i = 0; i < pixels; ++i) {
        if (left == 0) {
            kind = rng() % 3;
            // A quarter of the stretches may be up to 200 pixels long, the rest up to 6, which
            // reaches both header lengths. Neighbouring stretches of the same kind make one longer
            // run.
            left = rng() % 4 == 0 ? 1 + rng() % 200 : 1 + rng() % 6;
        }
        --left;
        if (rng() % 3 == 0)
            for (uint8_t& c : colour)
                c = uint8_t(rng() % 3);
        uint8_t* p = &l.raw[i * size_t(bpp)];
        const uint32_t pick = rng() % 4;
        // Three picks in four take an edge value. The fourth draws from the whole class, 0 to 3 or
        // 4 to 253, or is a plain 254, so the alpha stays within its kind.
        p[bpp - 1] = pick < 3 ? edges[kind][pick] : uint8_t(kind == 0 ? rng() % 4 : kind == 1 ? 4 + rng() % 250 : 254);
        for (int32_t c = 0; c + 1 < bpp; ++c)
            p[c] = colour[c];
    }
    return l;
}

// Encodes `count` random layers of each pixel size and decodes each with the
// test decoder; every drawn pixel must match. Each form is also damaged in a
// few bytes: the reader's check must accept exactly the forms that the test
// decoder can walk inside their bytes (whatever the undrawn bytes hold).
void roundTripRandomLayers(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    for (int32_t bpp : {1, 2, 4}) {
        for (int i = 0; i < count; ++i) {
            const RandomLayer l = randomLayer(rng, bpp);
            const std::vector<uint8_t> form = encode(l.raw, l.width, l.height, bpp);
            ASSERT_EQ(CRunForm::check(form.data(), uint32_t(form.size()), l.width, l.height, bpp), nullptr)
                << "layer " << i << " of " << bpp << " bytes";
            std::vector<DrawnPixel> drawn;
            ASSERT_EQ(test::decodeRunForm(form, l.width, l.height, bpp, drawn), "") << "layer " << i;
            ASSERT_TRUE(drawn == test::expectedPixels(l.raw.data(), l.width, l.height, bpp))
                << "layer " << i << ": " << l.width << " x " << l.height << " of " << bpp << " bytes";

            // With height 0 the form is just its two height bytes, and the modulus below would be
            // zero. With width 0 the decoder reads no run, so it cannot notice an offset beyond
            // the end.
            if (l.width == 0 || form.size() < 3)
                continue;
            std::vector<uint8_t> damaged = form;
            // The height bytes are left alone. XOR with a nonzero value changes the byte it hits;
            // a second hit may undo the first, but the comparison below holds for an unchanged
            // form as well.
            for (uint32_t k = 0, n = 1 + rng() % 3; k < n; ++k)
                damaged[2 + rng() % (damaged.size() - 2)] ^= uint8_t(1 + rng() % 255);
            if (rng() % 4 == 0)
                damaged.resize(damaged.size() - 1 - rng() % (damaged.size() / 2));
            const bool accepted =
                CRunForm::check(damaged.data(), uint32_t(damaged.size()), l.width, l.height, bpp) == nullptr;
            // Not strict, since damage may hit the fourth byte of an opaque 4-byte pixel, which is
            // not drawn and leaves the runs walkable.
            const std::string fault = test::decodeRunForm(damaged, l.width, l.height, bpp, drawn, false);
            ASSERT_EQ(accepted, fault.empty()) << "damaged layer " << i << " of " << bpp << " bytes: " << fault;
        }
    }
}

} // namespace

TEST(RunForm, RandomLayersDecodeToTheirPixels)
{
    roundTripRandomLayers(20261213, 5000);
}

// The long sweep (ctest -L ui-long).
TEST(RunForm, DISABLED_RandomLayersLongSweep)
{
    // 50 seeds of 3 * 20 000 layers, 3 million in all.
    for (uint32_t seed = 1; seed <= 50; ++seed)
        roundTripRandomLayers(seed, 20000);
}

// Layers read in run form are kept only when their table and runs check out.
TEST(RunForm, ReadLayersWithBrokenFormsFail)
{
    // Two rows of 3 one-byte pixels: row 0 translucent, row 1 opaque.
    const std::vector<uint8_t> good = encode({9, 9, 9, 255, 255, 255}, 3, 2, 1);
    // The cases below rely on these positions: height at 0, row offsets at 2 and 6, row 0's header
    // at 10 and its alphas at 11 to 13, row 1's header at 14. If the encoding changes, the test
    // stops here instead of damaging other bytes.
    ASSERT_EQ(hex(good), "02 00 0A 00 00 00 0E 00 00 00 19 09 09 09 1B");
    auto damaged = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> form;
        // Rows are checked in order: cut to 13 bytes, row 1 also starts past the end, but row 0's
        // missing third alpha is reported first. 0x23 is a run of 4 in a row of 3; 0x1C asks for a
        // second header byte where the form ends.
        const char* fault;
    } cases[] = {
        {"shorter than its table", std::vector<uint8_t>(good.begin(), good.begin() + 9), "row table past the end"},
        {"other height", damaged(0, 3), "height differs"},
        {"row offset inside the table", damaged(6, 4), "row offset outside the runs"},
        {"row offset at the end", damaged(6, 15), "row offset outside the runs"},
        {"row offset far away", damaged(9, 0x80), "row offset outside the runs"},
        {"data past the end", std::vector<uint8_t>(good.begin(), good.begin() + 13), "run empty or past the end"},
        {"last row cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "row offset outside the runs"},
        {"zero count", damaged(10, 0x01), "run empty or past the end"},
        {"run longer than the row", damaged(14, 0x23), "runs longer than the row"},
        {"long header cut", damaged(14, 0x1C), "run empty or past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerRecord l;
        l.width = 3;
        l.height = 2;
        l.bytesPerPixel = 1;
        l.runForm = 1;
        l.pixels.assign(c.form.begin(), c.form.end());
        CImage image;
        const std::string record = test::imageRecord({l}).data;
        CMemoryReader in = test::readerOf(record);
        EXPECT_ERROR(image.read(in), std::string("Invalid run form of an image layer (") + c.fault + ").");
    }
    // The undamaged form reads without error, so the failures above come from the damage and not
    // from the record around it.
    LayerRecord ok;
    ok.width = 3;
    ok.height = 2;
    ok.runForm = 1;
    ok.pixels.assign(good.begin(), good.end());
    CImage image;
    const std::string record = test::imageRecord({ok}).data;
    CMemoryReader in = test::readerOf(record);
    EXPECT_OK(image.read(in));
}
