#include "Audio/Params/CAudioPreset.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"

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
bool routingInUse(const CAudioPreset::CValueMap& values, const char* key, RoutingTest test)
{
    const CBuffer* value = values.lookup(CString(key));
    if (value == nullptr)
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

} // namespace

CError* CAudioPreset::write(COutputStream& out) const
{
    CError* error = out.writeString(name);
    if (error == nullptr)
        error = out.writeU32(values.count());
    for (auto it = values.begin(); error == nullptr && it != values.end(); ++it) {
        error = out.writeString(it->key);
        if (error == nullptr)
            error = out.writeBuffer(it->value);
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
    for (; error == nullptr && entry < count; ++entry) {
        CString key;
        CBuffer value;
        error = in.readString(key);
        if (error == nullptr)
            error = in.readBuffer(value);
        if (error == nullptr)
            loaded.values.findOrInsert(key)->value = std::move(value);
    }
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

bool CAudioPreset::checkRouting(const CValueMap& values, bool allowMidSide, bool allowSideChain)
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
    std::swap(values, other.values);
}

} // namespace zel
