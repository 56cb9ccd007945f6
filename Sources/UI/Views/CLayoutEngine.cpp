#include "UI/Views/CLayoutEngine.h"

#include "Core/CLog.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace zel {

namespace {

double roundHalfAwayFromZero(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

// CLAMP: min(max(lo, x), hi).
inline double clampLayout(double x, double lo, double hi)
{
    const double raised = lo > x ? lo : x;
    return raised < hi ? raised : hi;
}

// Whether `words[i]` carries an operand word.
bool takesOperand(uint32_t word)
{
    return word == uint32_t(LayoutOp::CONST) || word == uint32_t(LayoutOp::VAR);
}

// Removes the first occurrence of `value`; the others keep their order.
template<typename T, int N> void removeFirst(CArray<T, N>& array, const T& value)
{
    const int32_t at = array.indexOf(value);
    if (at >= 0)
        array.removeAt(at);
}

} // namespace

CLayoutEngine::~CLayoutEngine()
{
    for (int32_t p = pages_.count() - 1; p >= 0; --p) {
        CLayoutVariable* page = pages_[p];
        const uint32_t first = uint32_t(p) << kPageShift;
        const int32_t made = made_ > first ? int32_t(std::min<uint32_t>(made_ - first, kPageSize)) : 0;
        for (int32_t i = made - 1; i >= 0; --i)
            page[i].~CLayoutVariable();
        freeMem(page);
    }
    for (CAreaList*& list : lists_) {
        releaseList(list);
        list = nullptr;
    }
}

void CLayoutEngine::addPage()
{
    // Only called with every record made and handed out. The page's records
    // are made one by one as the free list reaches them: a window's engine
    // uses a few dozen of its 2048, and the page's memory stays untouched
    // beyond them.
    auto* page = static_cast<CLayoutVariable*>(allocMemChecked(sizeof(CLayoutVariable) * kPageSize));
    pages_.add(page);
    ++pageCount_;
    freeHead_ = int32_t(capacity_);
    capacity_ += kPageSize;
}

int32_t CLayoutEngine::allocVariable(CViewArea* owner, CLayoutVariable** record)
{
    if (freeHead_ == -1)
        addPage();
    const int32_t index = freeHead_;
    CLayoutVariable* v;
    if (uint32_t(index) >= made_) {
        // The first record not made yet: the free list goes on with the next.
        v = new (slot(uint32_t(index))) CLayoutVariable();
        ++made_;
        freeHead_ = made_ < capacity_ ? int32_t(made_) : -1;
    } else {
        v = variable(index);
        freeHead_ = v->nextFree;
    }
    v->value = 0.0;
    v->owner = owner;
    v->program.clear();
    v->dependants.clear();
    // The room inside the record is taken whole at once, so that the growth
    // rule (1, 2, 4, ...) does not leave it before it is full.
    if (v->program.capacity() < CLayoutProgram::kInline)
        v->program.reserve(CLayoutProgram::kInline);
    if (v->dependants.capacity() < CLayoutVariable::kInlineDependants)
        v->dependants.reserve(CLayoutVariable::kInlineDependants);
    v->nextFree = -1;
    if (record)
        *record = v;
    return index;
}

void CLayoutEngine::freeVariable(int32_t index)
{
    CLayoutVariable* v = variable(index);
    if (v == nullptr)
        return;
    // Every reader loses its program (its value stays). Its links to the
    // other variables it read go too, so that no list keeps an index that may
    // be handed out again.
    while (!v->dependants.isEmpty()) {
        const int32_t reader = v->dependants[0];
        if (reader != index && variable(reader) != nullptr)
            clearProgram(reader);
        if (!v->dependants.isEmpty() && v->dependants[0] == reader)
            v->dependants.removeAt(0);
    }
    unlinkDependants(index);
    v->program = CLayoutProgram();
    v->dependants = CArray<int32_t, CLayoutVariable::kInlineDependants>();
    v->value = 0.0;
    v->owner = nullptr;
    v->nextFree = freeHead_;
    freeHead_ = index;
}

namespace {

// Calls `fn` with every variable index a program reads (VAR operands); a
// final CONST or VAR without its operand ends the walk.
template<typename Fn> void forEachVarOperand(const CLayoutProgram& p, Fn fn)
{
    for (int32_t i = 0; i + 1 < p.count(); ++i) {
        if (!takesOperand(p[i]))
            continue;
        if (p[i] == uint32_t(LayoutOp::VAR))
            fn(int32_t(p[i + 1]));
        ++i;
    }
}

} // namespace

void CLayoutEngine::unlinkDependants(int32_t index)
{
    CLayoutVariable* v = variable(index);
    forEachVarOperand(v->program, [&](int32_t read) {
        if (CLayoutVariable* r = variable(read))
            removeFirst(r->dependants, index);
    });
    v->program.clear();
}

void CLayoutEngine::linkDependants(int32_t index)
{
    forEachVarOperand(variable(index)->program, [&](int32_t read) {
        CLayoutVariable* r = variable(read);
        if (r != nullptr && r->dependants.indexOf(index) < 0)
            r->dependants.add(index);
    });
}

void CLayoutEngine::setValue(int32_t index, double value)
{
    CLayoutVariable* v = variable(index);
    if (v == nullptr)
        return;
    unlinkDependants(index);
    if (!isChange(value, v->value))
        return;
    v->value = value;
    evaluateDependants(v, 0);
    if (v->owner)
        queueAreaUpdate(v->owner);
}

void CLayoutEngine::setProgram(int32_t index, const uint32_t* words, int32_t count)
{
    CLayoutVariable* v = variable(index);
    if (v == nullptr)
        return;
    CLayoutProgram& p = v->program;
    if (!p.isEmpty() && p.count() == count && std::memcmp(p.data(), words, size_t(count) * sizeof(uint32_t)) == 0)
        return;
    unlinkDependants(index);
    p.resize(count);
    if (count > 0)
        std::memcpy(p.data(), words, size_t(count) * sizeof(uint32_t));
    v->form = formOf(words, count);
    linkDependants(index);
    evaluate(index, 0);
}

void CLayoutEngine::clearProgram(int32_t index)
{
    if (variable(index) != nullptr)
        unlinkDependants(index);
}

int32_t CLayoutEngine::addConstant(double value)
{
    for (int32_t i = 0; i < pool_.count(); ++i) {
        const double c = pool_[i];
        if (std::fabs(c - value) <= (std::fabs(c) + std::fabs(value)) * kConstantTolerance)
            return i;
    }
    pool_.add(value);
    return pool_.count() - 1;
}

// Most programs are lengths that follow the pixel scale: CONST c, VAR s, MUL
// and an optional ROUND. They are computed here without the word loop, whose
// branch per word costs more than the arithmetic; the result is the same.
inline bool CLayoutEngine::runScaledLength(const uint32_t* w, int32_t count, double& result) const
{
    if (!(count == 5 || (count == 6 && w[5] == uint32_t(LayoutOp::ROUND))))
        return false;
    if (w[0] != uint32_t(LayoutOp::CONST) || w[2] != uint32_t(LayoutOp::VAR) || w[4] != uint32_t(LayoutOp::MUL))
        return false;
    const CLayoutVariable* scale = variable(int32_t(w[3]));
    if (w[1] >= uint32_t(pool_.count()) || scale == nullptr)
        return false; // the word loop reports it
    const double v = pool_[int32_t(w[1])] * scale->value;
    result = count == 6 ? roundHalfAwayFromZero(v) : v;
    return true;
}

LayoutProgramForm CLayoutEngine::formOf(const uint32_t* w, int32_t count) const
{
    if (!isWellFormed(w, count))
        return LayoutProgramForm::Checked;
    auto is = [w](int32_t i, LayoutOp op) { return w[i] == uint32_t(op); };
    if (count == 2 && is(0, LayoutOp::VAR))
        return LayoutProgramForm::Copy;
    const bool scaled = count >= 5 && is(0, LayoutOp::CONST) && is(2, LayoutOp::VAR) && is(4, LayoutOp::MUL);
    if (scaled && (count == 5 || (count == 6 && is(5, LayoutOp::ROUND))))
        return LayoutProgramForm::ScaledLength;
    if (scaled && count >= 10 && is(5, LayoutOp::VAR) && is(7, LayoutOp::VAR) && is(9, LayoutOp::CLAMP) &&
        (count == 10 || (count == 11 && is(10, LayoutOp::ROUND))))
        return LayoutProgramForm::ClampedLength;
    return LayoutProgramForm::Words;
}

namespace {

// Values each operation needs on the stack, and how many fewer it leaves
// (MAXN: besides its count).
constexpr int32_t kOperands[] = {0, 2, 3, 1, 1, 2, 1, 2, 3, 2, 2, 2, 1, 0};
constexpr int32_t kPops[] = {0, 1, 2, 0, 0, 1, 0, 1, 2, 1, 1, 1, 0, 0};

// One operation other than CONST, VAR and MAXN on the values below `s`
// (s[-1] is the top, kOperands of them present); `s` follows the stack.
inline void applyOp(LayoutOp op, double*& s)
{
    switch (op) {
    case LayoutOp::DIV:
        s[-2] = s[-2] / s[-1];
        break;
    case LayoutOp::GDIV: {
        const double b = s[-2];
        s[-3] = std::fabs(b) > CLayoutEngine::kConstantTolerance * std::fabs(b) ? s[-3] / b : s[-1];
        break;
    }
    case LayoutOp::HALF:
        s[-1] *= 0.5;
        break;
    case LayoutOp::FLOOR:
        s[-1] = std::floor(s[-1]);
        break;
    case LayoutOp::MAX:
        s[-2] = s[-2] > s[-1] ? s[-2] : s[-1];
        break;
    case LayoutOp::MIN:
        s[-2] = s[-2] < s[-1] ? s[-2] : s[-1];
        break;
    case LayoutOp::CLAMP:
        s[-3] = clampLayout(s[-3], s[-2], s[-1]);
        break;
    case LayoutOp::SUB:
        s[-2] = s[-2] - s[-1];
        break;
    case LayoutOp::MUL:
        s[-2] = s[-2] * s[-1];
        break;
    case LayoutOp::ADD:
        s[-2] = s[-2] + s[-1];
        break;
    case LayoutOp::ROUND:
        s[-1] = roundHalfAwayFromZero(s[-1]);
        break;
    case LayoutOp::CONST:
    case LayoutOp::VAR:
    case LayoutOp::MAXN:
        return;
    }
    s -= kPops[int(op)];
}

} // namespace

CLayoutEngine::EvalResult CLayoutEngine::run(const uint32_t* words, int32_t count, double& result,
                                             const char** fault) const
{
    if (runScaledLength(words, count, result))
        return EvalResult::Value;
    return runChecked(words, count, result, fault, nullptr);
}

CLayoutEngine::EvalResult CLayoutEngine::runChecked(const uint32_t* words, int32_t count, double& result,
                                                    const char** fault, bool* maxn) const
{
    double stack[kStackSize];
    int32_t top = 0; // number of values on the stack
    auto malformed = [&](const char* why) {
        if (fault)
            *fault = why;
        return EvalResult::Malformed;
    };
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        if (word > uint32_t(LayoutOp::VAR))
            continue;
        const LayoutOp op = LayoutOp(word);
        if (op == LayoutOp::CONST || op == LayoutOp::VAR) {
            if (i + 1 >= count)
                return malformed("operand missing");
            const uint32_t operand = words[++i];
            if (top >= kStackSize)
                return malformed("stack overflow");
            if (op == LayoutOp::CONST) {
                if (operand >= uint32_t(pool_.count()))
                    return malformed("constant outside the pool");
                stack[top++] = pool_[int32_t(operand)];
            } else {
                const CLayoutVariable* read = variable(int32_t(operand));
                if (operand > uint32_t(INT32_MAX) || read == nullptr)
                    return malformed("variable outside the records");
                stack[top++] = read->value;
            }
            continue;
        }
        if (top < kOperands[word])
            return malformed("too few operands");
        if (op == LayoutOp::MAXN) {
            if (maxn)
                *maxn = true;
            double* s = stack + top; // s[-1] is the top
            const double n = roundHalfAwayFromZero(s[-1]);
            if (!(n >= 0.0) || n > double(top - 1))
                return malformed("MAXN count outside the stack");
            const int32_t k = int32_t(n);
            double m = k == 0 ? 0.0 : kMaxnFloor;
            for (int32_t j = 0; j < k; ++j)
                m = s[-2 - j] > m ? s[-2 - j] : m;
            top -= k;
            stack[top - 1] = m;
            continue;
        }
        double* s = stack + top;
        applyOp(op, s);
        top = int32_t(s - stack);
    }
    if (top != 1)
        return EvalResult::NoValue;
    result = stack[0];
    return EvalResult::Value;
}

