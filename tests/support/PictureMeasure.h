#pragma once
// Reading a rendered picture (RGB rows, 3 bytes a pixel) as a user reads it:
// the ground of a box (its most frequent colour), the colour that stands out
// most from it (a glyph's core, by the contrast ratio of TextContrast.h), and
// which columns of a box hold ink.

#include "support/TextContrast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

namespace zel::test {

inline std::ostream& operator<<(std::ostream& out, const CRgb& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return out << text;
}

// The largest difference of one channel.
inline int channelDistance(const CRgb& a, const CRgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class CPictureMeasure {
public:
    // A box of pixels, the end columns and rows not included.
    struct CBox {
        int x0, y0, x1, y1;
    };

    CPictureMeasure(const std::vector<uint8_t>& rgb, int width, int height)
        : rgb_(rgb), width_(width), height_(height)
    {
    }

    CRgb at(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
        return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
    }
    // The box cut to the picture.
    CBox clip(CBox b) const
    {
        return {std::max(0, b.x0), std::max(0, b.y0), std::min(width_, b.x1), std::min(height_, b.y1)};
    }
    CRgb ground(const CBox& box) const
    {
        const CBox b = clip(box);
        std::map<CRgb, int> counts;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                ++counts[at(x, y)];
        if (counts.empty())
            return {};
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& c) { return a.second < c.second; })
            ->first;
    }
    CRgb glyph(const CBox& box, const CRgb& ground) const
    {
        const CBox b = clip(box);
        CRgb best = ground;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                if (contrastRatio(at(x, y), ground) > contrastRatio(best, ground))
                    best = at(x, y);
        return best;
    }
    // Per column of the box: does it hold a pixel at least `minContrast`
    // away from `ground`?
    std::vector<bool> inkColumns(const CBox& box, const CRgb& ground, double minContrast) const
    {
        const CBox b = clip(box);
        std::vector<bool> columns;
        for (int x = b.x0; x < b.x1; ++x) {
            bool inked = false;
            for (int y = b.y0; y < b.y1 && !inked; ++y)
                inked = contrastRatio(at(x, y), ground) >= minContrast;
            columns.push_back(inked);
        }
        return columns;
    }

private:
    const std::vector<uint8_t>& rgb_;
    int width_, height_;
};

} // namespace zel::test
