#pragma once
// Main thread only.
//
// The rows of a list known by what they hold rather than by where they are,
// so that a list whose content changed (sorted, an item added or deleted,
// the record written again by another instance) can select the item the
// user chose again. A row's key is its name and a fingerprint of its
// content; rows with equal keys are told apart by their order.

#include "Audio/Params/CAudioPreset.h"
#include "Core/CString.h"

#include <cstdint>
#include <vector>

namespace zel {

class CListIdentity {
public:
    struct CKey {
        CString name;
        uint64_t content = 0;
        bool operator==(const CKey& other) const { return content == other.content && name == other.name; }
    };
    using CRows = std::vector<CKey>;

    // A row known by its place alone (lists whose items keep their places,
    // such as the session's programs).
    static CKey placeKey(int32_t row);
    // A preset: its name and its stored values.
    static CKey presetKey(const CAudioPreset& preset);
    // A named item whose content does not tell it apart (a bank).
    static CKey nameKey(const CString& name);

    // What stands for an item that is gone.
    enum class Gone : uint8_t {
        Neighbour, // its nearest neighbour still there, the following ones first
        Nothing,   // no row
    };

    // The row of `now` that holds the item at row `chosen` of `shown`: the
    // same key (the same one of several equal ones), else the same name
    // with another content (a preset overwritten), else what `gone` says.
    // -1 when `chosen` is no row of `shown` or no row is found.
    static int32_t follow(const CRows& shown, int32_t chosen, const CRows& now, Gone gone = Gone::Neighbour);
};

} // namespace zel
