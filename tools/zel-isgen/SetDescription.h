#pragma once
// The readable description of the built-in image sets (product/gfx/
// imagesets.txt; its format is documented at its top) as read by zel-isgen.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::tools {

// A shade: flat, or a linear (vertical) or radial ramp over the primitive's
// box from `from` to `to`; or Erase, which takes the coverage away. The
// opacity scales the primitive's coverage.
struct ShadeSpec {
    enum class Kind { Flat, Vertical, Radial, Erase };
    Kind kind = Kind::Flat;
    int32_t from = 255;
    int32_t to = 255;
    double opacity = 1.0;
};

struct PrimitiveSpec {
    enum class Kind { Rect, RoundRect, Disc, Line, Arc, Noise, Hue, ToneField };
    Kind kind = Kind::Rect;
    // Turned about the image centre by the frame's angle.
    bool rotates = false;
    ShadeSpec shade;
    // The numbers after the shade, as the kind reads them.
    std::vector<double> values;
};

struct LayerSpec {
    int32_t colorSlot = 0;
    int32_t level = 255;
    int32_t bytesPerPixel = 2;
    std::vector<PrimitiveSpec> primitives;
};

struct ImageSpec {
    int32_t number = 0;
    // The nominal box, pixels at scale 2.
    int32_t width = 0;
    int32_t height = 0;
    int32_t anchor = 0;
    // The layers' position relative to the image origin, pixels at scale 2
    // (a halo larger than its lamp sits centred on it with a negative one).
    int32_t x = 0;
    int32_t y = 0;
    // Frames: count images from `number`, frame i turned by
    // startAngle + sweep x i / (count - 1) degrees clockwise from the top.
    int32_t frameCount = 1;
    double sweep = 0.0;
    double startAngle = 0.0;
    // Nine pieces: the drawing is a (2 corner + edge) square cut into
    // images number + 0 ... number + 8.
    bool ninePieces = false;
    int32_t corner = 0;
    int32_t edge = 0;
    std::vector<LayerSpec> layers;
};

struct RangeSpec {
    std::string name;
    int32_t first = 0;
    int32_t last = 0;
};

struct SetSpec {
    std::string name;
    std::vector<RangeSpec> ranges;
    std::vector<ImageSpec> images;
};

// Reads the description; false with a message naming the line on an error.
bool readSetDescription(const std::string& path, std::vector<SetSpec>& sets, std::string& message);

} // namespace zel::tools
