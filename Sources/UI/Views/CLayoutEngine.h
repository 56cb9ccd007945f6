#pragma once
// Main thread only; nothing is locked.
//
// The formula engine of one view tree. Every layout quantity is a numeric
// variable that is either a constant or the result of a short postfix program
// over pooled constants and other variables. A real change of a value
// re-evaluates at once, depth first, every variable whose program reads it,
// and queues the view area owning each changed variable for an area update.
//
// Variable i lives in page i / 2048 at slot i % 2048; pages are only added,
// never moved or released while the engine lives, so view areas keep direct
// pointers to their values. Evaluation runs on a fixed stack and allocates
// nothing; programs up to 12 words and up to 3 dependants stay inside the
// record.
//
// Besides the variables the engine keeps four pending lists of view areas
// (structure, measure, repaint, area update) that the layout driver and the
// window renderer take whole.

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CViewArea;

// The words of a program. CONST and VAR take one operand word (a pool index,
// a variable index); any other word that is no opcode is skipped.
enum class LayoutOp : uint32_t {
    CONST = 0, // push pool entry
    DIV = 1,   // a / b
    GDIV = 2,  // a, b, c: a / b for finite non-zero b, else c
    HALF = 3,  // top * 0.5
    FLOOR = 4,
    MAX = 5,
    MAXN = 6, // count n on top: the maximum of the n values below, from -1e20
    MIN = 7,
    CLAMP = 8, // x, lo, hi: min(max(lo, x), hi)
    SUB = 9,
    MUL = 10,
    ADD = 11,
    ROUND = 12, // half away from zero
    VAR = 13,   // push a variable's value
};

// How a stored program runs. Every form but Checked belongs to a program
// that can neither fault nor end with other than one value (it stays so:
// records and constants are only ever added), so it runs without the word
// loop's checks; the common shapes run without the word loop at all.
enum class LayoutProgramForm : uint8_t {
    Checked,       // the word loop with every check
    Words,         // the word loop without checks
    Copy,          // VAR x
    ScaledLength,  // CONST c, VAR s, MUL [, ROUND]
    ClampedLength, // CONST c, VAR s, MUL, VAR lo, VAR hi, CLAMP [, ROUND]
};

using CLayoutProgram = CArray<uint32_t, 12>;
using CAreaList = CArray<CViewArea*, 8>;

struct CLayoutVariable {
    static constexpr int kInlineDependants = 3;
    double value = 0.0;
    CViewArea* owner = nullptr;
    CLayoutProgram program;                        // empty for a constant
    int32_t nextFree = -1;                         // free-list link
    LayoutProgramForm form = LayoutProgramForm::Checked; // of the program as `setProgram` stored it
    CArray<int32_t, kInlineDependants> dependants; // readers of this variable, link order
};

class CLayoutEngine {
public:
    static constexpr int32_t kPageSize = 2048;
    static constexpr int32_t kPageShift = 11;
    static constexpr int32_t kStackSize = 256;
    // A value assigned at this propagation depth or deeper is dropped.
    static constexpr int32_t kMaxLevel = 201;
    static constexpr double kChangeEpsilon = 2.2204461e-16;
    static constexpr double kConstantTolerance = 0.0001;
    static constexpr double kMaxnFloor = -1e20;

    enum class PendingList { Structure, Measure, Repaint, AreaUpdate };

    // What running a program gave.
    enum class EvalResult {
        Value,     // exactly one value left: it is the result
        NoValue,   // none or several values left: nothing is assigned
        Malformed, // the program would read or write outside the evaluator
    };

    CLayoutEngine() = default;
    ~CLayoutEngine();
    CLayoutEngine(const CLayoutEngine&) = delete;
    CLayoutEngine& operator=(const CLayoutEngine&) = delete;

    // True when `v` really differs from `u`:
    // abs(v - u) > (abs(v) + abs(u)) * 2.2204461e-16.
    static bool isChange(double v, double u)
    {
        const double d = v - u;
        return (d < 0 ? -d : d) > ((v < 0 ? -v : v) + (u < 0 ? -u : u)) * kChangeEpsilon;
    }

    int32_t allocVariable(CViewArea* owner, CLayoutVariable** record = nullptr);
    void freeVariable(int32_t index);
    void setValue(int32_t index, double value);
    void setProgram(int32_t index, const uint32_t* words, int32_t count);
    void setProgram(int32_t index, const CLayoutProgram& program)
    {
        setProgram(index, program.data(), program.count());
    }
    void clearProgram(int32_t index);
    int32_t addConstant(double value);

