// zel-contact-sheet: lays PNG pictures out on one sheet for review.
//
//   zel-contact-sheet OUT.png IN.png...
//
// Pictures go left to right in rows no wider than kSheetWidth, in the order
// given, with a gap between them, each at its own size; only a picture
// wider than the sheet is shown at half size. OUT.txt beside the sheet names each
// picture with its place ("name x y width height"), since the sheet itself
// carries no text. Exits with 1 when a picture cannot be read or the sheet
// cannot be written.

#include "common/PngFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSheetWidth = 2400;
constexpr uint32_t kHalveWidth = kSheetWidth;
constexpr uint32_t kGap = 8;
constexpr uint8_t kBackground = 32;

struct CPicture {
    std::string name;
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    uint32_t x = 0, y = 0;
};

// Halves a picture with a 2 x 2 box filter (an odd last row or column is
// dropped).
void halve(CPicture& p)
{
    const uint32_t w = p.width / 2, h = p.height / 2;
    std::vector<uint8_t> out(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                auto at = [&](uint32_t xx, uint32_t yy) { return uint32_t(p.rgb[(size_t(yy) * p.width + xx) * 3 + c]); };
                const uint32_t sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                     at(2 * x + 1, 2 * y + 1);
                out[(size_t(y) * w + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
    p.rgb.swap(out);
    p.width = w;
    p.height = h;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: zel-contact-sheet OUT.png IN.png...\n", stderr);
        return 2;
    }
    std::vector<CPicture> pictures;
    for (int i = 2; i < argc; ++i) {
        CPicture p;
        p.name = baseName(argv[i]);
        p.rgb = zel::png::readRgbFile(argv[i], p.width, p.height);
        if (p.rgb.empty()) {
            std::fprintf(stderr, "%s: cannot be read as a PNG picture\n", argv[i]);
            return 1;
        }
        if (p.width > kHalveWidth)
            halve(p);
        pictures.push_back(std::move(p));
    }

    // Rows: a picture that does not fit the current row starts the next.
    uint32_t x = kGap, y = kGap, rowHeight = 0, sheetWidth = 0;
    for (CPicture& p : pictures) {
        if (x > kGap && x + p.width + kGap > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        p.x = x;
        p.y = y;
        x += p.width + kGap;
        rowHeight = std::max(rowHeight, p.height);
        sheetWidth = std::max(sheetWidth, x);
    }
    const uint32_t sheetHeight = y + rowHeight + kGap;

    std::vector<uint8_t> sheet(size_t(sheetWidth) * sheetHeight * 3, kBackground);
    for (const CPicture& p : pictures)
        for (uint32_t row = 0; row < p.height; ++row)
            std::copy_n(&p.rgb[size_t(row) * p.width * 3], size_t(p.width) * 3,
                        &sheet[(size_t(p.y + row) * sheetWidth + p.x) * 3]);
    const std::string out = argv[1];
    const std::string error = zel::png::writeRgbFile(out, sheet.data(), sheetWidth, sheetHeight);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    std::ofstream index(out.substr(0, out.size() - (out.size() > 4 ? 4 : 0)) + ".txt");
    for (const CPicture& p : pictures)
        index << p.name << ' ' << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << '\n';
    return index ? 0 : 1;
}
