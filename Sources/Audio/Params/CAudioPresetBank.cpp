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

bool nameBefore(const CAudioPreset& a, const CAudioPreset& b)
{
    const CString& x = a.name;
    const CString& y = b.name;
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
        error = preset(i)->write(out);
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
        error = loaded.editPreset(preset)->read(in);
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
    CArray<CHeld*, 8> order(presets_);
    std::stable_sort(order.begin(), order.end(),
                     [](const CHeld* a, const CHeld* b) { return nameBefore(a->preset, b->preset); });
    // Built aside: the destination may be this bank.
    CAudioPresetBank sorted;
    sorted.name = name;
    sorted.presets_.reserve(order.count());
    for (CHeld* held : order)
        sorted.presets_.add(share(held));
    destination.swap(sorted);
}

void CAudioPresetBank::copyPresets(const CAudioPresetBank& source)
{
    if (&source == this)
        return;
    resize(0);
    presets_.reserve(source.count());
    for (CHeld* held : source.presets_)
        presets_.add(share(held));
}

CAudioPreset* CAudioPresetBank::editPreset(int32_t i)
{
    CHeld*& held = presets_[i];
    // One holder: no other bank reaches the preset, and none can start to
    // while this bank is in use. The acquire orders this thread's changes
    // after the reads of a bank that let go of the preset on another thread.
    if (held->holders.load(std::memory_order_acquire) == 1)
        return &held->preset;
    CHeld* own = new CHeld(held->preset);
    release(held);
    held = own;
    return &own->preset;
}

CAudioPreset* CAudioPresetBank::addPreset()
{
    return insertHeld(count(), new CHeld());
}

CAudioPreset* CAudioPresetBank::insertPreset(int32_t position)
{
    return insertHeld(position, new CHeld());
}

void CAudioPresetBank::removePreset(int32_t i)
{
    release(presets_[i]);
    presets_.removeAt(i);
}

void CAudioPresetBank::resize(int32_t count)
{
    count = std::max(count, 0);
    while (presets_.count() > count) {
        release(presets_[presets_.count() - 1]);
        presets_.resize(presets_.count() - 1);
    }
    while (presets_.count() < count)
        addPreset();
}

CAudioPreset* CAudioPresetBank::appendCopy(const CAudioPreset& preset)
{
    return insertHeld(count(), new CHeld(preset));
}

void CAudioPresetBank::swap(CAudioPresetBank& other)
{
    std::swap(name, other.name);
    std::swap(presets_, other.presets_);
}

CAudioPresetBank::CHeld* CAudioPresetBank::share(CHeld* held)
{
    // A new holder comes from one that holds it already: nothing to order.
    held->holders.fetch_add(1, std::memory_order_relaxed);
    return held;
}

void CAudioPresetBank::release(CHeld* held)
{
    // The last holder destroys the preset after every other holder's reads.
    if (held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete held;
}

CAudioPreset* CAudioPresetBank::insertHeld(int32_t position, CHeld* held)
{
    presets_.insertAt(position, held);
    return &held->preset;
}

} // namespace zel
