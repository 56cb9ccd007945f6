/*
 * Runs one long convolution as a sum of segments. The plan made in init gives the block sizes and
 * counts, and a segment is built for each step; process then passes the same input through all of
 * them, while reset only leaves them a request. Until init has built segments, process outputs
 * zeros.
 */
#include "Audio/Processes/CPartitionedConvolver.h"

#include "Audio/Processes/CPartitionPlan.h"
#include "Audio/Processes/CPartitionedConvolverSegment.h"

#include <algorithm>
#include <cmath>

namespace zel {

int32_t CPartitionedConvolver::blockSizeForLatency(double latency)
{
    // Tested first because the clamp lets NaN through, and converting NaN to an integer is
    // undefined.
    if (std::isnan(latency))
        return 1 << kDefaultLatencyExponent;
    // rounded half away from zero; the clamp comes first so that any value
    // converts
    const double clamped = std::clamp(latency, double(kMinLatencyExponent), double(kMaxLatencyExponent));
    const int32_t exponent = int32_t(std::floor(clamped + 0.5));
    return 1 << exponent;
}

CPartitionedConvolver::~CPartitionedConvolver()
{
    destroySegments();
}

void CPartitionedConvolver::destroySegments()
{
    for (int32_t i = segments_.count() - 1; i >= 0; --i)
        delete segments_[i];
    segments_.clear();
}

bool CPartitionedConvolver::init(CAudioBufferPool* pool, int32_t blockSize, const double* coefficients, int32_t taps)
{
    destroySegments();
    const int32_t firstLevel = CPartitionPlan::levelOf(blockSize);
    blockSize_ = CPartitionPlan::blockSizeOf(firstLevel);
    // blockSize_ is already set at this point, so the reported latency follows the request even
    // without taps.
    if (taps <= 0 || coefficients == nullptr)
        return true;
    CPartitionPlan plan;
    plan.search(taps, firstLevel);
    const double* cursor = coefficients;
    int32_t remaining = taps;
    for (int32_t i = 0; i < plan.stepCount(); ++i) {
        const CPartitionPlan::CStep step = plan.step(i);
        auto* segment = new Segment(pool);
        // The list owns the segment before prepare runs, so a failure frees it along with the
        // earlier ones.
        segments_.add(segment);
        const Segment::EEmit emit = i == 0 ? Segment::EEmit::Write : Segment::EEmit::Add;
        if (!segment->prepare(step.level + 4, step.count, emit, cursor, remaining)) {
            destroySegments();
            return false;
        }
    }
    return true;
}

void CPartitionedConvolver::process(const double* in, double* out, int32_t frames)
{
    if (frames <= 0)
        return;
    if (segments_.isEmpty()) {
        std::fill(out, out + frames, 0.0);
        return;
    }
    // The order matters: the first segment overwrites the output, so the share of one that ran
    // before it would be lost.
    for (Segment* segment : segments_)
        segment->process(in, out, frames);
}

void CPartitionedConvolver::reset()
{
    for (Segment* segment : segments_)
        segment->requestReset();
}

} // namespace zel
