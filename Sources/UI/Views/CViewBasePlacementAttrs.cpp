// The placement attribute setters of CViewBasePlacement and the border
// syntax: each parses its value and hands it to the view's area or to the
// view's own placement state.

#include "UI/Views/CViewBasePlacement.h"

#include "Core/CStringArray.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zel {

namespace {

using Alignment = CViewArea::Alignment;

// "left"/"top", "center", "right"/"bottom", compared exactly.
bool readAlignment(const CString& text, const char* start, const char* end, Alignment& out)
{
    // `out` is written only on a match. The setters pass in an uninitialised variable, so they
    // must return on false before reading it.
    if (text == start)
        out = Alignment::Start;
    else if (text == "center")
        out = Alignment::Centre;
    else if (text == end)
        out = Alignment::End;
    else
        return false;
    return true;
}

// The line comes in as a parameter because __LINE__ in here would give the same number for every
// setter. __FILE__ can stay, since the callers are in the same file.
CError* alignmentError(int32_t line, const CString& name, const char* message, const CString& value)
{
    return CError::add(nullptr, __FILE__, line, name, message, value);
}

// Tests the ending alone. What stands before the '%' is not looked at here; `parsePercent`
// converts it.
bool isPercent(const CString& text)
{
    static const CString kPattern("*%");
    return text.matchWildcard(kPattern);
}


// A side letter of either case, or '*' (an additive item).
bool isSideLetter(uint32_t c)
{
    // Both range tests are needed. strchr finds the terminating zero when asked for 0, so a zero
    // would count as a letter. It also narrows its argument to char, where a code such as 0x142
    // would usually become 0x42 and pass for 'B'.
    return c != 0 && c < 128 && std::strchr("BbLlRrTt*", int(c)) != nullptr;
}

// Looks at single characters, not at their order or number. '+' is not in the set, because
// `parseBorder` steps over one leading '+' before it checks the rest.
bool isNumberChar(uint32_t c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// One row of the table that `attrPlacement` searches from the top for an exact match. A word
// without a row ends in the "Invalid placement" error, so a new placement needs a row here.
struct CPlacementWord {
    const char* word;
    CViewArea::Placement placement;
};

const CPlacementWord kPlacements[] = {
    {"inline", CViewArea::Placement::Inline},
    {"full", CViewArea::Placement::Full},
    {"top", CViewArea::Placement::Top},
    {"bottom", CViewArea::Placement::Bottom},
    {"left", CViewArea::Placement::Left},
    {"right", CViewArea::Placement::Right},
    {"overlay", CViewArea::Placement::Overlay},
    {"window-overlay", CViewArea::Placement::WindowOverlay},
    {"match", CViewArea::Placement::Match},
    {"scroller-h", CViewArea::Placement::ScrollerH},
    {"scroller-v", CViewArea::Placement::ScrollerV},
    {"scroller-p", CViewArea::Placement::ScrollerP},
};

} // namespace

// "25%" gives "25", then 0.25. The last character is dropped whatever it is, so the callers in
// this file first check that the text ends in '%'; a bare "25" would give 0.02.
double CViewBasePlacement::parsePercent(const CString& text)
{
    // Empty text has no last character to drop, and length() - 1 would not be a usable length.
    if (text.isEmpty())
        return 0.0;
    return text.substring(0, text.length() - 1).toDouble() * 0.01;
}

// Items apply from left to right onto a border of zeros, so a later item overrides an earlier one
// or, with '*', adds to it. "4 L10" sets all sides to 4 and then left to 10; "4 L*+2" sets all to
// 4 and then left to 6. Sides that no item mentions stay 0.
CViewBasePlacement::CBorder CViewBasePlacement::parseBorder(const CString& text, CBorderOptions options) const
{
    CBorder border;
    CStringArray items;
    text.split(' ', items, true, true);
    for (const CString& item : items) {
        bool left = false, top = false, right = false, bottom = false, additive = false;
        uint32_t i = 0;
        for (; i < item.length() && isSideLetter(item[i]); ++i) {
            const uint32_t c = item[i] | 0x20u; // lower case; '*' stays
            left = left || c == 'l';
            top = top || c == 't';
            right = right || c == 'r';
            bottom = bottom || c == 'b';
            additive = additive || item[i] == '*';
        }
        // This also keeps the read of item[i] below within the text.
        if (i == item.length())
            continue; // letters only
        if (item[i] == '+')
            ++i;
        // The whole rest of the item is checked before any side changes, so a bad item has no
        // effect of its own. The attribute setters get no error from this: for "4 Lx" they hand
        // the area 4 on all sides, and for "x" zeros.
        for (uint32_t k = i; k < item.length(); ++k) {
            if (!isNumberChar(item[k])) {
                char message[1024];
                // The narrow copy is a temporary that lives until the end of this statement, so
                // its c_str() must not be kept. Text too long for the buffer is cut.
                std::snprintf(message, sizeof message, "Invalid border syntax: '%s' (2)", text.narrowCopy().c_str());
                logWithName(message);
                return border;
            }
        }
        double number = item.substring(int32_t(i)).toDouble();
        // Scaling comes before rounding so that the result is whole after scaling: at a pixel
        // scale of 1.5, 3 becomes 4.5 and then 5. Each item is rounded before it is added, so "1
        // *1" at that scale gives 2 + 2 = 4, not 3. Without an area the number stays unscaled.
        if (options.scale && area_ != nullptr)
            number *= area_->pixelScale();
        if (options.round)
            number = roundHalfAwayWide(number);
        // No side letter means all four sides. '*' does not count as a side, so "4 *1" gives 5
        // everywhere.
        if (!left && !top && !right && !bottom)
            left = top = right = bottom = true;
        auto apply = [&](double& side) { side = additive ? side + number : number; };
        if (left)
            apply(border.left);
        if (top)
            apply(border.top);
        if (right)
            apply(border.right);
        if (bottom)
            apply(border.bottom);
    }
    return border;
}

// The alignment setters share one pattern: parse first, touch the area only on success. After an
// error the area keeps the alignment it had.
CError* CViewBasePlacement::attrAlignmentH(CAttrValue& value)
{
    Alignment a;
    if (!readAlignment(value.getString(), "left", "right", a))
        return alignmentError(__LINE__, getFullName(),
                              "@zelstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
                              value.getString());
    area_->setAlignmentH(a);
    return nullptr;
}

CError* CViewBasePlacement::attrAlignmentV(CAttrValue& value)
{
    Alignment a;
    if (!readAlignment(value.getString(), "top", "bottom", a))
        return alignmentError(__LINE__, getFullName(),
                              "@zelstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
                              value.getString());
    area_->setAlignmentV(a);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value)
{
    Alignment a;
    if (!readAlignment(value.getString(), "left", "right", a))
        return alignmentError(
            __LINE__, getFullName(),
            "@zelstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
            value.getString());
    area_->setInlineAlignmentH(a);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value)
{
    Alignment a;
    if (!readAlignment(value.getString(), "top", "bottom", a))
        return alignmentError(
            __LINE__, getFullName(),
            "@zelstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
            value.getString());
    area_->setInlineAlignmentV(a);
    return nullptr;
}

// "auto" makes no call to the area, so a compact width set earlier stays in force. A number is
// scaled: "200" at a pixel scale of 1.5 gives 300.
CError* CViewBasePlacement::attrCompactWidth(CAttrValue& value)
{
    const CString& text = value.getString();
    if (text != "auto")
        area_->setCompactWidth(text.toDouble() * area_->pixelScale());
    return nullptr;
}

CError* CViewBasePlacement::attrCompactHeight(CAttrValue& value)
{
    const CString& text = value.getString();
    if (text != "auto")
        area_->setCompactHeight(text.toDouble() * area_->pixelScale());
    return nullptr;
}

CError* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
    return setOwnOpacity(Opacity::Draw, value.getDouble(1.0));
}

