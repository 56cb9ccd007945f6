#pragma once
// Main thread only.
//
// The compact size of a view drawn from one image: "compact-width" and
// "compact-height" set to the size of image `offset` of the range in
// effect at scale 1 (pictures, the slider's handle).

#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

inline CError* setImageCompactSize(CView& view, int32_t offset)
{
    double width = 0.0, height = 0.0;
    view.getImageSize(offset, /*useRange=*/true, /*withPixelScale=*/false, width, height);
    if (CError* err = view.setAttributeDouble(CString("compact-width"), width))
        return CError::add(err, ZEL_HERE, view.getFullName());
    if (CError* err = view.setAttributeDouble(CString("compact-height"), height))
        return CError::add(err, ZEL_HERE, view.getFullName());
    return nullptr;
}

} // namespace zel
