// The sector map's debug text and its check for views that are gone.

#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"

#include <cstdio>

namespace zel {

namespace {

CString pixelRectText(const CPixelRect& r)
{
    // With 32-bit ints the longest text is four numbers of 11 characters, 8 of punctuation and the
    // end mark, 53 in all, so 96 leaves room.
    char text[96];
    std::snprintf(text, sizeof text, "(%d %d; %d x %d)", r.x, r.y, r.width, r.height);
    return CString(text);
}

// The view's name in its parent, or its address when it has none.
CString viewLabel(const CView* view)
{
    // Asked before getName, because the name of a view that is gone can no longer be read; the
    // pointer itself is still printed.
    if (!CView::isLive(view)) {
        char text[48];
        std::snprintf(text, sizeof text, "<gone %p>", static_cast<const void*>(view));
        return CString(text);
    }
    CString name = view->getName();
    if (!name.isEmpty())
        return name;
    char text[32];
    std::snprintf(text, sizeof text, "<%p>", static_cast<const void*>(view));
    return CString(text);
}

} // namespace

// Only numbers of bounded length go through the fixed line buffer. View names and formatted
// rectangles are appended straight to the result, so a long name is not cut.
CString CSectorMap::dump() const
{
    char line[192];
    std::snprintf(line, sizeof line, "sector map %d x %d cells of %d x %d, scale %.4g, unit %d, window %d x %d\n",
                  columns_, rows_, cellWidth_, cellHeight_, scale_, gridUnit_, windowDC_.tile.width,
                  windowDC_.tile.height);
    CString out(line);
    out.append("dirty ");
    out.append(formatRect(dirtyRect_));
    out.append(", cells");
    if (dirtyCells_.isEmpty())
        out.append(" none");
    for (auto& entry : dirtyCells_) {
        // One key holds both numbers, the low 16 bits printed first: 0x00020005 comes out as 5,2.
        std::snprintf(line, sizeof line, " %d,%d", entry.key & 0xFFFF, entry.key >> 16);
        out.append(line);
    }
    out.append("\n");
    for (const CCell* cell : cells_) {
        std::snprintf(line, sizeof line, "cell %d,%d ", cell->column, cell->row);
        out.append(line);
        out.append(pixelRectText(cell->windowRect));
        std::snprintf(line, sizeof line, " size %d x %d", cell->localRect.width, cell->localRect.height);
        out.append(line);
        // Membership in dirtyCells_ decides, so the rectangle of a cell not listed there is left
        // out whatever it holds.
        if (dirtyCells_.contains(cell->key())) {
            out.append(" dirty ");
            out.append(formatRect(cell->dirtyRect));
        }
        out.append("\n");
        for (auto& entry : cell->views) {
            std::snprintf(line, sizeof line, "  z %d:", entry.key);
            out.append(line);
            for (const CView* view : entry.value) {
                out.append(" ");
                out.append(viewLabel(view));
            }
            out.append("\n");
        }
    }
    return out;
}

// Returns the place of the first listed view that is gone, such as "cell 3,1 z 10", and an empty
// string when there is none or when the build does not track views. The place is given instead of
// a name because the view can no longer be asked for one.
CString CSectorMap::findDestroyedView() const
{
    if constexpr (CView::kTrackLiveViews) {
        for (const CCell* cell : cells_) {
            for (auto& entry : cell->views) {
                for (const CView* view : entry.value) {
                    if (CView::isLive(view))
                        continue;
                    char text[64];
                    std::snprintf(text, sizeof text, "cell %d,%d z %d", cell->column, cell->row, entry.key);
                    return CString(text);
                }
            }
        }
    }
    return CString();
}

} // namespace zel