// Takes a fraction or a percentage: "0.5" and "50%" both give 0.5. `attrDrawOpacity` has no such
// branch for '%'.
CError* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
    const CString& text = value.getString();
    return setOwnOpacity(Opacity::Own, isPercent(text) ? parsePercent(text) : text.toDouble());
}

// All four sides are written each time, so "L4" also sets the other three to 0. The three
// border-like setters differ in their options: at a pixel scale of 1.25, a 3 reaches the area as 3
// here, as 4 for the outer border (3.75 rounded) and as 3.75 for the spread.
CError* CViewBasePlacement::attrInnerBorder(CAttrValue& value)
{
    const CBorder b = parseBorder(value.getString(), {});
    area_->setInnerBorderRight(b.right);
    area_->setInnerBorderLeft(b.left);
    area_->setInnerBorderBottom(b.bottom);
    area_->setInnerBorderTop(b.top);
    return nullptr;
}

CError* CViewBasePlacement::attrOuterBorder(CAttrValue& value)
{
    const CBorder b = parseBorder(value.getString(), {.round = true, .scale = true});
    area_->setOuterBorderRight(b.right);
    area_->setOuterBorderBottom(b.bottom);
    area_->setOuterBorderLeft(b.left);
    area_->setOuterBorderTop(b.top);
    return nullptr;
}

