// zel-isgen: draws the product's built-in image sets from their readable
// description.
//   zel-isgen DESCRIPTION OUTDIR
// writes OUTDIR/<name>.is for every set of the description (SetDescription.h;
// the format is documented at the top of product/gfx/imagesets.txt). Every
// layer is made for display scale 2.0, 2 bytes (shade, alpha) per pixel, or
// 4 (blue, green, red, alpha) where the description says "rgba", with the
// description's level. The output depends on nothing but the description,
// so it is the same byte for byte on every run.
// Exits with 1 and the reason on standard error when the description is
// wrong or a set cannot be written; with 2 on a wrong command line.

#include "LayerPainter.h"
#include "SetDescription.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel;
using namespace zel::tools;

namespace {

constexpr double kLayerScale = 2.0;

struct PieceRect {
    int32_t x, y, width, height;
};

// The nine pieces in image order: bottom, left, right, top, bottom-left,
// bottom-right, top-left, top-right, centre texture.
std::vector<PieceRect> pieceRects(int32_t c, int32_t e)
{
    return {{c, c + e, e, c},     {0, c, c, e}, {c + e, c, c, e}, {c, 0, e, c}, {0, c + e, c, c},
            {c + e, c + e, c, c}, {0, 0, c, c}, {c + e, 0, c, c}, {c, c, e, e}};
}

CImageLayer* makeLayer(const LayerSpec& spec, const CLayerPainter::Canvas& canvas, const PieceRect& rect,
                       const ImageSpec& image)
{
    const std::vector<uint8_t> bytes =
        CLayerPainter::pixels(canvas, spec.bytesPerPixel, rect.x, rect.y, rect.width, rect.height);
    auto* layer = new CImageLayer();
    layer->pixels.assign(bytes.data(), uint32_t(bytes.size()));
    CImageLayer::Properties p;
    p.colorSlot = spec.colorSlot;
    p.width = rect.width;
    p.height = rect.height;
    p.anchor = image.anchor;
    p.x = image.x;
    p.y = image.y;
    p.bytesPerPixel = spec.bytesPerPixel;
    p.bitsPerPixel = spec.bytesPerPixel * 8;
    p.level = spec.level;
    p.pixels = bytes.data();
    p.scale = kLayerScale;
    layer->setProperties(p);
    return layer;
}

void addImages(CImageSet& set, const ImageSpec& spec, CLayerPainter& painter)
{
    const std::vector<PieceRect> rects =
        spec.ninePieces ? pieceRects(spec.corner, spec.edge) : std::vector<PieceRect>{{0, 0, spec.width, spec.height}};
    for (int32_t frame = 0; frame < spec.frameCount; ++frame) {
        const double angle = spec.startAngle + (spec.frameCount > 1 ? spec.sweep * frame / (spec.frameCount - 1) : 0.0);
        std::vector<CImage*> images;
        for (size_t i = 0; i < rects.size(); ++i)
            images.push_back(new CImage());
        for (const LayerSpec& layer : spec.layers) {
            const CLayerPainter::Canvas canvas = painter.paint(layer, spec.width, spec.height, angle);
            for (size_t i = 0; i < rects.size(); ++i)
                images[i]->addLayer(makeLayer(layer, canvas, rects[i], spec));
        }
        for (size_t i = 0; i < rects.size(); ++i)
            set.setImage(spec.number + frame + int32_t(i), images[i]);
    }
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "zel-isgen: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: zel-isgen DESCRIPTION OUTDIR\n", stderr);
        return 2;
    }
    std::vector<SetSpec> sets;
    std::string message;
    if (!readSetDescription(argv[1], sets, message))
        return fail(message);
    const std::string outDir = argv[2];
    if (::mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(outDir + ": cannot be created");
    CLayerPainter painter;
    for (const SetSpec& spec : sets) {
        CImageSet set;
        for (const RangeSpec& range : spec.ranges)
            set.setRange(CString::fromUtf8(range.name), range.first, range.last);
        for (const ImageSpec& image : spec.images)
            addImages(set, image, painter);
        if (CError* error = set.save(CString::fromUtf8(outDir + "/" + spec.name + ".is"))) {
            const std::string text = CError::getText(error).toStdString();
            CError::release(error);
            return fail(spec.name + ": " + text);
        }
    }
    return 0;
}
