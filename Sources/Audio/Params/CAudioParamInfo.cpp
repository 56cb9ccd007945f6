/*
 * Fills, streams and looks up a parameter's description. The record gets its contents either from
 * the parse functions, which take attribute texts, or from a stream written by save. load reads
 * through readFrom into a scratch record and swaps it in only on success, and create adds the
 * handling of a missing record. Converter pointers are not streamed but resolved by name in the
 * shared object, so elementSize and converterNames must be filled before parseConverterNames runs.
 */
#include "Audio/Params/CAudioParamInfo.h"

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CInputStream.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"

#include <cmath>
#include <utility>

namespace zel {

namespace {

// Smallest stream size of one entry of each list, for bounding counts read
// from a stream by the bytes left: a component (empty name, two doubles), a
// state (two empty names), a switch (a double, an empty name).
constexpr uint64_t kMinComponentBytes = 4 + 8 + 8;
constexpr uint64_t kMinStateBytes = 4 + 4;
constexpr uint64_t kMinSwitchBytes = 8 + 4;

// Distance below which a value shows the first switch name: relative to the
// switch value, or absolute.
constexpr double kSwitchTolerance = 0.005;

// A flag takes a full 32-bit word in the stream; readFlag accepts any nonzero word as true.
CError* writeFlag(COutputStream& out, bool flag)
{
    return out.writeU32(flag ? 1u : 0u);
}

CError* readFlag(CInputStream& in, bool& flag)
{
    uint32_t value = 0;
    CError* err = in.readU32(value);
    flag = value != 0;
    return err;
}

} // namespace

// The storage exists from construction on, and swap only exchanges the pointers, so defaultValues_
// is dereferenced elsewhere without a null test.
CAudioParamInfo::CAudioParamInfo() : defaultValues_(new CAudioParamStorage()) {}

CAudioParamInfo::~CAudioParamInfo()
{
    delete defaultValues_;
}

// Has to name every field: one left out would keep its old value after a load that reports
// success.
void CAudioParamInfo::swap(CAudioParamInfo& other)
{
    std::swap(elementSize, other.elementSize);
    std::swap(dataType, other.dataType);
    std::swap(singleGroup, other.singleGroup);
    std::swap(singleElement, other.singleElement);
    std::swap(global, other.global);
    std::swap(storable, other.storable);
    std::swap(persistent, other.persistent);
    std::swap(visualName, other.visualName);
    std::swap(fullName, other.fullName);
    std::swap(registryName, other.registryName);
    std::swap(converterNames, other.converterNames);
    std::swap(converters, other.converters);
    std::swap(maxValues, other.maxValues);
    std::swap(minValues, other.minValues);
    std::swap(stateNames, other.stateNames);
    std::swap(stateShortNames, other.stateShortNames);
    std::swap(switchValues, other.switchValues);
    std::swap(switchNames, other.switchNames);
    std::swap(defaultValues_, other.defaultValues_);
}

// ---------------------------------------------------------------- stream form

CError* CAudioParamInfo::save(COutputStream& out) const
{
    // Each step runs only while err is null, so the first failure ends the writing. The order of
    // fields must match readFrom exactly, and a change to it calls for a new kStreamVersion.
    CError* err = out.writeU32(kStreamVersion);
    err = err ? err : writeFlag(out, global);
    err = err ? err : writeFlag(out, storable);
    err = err ? err : writeFlag(out, persistent);
    err = err ? err : out.writeString(visualName);
    err = err ? err : out.writeString(fullName);
    err = err ? err : out.writeString(registryName);
    err = err ? err : out.writeI32(elementSize);
    err = err ? err : out.writeU32(uint32_t(dataType));
    err = err ? err : writeFlag(out, singleGroup);
    err = err ? err : writeFlag(out, singleElement);
    // Exactly elementSize components are written, padded with an empty name and zeros where a list
    // is shorter, because the reader takes its loop count from elementSize alone.
    for (int32_t i = 0; err == nullptr && i < elementSize; ++i) {
        err = out.writeString(i < converterNames.count() ? converterNames[i] : CString::empty());
        err = err ? err : out.writeF64(i < minValues.count() ? minValues[i] : 0.0);
        err = err ? err : out.writeF64(i < maxValues.count() ? maxValues[i] : 0.0);
    }
    err = err ? err : out.writeU32(uint32_t(stateNames.count()));
    for (int32_t i = 0; err == nullptr && i < stateNames.count(); ++i) {
        err = out.writeString(stateNames[i]);
        err = err ? err : out.writeString(i < stateShortNames.count() ? stateShortNames[i] : CString::empty());
    }
    // One name per switch value; surplus names are not written.
    err = err ? err : out.writeU32(uint32_t(switchValues.count()));
    for (int32_t i = 0; err == nullptr && i < switchValues.count(); ++i) {
        err = out.writeF64(switchValues[i]);
        err = err ? err : out.writeString(i < switchNames.count() ? switchNames[i] : CString::empty());
    }
    err = err ? err : defaultValues_->save(out, CAudioParamStorage::kAllGroups);
    return err ? CError::add(err, ZEL_HERE, fullName) : nullptr;
}

CError* CAudioParamInfo::load(CInputStream& in)
{
    // Read into a scratch record: a damaged stream leaves this one as it was.
    CAudioParamInfo scratch;
    if (CError* err = scratch.readFrom(in))
        return CError::add(err, ZEL_HERE);
    // The scratch record leaves with the former contents and deletes the former storage, so a
    // reference obtained earlier from getDefaultValues is invalid after a successful load.
    swap(scratch);
    return nullptr;
}

// Needs an empty record, since the component, state and switch lists are appended to without being
// cleared. On failure the record stays partly filled, which is why load calls this on a scratch
// one.
CError* CAudioParamInfo::readFrom(CInputStream& in)
{
    uint32_t version = 0;
    if (CError* err = in.readU32(version))
        return CError::add(err, ZEL_HERE);
    if (version != kStreamVersion)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                           CString::fromInt64(version));
    uint32_t type = 0;
    CError* err = readFlag(in, global);
    err = err ? err : readFlag(in, storable);
    err = err ? err : readFlag(in, persistent);
    err = err ? err : in.readString(visualName);
    err = err ? err : in.readString(fullName);
    err = err ? err : in.readString(registryName);
    err = err ? err : in.readI32(elementSize);
    err = err ? err : in.readU32(type);
    err = err ? err : readFlag(in, singleGroup);
    err = err ? err : readFlag(in, singleElement);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE);
    // Checked before the cast, so that dataType takes no number above kRaw from a stream.
    if (type > uint32_t(ParamDataType::kRaw))
        return CError::add(nullptr, ZEL_HERE, fullName,
                           "@zelstr_CAudioParamInfo_load_DataTypeError Unsupported data type %1.",
                           CString::fromInt64(type));
    dataType = ParamDataType(type);
    // Must come before the size is used below: a negative elementSize turned into uint64_t would
    // become a huge byte count.
    if (!getLayout().isValid())
        return CError::add(nullptr, ZEL_HERE, fullName,
                           "@zelstr_CAudioParamInfo_load_ElementSizeError Invalid element size %1.",
                           CString::fromInt(elementSize));

    // Bounds the loop by the bytes left before anything is appended: 4 components need at least 4
    // * 20 = 80 bytes.
    if ((err = in.checkRemaining(uint64_t(elementSize) * kMinComponentBytes)))
        return CError::add(err, ZEL_HERE, fullName);
    for (int32_t i = 0; i < elementSize; ++i) {
        double lo = 0.0;
        double hi = 0.0;
        err = in.readString(converterNames.addEmpty());
        err = err ? err : in.readF64(lo);
        err = err ? err : in.readF64(hi);
        if (err != nullptr)
            return CError::add(err, ZEL_HERE, fullName);
        minValues.add(lo);
        maxValues.add(hi);
    }
    if ((err = parseConverterNames()))
        return CError::add(err, ZEL_HERE, fullName);

    uint32_t count = 0;
    err = in.readU32(count);
    // The product is formed in 64 bits, so a count of 4294967295 asks for 34359738360 bytes
    // instead of wrapping to a small number.
    err = err ? err : in.checkRemaining(uint64_t(count) * kMinStateBytes);
    for (uint32_t i = 0; err == nullptr && i < count; ++i) {
        err = in.readString(stateNames.addEmpty());
        err = err ? err : in.readString(stateShortNames.addEmpty());
    }
    err = err ? err : in.readU32(count);
    err = err ? err : in.checkRemaining(uint64_t(count) * kMinSwitchBytes);
    for (uint32_t i = 0; err == nullptr && i < count; ++i) {
        err = in.readF64(*switchValues.addEmpty());
        err = err ? err : in.readString(switchNames.addEmpty());
    }
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, fullName);

    // The layout must be in place before the groups are read, and the fallback defaults are
    // rebuilt from group 0 once they are, the same sequence as in CAudioParamDefValues::parse.
    defaultValues_->resetLayout(getLayout());
    if ((err = defaultValues_->load(in)))
        return CError::add(err, ZEL_HERE, fullName);
    defaultValues_->setDefaultsFromFirstGroup();
    return nullptr;
}