    void evaluate(int32_t index, int32_t level);
    void assign(int32_t index, int32_t level, double value);
    // Runs a program without assigning; `result` is set for Value. `fault`
    // (optional) receives a short reason for Malformed.
    EvalResult run(const uint32_t* words, int32_t count, double& result, const char** fault = nullptr) const;

    // Null for an index outside the records made so far.
    CLayoutVariable* variable(int32_t index)
    {
        return uint32_t(index) < made_ ? slot(uint32_t(index)) : nullptr;
    }
    const CLayoutVariable* variable(int32_t index) const
    {
        return uint32_t(index) < made_ ? slot(uint32_t(index)) : nullptr;
    }
    double value(int32_t index) const
    {
        const CLayoutVariable* v = variable(index);
        return v ? v->value : 0.0;
    }
    // Programs run since the engine was made (each evaluation of a variable).
    uint64_t evaluationCount() const { return evaluations_; }
    double constant(int32_t poolIndex) const { return pool_[poolIndex]; }
    int32_t constantCount() const { return pool_.count(); }
    uint32_t recordCapacity() const { return capacity_; }
    // Records made so far: a page's records are made as they are first
    // handed out, in index order, so that a page is touched only as far as
    // it is used. Those beyond are free and read as absent.
    uint32_t recordsMade() const { return made_; }
    uint32_t pageCount() const { return pageCount_; }
    // The next record handed out; -1 when a page must be added first. The
    // free list runs through the freed records and then, from `recordsMade`,
    // through the records not made yet, in index order.
    int32_t freeHead() const { return freeHead_; }

    void queueStructure(CViewArea* area) { queue(PendingList::Structure, area); }
    void queueMeasure(CViewArea* area) { queue(PendingList::Measure, area); }
    void queueRepaint(CViewArea* area) { queue(PendingList::Repaint, area); }
    void queueAreaUpdate(CViewArea* area) { queue(PendingList::AreaUpdate, area); }
    void queue(PendingList which, CViewArea* area);
    // Removes the area from each of the four current lists.
    void removeArea(CViewArea* area);
    // The current list (null before the first insertion).
    const CAreaList* list(PendingList which) const { return lists_[int(which)]; }
    // Takes the current list off the engine; the next insertion starts a new
    // one. The caller owns it and gives it back with `releaseList`. The areas
    // in a taken list are no longer queued: the driver marks them itself.
    CAreaList* takeList(PendingList which);
    static void releaseList(CAreaList* list);

    // What the layout driver keeps between its nested runs on this tree.
    struct DriverState {
        int32_t depth = 0;            // runs in progress, nested
        bool unsettledLogged = false; // "did not settle" written in this call
    };
    DriverState& driverState() { return driverState_; }

private:
    void linkDependants(int32_t index);
    void unlinkDependants(int32_t index);
    void addPage();
    void logMalformed(int32_t index, const char* fault) const;
    bool runScaledLength(const uint32_t* words, int32_t count, double& result) const;
    void assignRecord(CLayoutVariable* v, int32_t level, double value);
    void evaluateDependants(const CLayoutVariable* v, int32_t level);
    // The word loop with every check; `maxn` (optional) is set when a MAXN
    // ran.
    EvalResult runChecked(const uint32_t* words, int32_t count, double& result, const char** fault,
                          bool* maxn) const;
    bool isWellFormed(const uint32_t* words, int32_t count) const;
    LayoutProgramForm formOf(const uint32_t* words, int32_t count) const;
    // The value of a record whose index is known to be inside the records.
    double valueAt(uint32_t index) const { return slot(index)->value; }
    // The place of record `index` in its page, made or not (below the
    // capacity).
    CLayoutVariable* slot(uint32_t index) const { return &pages_[int32_t(index >> kPageShift)][index & (kPageSize - 1)]; }
    // The value of a well-formed program.
    double runWellFormed(const uint32_t* words, int32_t count) const;
    // Adds an area not yet in the list.
    void append(PendingList which, CViewArea* area);

    CArray<double, 8> pool_;
    int32_t freeHead_ = -1;
    CAreaList* lists_[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t capacity_ = 0;
    uint32_t made_ = 0; // the records below are made; the rest of the last page is not
    uint32_t pageCount_ = 0;
    CArray<CLayoutVariable*, 8> pages_;
    uint64_t evaluations_ = 0;
    DriverState driverState_;
};

} // namespace zel
