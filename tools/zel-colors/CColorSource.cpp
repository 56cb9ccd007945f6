/*
 * Reads an XML description of colours into a tree and works out what each colour looks like, with
 * or without a scheme. parse fills the tree and the maps by name, and checks the references that
 * the later lookups rely on. finalText then answers for one attribute: it asks the scheme first
 * and falls back to declaredText, which follows references and parents through finalText again.
 * finalValues turns the texts into numbers, and contrastRatio compares two such sets so that
 * inkFor can choose a readable text tone.
 */
#include "CColorSource.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Graphics/CColor.h"
#include "UI/Colors/ColorConversion.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace zel {

namespace {

// The source's attributes of a colour and what they are.
const std::set<std::string> kColorAttrs = {
    "name",        "title",       "tone",          "tone2",           "tone3",          "features",
    "brightness",  "contrast",    "opacity",       "gradient-size",   "hover-brightness", "hoverable",
    "copy-default-from", "brightness-min", "brightness-max", "text-on"};
// The attributes whose text may refer to another colour. The order check in parse is kept to
// these, so that a title with a dot in it is not taken for a reference.
const std::set<std::string> kValueAttrs = {"tone",    "tone2",         "tone3",           "brightness",
                                           "contrast", "opacity",      "gradient-size",   "hover-brightness"};
// A scheme's own attributes. Any other attribute on a <scheme> is read as a colour's name with its
// tone.
const std::set<std::string> kSchemeAttrs = {"name", "contrast", "ink-dark", "ink-light"};

// The letter that must be switched on in a colour's "features" before a scheme may change the
// attribute; 0 for attributes that no scheme can set.
char featureOf(const std::string& attribute)
{
    if (attribute == "brightness")
        return 'b';
    if (attribute == "contrast")
        return 'c';
    if (attribute == "opacity")
        return 'o';
    if (attribute == "tone")
        return 't';
    return 0;
}

double number(const std::string& text)
{
    return textToDouble(text.c_str());
}

uint32_t toneOf(const std::string& text)
{
    return parseHexColorText(CString::fromUtf8(text));
}

// Undoes the sRGB curve for a channel of 0 to 255, giving 0 to 1. Channel 10 (0.0392) still takes
// the straight part, 11 (0.0431) the power.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Splits the tone into its bytes, so 0x336699 becomes 51, 102 and 153, and builds the colour's
// table of shades. The level is clamped to the table.
CColor::Shade shadeOf(const CColorSource::CValues& v, int level)
{
    CColor color;
    color.buildFromRGB(int((v.tone >> 16) & 0xFF), int((v.tone >> 8) & 0xFF), int(v.tone & 0xFF), v.contrast,
                       v.opacity, v.brightness);
    return color.shades()[std::clamp(level, 0, CColor::kShadeCount - 1)];
}

// Relative luminance, from 0 for black to 1 for white, as the weights add up to 1. Blended
// channels arrive as fractions and are rounded, because `linear` takes whole steps.
double luminance(double red, double green, double blue)
{
    auto channel = [](double c) { return linear(int(std::lround(std::clamp(c, 0.0, 255.0)))); };
    return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
}

// Splits at spaces only. A run of spaces gives no empty words, since a piece is kept only when it
// has a length.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find(' ', i), text.size());
        if (end > i)
            out.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

} // namespace

// A missing attribute and an empty one look the same here; where the difference matters, ask
// `attrs` itself, as finalText does.
std::string CColorSource::CColor::attr(const char* name) const
{
    const auto it = attrs.find(name);
    return it != attrs.end() ? it->second : std::string();
}

// The last mention of a letter decides: "bc-b" leaves c on and b off. Letters before any sign
// count as on.
bool CColorSource::CColor::hasFeature(char letter) const
{
    // "+" and "-" switch the letters after them on and off, as the palette reads them.
    bool on = true;
    bool has = false;
    for (char c : attr("features")) {
        if (c == '+' || c == '-')
            on = c == '+';
        else if (c == letter)
            has = on;
    }
    return has;
}

