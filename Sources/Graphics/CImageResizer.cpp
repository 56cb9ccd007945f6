/*
 * Resamples interleaved 8-bit images in two passes of float tap sums. resizeImage checks the
 * arguments, derives a step and start per axis, has setUpAxes refresh the weight tables and tap
 * lists held in the state, and sizes the buffers. resample then walks the destination in blocks of
 * rows: filterColumns filters the source columns vertically into rowBlock, and filterRow filters
 * each resulting row horizontally and rounds it to bytes. Both passes use the column buffer, so
 * all columns of a block must be done before its first row is filtered.
 */
#include "Graphics/CImageResizer.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// About this many bytes of source rows plus float rows make one block of
// output rows.
constexpr double kBlockBytes = 5500000.0;
constexpr int32_t kMinBlockRows = 8;
constexpr size_t kAlignSlack = 16;
// Bounds past which a call is refused rather than made to reach far outside
// the image: the step (its kernel's taps grow with it) and the starts.
constexpr double kMaxStep = 256.0;
constexpr double kMaxStart = 1 << 20;

// Sets round-to-nearest for the whole resampling (sums, weights and the
// conversion to bytes) and restores the caller's mode afterwards.
class CRoundToNearest {
public:
    CRoundToNearest() : saved_(std::fegetround())
    {
        if (saved_ != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~CRoundToNearest()
    {
        if (saved_ != FE_TONEAREST)
            std::fesetround(saved_);
    }
    CRoundToNearest(const CRoundToNearest&) = delete;
    CRoundToNearest& operator=(const CRoundToNearest&) = delete;

private:
    int saved_;
};

// The distance in source pixels between neighbouring outputs, and the source position of output 0,
// with source pixel centres at whole numbers.
struct AxisStep {
    double step;
    double start;
};

AxisStep axisStep(double step, double start, int32_t sourceSize, int32_t destinationSize)
{
    if (step < 0.0)
        return {-step, start};
    // Halving 100 pixels to 50 gives g = 2 and start 0.5, midway between source pixels 0 and 1;
    // doubling 50 to 100 gives g = 0.5 and start -0.25.
    const double g = step == 0.0 ? double(sourceSize) / double(destinationSize) : step;
    return {g, start + g / 2.0 - 0.5};
}

// A step above 0 and up to kMaxStep, a start within kMaxStart (NaN fails).
bool isReachable(const AxisStep& axis)
{
    return axis.step > 0.0 && axis.step <= kMaxStep && std::fabs(axis.start) <= kMaxStart;
}

// Writes one output pixel per entry, outStride floats apart. The weights hold one value per float,
// not per pixel, so w and s advance together by Channels. An entry's address is in bytes: with
// base 0 it must be a complete address, otherwise it is an offset from base.
template <uint32_t Channels>
void sumTaps(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, uintptr_t base, float* out,
             size_t outStride)
{
    for (size_t i = 0; i < count; ++i) {
        const float* w = entries[i].weights;
        const float* s = reinterpret_cast<const float*>(base + entries[i].address);
        float acc[Channels] = {};
        for (uint32_t k = 0; k < taps * Channels; k += Channels)
            for (uint32_t c = 0; c < Channels; ++c)
                acc[c] += w[k + c] * s[k + c];
        for (uint32_t c = 0; c < Channels; ++c)
            out[i * outStride + c] = acc[c];
    }
}

uint8_t toByte(float v)
{
    // NaN lands on 0 too.
    const float clamped = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    return uint8_t(std::lrint(clamped));
}

// One call's sizes and strides.
struct Job {
    const uint8_t* source;
    int32_t sourceWidth;
    int32_t sourceHeight;
    size_t sourceStride;
    uint8_t* destination;
    int32_t destinationWidth;
    int32_t destinationHeight;
    size_t destinationStride;
    uint32_t channels;
};

template <uint32_t Channels>
void sumTapsFor(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, uintptr_t base, float* out,
                size_t outStride)
{
    if constexpr (Channels == 2) {
        if (base == 0)
            sumTaps2(entries, count, taps, out, outStride);
        else
            sumTaps2Offset(entries, count, taps, reinterpret_cast<const float*>(base), out, outStride);
    } else {
        sumTaps<Channels>(entries, count, taps, base, out, outStride);
    }
}

// Vertical pass of output rows [first, end): every source column is read
// into the column buffer (edge rows repeated) and filtered into the block's
// padded float rows.
template <uint32_t Channels>
void filterColumns(CImageResizer& state, const Job& job, int32_t first, int32_t end, size_t rowLength)
{
    const CResizeAxis& axis = state.verticalAxis;
    const uint32_t taps = state.verticalKernel.taps();
    const CResizeAxis::Entry* entries = axis.entries();
    // Only the source rows this block's taps reach are loaded. Taking the range from the first and
    // last entry relies on paddedIndex not decreasing along the list, which goes with steps above
    // 0.
    const int64_t firstPadded = entries[first].paddedIndex;
    const int64_t lastPadded = entries[end - 1].paddedIndex + taps - 1;
    const int64_t leftPad = axis.leftPad();
    const size_t columnOffset = size_t(state.horizontalAxis.leftPad()) * Channels;
    float* column = state.column.data();
    for (int32_t x = 0; x < job.sourceWidth; ++x) {
        const uint8_t* sourceColumn = job.source + size_t(x) * Channels;
        for (int64_t p = firstPadded; p <= lastPadded; ++p) {
            // With leftPad 3 and 10 source rows, p = 1 reads row 0, p = 5 row 2 and p = 14 row 9.
            const int64_t row = std::clamp<int64_t>(p - leftPad, 0, job.sourceHeight - 1);
            const uint8_t* sample = sourceColumn + size_t(row) * job.sourceStride;
            for (uint32_t c = 0; c < Channels; ++c)
                column[size_t(p) * Channels + c] = float(sample[c]);
        }
        // Consecutive entries land rowLength floats apart, so one column fills the same pixel of
        // each row in the block. columnOffset leaves the left padding free for filterRow.
        sumTapsFor<Channels>(entries + first, size_t(end - first), taps, 0,
                             state.rowBlock.data() + columnOffset + size_t(x) * Channels, rowLength);
    }
}

// Horizontal pass and conversion of one padded float row to destination
// row r.
template <uint32_t Channels>
void filterRow(CImageResizer& state, const Job& job, float* row, int32_t r)
{
    const CResizeAxis& axis = state.horizontalAxis;
    const size_t leftPad = axis.leftPad();
    const size_t firstPixel = leftPad * Channels;
    const size_t lastPixel = (leftPad + size_t(job.sourceWidth) - 1) * Channels;
    // The vertical pass wrote only real pixels, so both paddings are filled here before the taps
    // read them. With leftPad 3 and width 10, pixels 0 to 2 copy pixel 3, and those from 13 on
    // copy pixel 12.
    for (size_t p = 0; p < leftPad; ++p)
        for (uint32_t c = 0; c < Channels; ++c)
            row[p * Channels + c] = row[firstPixel + c];
    for (size_t p = 1; p <= axis.rightPad(); ++p)
        for (uint32_t c = 0; c < Channels; ++c)
            row[lastPixel + p * Channels + c] = row[lastPixel + c];
    // The block's columns are already filtered, so the column buffer is free to hold the output
    // row; resizeImage sizes it for either use.
    float* out = state.column.data();
    sumTapsFor<Channels>(axis.entries(), axis.count(), state.horizontalTable->taps(), reinterpret_cast<uintptr_t>(row),
                         out, Channels);
    uint8_t* destination = job.destination + size_t(r) * job.destinationStride;
    const size_t bytes = size_t(job.destinationWidth) * Channels;
    for (size_t i = 0; i < bytes; ++i)
        destination[i] = toByte(out[i]);
}

template <uint32_t Channels>
void resample(CImageResizer& state, const Job& job, int32_t blockRows, size_t rowLength)
{
    for (int32_t first = 0; first < job.destinationHeight; first += blockRows) {
        const int32_t end = std::min(job.destinationHeight, first + blockRows);
        filterColumns<Channels>(state, job, first, end, rowLength);
        for (int32_t r = first; r < end; ++r)
            filterRow<Channels>(state, job, state.rowBlock.data() + size_t(r - first) * rowLength, r);
    }
}

// Sets up tables and tap lists for the call (steps 3 and 4).
void setUpAxes(CImageResizer& state, const Job& job, const AxisStep& across, const AxisStep& down, double radius)
{
    // Tap entries point at weights inside a table, so a true result here drops the lists built on
    // it. Both go, because the horizontal list shares this table when the steps are equal.
    if (state.verticalKernel.setup(radius, down.step, job.channels)) {
        state.verticalAxis.invalidate();
        state.horizontalAxis.invalidate();
    }
    CResizeKernel* horizontal = &state.verticalKernel;
    if (across.step != down.step) {
        horizontal = &state.horizontalKernel;
        if (horizontal->setup(radius, across.step, job.channels))
            state.horizontalAxis.invalidate();
    }
    // When the steps change between equal and different, the horizontal list moves to the other
    // table; its old entries would still point at the former one's weights.
    if (horizontal != state.horizontalTable) {
        state.horizontalAxis.invalidate();
        state.horizontalTable = horizontal;
    }
    // Vertical entries carry full addresses in the column buffer. Horizontal ones are built on 0,
    // so that one list serves every row of the block.
    state.verticalAxis.setup(job.sourceHeight, job.destinationHeight, state.verticalKernel,
                             reinterpret_cast<uintptr_t>(state.column.data()), down.start);
    state.horizontalAxis.setup(job.sourceWidth, job.destinationWidth, *horizontal, 0, across.start);
}

void zeroRows(const Job& job)
{
    for (int32_t r = 0; r < job.destinationHeight; ++r)
        std::memset(job.destination + size_t(r) * job.destinationStride, 0,
                    size_t(job.destinationWidth) * job.channels);
}

} // namespace

int32_t resizeImage(CImageResizer& state, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                    uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t channels,
                    const CResizeParams* params)
{
    if (source == nullptr || destination == nullptr || source == destination || sourceWidth < 0 ||
        sourceHeight < 0 || destinationWidth <= 0 || destinationHeight <= 0 || channels < 1 || channels > 4)
        return 0;
    const CResizeParams defaults;
    const CResizeParams& p = params != nullptr ? *params : defaults;
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(p.radius >= CResizeParams::kMinRadius))
        return 0;
    const uint32_t ch = uint32_t(channels);
    const Job job{source,
                  sourceWidth,
                  sourceHeight,
                  p.sourceStride > 0 ? size_t(p.sourceStride) : size_t(sourceWidth) * ch,
                  destination,
                  destinationWidth,
                  destinationHeight,
                  p.destinationStride > 0 ? size_t(p.destinationStride) : size_t(destinationWidth) * ch,
                  ch};
    // This must come before the step rule: a source size of 0 with step 0 would give a step of 0,
    // and the call would be refused instead of zeroing the rows.
    if (sourceWidth == 0 || sourceHeight == 0) {
        zeroRows(job);
        return destinationHeight;
    }
    // Set before the steps are computed, so they and the weights are rounded alike; the destructor
    // restores the mode on the refusal below as well.
    CRoundToNearest roundToNearest;
    const AxisStep across = axisStep(p.stepX, p.startX, sourceWidth, destinationWidth);
    const AxisStep down = axisStep(p.stepY, p.startY, sourceHeight, destinationHeight);
    if (!isReachable(across) || !isReachable(down))
        return 0;
    setUpAxes(state, job, across, down, p.radius);