bool CLayoutEngine::isWellFormed(const uint32_t* words, int32_t count) const
{
    // Without MAXN every check of the word loop has the same outcome on every
    // run, so one run that gives a value shows that all runs do.
    double result = 0.0;
    bool maxn = false;
    return runChecked(words, count, result, nullptr, &maxn) == EvalResult::Value && !maxn;
}

double CLayoutEngine::runWellFormed(const uint32_t* words, int32_t count) const
{
    double stack[kStackSize];
    double* s = stack;
    for (const uint32_t *w = words, *end = words + count; w < end; ++w) {
        const uint32_t word = *w;
        if (word == uint32_t(LayoutOp::CONST)) {
            *s++ = pool_[int32_t(*++w)];
        } else if (word == uint32_t(LayoutOp::VAR)) {
            *s++ = valueAt(*++w);
        } else if (word < uint32_t(LayoutOp::VAR)) {
            applyOp(LayoutOp(word), s);
        }
    }
    return stack[0];
}

void CLayoutEngine::logMalformed(int32_t index, const char* fault) const
{
    logFormat("Malformed layout program of variable %i (%s); nothing assigned", int(index), fault);
}

// Propagation is the hot path of every change: one evaluation runs the
// scaled-length form inline, assigns through the record it already holds and
// recurses into the dependants directly; only other programs go through the
// word loop.
void CLayoutEngine::evaluate(int32_t index, int32_t level)
{
    CLayoutVariable* v = variable(index);
    if (v == nullptr || v->program.isEmpty())
        return;
    ++evaluations_;
    double result = 0.0;
    const uint32_t* words = v->program.data();
    const int32_t count = v->program.count();
    switch (v->form) {
    case LayoutProgramForm::Copy:
        result = valueAt(words[1]);
        break;
    case LayoutProgramForm::ScaledLength: {
        const double x = pool_[int32_t(words[1])] * valueAt(words[3]);
        result = count == 6 ? roundHalfAwayFromZero(x) : x;
        break;
    }
    case LayoutProgramForm::ClampedLength: {
        const double x = pool_[int32_t(words[1])] * valueAt(words[3]);
        const double clamped = clampLayout(x, valueAt(words[6]), valueAt(words[8]));
        result = count == 11 ? roundHalfAwayFromZero(clamped) : clamped;
        break;
    }
    case LayoutProgramForm::Words:
        result = runWellFormed(words, count);
        break;
    case LayoutProgramForm::Checked: {
        const char* fault = "";
        switch (run(words, count, result, &fault)) {
        case EvalResult::Value:
            break;
        case EvalResult::NoValue:
            return;
        case EvalResult::Malformed:
            logMalformed(index, fault);
            return;
        }
        break;
    }
    }
    assignRecord(v, level + 1, result);
}

