#pragma once
// The editor's colour design as the colour source (product/colors/Colors.xml)
// gives it, read and checked, and the values every colour ends up with
// under a colour scheme.
//
//   <colors>
//     <palette brightness="0" contrast="0.5" ...>     the palette's own values
//       <cmods hover-brightness="6" .../>              the colour modifiers
//     </palette>
//     <group title="Base colors">                     one group of the colour editor
//       <color name="Panel" title="Window base" tone="f6edce" features="tco" ...>
//         <copy name="KnobLabels"/>                   lends its name to the parent
//         <shade name="PanelBorder" brightness="-14"/>  a colour of its own that
//                                                      follows the parent's values
//         <color name="..." .../>                      a colour of its own (editable)
//       </color>
//     </group>
//     <scheme name="Gray" contrast="0.4112" ink-dark="1c1c1c" ink-light="f2f2f2"
//             Border="2a2a2a" .../>                   tones by colour name
//   </colors>
//
// A value may name another's: "^" the parent's value of the same
// attribute, "Name.attribute" a top-level colour's, "palette.attribute" and
// "cmods.attribute" the palette's and the modifiers'. Unnamed values of a
// top-level colour follow the palette (brightness, contrast, opacity,
// gradient size) and the modifiers (hover brightness); those of a shade or a
// colour below another follow the parent (tone, brightness, contrast,
// opacity).
//
// Under a scheme an editable feature (b, c, o, t of "features") takes, in
// this order: the scheme's value ("Name" for the tone, <set name=".." .../>
// for the others); for a text colour ("text-on" names its grounds) the
// scheme's dark or light ink, whichever reads better on the worst of its
// grounds as they are drawn ("Name@LEVEL": at the shade LEVEL of the ramp,
// which the image set of the view under the text fills with; "Name" alone
// at shade 255), with the text's opacity over them; the value of the
// "copy-default-from" colour under the scheme (for the tone, and for
// another feature the colour does not declare itself); the scheme's
// "contrast" for the contrast; the declared value. Everything else takes
// the declared value.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel {

class CError;

class CColorSource {
public:
    enum class Kind {
        kColor, // a colour of its own, declared with its values
        kShade, // a colour of its own that follows its parent
        kCopy,  // lends its name to the parent ("is-copy-parent-color")
    };

    struct CColor {
        Kind kind = Kind::kColor;
        std::string name;
        CColor* parent = nullptr;
        int group = 0;
        // Declared attributes as the source gives them ("features",
        // "hoverable", "brightness-min", ... under their source names).
        std::map<std::string, std::string> attrs;
        // The grounds of a text colour: a colour name and the shade it is drawn at.
        struct CGround {
            std::string name;
            int level = 255;
        };
        std::vector<CGround> textOn;
        std::vector<std::unique_ptr<CColor>> children;

        std::string attr(const char* name) const;
        bool hasFeature(char letter) const;
        // b, c, o or t: stored with the palette.
        bool isEditable() const;
        bool isSwitch() const { return hasFeature('e'); }
    };

    struct CScheme {
        std::string name;
        std::string inkDark;
        std::string inkLight;
        std::string contrast;
        // colour name -> attribute -> value
        std::map<std::string, std::map<std::string, std::string>> sets;
    };

    // The values a colour's record is derived from.
    struct CValues {
        uint32_t tone = 0xFFFFFFFFu;
        uint32_t tone2 = 0xFFFFFFFFu;
        uint32_t tone3 = 0xFFFFFFFFu;
        double brightness = 0.0;
        double contrast = 0.0;
        double opacity = 0.0;
        double hoverBrightness = 0.0;
    };

    // What a value of the source names.
    struct CReference {
        enum class Kind { kLiteral, kParent, kPalette, kCmods, kColor } kind = Kind::kLiteral;
        const CColor* color = nullptr; // kColor
        std::string attribute;         // all but kLiteral and kParent
    };
    CReference parseReference(const std::string& value) const;

    CError* parse(const std::string& xml, const std::string& sourceName);

    const std::map<std::string, std::string>& paletteAttrs() const { return palette_; }
    const std::map<std::string, std::string>& cmods() const { return cmods_; }
    const std::vector<std::string>& groups() const { return groups_; }
    const std::vector<std::unique_ptr<CColor>>& topLevel() const { return top_; }
    const std::vector<CScheme>& schemes() const { return schemes_; }
    // Every colour, in declaration order (parents before children).
    const std::vector<CColor*>& all() const { return all_; }
    // Name -> the colour whose values the name stands for (a copy's
    // nearest ancestor that is no copy).
    const std::map<std::string, CColor*>& owners() const { return owners_; }

    // The attribute text a colour has under the scheme (null: the declared
    // values only), as the palette leaves it after applying the scheme.
    std::string finalText(const CColor& color, const std::string& attribute, const CScheme* scheme) const;
    CValues finalValues(const CColor& color, const CScheme* scheme) const;

    // The contrast ratio of a text (shade 255, at its opacity) over a ground
    // drawn at shade `groundLevel`, both as `values` derive them.
    static double contrastRatio(const CValues& text, const CValues& ground, int groundLevel = 255);

private:
    CError* fail(int line, const std::string& reason) const;
    std::string declaredText(const CColor& color, const std::string& attribute, const CScheme* scheme) const;
    std::string resolveReference(const CColor& color, const std::string& attribute, const std::string& value,
                                 const CScheme* scheme) const;
    std::string inkFor(const CColor& color, const CScheme& scheme) const;

    std::string source_;
    std::map<std::string, std::string> palette_;
    std::map<std::string, std::string> cmods_;
    std::vector<std::string> groups_;
    std::vector<std::unique_ptr<CColor>> top_;
    std::vector<CScheme> schemes_;
    std::vector<CColor*> all_;
    std::map<std::string, CColor*> owners_;
    std::map<std::string, CColor*> byName_;
};

} // namespace zel
