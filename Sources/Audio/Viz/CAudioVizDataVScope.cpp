/*
 * Streams, copies and lays out square grids that share one flat cell array. The public `gridSizes`
 * are the input; `layoutGrids` checks them through `neededCells` and derives the private sizes and
 * pointers that the grid accessors use. `load` and `copyFrom` fill cells and sizes first and then
 * call `layoutGrids(false)`, which only accepts cells that fit. After a change to the sizes or the
 * cell storage the layout must be rebuilt, since the pointers refer directly into `cells`.
 */
#include "Audio/Viz/CAudioVizDataVScope.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cstring>

namespace zel {

CError* CAudioVizDataVScope::save(COutputStream& out) const
{
    CError* error = saveBase(out);
    error = error ? error : out.writeU32(uint32_t(cells.count()));
    // An empty array is written as its count alone, and `load` likewise skips the block read for a
    // count of 0.
    if (error == nullptr && cells.count() > 0)
        error = out.write(cells.data(), cells.count() * int32_t(sizeof(uint32_t)));
    error = error ? error : out.writeU32(uint32_t(gridSizes.count()));
    if (error == nullptr && gridSizes.count() > 0)
        error = out.write(gridSizes.data(), gridSizes.count() * int32_t(sizeof(int32_t)));
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioVizDataVScope::load(CInputStream& in)
{
    cells = CArray<uint32_t, kInlineCells>();
    gridSizes.clear();
    // The old grid pointers refer to the cells just replaced, so they go before any read can fail
    // and return early.
    layoutSizes_.clear();
    gridCells_.clear();
    int32_t n = 0;
    int32_t m = 0;
    CError* error = loadBase(in);
    error = error ? error : readArrayCount(in, sizeof(uint32_t), n);
    if (error == nullptr && n > 0) {
        cells.setCapacity(n);
        cells.resize(n);
        error = in.read(cells.data(), n * int32_t(sizeof(uint32_t)));
    }
    error = error ? error : readArrayCount(in, sizeof(int32_t), m);
    if (error == nullptr && m > 0) {
        gridSizes.resize(m);
        error = in.read(gridSizes.data(), m * int32_t(sizeof(int32_t)));
    }
    if (error)
        return CError::add(error, ZEL_HERE);
    if (!layoutGrids(false)) {
        // Computed again only to pick the message: -1 means unusable sizes, anything else a
        // mismatch. Sizes 2 and 3 with 12 stored cells report 13 needed, 12 held.
        const int64_t needed = neededCells();
        if (needed < 0)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CAudioVizDataVScope_load_BadSize Invalid visualisation grid sizes (a size is "
                               "negative or the grids need more than %1 cells).",
                               CString::fromInt64(kMaxArrayCount));
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioVizDataVScope_load_CellCount Visualisation grids need %1 cells, the record "
                           "holds %2.",
                           CString::fromInt64(needed), CString::fromInt64(n));
    }
    return nullptr;
}

void CAudioVizDataVScope::copyFrom(const CAudioVizDataVScope& other)
{
    copyBase(other);
    cells = CArray<uint32_t, kInlineCells>();
    if (other.cells.count() > 0) {
        cells.setCapacity(other.cells.count());
        cells.resize(other.cells.count());
        std::memcpy(cells.data(), other.cells.data(), size_t(other.cells.count()) * sizeof(uint32_t));
    }
    gridSizes = other.gridSizes;
    // Pointers cannot be copied, as they would refer to the other record's cells. If the other
    // record's sizes and cells disagree, the copy has no grids either.
    layoutGrids(false);
}

int64_t CAudioVizDataVScope::neededCells() const
{
    int64_t total = 0;
    for (int32_t size : gridSizes) {
        if (size < 0)
            return -1;
        // Widened before multiplying: 46341 squared is 2147488281, already past the 32-bit signed
        // range. Checking the total after each grid keeps the 64-bit sum from overflowing, however
        // many sizes follow.
        total += int64_t(size) * size;
        if (total > int64_t(kMaxArrayCount))
            return -1;
    }
    return total;
}

bool CAudioVizDataVScope::layoutGrids(bool reallocate)
{
    layoutSizes_.clear();
    gridCells_.clear();
    const int64_t needed = neededCells();
    if (needed < 0)
        return false;
    if (reallocate) {
        cells = CArray<uint32_t, kInlineCells>();
        if (needed > 0) {
            cells.setCapacity(int32_t(needed));
            cells.resize(int32_t(needed));
            std::memset(cells.data(), 0, size_t(needed) * sizeof(uint32_t));
        }
    } else if (needed != cells.count()) {
        return false;
    }
    layoutSizes_ = gridSizes;
    int64_t first = 0;
    for (int32_t size : gridSizes) {
        // With sizes 2 and 3, grid 0 starts at cell 0 and grid 1 at cell 4. A size of 0 still gets
        // an entry, so grid indices match `gridSizes`.
        gridCells_.add(cells.data() + first);
        first += int64_t(size) * size;
    }
    return true;
}

} // namespace zel
