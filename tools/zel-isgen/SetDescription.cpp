/*
 * Parses the line-based description into nested sets, images, layers and primitives, and stops at
 * the first line that does not fit. Each line's first word selects what it adds, and the new item
 * goes to the last element of the enclosing list, so a set must come before its images, an image
 * before its layers and a layer before its primitives. The growing result is itself the only state
 * carried from one line to the next. Rejected values come back as false with a message, while
 * number conversions may throw, and the reading loop turns both into an error with path and line
 * number.
 */
#include "SetDescription.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace zel::tools {

namespace {

// Limits that keep every image within what a layer record holds and every
// stroke within the largest brush.
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kMaxImageNumber = 65535;
constexpr double kMaxBrush = 15.0;

// Built on the first call and returned by reference, so iterators from separate calls belong to
// the same map and can be compared.
const std::map<std::string, std::pair<PrimitiveSpec::Kind, size_t>>& primitiveKinds()
{
    // Name, kind and the least count of numbers after the shade.
    static const std::map<std::string, std::pair<PrimitiveSpec::Kind, size_t>> kinds = {
        {"rect", {PrimitiveSpec::Kind::Rect, 4}}, {"rrect", {PrimitiveSpec::Kind::RoundRect, 5}},
        {"disc", {PrimitiveSpec::Kind::Disc, 3}}, {"line", {PrimitiveSpec::Kind::Line, 5}},
        {"arc", {PrimitiveSpec::Kind::Arc, 6}},   {"noise", {PrimitiveSpec::Kind::Noise, 2}},
        {"hue", {PrimitiveSpec::Kind::Hue, 4}},   {"tonefield", {PrimitiveSpec::Kind::ToneField, 4}},
    };
    return kinds;
}

// The whole word as an integer (std::stoi alone would take "2z5" as 2).
int32_t wholeInt(const std::string& word)
{
    // Throws on text that is no number, does not fit or has trailing characters, so callers need a
    // try block around it.
    size_t used = 0;
    const int32_t value = std::stoi(word, &used);
    if (used != word.size())
        throw std::invalid_argument(word);
    return value;
}

// "X,Y": the layers' position relative to the image origin.
bool parseOffset(const std::string& text, int32_t& x, int32_t& y)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // Catching here lets the caller report the at= rule instead of the general "bad number".
    try {
        x = wholeInt(text.substr(0, comma));
        y = wholeInt(text.substr(comma + 1));
    } catch (const std::exception&) {
        return false;
    }
    return std::abs(x) <= kMaxSide && std::abs(y) <= kMaxSide;
}

bool parseShade(const std::string& word, ShadeSpec& shade)
{
    std::string text = word;
    const size_t at = text.find('@');
    if (at != std::string::npos) {
        size_t used = 0;
        shade.opacity = std::stod(text.substr(at + 1), &used);
        if (used != text.size() - at - 1)
            return false;
        text.resize(at);
        // Written as a negated range test so that "nan", which std::stod accepts, is refused too.
        if (!(shade.opacity >= 0.0 && shade.opacity <= 1.0))
            return false;
    }
    if (text == "x") {
        shade.kind = ShadeSpec::Kind::Erase;
        return true;
    }
    if (!text.empty() && (text[0] == 'v' || text[0] == 'r')) {
        shade.kind = text[0] == 'v' ? ShadeSpec::Kind::Vertical : ShadeSpec::Kind::Radial;
        text = text.substr(1);
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        shade.from = wholeInt(text.substr(0, colon));
        shade.to = wholeInt(text.substr(colon + 1));
    } else {
        shade.from = shade.to = wholeInt(text);
    }
    return shade.from >= 0 && shade.from <= 255 && shade.to >= 0 && shade.to <= 255;
}

