/*
 * Parses the stored scale text and replaces a value that sizes could not sensibly be divided by
 * with 1.0.
 */
#include "Core/UIScaleSetting.h"

#include "Core/CAppData.h"
#include "Core/CString.h"

#include <cmath>

namespace zel {

double readStoredUIScale()
{
    bool ok = false;
    const double scale = CAppData::readString(CAppData::local(), CString(kUIScaleRecord), CString("1.0")).toDouble(&ok);
    return ok && std::isfinite(scale) && scale > 0.0 ? scale : 1.0; // sizes are divided by it
}

} // namespace zel
