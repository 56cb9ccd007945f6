#include "Audio/Params/CAudioPresetBank.h"

#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace zel {

namespace {

// The smallest stored preset: an empty name and no entries.
constexpr uint64_t kMinPresetBytes = 8;

// The C library lowers 8-bit units only; what it would do with larger units
// is undefined, so they stay as they are.
uint32_t lowered(uint32_t unit)
{
    return unit < 256 ? uint32_t(std::tolower(int(unit))) : unit;
}

bool nameBefore(const CAudioPreset* a, const CAudioPreset* b)
{
    const CString& x = a->name;
    const CString& y = b->name;
    const uint32_t n = std::min(x.length(), y.length());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t u = lowered(x.at(i)), v = lowered(y.at(i));
        if (u != v)
            return u < v;
    }
    return x.length() < y.length();
}

} // namespace

CError* CAudioPresetBank::write(COutputStream& out) const
{
    CError* error = out.writeString(name);
    if (error == nullptr)
        error = out.writeU32(uint32_t(presets_.count()));
    for (int32_t i = 0; error == nullptr && i < presets_.count(); ++i)
        error = presets_[i]->write(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioPresetBank::read(CInputStream& in)
{
    CAudioPresetBank loaded;
    uint32_t count = 0;
    CError* error = in.readString(loaded.name);
    if (error == nullptr)
        error = in.readU32(count);
    // A count below 1 as a signed number stands for an empty bank.
    const int32_t presets = int32_t(count);
    if (error == nullptr && presets > 0)
        error = CAudioRecordCount::check(in, presets, kMinPresetBytes, kMaxStoredPresets);
    if (error == nullptr && presets > 0)
        loaded.resize(presets);
    int32_t preset = 0;
    for (; error == nullptr && preset < loaded.count(); ++preset)
        error = loaded.preset(preset)->read(in);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE,
                           CString::fromUtf8("bank \"" + loaded.name.toStdString() + "\"" +
                                             (preset > 0 ? ", preset " + std::to_string(preset) : std::string())));
    swap(loaded);
    return nullptr;
}

CError* CAudioPresetBank::readResource(const CString& resourceName)
{
    CResourceReader reader;
    CBuffer bytes;
    CError* error = reader.open(resourceName);
    if (error == nullptr)
        error = reader.readCompressedData(bytes, blockId("abnk"));
    if (error == nullptr) {
        // The block checked out, its contents do not: a damaged file.
        CMemoryReader in(bytes.data(), bytes.size());
        error = CError::classify(read(in), CError::Kind::Damaged);
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

void CAudioPresetBank::sortByName(CAudioPresetBank& destination) const
{
    CArray<CAudioPreset*, 8> order(presets_);
    std::stable_sort(order.begin(), order.end(), nameBefore);
    // Built aside: the destination may be this bank.
    CAudioPresetBank sorted;
    sorted.name = name;
    for (const CAudioPreset* preset : order)
        sorted.appendCopy(*preset);
    destination.swap(sorted);
}

void CAudioPresetBank::copyPresets(const CAudioPresetBank& source)
{
    if (&source == this)
        return;
    resize(0);
    presets_.reserve(source.count());
    for (int32_t i = 0; i < source.count(); ++i)
        appendCopy(*source.preset(i));
}

CAudioPreset* CAudioPresetBank::addPreset()
{
    auto* preset = new CAudioPreset();
    presets_.add(preset);
    return preset;
}

CAudioPreset* CAudioPresetBank::insertPreset(int32_t position)
{
    auto* preset = new CAudioPreset();
    presets_.insertAt(position, preset);
    return preset;
}

void CAudioPresetBank::removePreset(int32_t i)
{
    delete presets_[i];
    presets_.removeAt(i);
}

void CAudioPresetBank::resize(int32_t count)
{
    count = std::max(count, 0);
    while (presets_.count() > count) {
        delete presets_[presets_.count() - 1];
        presets_.resize(presets_.count() - 1);
    }
    while (presets_.count() < count)
        addPreset();
}

CAudioPreset* CAudioPresetBank::appendCopy(const CAudioPreset& preset)
{
    auto* copy = new CAudioPreset(preset);
    presets_.add(copy);
    return copy;
}

void CAudioPresetBank::swap(CAudioPresetBank& other)
{
    std::swap(name, other.name);
    std::swap(presets_, other.presets_);
}

} // namespace zel
