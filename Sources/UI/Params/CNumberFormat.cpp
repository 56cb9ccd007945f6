#include "UI/Params/CNumberFormat.h"

#include <cstdio>
#include <cstring>

namespace zel {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Moves `i` past a run of digits.
void skipDigits(const std::string& text, size_t& i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
}

} // namespace

bool CNumberFormat::isSafe(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        skipDigits(format, i);
        if (i < format.size() && format[i] == '.') {
            ++i;
            skipDigits(format, i);
        }
        if (i < format.size() && format[i] == 'l')
            ++i;
        if (i >= format.size() || std::strchr("fFeEgGaA", format[i]) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

bool CNumberFormat::set(const CString& format)
{
    // Product data texts are UTF-8; a wide one is narrowed on the way.
    format_ = format.toStdString();
    valid_ = isSafe(format_);
    return valid_;
}

CString CNumberFormat::format(double value) const
{
    if (!valid_)
        return CString();
    char buffer[kMaxLength + 1] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Checked by `isSafe`: one double conversion and nothing else.
    std::snprintf(buffer, sizeof buffer, format_.c_str(), value);
#pragma GCC diagnostic pop
    return CString::fromUtf8(buffer);
}

} // namespace zel
