#include "UI/Views/CLayoutEngine.h"

#include "Core/CLog.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zel {

namespace {

double roundHalfAwayFromZero(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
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
        for (int32_t i = kPageSize - 1; i >= 0; --i)
            page[i].~CLayoutVariable();
        freeMem(page);
    }
    for (CAreaList*& list : lists_) {
        releaseList(list);
        list = nullptr;
    }
}

bool CLayoutEngine::isChange(double v, double u)
{
    return std::fabs(v - u) > (std::fabs(v) + std::fabs(u)) * kChangeEpsilon;
}

CLayoutVariable* CLayoutEngine::variable(int32_t index)
{
    if (index < 0 || uint32_t(index) >= capacity_)
        return nullptr;
    return &pages_[index / kPageSize][index % kPageSize];
}

const CLayoutVariable* CLayoutEngine::variable(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= capacity_)
        return nullptr;
    return &pages_[index / kPageSize][index % kPageSize];
}

double CLayoutEngine::value(int32_t index) const
{
    const CLayoutVariable* v = variable(index);
    return v ? v->value : 0.0;
}

void CLayoutEngine::addPage()
{
    auto* page = static_cast<CLayoutVariable*>(allocMemChecked(sizeof(CLayoutVariable) * kPageSize));
    const int32_t first = int32_t(capacity_);
    for (int32_t i = 0; i < kPageSize; ++i) {
        new (&page[i]) CLayoutVariable();
        page[i].nextFree = i + 1 < kPageSize ? first + i + 1 : -1;
    }
    pages_.add(page);
    ++pageCount_;
    capacity_ += kPageSize;
    freeHead_ = first;
}

int32_t CLayoutEngine::allocVariable(CViewArea* owner, CLayoutVariable** record)
{
    if (freeHead_ == -1)
        addPage();
    const int32_t index = freeHead_;
    CLayoutVariable* v = variable(index);
    freeHead_ = v->nextFree;
    v->value = 0.0;
    v->owner = owner;
    v->program.clear();
    v->dependants.clear();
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
    v->dependants = CArray<int32_t, 3>();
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
    for (int32_t i = 0; i < v->dependants.count(); ++i)
        evaluate(v->dependants[i], 0);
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

CLayoutEngine::EvalResult CLayoutEngine::run(const uint32_t* words, int32_t count, double& result,
                                             const char** fault) const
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
        static constexpr int32_t kOperands[] = {0, 2, 3, 1, 1, 2, 1, 2, 3, 2, 2, 2, 1, 0};
        if (top < kOperands[word])
            return malformed("too few operands");
        double* s = stack + top; // s[-1] is the top
        switch (op) {
        case LayoutOp::DIV:
            s[-2] = s[-2] / s[-1];
            top -= 1;
            break;
        case LayoutOp::GDIV: {
            const double b = s[-2];
            s[-3] = std::fabs(b) > kConstantTolerance * std::fabs(b) ? s[-3] / b : s[-1];
            top -= 2;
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
            top -= 1;
            break;
        case LayoutOp::MAXN: {
            const double n = roundHalfAwayFromZero(s[-1]);
            if (!(n >= 0.0) || n > double(top - 1))
                return malformed("MAXN count outside the stack");
            const int32_t k = int32_t(n);
            double m = k == 0 ? 0.0 : kMaxnFloor;
            for (int32_t j = 0; j < k; ++j)
                m = s[-2 - j] > m ? s[-2 - j] : m;
            top -= k;
            stack[top - 1] = m;
            break;
        }
        case LayoutOp::MIN:
            s[-2] = s[-2] < s[-1] ? s[-2] : s[-1];
            top -= 1;
            break;
        case LayoutOp::CLAMP: {
            const double x = s[-3], lo = s[-2], hi = s[-1];
            const double raised = lo > x ? lo : x;
            s[-3] = raised < hi ? raised : hi;
            top -= 2;
            break;
        }
        case LayoutOp::SUB:
            s[-2] = s[-2] - s[-1];
            top -= 1;
            break;
        case LayoutOp::MUL:
            s[-2] = s[-2] * s[-1];
            top -= 1;
            break;
        case LayoutOp::ADD:
            s[-2] = s[-2] + s[-1];
            top -= 1;
            break;
        case LayoutOp::ROUND:
            s[-1] = roundHalfAwayFromZero(s[-1]);
            break;
        case LayoutOp::CONST:
        case LayoutOp::VAR:
            break;
        }
    }
    if (top != 1)
        return EvalResult::NoValue;
    result = stack[0];
    return EvalResult::Value;
}

void CLayoutEngine::logMalformed(int32_t index, const char* fault) const
{
    logFormat("Malformed layout program of variable %i (%s); nothing assigned", int(index), fault);
}

void CLayoutEngine::evaluate(int32_t index, int32_t level)
{
    const CLayoutVariable* v = variable(index);
    if (v == nullptr || v->program.isEmpty())
        return;
    double result = 0.0;
    const char* fault = "";
    switch (run(v->program.data(), v->program.count(), result, &fault)) {
    case EvalResult::Value:
        assign(index, level + 1, result);
        break;
    case EvalResult::NoValue:
        break;
    case EvalResult::Malformed:
        logMalformed(index, fault);
        break;
    }
}

void CLayoutEngine::assign(int32_t index, int32_t level, double value)
{
    CLayoutVariable* v = variable(index);
    if (v == nullptr || !isChange(value, v->value))
        return;
    if (level >= kMaxLevel) {
        logFormat("Too many recursions (level %i)", int(level));
        return;
    }
    v->value = value;
    for (int32_t i = 0; i < v->dependants.count(); ++i)
        evaluate(v->dependants[i], level);
    if (v->owner)
        queueAreaUpdate(v->owner);
}

void CLayoutEngine::queue(PendingList which, CViewArea* area)
{
    CAreaList*& list = lists_[int(which)];
    if (list == nullptr)
        list = poolNew<CAreaList>();
    if (list->indexOf(area) < 0)
        list->add(area);
}

void CLayoutEngine::removeArea(CViewArea* area)
{
    for (CAreaList* list : lists_)
        if (list != nullptr)
            removeFirst(*list, area);
}

CAreaList* CLayoutEngine::takeList(PendingList which)
{
    CAreaList* list = lists_[int(which)];
    lists_[int(which)] = nullptr;
    return list;
}

void CLayoutEngine::releaseList(CAreaList* list)
{
    poolDelete(list);
}

} // namespace zel
