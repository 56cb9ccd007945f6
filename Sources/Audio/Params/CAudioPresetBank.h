#pragma once
// A bank: a name and an ordered list of presets it owns. Bank files ("cbf"),
// the factory bank "FactoryROM.cbf" and the banks of "alst" lists have this
// form.
//
// Bank stream (little-endian): [string name][u32 preset count][the presets
// in list order, each in the preset form]. A count below 1 taken as a signed
// 32-bit value reads as an empty bank.
//
// Main thread only; a bank has no lock of its own.

#include "Audio/Params/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioPresetBank : public CZelMemAllocator {
public:
    // Preset count accepted from a stream that cannot tell its length.
    static constexpr uint32_t kMaxStoredPresets = 1u << 16;

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
    // Destroys the presets from the last to the first.
    ~CAudioPresetBank() { resize(0); }

    CError* write(COutputStream& out) const;
    // Replaces name and presets with what the stream holds. On failure (a
    // damaged preset anywhere in the list) the bank is unchanged.
    CError* read(CInputStream& in);
    // Reads the bank from an "abnk" block of a built-in resource or file.
    CError* readResource(const CString& resourceName);

    // Fills `destination` (which may be this bank) with this bank's name and
    // copies of its presets ordered by name, case-insensitively: code units
    // below 256 are lowered with the C library, larger ones compare as they
    // are. Equal lowered names keep their order.
    void sortByName(CAudioPresetBank& destination) const;
    // Replaces the presets by deep copies of the source's (the name stays).
    void copyPresets(const CAudioPresetBank& source);
    // Appends a new empty preset and returns it.
    CAudioPreset* addPreset();
    // Inserts a new empty preset before preset `position` (0..count) and
    // returns it.
    CAudioPreset* insertPreset(int32_t position);
    // Destroys preset i (0..count-1) and closes the gap.
    void removePreset(int32_t i);
    // Destroys presets beyond `count` (last first) or appends empty ones.
    void resize(int32_t count);
    // Appends a deep copy and returns it.
    CAudioPreset* appendCopy(const CAudioPreset& preset);
    void swap(CAudioPresetBank& other);

    int32_t count() const { return presets_.count(); }
    CAudioPreset* preset(int32_t i) const { return presets_[i]; }

    CString name;

private:
    CArray<CAudioPreset*, 8> presets_;
};

} // namespace zel
