// Visualisation records: the frame layout written out byte by byte, rebuilding
// with loadNew (every kind, skipped kinds, failures that leave the slot), the
// grid layout of VScope records, where Spectrum values live, and clones.
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizDataSpectrum.h"
#include "Audio/Viz/CAudioVizDataVScope.h"
#include "Core/CMemoryReader.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// Checks that visualisation records survive being written to bytes, read back and cloned, and that
// bad input leaves the caller's record in place. The usual path fills a record, turns it into a
// string with frameOf, feeds that to readFrame, then compares fields or writes the loaded record
// again and compares the strings. Where a test builds a frame by hand, baseFields supplies the
// part common to the record kinds. A loaded record belongs to the test, which hands it to a
// RecordPtr once no further load will replace it.
struct RecordDeleter {
    // Deletes outright, without going through release, so the holder must be the sole owner.
    // Loaded and cloned records fit, since they arrive with a count of 1.
    void operator()(CAudioVizData* r) const { delete r; }
};
using RecordPtr = std::unique_ptr<CAudioVizData, RecordDeleter>;

std::string frameOf(const CAudioVizData& record)
{
    CWriteSeqBuffer scratch;
    return written([&](COutputStream& out) { return CAudioVizData::writeFrame(out, record, scratch); });
}

// Reads one frame into `slot`; the reader's position afterwards.
CError* readFrame(const std::string& bytes, CAudioVizData*& slot, int64_t* position = nullptr)
{
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    CError* error = CAudioVizData::loadNew(in, slot);
    if (position != nullptr) {
        EXPECT_OK(in.getPosition(*position));
    }
    return error;
}

// A meter record with every field set, its count and link included.
void fillMeter(CAudioVizDataMeter& meter)
{
    meter.source = 3;
    meter.group = 5;
    meter.element = 1;
    meter.time = 12.5;
    meter.exportSlot = 47;
    meter.level = 0.25;
    meter.peak = -1.5;
    // The count and link belong to the object in memory. They get unusual values here so that a
    // test would notice if either leaked into a frame or a clone.
    meter.refCount = 3;
    meter.releaseLink = &meter;
}

// The fields that open a payload, in stream order: 4 + 4 + 4 + 8 + 4 = 24 bytes. The kind's own
// fields follow them.
Bytes baseFields(uint32_t source, uint32_t group, uint32_t element, double time, uint32_t exportSlot)
{
    return Bytes().u32(source).u32(group).u32(element).f64(time).u32(exportSlot);
}

TEST(VizRecords, MeterFrameIsTypeLengthAndFortyPayloadBytes)
{
    CAudioVizDataMeter meter;
    fillMeter(meter);
    const std::string frame = frameOf(meter);
    // Type 0, then the length: 24 common bytes plus two doubles make 40. The count and link set by
    // fillMeter do not appear.
    const Bytes expected = Bytes().u32(0).u32(40).bytes(baseFields(3, 5, 1, 12.5, 47)).f64(0.25).f64(-1.5);
    EXPECT_EQ(frame, expected.data);

    CAudioVizData* slot = nullptr;
    ASSERT_OK(readFrame(frame, slot));
    RecordPtr hold(slot);
    ASSERT_EQ(slot->kind(), CAudioVizKind::meter);
    // The cast relies on the kind assertion above, which ends the test if another kind was loaded.
    const auto& back = static_cast<const CAudioVizDataMeter&>(*slot);
    EXPECT_EQ(back.source, 3u);
    EXPECT_EQ(back.group, 5u);
    EXPECT_EQ(back.element, 1u);
    EXPECT_EQ(back.time, 12.5);
    EXPECT_EQ(back.exportSlot, 47u);
    EXPECT_EQ(back.level, 0.25);
    EXPECT_EQ(back.peak, -1.5);
    // The source record had a count of 3; a loaded one starts with a single owner.
    EXPECT_EQ(back.refCount, 1u);
}

TEST(VizRecords, UnknownAndPlainKindsAreSkippedExactlyAndEmptyTheSlot)
{
    for (uint32_t code : {2u, 7u}) {
        SCOPED_TRACE(code);
        const Bytes bytes = Bytes().u32(code).u32(5).raw("abcde").u32(0xC0FFEE);
        // The slot starts out occupied, so a null afterwards shows that skipping clears it and
        // does not merely leave it alone.
        CAudioVizData* slot = new CAudioVizDataMeter();
        int64_t position = 0;
        ASSERT_OK(readFrame(bytes.data, slot, &position));
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(position, 13); // header and the five bytes, not the marker after them
    }
}