CError* CViewBasePlacement::attrSpread(CAttrValue& value)
{
    const CBorder b = parseBorder(value.getString(), {.round = false, .scale = true});
    area_->setSpreadLeft(b.left);
    area_->setSpreadRight(b.right);
    area_->setSpreadTop(b.top);
    area_->setSpreadBottom(b.bottom);
    return nullptr;
}

CError* CViewBasePlacement::attrOpaqueBorder(CAttrValue& value)
{
    const CString& text = value.getString();
    // Empty text switches the opaque border off. That is not the same as "0", which leaves it on
    // with four zero sides.
    if (text.isEmpty()) {
        area_->setOpaqueBorder(false, 0.0, 0.0, 0.0, 0.0);
        return nullptr;
    }
    const CBorder b = parseBorder(text, {});
    area_->setOpaqueBorder(true, b.left, b.top, b.right, b.bottom);
    return nullptr;
}

// Goes through the virtual `setDisabled`, so a derived view's override takes effect for the
// attribute too.
CError* CViewBasePlacement::attrIsDisabled(CAttrValue& value)
{
    return setDisabled(value.getBool(false));
}

CError* CViewBasePlacement::attrIsHidden(CAttrValue& value)
{
    const bool hidden = value.getBool(false);
    // Compares with the area's own visibility, not the effective one, so the change is carried out
    // even under a hidden ancestor. Setting the same state again does no work.
    if (area_ == nullptr || area_->getOwnVisibility() == !hidden)
        return nullptr;
    // Comes before setVisible, so the frame is read while the view still counts as shown. Those
    // cells must be drawn again without it. Dynamic views skip this step.
    if (hidden && !dynamic_ && rootView_ != nullptr)
        rootView_->placeInSectorMap(area_->getFrameRect(), this);
    area_->setVisible(!hidden);
    // "is-weak-hide" leaves out the hover update, both on hiding and on showing. The visibility
    // itself has already changed by now.
    if (getAttrBool(CString("is-weak-hide")))
        return nullptr;
    if (CError* err = refreshHover())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
    // Through the attribute, so watchers of "is-hidden" hear of it.
    if (CError* err = setAttributeInt(CString("is-hidden"), value.getBool(false) ? 0 : 1))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value)
{
    area_->setInlineVertical(value.getBool(false));
    return nullptr;
}

CError* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value)
{
    area_->setNewInlineRow(value.getBool(false));
    return nullptr;
}