// Looks at the colour's own features only; a parent's are not inherited.
bool CColorSource::CColor::isEditable() const
{
    return kind != Kind::kCopy && (hasFeature('b') || hasFeature('c') || hasFeature('o') || hasFeature('t'));
}

// Names the source given to parse, so parse stores it before anything can fail.
CError* CColorSource::fail(int line, const std::string& reason) const
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_CColorSource_parse_Refused %1:%2: %3",
                       CString::fromUtf8(source_), CString::fromInt(line), CString::fromUtf8(reason));
}

// Works in passes: the tree is read first, and the checks on names follow once every colour is
// known, since "text-on" may name a colour declared later. The members are added to and not
// cleared, so call it once on a fresh object.
CError* CColorSource::parse(const std::string& xml, const std::string& sourceName)
{
    source_ = sourceName;
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
    auto lineOf = [&xml](ptrdiff_t offset) {
        return offset < 0 ? 1 : int(std::count(xml.begin(), xml.begin() + std::min<ptrdiff_t>(offset, ptrdiff_t(xml.size())), '\n')) + 1;
    };
    if (!result)
        return fail(lineOf(result.offset), std::string("malformed XML: ") + result.description());
    const pugi::xml_node root = doc.child("colors");
    if (!root)
        return fail(1, "the root element is not <colors>");

    // Colours, depth first.
    auto readColor = [&](auto& self, const pugi::xml_node& node, CColor* parent, int group,
                         std::unique_ptr<CColor>& out) -> CError* {
        // The lambda receives itself as `self`, because it cannot name itself while its own type
        // is still being deduced.
        auto color = std::make_unique<CColor>();
        const std::string tag = node.name();
        color->kind = tag == "copy" ? Kind::kCopy : tag == "shade" ? Kind::kShade : Kind::kColor;
        if (tag != "color" && tag != "copy" && tag != "shade")
            return fail(lineOf(node.offset_debug()), "<" + tag + "> is not a colour");
        if (parent == nullptr && color->kind != Kind::kColor)
            return fail(lineOf(node.offset_debug()), "a top-level colour is a <color>");
        color->parent = parent;
        color->group = group;
        for (const pugi::xml_attribute a : node.attributes()) {
            // A copy may carry nothing but its name, so its values have to come from its parent.
            if (kColorAttrs.count(a.name()) == 0 || (color->kind == Kind::kCopy && std::strcmp(a.name(), "name") != 0))
                return fail(lineOf(node.offset_debug()), std::string("unknown attribute '") + a.name() + "' on <" + tag + ">");
            color->attrs[a.name()] = a.value();
        }
        color->name = color->attr("name");
        // "panel@128 sheet" makes two grounds: panel at level 128, and sheet at the level a ground
        // starts with.
        for (const std::string& word : words(color->attr("text-on"))) {
            CColor::CGround ground;
            const size_t at = word.find('@');
            ground.name = word.substr(0, at);
            if (at != std::string::npos) {
                const std::string level = word.substr(at + 1);
                char* end = nullptr;
                const long value = std::strtol(level.c_str(), &end, 10);
                // strtol gives 0 for an empty text, hence the separate test; a character left
                // over, as in "12x", is refused through `end`.
                if (level.empty() || *end != 0 || value < 0 || value > 255)
                    return fail(lineOf(node.offset_debug()), "'" + word + "' is no ground: its level is 0 to 255");
                ground.level = int(value);
            }
            color->textOn.push_back(ground);
        }
        if (color->name.empty())
            return fail(lineOf(node.offset_debug()), "a colour needs a name");
        // byName_ and all_ hold plain pointers. The colour itself is owned through `out`, which
        // goes to the parent's children or to top_; moving that owner leaves the address
        // unchanged.
        if (!byName_.emplace(color->name, color.get()).second)
            return fail(lineOf(node.offset_debug()), "the colour '" + color->name + "' is declared twice");
        if (parent == nullptr && color->attr("tone").empty())
            return fail(lineOf(node.offset_debug()), "the top-level colour '" + color->name + "' needs a tone");
        // Entered before its children, so all_ is in the order of declaration with parents ahead
        // of children. The check on references below depends on it.
        all_.push_back(color.get());
        for (const pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (color->kind == Kind::kCopy)
                return fail(lineOf(child.offset_debug()), "a copy has no colours of its own");
            std::unique_ptr<CColor> made;
            if (CError* e = self(self, child, color.get(), group, made))
                return e;
            color->children.push_back(std::move(made));
        }
        out = std::move(color);
        return nullptr;
    };

    for (const pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element)
            continue;
        const std::string tag = node.name();
        const int line = lineOf(node.offset_debug());
        if (tag == "palette") {
            for (const pugi::xml_attribute a : node.attributes())
                palette_[a.name()] = a.value();
            for (const pugi::xml_attribute a : node.child("cmods").attributes())
                cmods_[a.name()] = a.value();
        } else if (tag == "group") {
            // The title is added first, so the group's index is the size less one.
            groups_.push_back(node.attribute("title").value());
            for (const pugi::xml_node child : node.children()) {
                if (child.type() != pugi::node_element)
                    continue;
                std::unique_ptr<CColor> made;
                if (CError* e = readColor(readColor, child, nullptr, int(groups_.size()) - 1, made))
                    return e;
                top_.push_back(std::move(made));
            }
        } else if (tag == "scheme") {
            CScheme scheme;
            scheme.name = node.attribute("name").value();
            scheme.contrast = node.attribute("contrast").value();
            scheme.inkDark = node.attribute("ink-dark").value();
            scheme.inkLight = node.attribute("ink-light").value();
            // The short form: a colour's name as the attribute sets its tone. The <set> elements
            // are read afterwards, so a tone given there replaces this one.
            for (const pugi::xml_attribute a : node.attributes())
                if (kSchemeAttrs.count(a.name()) == 0)
                    scheme.sets[a.name()]["tone"] = a.value();
            for (const pugi::xml_node set : node.children("set"))
                for (const pugi::xml_attribute a : set.attributes())
                    if (std::strcmp(a.name(), "name") != 0)
                        scheme.sets[set.attribute("name").value()][a.name()] = a.value();
            // Both inks are required because inkFor chooses between them. The contrast may stay
            // empty, and then colours keep the one they would have without it.
            if (scheme.name.empty() || scheme.inkDark.empty() || scheme.inkLight.empty())
                return fail(line, "a scheme needs a name, ink-dark and ink-light");
            schemes_.push_back(std::move(scheme));
        } else {
            return fail(line, "<" + tag + "> is not allowed in <colors>");
        }
    }

    // Names stand for their owners.
    for (CColor* color : all_) {
        CColor* owner = color;
        // Ends after one step at most: a top-level colour is no copy, and a copy has no children.
        while (owner->kind == Kind::kCopy)
            owner = owner->parent;
        owners_[color->name] = owner;
    }
    // What the colours and schemes name must exist.
    for (CColor* color : all_) {
        for (const CColor::CGround& ground : color->textOn)
            if (byName_.count(ground.name) == 0)
                return fail(1, "'" + color->name + "' is text on '" + ground.name + "', which is no colour");
        const std::string source = color->attr("copy-default-from");
        if (!source.empty() && byName_.count(source) == 0)
            return fail(1, "'" + color->name + "' copies its defaults from '" + source + "', which is no colour");
    }
    // A reference to another colour is bound when the tree loads: that
    // colour must come first.
    for (size_t i = 0; i < all_.size(); ++i)
        for (const auto& [attribute, value] : all_[i]->attrs) {
            // Needs the finished byName_: before that, a reference to a later colour would pass
            // for a plain value.
            const CReference ref = parseReference(value);
            if (kValueAttrs.count(attribute) == 0 || ref.kind != CReference::Kind::kColor)
                continue;
            // Only the colours before this one are searched, so a reference to itself is refused
            // as well. "^" needs no check, since a parent comes before its children.
            if (std::find(all_.begin(), all_.begin() + ptrdiff_t(i), ref.color) == all_.begin() + ptrdiff_t(i))
                return fail(1, "'" + all_[i]->name + "' refers to '" + ref.color->name +
                                   "', which is declared after it");
        }
    for (const CScheme& scheme : schemes_)
        for (const auto& [name, values] : scheme.sets) {
            const auto owner = owners_.find(name);
            // A name whose owner is another colour is a copy; a scheme has to set the owner
            // instead. Both maps have the same keys, so `at` finds the name.
            if (owner == owners_.end() || owner->second != byName_.at(name))
                return fail(1, "the scheme '" + scheme.name + "' sets '" + name + "', which is no colour of its own");
            // Of a colour's values a scheme may set tone, brightness, contrast and opacity, each
            // only where the colour has the feature on. finalText ignores sets without the
            // feature, so they are refused here.
            for (const auto& entry : values)
                if (featureOf(entry.first) == 0 || !owner->second->hasFeature(featureOf(entry.first)))
                    return fail(1, "the scheme '" + scheme.name + "' sets " + entry.first + " of '" + name +
                                       "', which is not editable");
        }
    return nullptr;
}

