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
// The most bytes one write of a stream takes.
constexpr uint32_t kWritePiece = 1u << 30;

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
    // Found without decoding a set still held as stored: a list checks
    // every preset it shows.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!values.findValue(CString(key), data, size))
        return false;
    CMemoryReader in(data, size);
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

} // namespace

CError* CAudioPreset::write(COutputStream& out) const
{
    CError* error = out.writeString(name);
    // Values still held as stored are written as they lie: the same bytes as
    // their decoded entries give, without decoding them.
    const uint8_t* stored = nullptr;
    uint32_t storedSize = 0;
    if (error == nullptr && values.plainStoredBytes(stored, storedSize)) {
        error = out.writeU32(values.storedCount());
        for (uint32_t done = 0; error == nullptr && done < storedSize; done += kWritePiece)
            error = out.write(stored + done, int32_t(std::min(storedSize - done, kWritePiece)));
        return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
    }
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
    uint32_t entry = 0;
    if (error == nullptr)
        error = CAudioPresetValues::readEntries(in, count, loaded.values, entry);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE,
                           CString::fromUtf8("preset \"" + loaded.name.toStdString() + "\"" +
                                             (entry > 0 ? ", entry " + std::to_string(entry) : std::string())));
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