TEST(VizRecords, EveryKindRoundTripsThroughItsFrame)
{
    CAudioVizDataInfo info;
    // The last character takes two bytes in UTF-8, so a mix-up of character and byte counts would
    // show in the round trip.
    info.text = CString("Ab\xC3\xA9");
    info.value = 77;
    info.group = 2;

    CAudioVizDataSpectrum spectrum;
    const double values[3] = {1.0, -2.0, 0.5};
    spectrum.setValues(values, 3);
    spectrum.param1 = 1.25;
    spectrum.param2 = 2;
    spectrum.param3 = 3;
    spectrum.param4 = 4.5;
    spectrum.param5 = 5;

    CAudioVizDataVScope scope;
    // Grids are square: sizes 1 and 2 need 1 + 4 = 5 cells, which the loop fills with distinct
    // patterns from 0x01010101 to 0x05050505.
    scope.gridSizes.add(1);
    scope.gridSizes.add(2);
    ASSERT_TRUE(scope.layoutGrids(true));
    for (int32_t i = 0; i < scope.cells.count(); ++i)
        scope.cells[i] = uint32_t(0x01010101u * uint32_t(i + 1));

    for (const CAudioVizData* record :
         {static_cast<const CAudioVizData*>(&info), static_cast<const CAudioVizData*>(&spectrum),
          static_cast<const CAudioVizData*>(&scope)}) {
        SCOPED_TRACE(record->type);
        const std::string frame = frameOf(*record);
        CAudioVizData* slot = nullptr;
        ASSERT_OK(readFrame(frame, slot));
        RecordPtr hold(slot);
        EXPECT_EQ(slot->type, record->type);
        EXPECT_EQ(frameOf(*slot), frame); // every field came back
    }
}

TEST(VizRecords, VScopeGridsLieOneAfterAnother)
{
    CAudioVizDataVScope scope;
    scope.gridSizes.add(2);
    scope.gridSizes.add(3);
    ASSERT_TRUE(scope.layoutGrids(true));
    // 2 * 2 + 3 * 3 = 13 cells, so the second grid starts at index 4, right after the first one's
    // four.
    EXPECT_EQ(scope.cells.count(), 13);
    ASSERT_EQ(scope.gridCount(), 2);
    EXPECT_EQ(scope.grid(0), &scope.cells[0]);
    EXPECT_EQ(scope.grid(1), &scope.cells[4]);
    EXPECT_EQ(scope.gridSize(1), 3);
    for (uint32_t cell : scope.cells)
        EXPECT_EQ(cell, 0u);

    // ... and a loaded record is laid out the same way
    const std::string frame = frameOf(scope);
    CAudioVizData* slot = nullptr;
    ASSERT_OK(readFrame(frame, slot));
    RecordPtr hold(slot);
    auto& loaded = static_cast<CAudioVizDataVScope&>(*slot);
    ASSERT_EQ(loaded.gridCount(), 2);
    // The pointer must lead into the loaded record's own cells, at the same offset as in the
    // source.
    EXPECT_EQ(loaded.grid(1), &loaded.cells[4]);
}

