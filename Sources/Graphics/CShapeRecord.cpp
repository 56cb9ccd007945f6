/*
 * Maps a record and a style to one drawer: edges are tested first, so a filled body matters only
 * for aliased shapes, where it overrides the layout.
 */
#include "Graphics/CShapeRecord.h"

namespace zel {

CLinearBitmapDC::CShapeRecord::Drawer CLinearBitmapDC::CShapeRecord::drawerFor(const CShapeRecord& record,
                                                                               const CStyle& style)
{
    const bool perColumn = style.layout == CStyle::Layout::PerColumn;
    if (record.count <= 1)
        return &CLinearBitmapDC::drawNothing;
    if (style.edges == CStyle::Edges::Aliased) {
        if (style.body == CStyle::Body::Filled)
            return &CLinearBitmapDC::fillCurve;
        return perColumn ? &CLinearBitmapDC::drawCurve : &CLinearBitmapDC::drawPolyline;
    }
    // Tested after the aliased branch has returned, so aliased shapes draw without a brush.
    if (record.brush == nullptr)
        return &CLinearBitmapDC::drawNothing;
    return perColumn ? &CLinearBitmapDC::strokeCurve : &CLinearBitmapDC::strokePolyline;
}

} // namespace zel
