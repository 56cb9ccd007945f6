#pragma once
// Main thread only (the text wrapper's reader; picture lookups walk the
// shared object tree).
//
// The inline markup of the editor's texts, read one item at a time from
// left to right. Tags are words in square brackets, compared
// case-sensitively:
//   [B] [/B]  [I] [/I]  [C1] [/C1]  [C2] [/C2]  [SUP] [/SUP]   style switches
//   [BR]                                                       line break
//   [IMG=set#image] or [IMG=set#image:colour]                  picture
// The switches are plain on/off flags (not counters). Anything else in
// brackets, an unclosed "[", and a picture tag whose picture is not found
// are no tags: the "[" is an ordinary character and reading goes on right
// after it, so such text shows character for character.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CImage;

// The five style switches of a text position.
struct CTextStyle {
    // The font slots of CFontObject::Style.
    static constexpr int32_t kSlotBold = 0;
    static constexpr int32_t kSlotBoldItalic = 1;
    static constexpr int32_t kSlotItalic = 2;
    static constexpr int32_t kSlotRegular = 3;
    static constexpr int32_t kSlotSuperscript = 4;
    // The colours a run can take: the view's text colour and its two
    // alternatives.
    static constexpr uint32_t kColourText = 0;
    static constexpr uint32_t kColourFirst = 1;
    static constexpr uint32_t kColourSecond = 2;

    bool bold = false;
    bool italic = false;
    bool colour1 = false;
    bool colour2 = false;
    bool superscript = false;

    int32_t fontSlot() const
    {
        if (superscript)
            return kSlotSuperscript;
        if (bold)
            return italic ? kSlotBoldItalic : kSlotBold;
        return italic ? kSlotItalic : kSlotRegular;
    }
    uint32_t colour() const { return colour2 ? kColourSecond : (colour1 ? kColourFirst : kColourText); }
};

// What one read gives.
struct CTextMarkupItem {
    enum class Kind : uint8_t {
        Character, // `code` is the character
        Switch,    // a style switch; the style has been changed
        Picture,   // `picture`, `colourName` (empty: none), `isRule`
        LineEnd,   // a line feed, "[BR]" or the end of the text
    };

    Kind kind = Kind::Character;
    uint32_t code = 0;
    // Where reading goes on.
    uint32_t next = 0;
    CImage* picture = nullptr;
    CString colourName;
    bool isRule = false;
};

class CTextMarkup {
public:
    static constexpr char kNotAvailableMarker[] = "[N/A]";
    static constexpr uint32_t kNotAvailableMarkerLength = 5;
    // A paragraph of exactly this text is drawn as a horizontal rule.
    static constexpr char kSeparator[] = "[IMG=is.button#HR:Action]";
    static constexpr char kRuleSet[] = "is.button";
    static constexpr char kRuleImage[] = "HR";
    static constexpr uint32_t kLineFeed = 10;
    static constexpr uint32_t kBlank = 32;

    // Reads the item at position k (0 <= k <= length; k = length is the end
    // of the text, a LineEnd) and applies a style switch to `style`.
    static void readItem(const CString& text, uint32_t k, CTextStyle& style, CTextMarkupItem& item);

    // Whether the text starts with the not-available marker (exactly, case
    // included).
    static bool startsWithNotAvailable(const CString& text);

private:
    // Applies the tag text[from, to) to the item and style; false when it is
    // no tag.
    static bool readTag(const CString& text, uint32_t from, uint32_t to, CTextStyle& style, CTextMarkupItem& item);
    static bool readPicture(const CString& text, uint32_t from, uint32_t to, CTextMarkupItem& item);
};

} // namespace zel