TEST(VizRecords, VScopeWhoseCellsDoNotMatchItsGridsFailsToLoad)
{
    // The last case guards against overflow: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits
    // and would then match the empty cell list.
    struct Case {
        const char* label;
        std::vector<uint32_t> cells;
        std::vector<int32_t> sizes;
        const char* message;
    } cases[] = {
        {"too few cells", {1, 2, 3}, {2}, "Visualisation grids need 4 cells, the record holds 3."},
        {"too many cells", {1, 2, 3, 4, 5}, {2}, "Visualisation grids need 4 cells, the record holds 5."},
        {"negative size",
         {1},
         {1, -1},
         "Invalid visualisation grid sizes (a size is negative or the grids need more than 1048576 cells)."},
        {"size beyond every array",
         {},
         {1 << 16},
         "Invalid visualisation grid sizes (a size is negative or the grids need more than 1048576 cells)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The length is written as 0, yet the expected errors concern the cells: for a known kind
        // the fields decide what is read, not the length.
        Bytes bytes = Bytes().u32(4).u32(0).bytes(baseFields(0, 0, 0, 0.0, CAudioVizData::kOwnData));
        // The cells precede the grid sizes in the stream, so a mismatch can be found only after
        // both lists have been read.
        bytes.u32(uint32_t(c.cells.size()));
        for (uint32_t cell : c.cells)
            bytes.u32(cell);
        bytes.u32(uint32_t(c.sizes.size()));
        for (int32_t size : c.sizes)
            bytes.i32(size);
        CAudioVizDataMeter* before = new CAudioVizDataMeter();
        CAudioVizData* slot = before;
        EXPECT_ERROR(readFrame(bytes.data, slot), c.message);
        EXPECT_EQ(slot, before); // unchanged
        // A failed load does not take over the old record, so the test still has to delete it.
        delete slot;
    }
}

TEST(VizRecords, FailedLoadsLeaveTheSlotAsItWas)
{
    // Holds 24 + 8 = 32 of the 40 bytes announced; the peak is missing.
    const Bytes truncatedMeter = Bytes().u32(0).u32(40).bytes(baseFields(1, 2, 3, 4.0, 5)).f64(1.0);
    // A count of 0x7FFFFFFF with no values behind it must end in an error.
    const Bytes hugeSpectrum = Bytes().u32(3).u32(0).bytes(baseFields(0, 0, 0, 0.0, 0)).u32(0x7FFFFFFF);
    // Announces 1000 values but carries one, so this load fails for want of data even though the
    // count itself is modest.
    const Bytes longSpectrum = Bytes().u32(3).u32(0).bytes(baseFields(0, 0, 0, 0.0, 0)).u32(1000).f64(1.0);
    // Four bytes of the eight-byte header.
    const Bytes noHeader = Bytes().u32(0);
    // A skipped kind must fail too when its payload falls short, here 3 bytes of 8, and must then
    // not empty the slot as a completed skip does.
    const Bytes shortSkip = Bytes().u32(9).u32(8).raw("abc");
    for (const Bytes* bytes : {&truncatedMeter, &hugeSpectrum, &longSpectrum, &noHeader, &shortSkip}) {
        CAudioVizDataMeter* before = new CAudioVizDataMeter();
        CAudioVizData* slot = before;
        EXPECT_ANY_ERROR(readFrame(bytes->data, slot));
        EXPECT_EQ(slot, before);
        delete slot;
    }
}

TEST(VizRecords, SpectrumValuesMoveOutOfTheRecordPastEight)
{
    double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    CAudioVizDataSpectrum eight;
    eight.setValues(values, 8);
    CAudioVizDataSpectrum nine;
    nine.setValues(values, 9);
    // Eight values still fit inside the record; the ninth moves them to separate storage.
    EXPECT_TRUE(eight.values.usesInline());
    EXPECT_FALSE(nine.values.usesInline());

    // Values grown one by one (capacity beyond the count) save as the exact
    // copy does, and load back into storage of their own.
    CAudioVizDataSpectrum grown;
    for (double v : values)
        grown.values.add(v);
    EXPECT_GT(grown.values.capacity(), 9);
    EXPECT_EQ(frameOf(grown), frameOf(nine));
    CAudioVizData* slot = nullptr;
    // No RecordPtr holds this first record, because the next load into the same slot deletes it
    // and a holder would delete it again.
    ASSERT_OK(readFrame(frameOf(eight), slot));
    EXPECT_TRUE(static_cast<CAudioVizDataSpectrum*>(slot)->values.usesInline());
    ASSERT_OK(readFrame(frameOf(nine), slot)); // replaces (and deletes) the first
    RecordPtr hold(slot);
    EXPECT_FALSE(static_cast<CAudioVizDataSpectrum*>(slot)->values.usesInline());
    // Loading allocates for exactly the count read, unlike growth by add, which leaves spare
    // capacity.
    EXPECT_EQ(static_cast<CAudioVizDataSpectrum*>(slot)->values.capacity(), 9);
}

TEST(VizRecords, ClonesKeepKindAndFieldsWithAFreshCount)
{
    CAudioVizDataMeter meter;
    fillMeter(meter);
    RecordPtr copy(CAudioVizData::clone(meter));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind(), CAudioVizKind::meter);
    EXPECT_EQ(copy->refCount, 1u);
    // The source's link points at the source itself; a copied link would tie the clone to another
    // object.
    EXPECT_EQ(copy->releaseLink, nullptr);
    EXPECT_EQ(frameOf(*copy), frameOf(meter));

    CAudioVizDataVScope scope;
    scope.gridSizes.add(3);
    scope.layoutGrids(true);
    // Index 8 is the last cell of the 3 by 3 grid, so the frame comparison covers the cells to
    // their end.
    scope.cells[8] = 42;
    RecordPtr scopeCopy(CAudioVizData::clone(scope));
    auto& sc = static_cast<CAudioVizDataVScope&>(*scopeCopy);
    EXPECT_EQ(frameOf(sc), frameOf(scope));
    EXPECT_EQ(sc.grid(0), &sc.cells[0]); // its own cells, not the original's

    // A plain record has type 2, a code that loading skips, so a clone made by saving and loading
    // would come back null. Cloning the clone shows that the kind holds up repeatedly.
    CAudioVizData plain;
    plain.group = 6;
    RecordPtr plainCopy(CAudioVizData::clone(plain));
    RecordPtr again(CAudioVizData::clone(*plainCopy));
    EXPECT_EQ(again->type, 2u);
    EXPECT_EQ(again->group, 6u);
}

TEST(VizRecords, TheLastReleaseDeletes)
{
    auto* record = new CAudioVizDataMeter();
    // A new record counts 1 and this makes it 2, so the first release leaves it alive and its
    // count can still be read.
    record->addRef();
    CAudioVizData::release(record);
    EXPECT_EQ(record->refCount, 1u);
    CAudioVizData::release(record); // deleted; the sanitizer sees a leak otherwise
    // Releasing null must be accepted and do nothing.
    CAudioVizData::release(nullptr);
}

} // namespace