// Takes "name.attribute" apart at the first dot. "0.5" is split too, into "0" and "5", and stays a
// plain value as long as no colour is called "0". "palette" and "cmods" are tested first and win
// over a colour of that name.
CColorSource::CReference CColorSource::parseReference(const std::string& value) const
{
    CReference ref;
    if (value == "^") {
        ref.kind = CReference::Kind::kParent;
        return ref;
    }
    const size_t dot = value.find('.');
    if (dot == std::string::npos)
        return ref;
    const std::string head = value.substr(0, dot);
    ref.attribute = value.substr(dot + 1);
    const auto named = byName_.find(head);
    if (head == "palette")
        ref.kind = CReference::Kind::kPalette;
    else if (head == "cmods")
        ref.kind = CReference::Kind::kCmods;
    else if (named != byName_.end()) {
        ref.kind = CReference::Kind::kColor;
        ref.color = named->second;
    }
    return ref;
}

// Gives the text a value stands for; a plain value is returned as it is. "^" means the same
// attribute of the parent, or of the palette for a top-level colour. The scheme is passed on, so a
// reference follows the other colour's changed look.
std::string CColorSource::resolveReference(const CColor& color, const std::string& attribute,
                                           const std::string& value, const CScheme* scheme) const
{
    const CReference ref = parseReference(value);
    auto lookup = [](const std::map<std::string, std::string>& values, const std::string& name) {
        const auto it = values.find(name);
        return it != values.end() ? it->second : std::string();
    };
    switch (ref.kind) {
    case CReference::Kind::kParent:
        return color.parent != nullptr ? finalText(*color.parent, attribute, scheme) : lookup(palette_, attribute);
    case CReference::Kind::kPalette:
        return lookup(palette_, ref.attribute);
    case CReference::Kind::kCmods:
        return lookup(cmods_, ref.attribute);
    case CReference::Kind::kColor:
        return finalText(*ref.color, ref.attribute, scheme);
    case CReference::Kind::kLiteral:
        break;
    }
    return value;
}

