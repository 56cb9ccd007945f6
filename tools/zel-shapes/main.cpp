// zel-shapes: draws the demonstration sheet of the shape drawers.
//   zel-shapes OUT.png    brush strokes of several diameters, opacities and
//                         clips, direct stamps, one-pixel polylines and
//                         curves, and curve fills in both gradient modes,
//                         with and without a lower curve and the edge
// Exits with 1 and the reason on standard error when the PNG cannot be
// written; with 2 on a wrong command line.

#include "Core/CError.h"
#include "Core/CString.h"
#include "Graphics/CLinearBitmap.h"
#include "PngWriter.h"
#include "ShapeSheet.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zel-shapes OUT.png\n", stderr);
        return 2;
    }
    CLinearBitmap sheet;
    tools::drawShapeSheet(sheet);
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(sheet.width()) * size_t(sheet.height()) * 3);
    for (int32_t y = 0; y < sheet.height(); ++y)
        for (int32_t x = 0; x < sheet.width(); ++x)
            rgb.insert(rgb.end(), sheet.pixelAt(x, y), sheet.pixelAt(x, y) + 3);
    if (CError* error = tools::writeRgbPng(argv[1], rgb.data(), sheet.width(), sheet.height())) {
        std::fputs(CError::getText(error).toStdString().c_str(), stderr);
        CError::release(error);
        return 1;
    }
    return 0;
}
