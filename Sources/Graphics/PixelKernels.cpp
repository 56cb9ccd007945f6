#include "Graphics/PixelKernels.h"

#include "Graphics/PixelScalar.h"

namespace zel {

namespace {

const CPixelKernels kScalarKernels = {
    pixel_scalar::fill,          pixel_scalar::blendToward,        pixel_scalar::truncToward,
    pixel_scalar::blendPixels,   pixel_scalar::coverageToward,     pixel_scalar::coverageAlphaToward,
    pixel_scalar::shadeCoverage, pixel_scalar::shadeCoverageAlpha, pixel_scalar::shadeBlend,
    pixel_scalar::shadeStore,    pixel_scalar::straightAlpha,      pixel_scalar::lighten,
    pixel_scalar::xorWith,
};

} // namespace

const CPixelKernels& pixelKernels()
{
    return kScalarKernels;
}

} // namespace zel