// The value without the scheme's own choice for this colour: what the colour declares, else a
// default for the attribute, else the parent's. The parent is asked through finalText, so a child
// inherits what the scheme made of it.
std::string CColorSource::declaredText(const CColor& color, const std::string& attribute, const CScheme* scheme) const
{
    const auto given = color.attrs.find(attribute);
    if (given != color.attrs.end())
        return resolveReference(color, attribute, given->second, scheme);
    // The further tones are not inherited; an empty text means that none was declared.
    if (attribute == "tone2" || attribute == "tone3")
        return std::string();
    if (attribute == "hover-brightness")
        return cmods_.at("hover-brightness");
    // `at` throws on a missing key, so the palette must hold each attribute that a top-level
    // colour leaves out. The tone is not among them, since parse demands one there.
    if (color.parent == nullptr)
        return palette_.at(attribute);
    if (attribute == "gradient-size")
        return "1";
    return finalText(*color.parent, attribute, scheme);
}

// Picks the ink whose worst contrast over all the grounds is the better one. If the dark ink
// reaches 9 and 3 on two grounds and the light ink 4 and 5, the light one wins with 4 against 3. A
// tie keeps the dark ink, which is tried first.
std::string CColorSource::inkFor(const CColor& color, const CScheme& scheme) const
{
    std::string best;
    double bestRatio = -1.0;
    for (const std::string& ink : {scheme.inkDark, scheme.inkLight}) {
        // The text as the scheme draws it, but for the tone being chosen.
        CValues text;
        // Set directly, because asking finalText for this colour's tone would lead back into
        // inkFor without end.
        text.tone = toneOf(ink);
        text.brightness = number(finalText(color, "brightness", &scheme));
        text.contrast = number(finalText(color, "contrast", &scheme));
        text.opacity = number(finalText(color, "opacity", &scheme));
        // Starts above any real ratio, which cannot exceed 21.
        double worst = 1e9;
        for (const CColor::CGround& ground : color.textOn) {
            const CColor* g = byName_.at(ground.name);
            while (g->kind == Kind::kCopy)
                g = g->parent;
            worst = std::min(worst, contrastRatio(text, finalValues(*g, &scheme), ground.level));
        }
        if (worst > bestRatio) {
            bestRatio = worst;
            best = ink;
        }
    }
    return best;
}