// A record passed in by the caller is also deleted on failure, although load alone would have kept
// its contents; other pointers to it must not be used afterwards.
CError* CAudioParamInfo::create(CAudioParamInfo*& info, CInputStream& in)
{
    if (info == nullptr)
        info = new CAudioParamInfo();
    if (CError* err = info->load(in)) {
        // No partial description: the receiver has none at all.
        delete info;
        info = nullptr;
        return CError::add(err, ZEL_HERE);
    }
    return nullptr;
}

// ---------------------------------------------------------------- filling

CError* CAudioParamInfo::parseConverterNames()
{
    // Starting from an empty list lets this run again on the same record. When a name is not
    // found, the list holds just the converters resolved before it.
    converters.clear();
    CObject* shared = CObject::getSharedObject();
    for (const CString& name : converterNames) {
        CObject* found = name.isEmpty() || shared == nullptr ? nullptr : shared->findObject(name);
        // dynamic_cast of null gives null, so the one test below covers an empty name, no shared
        // object, an unknown name and an object of another type.
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (converter == nullptr)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CAudioParamInfo_parseConverterNames_ConverterNotFound "
                               "Audio parameter converter '%1' not found.",
                               name);
        converters.add(converter);
    }
    if (converters.count() < elementSize)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters "
                           "Not enough converters defined %1 (should be %2).",
                           CString::fromInt(converters.count()), CString::fromInt(elementSize));
    return nullptr;
}