// Serves the four minimum and maximum setters. The words "balanced" and "compact" are recognised
// for a minimum only, and are tested before the text is read as a number. "50%" is passed on as
// the fraction 0.5; a plain "120" is scaled, giving 240 at a pixel scale of 2.
CError* CViewBasePlacement::setBoundAttr(CAttrValue& value, bool width, bool maximum)
{
    const CString& text = value.getString();
    if (!maximum && text == "balanced") {
        width ? area_->setMinWidthBalanced() : area_->setMinHeightBalanced();
    } else if (!maximum && text == "compact") {
        width ? area_->setMinWidthCompact() : area_->setMinHeightCompact();
    } else if (isPercent(text)) {
        const double f = parsePercent(text);
        if (maximum)
            width ? area_->setMaxWidthPercent(f) : area_->setMaxHeightPercent(f);
        else
            width ? area_->setMinWidthPercent(f) : area_->setMinHeightPercent(f);
    } else {
        const double pixels = text.toDouble() * area_->pixelScale();
        if (maximum)
            width ? area_->setMaxWidth(pixels) : area_->setMaxHeight(pixels);
        else
            width ? area_->setMinWidth(pixels) : area_->setMinHeight(pixels);
    }
    return nullptr;
}

CError* CViewBasePlacement::attrMaxWidth(CAttrValue& value)
{
    return setBoundAttr(value, true, true);
}

CError* CViewBasePlacement::attrMaxHeight(CAttrValue& value)
{
    return setBoundAttr(value, false, true);
}

CError* CViewBasePlacement::attrMinWidth(CAttrValue& value)
{
    return setBoundAttr(value, true, false);
}

CError* CViewBasePlacement::attrMinHeight(CAttrValue& value)
{
    return setBoundAttr(value, false, false);
}

CError* CViewBasePlacement::attrMinRatioX(CAttrValue& value)
{
    area_->setMinRatioX(value.getDouble(CViewArea::kInitialMinRatio));
    return nullptr;
}

CError* CViewBasePlacement::attrMinRatioY(CAttrValue& value)
{
    area_->setMinRatioY(value.getDouble(CViewArea::kInitialMinRatio));
    return nullptr;
}

