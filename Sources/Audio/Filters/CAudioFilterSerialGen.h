#pragma once
// "audio:fltgen-serial" and "audio:fltgen-serial-item": a generator that
// appends the stages of several generators one after the other, each item
// with its inputs scaled: value'[j] = pow(value[j], e[j]) m[j], by position
// in the module's input list (a missing multiplier or exponent is 1.0).
//
// Main thread: built while the product data is loaded.
// Audio thread: `generate` as for every generator; the scaled value list
// lives in eight inline slots and is allocated (pooled) only for more inputs.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CAudioFilterSerialGenItem;

class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    // Chains inside chains deeper than this fail to initialise.
    static constexpr int kMaxNesting = 32;

    CAudioFilterSerialGen() = default;
    ~CAudioFilterSerialGen() override;

    // Collects the child items in child order. A chain that contains itself
    // (through its items, directly or further down) would recurse without
    // end when generating: it fails.
    CError* initChilds() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    const CArray<CAudioFilterSerialGenItem*, 8>& getItems() const { return items_; }

    static CObject* create() { return new CAudioFilterSerialGen(); }

private:
    // Whether `chain` (or a chain below it) holds an item of this chain.
    bool leadsBack(const CAudioFilterSerialGen* chain, int depth, bool& tooDeep) const;

    CArray<CAudioFilterSerialGenItem*, 8> items_;
};

class CAudioFilterSerialGenItem : public CObject {
public:
    CAudioFilterSerialGenItem() = default;
    ~CAudioFilterSerialGenItem() override;

    // Resolves "fltgen" (required); reads "adjust" into the multipliers and
    // "adjust-pow" into the exponents ("," between numbers, 1.0 for a piece
    // that is not a number).
    CError* init() override;

    CAudioFilterGen* getGen() const { return gen_; }
    const CArray<double, 8>& getMultipliers() const { return multipliers_; }
    const CArray<double, 8>& getExponents() const { return exponents_; }

    // The item's value j from the input value j.
    double adjust(int32_t j, double value) const;

    static CObject* create() { return new CAudioFilterSerialGenItem(); }

private:
    CAudioFilterGen* gen_ = nullptr; // not owned
    CArray<double, 8> multipliers_;
    CArray<double, 8> exponents_;
};

} // namespace zel
