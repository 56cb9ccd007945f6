#pragma once
// Filter-coefficient generators: objects of the product data that turn the
// current values of a few named inputs (frequency, gain, bandwidth, ...) and
// the sample rate into filter stages. A filter module picks a generator from
// a generator array and asks it to append its stages whenever it rebuilds its
// filter; it knows no filter design itself.
//
// Main thread: generators are created and initialised with the product data
// and do not change afterwards.
// Audio thread: `generate` may run on several instances' audio threads at
// once (the generators live in the shared tree); it reads only the
// generator's fixed fields, allocates only stage records from the pooled
// allocator (a biquad's coefficients fit the records' inline lists) and
// takes no lock.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CDCDAWContext;
struct CDCDAWOpSet;

// One filter stage. An IIR stage holds b0/a0, b1/a0, b2/a0 in its numerator
// list and a1/a0, a2/a0 in its denominator list (first order: b0, b1 and a1;
// half band: the two allpass coefficient lists), with the op set of its kind
// when the generator was given a VORUD context. An FIR stage has no op set,
// the impulse response in its numerator list and an empty denominator list.
struct CAudioFilterStage : public CZelMemAllocator {
    const CDCDAWOpSet* opSet = nullptr;
    CArray<double, 8> numerator;
    CArray<double, 8> denominator;
    // A pooled coefficient block a module attaches (empty from the
    // generator); the stage list releases it with the stage.
    double* coeffBlock = nullptr;
    uint32_t coeffCount = 0;
};

// The stages of one generation, owned by the calling module.
class CAudioFilterStageList {
public:
    CAudioFilterStageList() = default;
    CAudioFilterStageList(const CAudioFilterStageList&) = delete;
    CAudioFilterStageList& operator=(const CAudioFilterStageList&) = delete;
    ~CAudioFilterStageList() { clear(); }

    // A new zeroed stage at the end.
    CAudioFilterStage* append();
    // Frees every stage (and its coefficient block); the latency stays.
    void clear();
    // Frees the last stage (a generator that finds its design unusable after
    // filling the stage in place).
    void removeLast();

    int32_t count() const { return stages_.count(); }
    CAudioFilterStage* operator[](int32_t i) const { return stages_[i]; }

    // Samples of delay the stages add (FIR stages); the module sets it to 0
    // before generating.
    uint32_t latency = 0;

private:
    static void destroy(CAudioFilterStage* stage);

    CArray<CAudioFilterStage*, 8> stages_;
};

// Appends the pieces of a text separated by "," (empty pieces skipped) as
// decimal numbers, `unparsable` for a piece that is not a number; returns the
// number of pieces.
int32_t appendNumberList(const CString& text, CArray<double, 8>& out, double unparsable);

using CAudioFilterInputNames = CTreeMap<CString, int32_t>;

// The inputs a module hands to `generate`.
struct CAudioFilterGenInputs {
    const CAudioFilterInputNames* names = nullptr; // name -> index into values
    int32_t count = 0;
    const double* values = nullptr;
    const void* extra = nullptr; // passed on unchanged by serial chains; read by no generator

    // The value of a named input; false when the name is absent or its index
    // is outside the value list.
    bool find(const char* name, double& value) const;
};

// The coefficients of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)
// as a design yields them.
struct CAudioFilterBiquad {
    double b0, b1, b2, a0, a1, a2;
};

class CAudioFilterGen : public CObject {
public:
    CAudioFilterGen() = default;
    ~CAudioFilterGen() override;

    // Appends zero or more stages at the end of `stages` (never touching
    // earlier ones). A missing input, or a design condition such as a
    // frequency above half the sample rate, appends nothing. `context` may be
    // null: the stages then have no op set.
    virtual void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                          double sampleRate);

protected:
    // Reads the attribute "type" (0 when absent) for a generator of
    // `typeCount` types; a type outside 0 .. typeCount - 1 fails with
    // `invalidMessage`, whose %1 is the attribute's text.
    CError* readType(int32_t typeCount, const char* invalidMessage, int32_t& type);

    // Appends a stage with these coefficient lists and, with a context, the
    // op set registered under `key` in its filter workspace (`set` registers
    // it when the key has none yet). A coefficient that is not finite (a
    // design that divided by zero or overflowed) must never reach a filter:
    // then nothing is appended and the result is null.
    static CAudioFilterStage* appendStage(CAudioFilterStageList& stages, CDCDAWContext* context, uint32_t key,
                                          const CDCDAWOpSet* set, const double* numerator, int32_t numeratorCount,
                                          const double* denominator, int32_t denominatorCount);

    // A biquad stage from unnormalised coefficients: the lists hold them
    // divided by a0 (see appendStage).
    static CAudioFilterStage* appendBiquad(CAudioFilterStageList& stages, CDCDAWContext* context, uint32_t key,
                                           const CDCDAWOpSet& set, const CAudioFilterBiquad& c);

    static bool allFinite(const CArray<double, 8>& values) { return allFinite(values.data(), values.count()); }
    static bool allFinite(const double* values, int32_t count);

    // Looks up the named inputs in order; false at the first one that is
    // missing.
    template<int N>
    static bool findInputs(const CAudioFilterGenInputs& inputs, const char* const (&names)[N], double (&values)[N])
    {
        for (int i = 0; i < N; ++i)
            if (!inputs.find(names[i], values[i]))
                return false;
        return true;
    }
};

// "audio:fltgen-bypass": appends nothing; a module without stages passes its
// input through.
class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    static CObject* create() { return new CAudioFilterBypassGen(); }
};

} // namespace zel
