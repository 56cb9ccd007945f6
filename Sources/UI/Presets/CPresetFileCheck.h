#pragma once
// Main thread only (the editor's).
//
// What the views that load preset files share: whether a loaded preset
// belongs to their registry (its name's id before the first ':' is the
// registry's, or the view's "preset-id-compat" id, which is then renamed to
// the registry's), and the error window a view shows for a file it refuses:
// its view command (such as "error-preset-load") run with the reason as the
// window's "title-message".

#include "Core/CString.h"

namespace zel {

class CView;
class CAudioPreset;
class CError;

class CPresetFileCheck {
public:
    // True when `preset` is of `registryId` (never while that is empty) or of
    // `compatId` (not empty); the preset then carries `registryId`.
    static bool adoptPresetId(CAudioPreset& preset, const CString& registryId, const CString& compatId);
    // Runs `view`'s command with the cause's message as "title-message",
    // then logs and frees the cause; only the command's error is returned.
    static CError* showFileError(CView& view, const char* command, CError* cause);
};

} // namespace zel