// The order of precedence under a scheme: its explicit set, an ink for text on grounds, the colour
// named by "copy-default-from", the scheme's contrast, then the declared value. Without a scheme,
// or for an attribute the colour has no feature for, only the last applies.
std::string CColorSource::finalText(const CColor& color, const std::string& attribute, const CScheme* scheme) const
{
    const char feature = featureOf(attribute);
    if (scheme != nullptr && feature != 0 && color.kind != Kind::kCopy && color.hasFeature(feature)) {
        const auto set = scheme->sets.find(color.name);
        if (set != scheme->sets.end()) {
            const auto value = set->second.find(attribute);
            if (value != set->second.end())
                return value->second;
        }
        if (attribute == "tone" && !color.textOn.empty())
            return inkFor(color, *scheme);
        // The tone follows the source colour; another feature only where the
        // colour declares none of its own (a translucent colour stays so).
        const std::string source = color.attr("copy-default-from");
        // owners_ leads from a copy's name to the colour behind it, whose own scheme settings then
        // count.
        if (!source.empty() && (attribute == "tone" || color.attrs.count(attribute) == 0))
            return finalText(*owners_.at(source), attribute, scheme);
        if (attribute == "contrast" && !scheme->contrast.empty())
            return scheme->contrast;
    }
    return declaredText(color, attribute, scheme);
}

// All values are taken under the same scheme; a null scheme gives the look as declared.
CColorSource::CValues CColorSource::finalValues(const CColor& color, const CScheme* scheme) const
{
    CValues v;
    v.tone = toneOf(finalText(color, "tone", scheme));
    v.tone2 = toneOf(finalText(color, "tone2", scheme));
    v.tone3 = toneOf(finalText(color, "tone3", scheme));
    v.brightness = number(finalText(color, "brightness", scheme));
    v.contrast = number(finalText(color, "contrast", scheme));
    v.opacity = number(finalText(color, "opacity", scheme));
    v.hoverBrightness = number(finalText(color, "hover-brightness", scheme));
    return v;
}

// The contrast between a text and its ground as (lighter + 0.05) / (darker + 0.05), from 1 for
// equal colours to 21 for black and white. The order of the two luminances does not matter.
double CColorSource::contrastRatio(const CValues& text, const CValues& ground, int groundLevel)
{
    // Written with its namespace, because inside this class the plain name means
    // CColorSource::CColor.
    const zel::CColor::Shade t = shadeOf(text, 255);
    const zel::CColor::Shade g = shadeOf(ground, groundLevel);
    const double a = std::clamp(text.opacity, 0.0, 1.0);
    // Translucent text is mixed with its ground before it is measured. At opacity 0.5 a channel of
    // 255 over 0 gives 127.5, rounded to 128; in all three channels that lowers the ratio from 21
    // to about 5.3.
    auto over = [a](uint8_t top, uint8_t below) { return a * top + (1.0 - a) * below; };
    const double lt = luminance(over(t.red, g.red), over(t.green, g.green), over(t.blue, g.blue));
    const double lg = luminance(g.red, g.green, g.blue);
    return (std::max(lt, lg) + 0.05) / (std::min(lt, lg) + 0.05);
}

} // namespace zel
