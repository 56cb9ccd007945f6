#pragma once
// Main thread only (the editor's).
//
// The item a preset manager's file command was started for: the bank (and
// preset) selected when its dialog opened. It travels with the dialog's
// request, in the parameters its answer brings back, so that the command
// completes on that item whatever the user selected meanwhile. Shared banks
// and presets are known by name and ordinal (CBankListEdit::CItemRef), so
// that a library changed meanwhile (here or by another process) still
// finds them; the session and factory presets by their place.

#include "UI/Presets/CBankListEdit.h"

#include <cstdint>

namespace zel {

class CAttrMap;

class CFileCommandTarget {
public:
    // The fixed banks, as the preset manager's bank index names them.
    static constexpr int32_t kSessionBank = -2;
    static constexpr int32_t kFactoryBank = -1;

    // -2 the session bank, -1 the factory bank, else a shared bank; the
    // place in the shared banks when it was taken, kept for an answer that
    // carries no target.
    int32_t bank = kSessionBank;
    CBankListEdit::CItemRef sharedBank;
    // The selected preset row (-1: none); for a shared bank also its ref.
    int32_t preset = -1;
    CBankListEdit::CItemRef sharedPreset;

    // The selection: bank index `bank` (as the manager's commands name
    // it) and preset row `preset` of `banks`.
    static CFileCommandTarget capture(const CAudioPresetBankList& banks, int32_t bank, int32_t preset);

    // Into a dialog request's result parameters, and back from its answer;
    // `read` is false when the answer carries no target.
    void store(CAttrMap& params) const;
    bool read(const CAttrMap& args);

    bool isShared() const { return bank >= 0; }
    // The shared bank now, and its preset now; -1 when gone (or, for the
    // preset, none was selected).
    int32_t sharedBankNow(const CAudioPresetBankList& banks) const;
    int32_t sharedPresetNow(const CAudioPresetBank& bank) const;
};

} // namespace zel
