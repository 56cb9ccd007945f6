#pragma once
// A bank: a name and an ordered list of presets it holds. Bank files ("cbf"),
// the factory bank "FactoryROM.cbf" and the banks of "alst" lists have this
// form.
//
// Bank stream (little-endian): [string name][u32 preset count][the presets
// in list order, each in the preset form]. A count below 1 taken as a signed
// 32-bit value reads as an empty bank.
//
// Copies of a bank share its presets: a copy costs one count per preset,
// and a preset held by more than one bank is read-only; `editPreset` first
// gives the bank its own copy of the preset it changes, so a change copies
// that preset alone.
//
// A bank is used by one thread at a time and has no lock of its own; banks
// on different threads may share presets (a bank list's worker reads the
// banks it holds while the editor changes its copies of them): the holders'
// counts are atomic, and a preset is freed on the thread of the bank that
// lets go of it last. A preset of a bank read from a record's bytes keeps
// its values as stored until they are first used (CAudioPresetValues): that
// first use, on any thread sharing it, decodes them once for all.

#include "Audio/Params/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <atomic>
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
    // Lets go of the presets from the last to the first (each destroyed
    // unless another bank holds it).
    ~CAudioPresetBank() { resize(0); }

    CError* write(COutputStream& out) const;
    // Replaces name and presets with what the stream holds. On failure (a
    // damaged preset anywhere in the list) the bank is unchanged.
    CError* read(CInputStream& in);
    // Reads the bank from an "abnk" block of a built-in resource or file.
    CError* readResource(const CString& resourceName);

    // Fills `destination` (which may be this bank) with this bank's name and
    // its presets (shared) ordered by name, case-insensitively: code units
    // below 256 are lowered with the C library, larger ones compare as they
    // are. Equal lowered names keep their order.
    void sortByName(CAudioPresetBank& destination) const;
    // Replaces the presets by the source's, shared (the name stays).
    void copyPresets(const CAudioPresetBank& source);
    // Appends a new empty preset and returns it.
    CAudioPreset* addPreset();
    // Inserts a new empty preset before preset `position` (0..count) and
    // returns it.
    CAudioPreset* insertPreset(int32_t position);
    // Lets go of preset i (0..count-1) and closes the gap.
    void removePreset(int32_t i);
    // Lets go of presets beyond `count` (last first) or appends empty ones.
    void resize(int32_t count);
    // Appends a deep copy and returns it.
    CAudioPreset* appendCopy(const CAudioPreset& preset);
    void swap(CAudioPresetBank& other);

    int32_t count() const { return presets_.count(); }
    // Preset i as held: valid while the bank holds it (`editPreset` (i) may
    // put a copy in its place).
    const CAudioPreset* preset(int32_t i) const { return &presets_[i]->preset; }
    // Preset i to change: copied first while another bank holds it.
    CAudioPreset* editPreset(int32_t i);

    CString name;

private:
    // A preset and the number of banks that hold it.
    struct CHeld : CZelMemAllocator {
        CHeld() = default;
        explicit CHeld(const CAudioPreset& from) : preset(from) {}
        CAudioPreset preset;
        std::atomic<int32_t> holders{1};
    };
    static CHeld* share(CHeld* held);
    static void release(CHeld* held);
    CAudioPreset* insertHeld(int32_t position, CHeld* held);

    CArray<CHeld*, 8> presets_;
};

} // namespace zel
