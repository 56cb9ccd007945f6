#pragma once
// Layout-engine programs written in the tests as formulas, word by word:
//   LayoutWords(engine).c(1).c(0).op(LayoutOp::DIV).words
// c(v) is CONST with v's pool index, v(i) is VAR i, raw(w) any word.

#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"

#include <cstdint>
#include <vector>

namespace zel::test {

struct LayoutWords {
    explicit LayoutWords(CLayoutEngine& engine, const CViewArea* area = nullptr) : e(engine), a(area) {}
    LayoutWords& c(double value)
    {
        words.push_back(uint32_t(LayoutOp::CONST));
        words.push_back(uint32_t(e.addConstant(value)));
        return *this;
    }
    LayoutWords& v(int32_t index)
    {
        words.push_back(uint32_t(LayoutOp::VAR));
        words.push_back(uint32_t(index));
        return *this;
    }
    // VAR of a variable of the area given at construction
    LayoutWords& v(CViewArea::Var var) { return v(a->variableIndex(var)); }
    LayoutWords& op(LayoutOp o) { return raw(uint32_t(o)); }
    LayoutWords& raw(uint32_t word)
    {
        words.push_back(word);
        return *this;
    }

    CLayoutEngine& e;
    const CViewArea* a;
    std::vector<uint32_t> words;
};

} // namespace zel::test