CError* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText)
{
    minValues.clear();
    maxValues.clear();
    if (!isFloat()) {
        // Item ids: the texts are not read.
        for (int32_t i = 0; i < elementSize; ++i) {
            minValues.add(0.0);
            maxValues.add(kMaxItemId);
        }
        return nullptr;
    }
    if (converters.count() < elementSize) {
        if (CError* err = parseConverterNames())
            return CError::add(err, ZEL_HERE);
    }

    CStringArray pieces;
    // Empty pieces are skipped, so repeated blanks between two numbers do not add to the count
    // checked next.
    minText.split(' ', pieces, /*skipEmpty=*/true, /*clear=*/true);
    if (pieces.count() < elementSize)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin "
                           "Not enough minimum values defined %1 (should be %2).",
                           CString::fromInt(pieces.count()), CString::fromInt(elementSize));
    // The unclamped reading is used because the limits are still being built: maxValues is empty
    // during this pass.
    for (int32_t i = 0; i < elementSize; ++i)
        minValues.add(converters[i]->textToValueUnclamped(*this, i, pieces[i], nullptr));

    maxText.split(' ', pieces, /*skipEmpty=*/true, /*clear=*/true);
    if (pieces.count() < elementSize)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax "
                           "Not enough maximum values defined %1 (should be %2).",
                           CString::fromInt(pieces.count()), CString::fromInt(elementSize));
    for (int32_t i = 0; i < elementSize; ++i) {
        maxValues.add(converters[i]->textToValueUnclamped(*this, i, pieces[i], nullptr));
        // A minimum of 10 with a maximum of 0 gives -10 and passes, while 5 with 5 is refused.
        if (maxValues[i] - minValues[i] == 0.0)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CAudioParamInfo_parseMinMaxValues_Zero "
                               "Zero default min-max values difference detected in element %1.",
                               CString::fromInt(i));
    }
    return nullptr;
}

CError* CAudioParamInfo::parseStateNames(const CString& text)
{
    // An empty text leaves both lists as they are; the test also makes text[0] below valid to
    // read.
    if (text.isEmpty())
        return nullptr;
    if (text[0] != '@') {
        CAudioParamConverterEnum::splitStateNames(text, CAudioParamConverterEnum::NameStyle::kDefinition, stateNames,
                                                  stateShortNames);
        return nullptr;
    }
    if (CError* err = CAudioParamStateList::read(text, stateNames, stateShortNames))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

void CAudioParamInfo::parseSwitches(const CString& valuesText, const CString& namesText)
{
    // Both lists are emptied first, so an early return leaves no names without values: "1,x,3"
    // ends with both empty.
    switchValues.clear();
    switchNames.clear();
    CStringArray pieces;
    valuesText.split(',', pieces, /*skipEmpty=*/true, /*clear=*/true);
    for (const CString& piece : pieces) {
        double value = 0.0;
        if (!CAudioParamConverter::parseNumber(piece, value)) {
            // One bad entry drops them all.
            switchValues.clear();
            return;
        }
        switchValues.add(value);
    }
    if (switchValues.isEmpty())
        return;
    // Empty names are skipped rather than kept in place: "a,,c" for three values gives "a", "c"
    // and one padded empty name, so "c" belongs to the second value. Surplus names stay.
    namesText.split(',', switchNames, /*skipEmpty=*/true, /*clear=*/true);
    while (switchNames.count() < switchValues.count())
        switchNames.addEmpty();
}

// ---------------------------------------------------------------- switch lookups

bool CAudioParamInfo::findSwitchValue(const CString& text, double& value) const
{
    if (switchValues.isEmpty() || switchNames.isEmpty() || text != switchNames[0])
        return false;
    value = switchValues[0];
    return true;
}

bool CAudioParamInfo::findSwitchName(CString& text, double value) const
{
    if (switchValues.isEmpty())
        return false;
    const double first = switchValues[0];
    const double distance = std::fabs(value - first);
    // Near large values the relative limit decides, near zero the absolute one: for 1000 the limit
    // is 5, so 996 matches and 994 does not; for 0 it is 0.005. The negated form also refuses NaN,
    // for which both comparisons are false.
    if (!(distance < kSwitchTolerance * first || distance < kSwitchTolerance))
        return false;
    // A match with no names still returns true, with an empty text.
    text = switchNames.isEmpty() ? CString() : switchNames[0];
    return true;
}

} // namespace zel
