/*
 * Feeds each block through the period clock, which calls back with stretches of samples for the
 * statistics and with the time of a finished period for a record. The block's pointers are held in
 * members only while the clock runs, because the callbacks receive just offsets. The kind given to
 * init reaches the statistics in reset, so init comes first.
 */
#include "Audio/Modules/CMeterCore.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CString.h"

#include <new>

namespace zel {

void CMeterCore::init(const CString& fpsText, double envVizRate, CAudioVizCollector::CSlot* slot,
                      const CMeterKind& kind)
{
    period_.configure(fpsText, envVizRate);
    slot_ = slot;
    kind_ = kind;
}

void CMeterCore::reset(double sampleRate, double blockTime, const CMeterSettings& settings)
{
    period_.reset(sampleRate, blockTime);
    stats_.setup(kind_, settings, sampleRate);
}

void CMeterCore::process(const double* main, const double* side, int32_t n, double envVizRate)
{
    main_ = main;
    side_ = side;
    period_.run(n, envVizRate, *this);
    main_ = side_ = nullptr;
}

const double* CMeterCore::sideInput(const double* port1, const double* const* inputs, int32_t inputCount)
{
    if (port1 != nullptr)
        return port1;
    if (inputCount >= 2)
        return inputs[1];
    return inputCount >= 1 ? inputs[0] : nullptr;
}

void CMeterCore::processSegment(int32_t offset, int32_t count)
{
    // A missing side stays null instead of becoming a bare offset; the statistics then compare
    // main with itself.
    stats_.process(main_ + offset, side_ != nullptr ? side_ + offset : nullptr, count);
}

CAudioVizDataMeter* CMeterCore::newRecord()
{
    return new (std::nothrow) CAudioVizDataMeter();
}

void CMeterCore::makeRecord(double time)
{
    CAudioVizDataMeter* record = makeRecordObject_();
    if (record == nullptr)
        return; // no memory: this reading is lost
    const CMeterReading reading = stats_.reading();
    record->source = source_.source;
    record->group = source_.group;
    record->element = source_.element;
    record->time = time;
    record->level = reading.level;
    // With a slot the record goes to the collector that owns it; without one it is released here,
    // or it would leak.
    record->peak = reading.peak;
    if (slot_ != nullptr)
        slot_->owner->addVizData(slot_, record);
    else
        CAudioVizData::release(record);
}

} // namespace zel
