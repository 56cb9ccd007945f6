#pragma once
// Any thread, one owner at a time (CAudioVizData.h).
//
// Square grids of 32-bit cells; no module of this product produces one.
// Grid i is size_i x size_i cells; the grids lie one after another in the
// cell array, grid 0 first, so the cell count is the sum of the squared
// sizes. Payload: base fields, [u32 n][n x u32 cells][u32 m][m x i32 sizes].
//
//   CAudioVizDataVScope v;
//   v.gridSizes.add(2); v.gridSizes.add(3);
//   v.layoutGrids(true);     // 13 zeroed cells, grid(1) == &v.cells[4]

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CArray.h"

namespace zel {

class CAudioVizDataVScope : public CAudioVizData {
public:
    static constexpr int32_t kInlineCells = 16;
    static constexpr int32_t kInlineGrids = 16;

    CAudioVizDataVScope() : CAudioVizData(CAudioVizKind::vscope) {}

    CError* save(COutputStream& out) const override;
    // Frees the previous cells first. Fails, leaving the record without grid
    // pointers, when a size is negative or the cell count differs from the
    // sum of the squared sizes, so that no grid reaches past the cells.
    CError* load(CInputStream& in) override;
    void copyFrom(const CAudioVizDataVScope& other);

    // Mirrors the grid sizes and points each grid at its first cell. With
    // `reallocate` the cells are first replaced by exactly as many as the
    // grids need, zeroed. False (and no grid pointers) when a size is
    // negative or the cells do not match the sizes.
    bool layoutGrids(bool reallocate);
    // The number of cells the grid sizes need, or -1 when a size is negative
    // or the total is beyond kMaxArrayCount.
    int64_t neededCells() const;
    int32_t gridCount() const { return gridCells_.count(); }
    // The first cell of grid i (after `layoutGrids`).
    uint32_t* grid(int32_t i) const { return gridCells_[i]; }
    int32_t gridSize(int32_t i) const { return layoutSizes_[i]; }

    CArray<uint32_t, kInlineCells> cells;
    CArray<int32_t, kInlineGrids> gridSizes;

private:
    // Rebuilt by layoutGrids, never serialised.
    CArray<int32_t, kInlineGrids> layoutSizes_;
    CArray<uint32_t*, kInlineGrids> gridCells_;
};

} // namespace zel