    const CResizeAxis& h = state.horizontalAxis;
    const CResizeAxis& v = state.verticalAxis;
    const size_t rowLength = (size_t(h.leftPad()) + size_t(sourceWidth) + h.rightPad()) * ch;
    const double dh = double(destinationHeight);
    // The share of the output rows whose source and float bytes come to kBlockBytes. For a stride
    // of 4000, 1000 source rows, 500 output rows and rowLength 4048, the divisor is 12096001 and
    // fit is 227, so the blocks have 227, 227 and 46 rows.
    const double fit =
        std::trunc(kBlockBytes * dh / (double(job.sourceStride) * sourceHeight + 1.0 + 4.0 * dh * double(rowLength)));
    // At least 8 rows, or the whole height when that is smaller, so the block loop always
    // advances.
    const int32_t blockRows = int32_t(std::min(dh, std::max(double(kMinBlockRows), fit)));

    const size_t columnFloats =
        std::max((size_t(v.leftPad()) + size_t(sourceHeight) + v.rightPad()) * ch, size_t(destinationWidth) * ch);
    // The paddings are known only after the lists are set up, so the buffer may grow after its
    // address went into the vertical entries; rebase moves them to the new one. rowBlock needs no
    // such step, as horizontal entries are offsets.
    if (state.column.reserve(columnFloats + kAlignSlack))
        state.verticalAxis.rebase(reinterpret_cast<uintptr_t>(state.column.data()), ch);
    state.rowBlock.reserve(size_t(blockRows) * rowLength + kAlignSlack);

    switch (ch) {
    case 1: resample<1>(state, job, blockRows, rowLength); break;
    case 2: resample<2>(state, job, blockRows, rowLength); break;
    case 3: resample<3>(state, job, blockRows, rowLength); break;
    default: resample<4>(state, job, blockRows, rowLength); break;
    }
    return destinationHeight;
}

void sumTaps2(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, float* out, size_t outStride)
{
    sumTaps<2>(entries, count, taps, 0, out, outStride);
}

void sumTaps2Offset(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, const float* rowBase,
                    float* out, size_t outStride)
{
    sumTaps<2>(entries, count, taps, reinterpret_cast<uintptr_t>(rowBase), out, outStride);
}

} // namespace zel