// Holds no data of its own: the place where a line belongs is found through back() of the lists in
// sets.
class CReader {
public:
    bool line(std::istringstream& in, const std::string& keyword, std::vector<SetSpec>& sets, std::string& message)
    {
        if (keyword == "set") {
            sets.emplace_back();
            in >> sets.back().name;
            return !sets.back().name.empty() || fail(message, "set without a name");
        }
        if (sets.empty())
            return fail(message, "'" + keyword + "' before the first set");
        SetSpec& set = sets.back();
        if (keyword == "range") {
            RangeSpec range;
            in >> range.name >> range.first >> range.last;
            // Reading by words skips blanks, so an empty range name has to be written as two quote
            // characters.
            if (range.name == "\"\"")
                range.name.clear();
            set.ranges.push_back(range);
            return !in.fail() || fail(message, "range needs a name, first and last");
        }
        if (keyword == "image" || keyword == "nine") {
            ImageSpec image;
            if (keyword == "image") {
                in >> image.number >> image.width >> image.height;
            } else {
                image.ninePieces = true;
                in >> image.number >> image.corner >> image.edge;
                // The drawing is square: corner 6 and edge 4 give 2 * 6 + 4 = 16 pixels a side.
                image.width = image.height = 2 * image.corner + image.edge;
            }
            // The highest number accepted is 65527, so that the nine pieces, number + 0 to number
            // + 8, end at 65535 at most. The same bound holds for plain images.
            if (in.fail() || image.width <= 0 || image.height <= 0 || image.width > kMaxSide ||
                image.height > kMaxSide || image.number < 0 || image.number > kMaxImageNumber - 8)
                return fail(message, "image needs a number and a size of 1 to " + std::to_string(kMaxSide));
            std::string option;
            // Options may come in any order; rfind with position 0 matches only at the start of
            // the word.
            while (in >> option) {
                if (option.rfind("anchor=", 0) == 0)
                    image.anchor = std::stoi(option.substr(7));
                else if (option.rfind("at=", 0) == 0) {
                    if (!parseOffset(option.substr(3), image.x, image.y))
                        return fail(message, "at= needs two whole numbers X,Y of at most " + std::to_string(kMaxSide));
                } else
                    return fail(message, "unknown image option " + option);
            }
            set.images.push_back(image);
            return true;
        }
        if (set.images.empty())
            return fail(message, "'" + keyword + "' before the set's first image");
        ImageSpec& image = set.images.back();
        // Changes the image already stored. The last frame's number must still fit: image 65520
        // may have 16 frames, ending at 65535. Nine pieces are excluded because frames and pieces
        // both count up from the same number.
        if (keyword == "frames") {
            in >> image.frameCount >> image.sweep >> image.startAngle;
            return (!in.fail() && image.frameCount >= 1 && image.number + image.frameCount - 1 <= kMaxImageNumber &&
                    !image.ninePieces) ||
                fail(message, "frames needs a count, sweep and start, and an image that is no nine");
        }
        if (keyword == "layer") {
            LayerSpec layer;
            in >> layer.colorSlot >> layer.level;
            std::string option;
            if (in >> option) {
                if (option != "rgba")
                    return fail(message, "unknown layer option " + option);
                layer.bytesPerPixel = 4;
            }
            // A stored level is never negative: the frame's centre fill takes
            // it as a shade index.
            if (layer.level < 0 || layer.level > 255)
                return fail(message, "a layer's level lies in 0..255");
            image.layers.push_back(layer);
            return true;
        }
        if (image.layers.empty())
            return fail(message, "'" + keyword + "' before the image's first layer");
        PrimitiveSpec primitive;
        std::string kind = keyword;
        // "rot" is a prefix: the real kind is the next word, and the rest of the line reads as
        // usual.
        if (kind == "rot") {
            primitive.rotates = true;
            in >> kind;
        }
        const auto found = primitiveKinds().find(kind);
        if (found == primitiveKinds().end())
            return fail(message, "unknown primitive " + kind);
        primitive.kind = found->second.first;
        std::string shade;
        in >> shade;
        try {
            if (!parseShade(shade, primitive.shade))
                return fail(message, "bad shade " + shade);
        } catch (const std::exception&) {
            return fail(message, "bad shade " + shade);
        }
        double value = 0.0;
        // The loop ends at the end of the line or at a word that is no number. Only the first sets
        // eof, so "4 4 z" is refused below rather than cut short.
        while (in >> value)
            primitive.values.push_back(value);
        if (!in.eof() || primitive.values.size() < found->second.second)
            return fail(message, kind + " needs at least " + std::to_string(found->second.second) + " numbers");
        const bool stroked = primitive.kind == PrimitiveSpec::Kind::Line || primitive.kind == PrimitiveSpec::Kind::Arc;
        // values[0] exists here, since the count check above has already passed.
        if (stroked && !(primitive.values[0] > 0.0 && primitive.values[0] <= kMaxBrush))
            return fail(message, "a brush's diameter lies above 0 and at most " + std::to_string(int(kMaxBrush)));
        // One diameter plus x,y pairs makes an odd count: 5 numbers are two points, 7 are three.
        if (primitive.kind == PrimitiveSpec::Kind::Line && primitive.values.size() % 2 == 0)
            return fail(message, "line needs a diameter and pairs of coordinates");
        image.layers.back().primitives.push_back(primitive);
        return true;
    }

private:
    // Returns false in every case, so callers can write "condition || fail(...)" and the message
    // is set only when the condition does not hold.
    static bool fail(std::string& message, const std::string& text)
    {
        message = text;
        return false;
    }
};

} // namespace

// Appends to sets without clearing it; after an error the items read before it are still there.
bool readSetDescription(const std::string& path, std::vector<SetSpec>& sets, std::string& message)
{
    std::ifstream file(path);
    if (!file) {
        message = path + ": cannot be read";
        return false;
    }
    CReader reader;
    std::string text;
    // The count also advances over blank and comment lines, so messages match the line numbers of
    // the file.
    for (int32_t number = 1; std::getline(file, text); ++number) {
        const size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        std::istringstream in(text);
        std::string keyword;
        if (!(in >> keyword))
            continue;
        // Stays false when line() throws, as it can for a malformed anchor= value.
        bool ok = false;
        try {
            ok = reader.line(in, keyword, sets, message);
        } catch (const std::exception&) {
            message = "bad number";
        }
        if (!ok) {
            message = path + ":" + std::to_string(number) + ": " + message;
            return false;
        }
    }
    return true;
}

} // namespace zel::tools
