/*
 * Merges the blocks that several sources hold for one channel into a single block and hands the
 * caller one reference to it. `combine` feeds each block it finds to a pending list; when a fourth
 * arrives, the list folds all four into an intermediate block that it owns. A final pass reduces
 * what is left and, for an average, scales it. The list has no destructor, so `combine` itself
 * must release the intermediate block or hand it over before it returns.
 */
#include "Audio/Processes/CAudioInputCombiner.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CAudioProcessPorts.h"

#include <algorithm>

namespace zel {

namespace {

constexpr int32_t kMaxPending = 3;

struct CSumOp {
    static double apply(double a, double b) { return a + b; }
};
struct CMaxOp {
    static double apply(double a, double b) { return b > a ? b : a; }
};

// out[i] = finish(in[0][i] op in[1][i] op ...), for 1 to 4 inputs.
template<typename Op, typename Finish>
void reduceBlocks(const double* const* in, int32_t count, double* out, int32_t n, Finish finish)
{
    // All four pointers are read whatever `count` is, so the array needs four entries; those past
    // `count` may be null because no loop touches them.
    const double* a = in[0];
    const double* b = in[1];
    const double* c = in[2];
    const double* d = in[3];
    switch (count) {
    case 1:
        for (int32_t i = 0; i < n; ++i)
            out[i] = finish(a[i]);
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i)
            out[i] = finish(Op::apply(a[i], b[i]));
        break;
    case 3:
        for (int32_t i = 0; i < n; ++i)
            out[i] = finish(Op::apply(Op::apply(a[i], b[i]), c[i]));
        break;
    default:
        for (int32_t i = 0; i < n; ++i)
            out[i] = finish(Op::apply(Op::apply(Op::apply(a[i], b[i]), c[i]), d[i]));
        break;
    }
}

void reduceInto(ECombineMode mode, const double* const* in, int32_t count, double* out, int32_t n)
{
    const auto same = [](double v) { return v; };
    // Average takes the sum branch too: a partial result must stay unscaled until the number of
    // sources is known.
    if (mode == ECombineMode::Maximum)
        reduceBlocks<CMaxOp>(in, count, out, n, same);
    else
        reduceBlocks<CSumOp>(in, count, out, n, same);
}

double* newBlock(CAudioBufferPool& pool, int32_t frames)
{
    return static_cast<double*>(pool.alloc(std::max(frames, 1) * int32_t(sizeof(double))));
}

// The blocks that wait to be reduced, and the block of their own among them.
struct CPending {
    const double* blocks[kMaxPending + 1] = {};
    int32_t count = 0;
    double* own = nullptr;

    // Takes the fourth block into a new one of all four.
    void add(CAudioBufferPool& pool, ECombineMode mode, const double* block, int32_t frames)
    {
        blocks[count++] = block;
        if (count <= kMaxPending)
            return;
        double* merged = newBlock(pool, frames);
        reduceInto(mode, blocks, count, merged, frames);
        // The old own block is `blocks[0]`, an input of the reduction above, so it can be released
        // only afterwards.
        CAudioBufferPool::releaseAndClear(own);
        own = merged;
        blocks[0] = merged;
        count = 1;
    }
};

} // namespace

double* CAudioInputCombiner::combine(CAudioBufferPool& pool, ECombineMode mode, CAudioProcessChannel* const* sources,
                                     int32_t count, int32_t frames)
{
    CPending pending;
    int32_t present = 0;
    for (int32_t s = 0; s < count; ++s) {
        if (const double* block = sources[s]->block) {
            pending.add(pool, mode, block, frames);
            ++present;
        }
    }
    if (present == 0)
        return nullptr;
    if (mode != ECombineMode::Average && pending.count == 1) {
        if (pending.own != nullptr)
            return pending.own;
        double* only = const_cast<double*>(pending.blocks[0]);
        CAudioBufferPool::addRef(only);
        return only;
    }
    double* result = newBlock(pool, frames);
    if (mode == ECombineMode::Average) {
        // Divides by the sources seen, not by the blocks still pending: with five sources the
        // first four are folded into one, two blocks remain, and the scale is 1/5.
        const double scale = 1.0 / double(present);
        reduceBlocks<CSumOp>(pending.blocks, pending.count, result, frames, [scale](double v) { return scale * v; });
    } else {
        reduceInto(mode, pending.blocks, pending.count, result, frames);
    }
    CAudioBufferPool::releaseAndClear(pending.own);
    return result;
}

} // namespace zel
