#pragma once
// "audio:fltgen-array" and "audio:fltgen-array-item": a table of generators
// by index, from which a filter module picks its generator by the value of
// its "index" parameter.
//
// Main thread: built while the product data is loaded.
// Audio thread: `getGen` only reads the table.

#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CAudioFilterGen;
class CAudioFilterGenArrayItem;

class CAudioFilterGenArray : public CObject {
public:
    // Items above it are refused: the table holds a slot for every index up
    // to the largest.
    static constexpr int32_t kMaxIndex = 65535;

    CAudioFilterGenArray() = default;
    ~CAudioFilterGenArray() override;

    // Puts every child item with an index of 0 or more into slot index (a
    // later item with the same index replaces an earlier one); items with a
    // negative index are ignored; an index above kMaxIndex fails.
    CError* initChilds() override;

    // The generator of slot i; null when i is outside the table or the slot
    // holds no item.
    CAudioFilterGen* getGen(int32_t i) const;
    int32_t slotCount() const { return items_.count(); }

    static CObject* create() { return new CAudioFilterGenArray(); }

private:
    CArray<CAudioFilterGenArrayItem*, 8> items_;
};

class CAudioFilterGenArrayItem : public CObject {
public:
    CAudioFilterGenArrayItem() = default;
    ~CAudioFilterGenArrayItem() override;

    // Needs a generator array as parent; resolves "fltgen" (required) and
    // reads "index" (0 when absent).
    CError* init() override;

    CAudioFilterGen* getGen() const { return gen_; }
    int32_t getIndex() const { return index_; }

    static CObject* create() { return new CAudioFilterGenArrayItem(); }

private:
    CAudioFilterGen* gen_ = nullptr; // not owned: it belongs to its own parent
    int32_t index_ = 0;
};

} // namespace zel
