/*
 * Takes a text apart into characters, style switches, pictures and line ends, one item per call.
 * readItem classifies the position it is given; at a "[" it looks for the next "]" and hands the
 * text between them to readTag, which tries the switches, then BR, then a picture through
 * readPicture. The caller holds the state: it passes its style to successive calls and goes on at
 * item.next.
 */
#include "UI/Text/CTextMarkup.h"

#include "Core/CStringArray.h"
#include "Graphics/CImage.h"
#include "UI/Resources/CImageSetObject.h"

#include <cstring>

namespace zel {

namespace {

// Whether text[from, to) is exactly `word`.
bool sameText(const CString& text, uint32_t from, uint32_t to, const char* word)
{
    // from must not be above to, because the difference is unsigned. The length test comes first,
    // so the loop reads only inside the range.
    const size_t n = std::strlen(word);
    if (to - from != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (text.at(from + uint32_t(i)) != uint8_t(word[i]))
            return false;
    return true;
}

bool startsWithText(const CString& text, uint32_t from, uint32_t to, const char* word)
{
    const size_t n = std::strlen(word);
    return to - from >= n && sameText(text, from, from + uint32_t(n), word);
}

// The switch flag a tag name sets, or null; `on` tells opening from closing.
bool* switchOf(const CString& text, uint32_t from, uint32_t to, CTextStyle& style, bool& on)
{
    struct Name {
        const char* open;
        const char* close;
        bool CTextStyle::*flag;
    };
    // Names are compared whole, so the order of the entries does not matter: "B" does not match
    // the tag BR.
    static constexpr Name kNames[] = {
        {"B", "/B", &CTextStyle::bold},           {"I", "/I", &CTextStyle::italic},
        {"C1", "/C1", &CTextStyle::colour1},      {"C2", "/C2", &CTextStyle::colour2},
        {"SUP", "/SUP", &CTextStyle::superscript},
    };
    for (const Name& name : kNames) {
        if (sameText(text, from, to, name.open)) {
            on = true;
            return &(style.*name.flag);
        }
        if (sameText(text, from, to, name.close)) {
            on = false;
            return &(style.*name.flag);
        }
    }
    return nullptr;
}

} // namespace

bool CTextMarkup::startsWithNotAvailable(const CString& text)
{
    // The length test keeps sameText from reading past the end of a shorter text.
    return text.length() >= kNotAvailableMarkerLength &&
        sameText(text, 0, kNotAvailableMarkerLength, kNotAvailableMarker);
}

void CTextMarkup::readItem(const CString& text, uint32_t k, CTextStyle& style, CTextMarkupItem& item)
{
    item.picture = nullptr;
    item.isRule = false;
    const uint32_t n = text.length();
    if (k >= n) {
        item.kind = CTextMarkupItem::Kind::LineEnd;
        item.code = kLineFeed;
        // Here next goes past the length. A closing [BR] is followed by one more line end: in
        // "a[BR]" the tag at 1 leads to 5, the length, and reading at 5 gives a LineEnd with next
        // 6.
        item.next = k + 1;
        return;
    }
    const uint32_t c = text.at(k);
    item.code = c;
    item.next = k + 1;
    if (c == kLineFeed) {
        item.kind = CTextMarkupItem::Kind::LineEnd;
        return;
    }
    item.kind = CTextMarkupItem::Kind::Character;
    if (c != '[' || k + 1 >= n)
        return;
    // The first "]" counts, even with another "[" before it. In "[x[B]" position 0 yields the
    // words "x[B", which are no tag, so reading goes on at 1 and finds [B] at 2.
    const int32_t close = text.findChar(']', int32_t(k + 1));
    if (close < 0)
        return;
    if (readTag(text, k + 1, uint32_t(close), style, item))
        item.next = uint32_t(close) + 1;
    else
        item.kind = CTextMarkupItem::Kind::Character;
}

bool CTextMarkup::readTag(const CString& text, uint32_t from, uint32_t to, CTextStyle& style, CTextMarkupItem& item)
{
    bool on = false;
    if (bool* flag = switchOf(text, from, to, style, on)) {
        *flag = on;
        item.kind = CTextMarkupItem::Kind::Switch;
        return true;
    }
    if (sameText(text, from, to, "BR")) {
        item.kind = CTextMarkupItem::Kind::LineEnd;
        item.code = kLineFeed;
        return true;
    }
    if (startsWithText(text, from, to, "IMG="))
        return readPicture(text, from + 4, to, item);
    return false;
}

bool CTextMarkup::readPicture(const CString& text, uint32_t from, uint32_t to, CTextMarkupItem& item)
{
    CStringArray pieces;
    // "is.button#HR:Action" gives the pieces "is.button#HR" and "Action", and the first of them
    // the names "is.button" and "HR".
    text.substring(int32_t(from), to - from).split(':', pieces, /*skipEmpty=*/true, /*clear=*/true);
    if (pieces.isEmpty())
        return false;
    CStringArray names;
    pieces[0].split('#', names, /*skipEmpty=*/true, /*clear=*/true);
    if (names.isEmpty())
        return false;
    const CString& setName = names[0];
    const CString& imageName = names.count() > 1 ? names[1] : CString::empty();
    CImage* picture = CImageSetObject::findImage(setName, imageName, /*fallback=*/true);
    // An image without layers has nothing to show: it counts as not found.
    if (picture == nullptr || picture->layers.isEmpty())
        return false;
    // The item is written only after the last check, so a failed picture leaves it as readItem set
    // it up.
    item.kind = CTextMarkupItem::Kind::Picture;
    item.picture = picture;
    item.colourName.assign(pieces.count() > 1 ? pieces[1] : CString::empty());
    item.isRule = setName == kRuleSet && imageName == kRuleImage;
    return true;
}

} // namespace zel
