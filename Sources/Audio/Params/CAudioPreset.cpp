#include "Audio/Params/CAudioPreset.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zel {

namespace {

// The smallest stored entry: an empty key and an empty value.
constexpr uint64_t kMinEntryBytes = 8;

// How a routing entry's group 0 is tested.
enum class RoutingTest {
    kAnyNonZero,  // some element is not 0
    kNotIdentity, // some element i is not i
};

// Whether a routing entry is present and in use; an entry that cannot be
// decoded (a value that is not a float storage of element size 1, or a
// storage without elements in group 0) is not in use.
bool routingInUse(const CAudioPresetValues& values, const char* key, RoutingTest test)
{
    const auto value = values.find(CString(key));
    if (!value)
        return false;
    CMemoryReader in(value->data(), value->size());
    CString definition;
    CAudioParamStorage storage;
    storage.resetLayout({1, ParamDataType::kFloat, false, false});
    CError* error = in.readString(definition);
    if (error == nullptr)
        error = storage.load(in);
    if (error != nullptr) {
        CError::release(error);
        return false;
    }
    for (int32_t e = 0; e < storage.elementCount(0); ++e) {
        const double rounded = std::round(storage.value(0, e, 0)); // halves away from zero
        if (test == RoutingTest::kAnyNonZero ? rounded != 0.0 : rounded != double(e))
            return true;
    }
    return false;
}

// Reads one entry's value as CInputStream::readBuffer does, into the set
// being built: straight into its place where the stream vouches for the
// size, else through `scratch`, grown with what arrives.
CError* readValue(CInputStream& in, const CString& key, CAudioPresetValues::CBuilder& entries, CBuffer& scratch)
{
    uint32_t size = 0;
    CError* error = in.readU32(size);
    if (error == nullptr)
        error = in.checkRemaining(size);
    if (error == nullptr && entries.bytesWith(CAudioPresetValues::entryBytes(key, size)) > CAudioPresetValues::kMaxBytes)
        error = CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CAudioPreset_read_TooLarge Preset values of more than %1 bytes.",
                            CString::fromInt64(CAudioPresetValues::kMaxBytes));
    if (error != nullptr)
        return error;
    if (in.getRemaining() < 0) {
        error = in.readSized(scratch, size, /*vouched=*/false);
        if (error == nullptr)
            entries.append(key, scratch);
        return error;
    }
    uint8_t* at = entries.appendSpace(key, size);
    constexpr uint32_t kPiece = 1u << 30;
    for (uint32_t done = 0; error == nullptr && done < size; done += std::min(size - done, kPiece))
        error = in.read(at + done, int32_t(std::min(size - done, kPiece)));
    return error;
}

} // namespace

CError* CAudioPreset::write(COutputStream& out) const
{
    CError* error = out.writeString(name);
    if (error == nullptr)
        error = out.writeU32(values.count());
    for (auto it = values.begin(); error == nullptr && it != values.end(); ++it) {
        const CAudioPresetValues::CEntry entry = *it;
        error = out.writeString(entry.key());
        if (error == nullptr)
            error = out.writeBuffer(entry.data(), entry.size());
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioPreset::read(CInputStream& in)
{
    CAudioPreset loaded;
    uint32_t count = 0;
    CError* error = in.readString(loaded.name);
    if (error == nullptr)
        error = in.readU32(count);
    if (error == nullptr)
        error = CAudioRecordCount::check(in, count, kMinEntryBytes, kMaxStoredEntries);
    // The values read into one builder, the set made once at the end.
    CAudioPresetValues::CBuilder entries;
    CString key;
    CBuffer scratch;
    uint32_t entry = 0;
    for (; error == nullptr && entry < count; ++entry) {
        error = in.readString(key);
        if (error == nullptr)
            error = readValue(in, key, entries, scratch);
    }
    if (error != nullptr)
        return CError::add(error, ZEL_HERE,
                           CString::fromUtf8("preset \"" + loaded.name.toStdString() + "\"" +
                                             (entry > 0 ? ", entry " + std::to_string(entry) : std::string())));
    entries.finish(loaded.values);
    swap(loaded);
    return nullptr;
}

CError* CAudioPreset::readResource(const CString& resourceName)
{
    CResourceReader reader;
    CBuffer bytes;
    CError* error = reader.open(resourceName);
    if (error == nullptr)
        error = reader.readCompressedData(bytes, blockId("aprs"));
    if (error == nullptr) {
        // The block checked out, its contents do not: a damaged file.
        CMemoryReader in(bytes.data(), bytes.size());
        error = CError::classify(read(in), CError::Kind::Damaged);
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

bool CAudioPreset::checkRouting(const CAudioPresetValues& values, bool allowMidSide, bool allowSideChain)
{
    if (!allowMidSide && routingInUse(values, "ms-pairs", RoutingTest::kAnyNonZero))
        return false;
    if (allowSideChain)
        return true;
    return !routingInUse(values, "sidechain-mute", RoutingTest::kAnyNonZero) &&
        !routingInUse(values, "sidechain", RoutingTest::kNotIdentity);
}

void CAudioPreset::swap(CAudioPreset& other)
{
    std::swap(name, other.name);
    values.swap(other.values);
}

} // namespace zel