// In link order, depth first. A dependant's record is mostly far from the
// one evaluated before it: the next one is fetched while this one runs.
void CLayoutEngine::evaluateDependants(const CLayoutVariable* v, int32_t level)
{
    for (int32_t i = 0; i < v->dependants.count(); ++i) {
        if (i + 1 < v->dependants.count())
            if (const CLayoutVariable* next = variable(v->dependants[i + 1])) {
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + sizeof(CLayoutVariable) - 1);
            }
        evaluate(v->dependants[i], level);
    }
}

void CLayoutEngine::assign(int32_t index, int32_t level, double value)
{
    if (CLayoutVariable* v = variable(index))
        assignRecord(v, level, value);
}

void CLayoutEngine::assignRecord(CLayoutVariable* v, int32_t level, double value)
{
    if (!isChange(value, v->value))
        return;
    if (level >= kMaxLevel) {
        logFormat("Too many recursions (level %i)", int(level));
        return;
    }
    v->value = value;
    evaluateDependants(v, level);
    if (v->owner)
        queueAreaUpdate(v->owner);
}

// Each area carries one bit per current list of its engine, so that the
// at-most-once test costs no search of the list.
void CLayoutEngine::queue(PendingList which, CViewArea* area)
{
    if (area->queuedIn_ & (1u << int(which)))
        return;
    append(which, area);
}

void CLayoutEngine::append(PendingList which, CViewArea* area)
{
    const uint8_t bit = uint8_t(1u << int(which));
    CAreaList*& list = lists_[int(which)];
    if (list == nullptr)
        list = poolNew<CAreaList>();
    list->add(area);
    area->queuedIn_ |= bit;
}

void CLayoutEngine::removeArea(CViewArea* area)
{
    for (int which = 0; which < 4; ++which) {
        const uint8_t bit = uint8_t(1u << which);
        if ((area->queuedIn_ & bit) && lists_[which] != nullptr)
            removeFirst(*lists_[which], area);
        area->queuedIn_ &= uint8_t(~bit);
    }
}

CAreaList* CLayoutEngine::takeList(PendingList which)
{
    CAreaList* list = lists_[int(which)];
    lists_[int(which)] = nullptr;
    if (list != nullptr) {
        const uint8_t keep = uint8_t(~(1u << int(which)));
        for (CViewArea* area : *list)
            area->queuedIn_ &= keep;
    }
    return list;
}

void CLayoutEngine::releaseList(CAreaList* list)
{
    poolDelete(list);
}

} // namespace zel
