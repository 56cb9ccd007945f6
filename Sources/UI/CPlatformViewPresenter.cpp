/*
 * Copies a drawing tile field by field into the windowing interface's cell and presents it in the
 * view, through the given interface or else the process-wide one.
 */
#include "UI/CPlatformViewPresenter.h"

#include "Platform/CPlatformUI.h"

namespace zel {

void CPlatformViewPresenter::present(const CTilePresentation& tile)
{
    auto rect = [](const CPixelRect& r) { return CUIPixelRect{r.x, r.y, r.width, r.height}; };
    CCellPresentation cell;
    cell.pixels = tile.pixels;
    cell.width = tile.width;
    cell.height = tile.height;
    cell.stride = tile.stride;
    cell.source = rect(tile.source);
    cell.destination = rect(tile.destination);
    // Any mode other than Scaled is shown as AtPoint.
    cell.mode = tile.mode == CTilePresentation::Mode::Scaled ? CCellPresentation::Mode::Scaled
                                                             : CCellPresentation::Mode::AtPoint;
    (ui_ != nullptr ? *ui_ : CPlatformUI::instance()).presentCell(view_, cell);
}

} // namespace zel
