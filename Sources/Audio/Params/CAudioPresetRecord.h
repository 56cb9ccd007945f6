#pragma once
// Main thread only (the reader's; a store serialises its own access).
//
// A preset kept as one application-data record (type "aprs"), as the user's
// default preset is: read the same way by the master registry and by the
// editor's plug-in control.

#include "Core/CString.h"

namespace zel {

class CAppData;
class CAudioPreset;
class CError;

class CAudioPresetRecord {
public:
    // The record whose preset replaces program 0 of the master.
    static constexpr char kDefaultPreset[] = "default-preset";

    // Reads record `name` of `store` into `preset` (CAudioPreset::read: on
    // failure the preset is unchanged). `found`: the record holds bytes; no
    // store or no bytes reads nothing and is no error.
    static CError* read(CAppData* store, const CString& name, CAudioPreset& preset, bool& found);
    // Reads the default preset: the local record, else the global one (a
    // preset manager with "is-global-data" writes it there).
    static CError* readDefault(CAudioPreset& preset, bool& found);
};

} // namespace zel
