#pragma once
// Main thread only (a plain value; no shared state).
//
// A printf-style number format from product data, for one double. Only a
// format with exactly one floating conversion (f, F, e, E, g, G, a, A;
// flags, a width and a precision allowed, no "*", no length other than
// "l") and any number of "%%" is used: anything else would read arguments
// that are not there. Output is cut at kMaxLength characters.

#include "Core/CString.h"

namespace zel {

class CNumberFormat {
public:
    static constexpr int kMaxLength = 127;

    // Takes the format; false when it is not usable (it then formats every
    // value as the empty text).
    bool set(const CString& format);
    bool isValid() const { return valid_; }
    CString format(double value) const;

    // Whether `format` holds exactly one floating conversion and nothing
    // else that printf would take an argument for.
    static bool isSafe(const std::string& format);

private:
    std::string format_;
    bool valid_ = false;
};

} // namespace zel