// Scroll offsets reach the area as given, without the pixel scale that the scroller width and
// height get.
CError* CViewBasePlacement::attrOffsetX(CAttrValue& value)
{
    area_->setScrollOffsetX(value.getDouble(0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrOffsetY(CAttrValue& value)
{
    area_->setScrollOffsetY(value.getDouble(0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrRatioX(CAttrValue& value)
{
    area_->setScrollRatioX(value.getDouble(1.0));
    return nullptr;
}

CError* CViewBasePlacement::attrRatioY(CAttrValue& value)
{
    area_->setScrollRatioY(value.getDouble(1.0));
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerWidth(CAttrValue& value)
{
    area_->setScrollerWidth(value.getDouble(0.0) * area_->pixelScale());
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerHeight(CAttrValue& value)
{
    area_->setScrollerHeight(value.getDouble(0.0) * area_->pixelScale());
    return nullptr;
}

CError* CViewBasePlacement::attrPlacement(CAttrValue& value)
{
    // Without a parent view the attribute is ignored whatever its text, so even an unknown word
    // gives no error.
    if (parentView_ == nullptr)
        return nullptr;
    const CString& text = value.getString();
    for (const CPlacementWord& entry : kPlacements) {
        if (text != entry.word)
            continue;
        // The target is looked up once, at this moment. "placement-match" must therefore be set
        // before "placement", and the target view must already have its area. If not, the error
        // leaves this area's placement unchanged.
        if (entry.placement == CViewArea::Placement::Match) {
            const CString& matchPath = getAttrString(CString("placement-match"));
            auto* target = dynamic_cast<CViewBasePlacement*>(findObject(matchPath));
            if (target == nullptr || target->area_ == nullptr)
                return CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                                   matchPath);
            // The target is set first, so that the area already has one when it switches to Match.
            area_->setMatchTarget(target->area_);
        }
        area_->setPlacement(entry.placement);
        return nullptr;
    }
    return CError::add(nullptr, ZEL_HERE, getFullName(),
                       "@zelstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

// Decides by the stored attribute, not by the area, and changes it through setAttribute so that
// the stored text does not go on saying "inline". A view with another placement keeps it.
CError* CViewBasePlacement::setPlacementFirst(const char* placement)
{
    if (getAttrString(CString("placement")) != "inline")
        return nullptr;
    if (CError* err = setAttribute(CString("placement"), CString(placement)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBasePlacement::attrWidth(CAttrValue& value)
{
    return setSizeAttr(value, true);
}

CError* CViewBasePlacement::attrHeight(CAttrValue& value)
{
    return setSizeAttr(value, false);
}

// The first character picks the form: "full-simple", "compact", "compact 50%" or "balanced";
// anything else is read as a percentage or a number. An unknown word starting with f, c or b is an
// error.
CError* CViewBasePlacement::setSizeAttr(CAttrValue& value, bool width)
{
    // While the view matches another area, its width and height are ignored without any check of
    // the text. The area never receives such a value.
    if (area_->getPlacement() == CViewArea::Placement::Match)
        return nullptr;
    const CString& text = value.getString();
    // Must come before the switch, which reads the first character.
    if (text.isEmpty())
        return width ? CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty.")
                     : CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.");
    auto badSyntax = [&]() {
        return width ? CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.", text)
                     : CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBasePlacement_attrHeight_BadHeight Invalid height syntax '%1'.", text);
    };
    // An inline view leaves the row first: docked at the top for a width,
    // at the left for a height.
    const char* leaveInline = width ? "top" : "left";
    switch (text[0]) {
    case 'f':
        if (text != "full-simple")
            return badSyntax();
        // The syntax is checked before this, so a misspelt value does not move the view out of its
        // row. If the move fails, the size is not set either.
        if (CError* err = setPlacementFirst(leaveInline))
            return err;
        width ? area_->setWidthFull() : area_->setHeightFull();
        return nullptr;
    case 'c': {
        // Plain "compact" leaves an inline view in its row, unlike the form with a percentage.
        if (text == "compact") {
            width ? area_->setWidthCompact() : area_->setHeightCompact();
            return nullptr;
        }
        static const CString kCompactPercent("compact *%");
        if (!text.matchWildcard(kCompactPercent))
            return badSyntax();
        if (CError* err = setPlacementFirst(leaveInline))
            return err;
        CStringArray pieces;
        text.split(' ', pieces, false, true);
        // The wildcard also lets further spaces through: "compact 5 0%" matches but splits into
        // three pieces. For "compact 50%" the second piece is "50%", which gives 0.5.
        if (pieces.count() != 2)
            return width ? CError::add(nullptr, ZEL_HERE, getFullName(),
                                       "@zelstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width "
                                       "syntax '%1'.",
                                       text)
                         : CError::add(nullptr, ZEL_HERE, getFullName(),
                                       "@zelstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height "
                                       "syntax '%1'.",
                                       text);
        const double f = parsePercent(pieces[1]);
        width ? area_->setWidthCompactPercent(f) : area_->setHeightCompactPercent(f);
        return nullptr;
    }
    case 'b':
        if (text != "balanced")
            return badSyntax();
        width ? area_->setWidthBalanced() : area_->setHeightBalanced();
        return nullptr;
    // Neither form changes the placement, so an inline view stays inline. "50%" is passed on as
    // 0.5; "100" at a pixel scale of 1.5 becomes 150.
    default:
        if (isPercent(text)) {
            const double f = parsePercent(text);
            width ? area_->setWidthPercent(f) : area_->setHeightPercent(f);
        } else {
            const double pixels = text.toDouble() * area_->pixelScale();
            width ? area_->setWidth(pixels) : area_->setHeight(pixels);
        }
        return nullptr;
    }
}

} // namespace zel
