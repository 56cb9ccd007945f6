/*
 * Turns the attributes of a bypass state into two conditions and tests parameter readings against
 * them. init fills each side either with a range through parseRange or with a plain value.
 * parseRange stores the bounds as whole numbers of steps, and holds rounds a reading to the same
 * grid, so both ends of a range are compared as integers. isOnFor joins the two sides and applies
 * the inversion, while matchRanges joins them without it.
 */
#include "Audio/Processes/CAudioProcessBypassStateDef.h"

#include "Audio/Params/CAudioParamConverter.h"
#include "Core/CStringArray.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zel {

// Saturates instead of overflowing, because converting a double outside the int32_t range is
// undefined in C++. With a step of 0.01, a bound of 1e9 becomes 1e11 and is held at the largest
// int32_t.
int32_t nearestInt(double x)
{
    constexpr double kLow = double(std::numeric_limits<int32_t>::min());
    constexpr double kHigh = double(std::numeric_limits<int32_t>::max());
    const double r = CAudioParamConverter::roundHalfAway(x);
    // NaN fails both limit comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(r))
        return 0;
    return r <= kLow ? std::numeric_limits<int32_t>::min() : r >= kHigh ? std::numeric_limits<int32_t>::max() : int32_t(r);
}

CAudioProcessBypassStateDef::CAudioProcessBypassStateDef() = default;

CAudioProcessBypassStateDef::~CAudioProcessBypassStateDef() = default;

CError* CAudioProcessBypassStateDef::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    id_ = getAttrInt("id");
    paramName_ = getAttrString("param");
    if (paramName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    // A non-empty range takes precedence: "value" is then not read and value_ keeps its 0.0.
    const CString& range = getAttrString("range");
    if (range.isEmpty())
        value_ = getAttrDouble("value");
    else if (!parseRange(range_, range))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
                           "'%1' specified.",
                           range);
    // The second side is parsed before "and-param" is looked at, so a malformed "and-range" fails
    // init even when no second parameter is named.
    const CString& andRange = getAttrString("and-range");
    if (andRange.isEmpty())
        secondValue_ = getAttrDouble("and-value");
    else if (!parseRange(secondRange_, andRange))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
                           "value '%1' specified.",
                           andRange);
    secondParamName_ = getAttrString("and-param");
    inverted_ = getAttrBool("is-inverted");
    return nullptr;
}

bool CAudioProcessBypassStateDef::parseRange(CRange& range, const CString& text)
{
    // Clearing the result first means every early return leaves it with valid false, whatever the
    // caller passed in.
    range = CRange();
    const uint32_t n = text.length();
    // Five characters is the shortest complete range, such as "[0;1]". The check also keeps
    // text[0] and n - 1 within the text.
    if (n < 5)
        return false;
    const uint32_t first = text[0], last = text[n - 1];
    if ((first != '[' && first != '(') || (last != ']' && last != ')'))
        return false;
    CStringArray pieces;
    text.substring(1, n - 2).split(';', pieces, true, true);
    if (pieces.count() != 2 && pieces.count() != 3)
        return false;
    double step = kDefaultStep;
    if (pieces.count() == 3) {
        bool ok = false;
        // Writing the test below as !(step > 0.0) also refuses a NaN step, which step <= 0.0 would
        // let through.
        step = pieces[2].toDouble(&ok);
        // A step of 0 or below would divide by zero or turn the grid over.
        if (!ok || !(step > 0.0))
            return false;
    }
    // The bounds are gathered in a local copy, so a failure halfway through leaves the caller's
    // range cleared, not half filled.
    CRange parsed;
    parsed.step = step;
    parsed.lowInclusive = first == '[';
    parsed.highInclusive = last == ']';
    if (pieces[0] == "*") {
        parsed.lowOpen = true;
    } else {
        bool ok = false;
        const double v = pieces[0].toDouble(&ok);
        if (!ok)
            return false;
        // Bounds are kept in steps, not in parameter units: "[0.5;1]" with the default step gives
        // low 50 and high 100.
        parsed.low = nearestInt(v / step);
    }
    if (pieces[1] == "*") {
        parsed.highOpen = true;
    } else {
        bool ok = false;
        const double v = pieces[1].toDouble(&ok);
        if (!ok)
            return false;
        parsed.high = nearestInt(v / step);
        // The order is checked only when both sides are bounded. An open low side still holds 0,
        // so "(*;-1]" would otherwise be refused for 0 > -100. Equal bounds pass: "[1;1]" accepts
        // just k = 100.
        if (!parsed.lowOpen && parsed.low > parsed.high)
            return false;
    }
    parsed.valid = true;
    range = parsed;
    return true;
}

bool CAudioProcessBypassStateDef::holds(const CCondition& condition, double x)
{
    const CRange& r = condition.range;
    if (!r.valid)
        return std::fabs(x - condition.value) <= kValueTolerance;
    // Rounding decides what an excluded bound means. For "(0;*]" with step 0.01, a reading of
    // 0.004 rounds to k = 0 and fails, while 0.006 rounds to k = 1 and holds.
    const int32_t k = nearestInt(x / r.step);
    const bool lowHolds = r.lowOpen || (r.lowInclusive ? k >= r.low : k > r.low);
    const bool highHolds = r.highOpen || (r.highInclusive ? k <= r.high : k < r.high);
    return lowHolds && highHolds;
}

bool CAudioProcessBypassStateDef::matchRanges(const CAudioProcessBypassStateDef& definition, double first,
                                              double second)
{
    // A side without a valid range falls back to its value comparison inside holds. The inversion
    // flag plays no part here.
    return holds({definition.range_, definition.value_}, first) &&
           holds({definition.secondRange_, definition.secondValue_}, second);
}

bool CAudioProcessBypassStateDef::isOnFor(double first, bool hasSecond, double second) const
{
    bool on = holds({range_, value_}, first);
    if (hasSecond)
        on = on && holds({secondRange_, secondValue_}, second);
    // The inversion applies to the joined result, not to each side: an inverted state with two
    // parameters is on as soon as one side fails.
    return on != inverted_;
}

} // namespace zel
