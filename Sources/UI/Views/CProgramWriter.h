#pragma once
// Main thread only, like the layout engine.
//
// Emits the words of a layout program in formula order: operands left to
// right, each operation after its operands. Constants go through the
// engine's pool; variables are named by the area they belong to.

#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <cstdint>

namespace zel {

class CProgramWriter {
public:
    CProgramWriter(CLayoutEngine& engine, const CViewArea& area) : engine_(engine), area_(area) {}

    // VAR of a variable of the writer's area, of another area, or by index.
    CProgramWriter& var(CViewArea::Var v) { return varIndex(area_.variableIndex(v)); }
    CProgramWriter& var(const CViewArea& other, CViewArea::Var v) { return varIndex(other.variableIndex(v)); }
    CProgramWriter& varIndex(int32_t index)
    {
        words_.add(uint32_t(LayoutOp::VAR));
        words_.add(uint32_t(index));
        return *this;
    }
    CProgramWriter& constant(double value) { return constantIndex(engine_.addConstant(value)); }
    CProgramWriter& constantIndex(int32_t poolIndex)
    {
        words_.add(uint32_t(LayoutOp::CONST));
        words_.add(uint32_t(poolIndex));
        return *this;
    }
    CProgramWriter& op(LayoutOp o)
    {
        words_.add(uint32_t(o));
        return *this;
    }
    // The words of another program, as they are.
    CProgramWriter& append(const CLayoutProgram& program)
    {
        for (uint32_t word : program)
            words_.add(word);
        return *this;
    }
    // x [ * f ], left out when f counts as 1.
    CProgramWriter& timesUnlessOne(double f)
    {
        if (!countsAsOne(f))
            constant(f).op(LayoutOp::MUL);
        return *this;
    }
    static bool countsAsOne(double f)
    {
        return std::fabs(f - 1.0) <= std::fabs(f) * CLayoutEngine::kChangeEpsilon + CLayoutEngine::kChangeEpsilon;
    }

    void clear() { words_.clear(); }
    bool isEmpty() const { return words_.isEmpty(); }
    const CLayoutProgram& words() const { return words_; }
    CLayoutProgram& words() { return words_; }
    // Installs the words as the program of a variable of the writer's area.
    void installAs(CViewArea::Var v) const { engine_.setProgram(area_.variableIndex(v), words_); }

private:
    CLayoutEngine& engine_;
    const CViewArea& area_;
    CLayoutProgram words_;
};

} // namespace zel
