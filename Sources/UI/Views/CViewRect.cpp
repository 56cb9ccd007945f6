#include "UI/Views/CViewRect.h"

#include <cmath>
#include <cstdint>

namespace zel {

namespace {

CString fixed2(double v)
{
    const double hundredths = v * 100.0;
    const double rounded = hundredths >= 0.0 ? std::floor(hundredths + 0.5) : -std::floor(0.5 - hundredths);
    CString text;
    // Beyond the range of a 64-bit integer (or not a number) the text says so
    // instead of converting out of range.
    if (!(std::fabs(rounded) < 9.2e18))
        return CString(std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf"));
    text.setFixed(int64_t(rounded), 2);
    return text;
}

} // namespace

CString formatRect(const CViewRect& r)
{
    CString out("(");
    out.append(fixed2(r.x));
    out.append(" ");
    out.append(fixed2(r.y));
    out.append("; ");
    out.append(fixed2(r.width));
    out.append(" x ");
    out.append(fixed2(r.height));
    out.append(")");
    return out;
}

} // namespace zel
