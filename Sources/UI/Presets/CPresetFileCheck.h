#pragma once
// Main thread only (the editor's), but for `readBank`: any thread.
//
// What the views that load and save preset files share: whether a loaded preset
// belongs to their registry (its name's id before the first ':' is the
// registry's, or the view's "preset-id-compat" id, which is then renamed to
// the registry's), and the error window a view shows for a file it refuses:
// its view command (such as "error-preset-load") run with the window's
// "title-message": the file named and what is wrong with it in plain words,
// the reason's technical line as details (CFileErrorText); and the writing
// of preset and bank files.

#include "Core/CString.h"
#include "UI/CFileErrorText.h"

namespace zel {

class CView;
class CAudioPreset;
class CAudioPresetBank;
class CError;

class CPresetFileCheck {
public:
    // A file command's error window: the view command that shows it, the
    // file's type in words and whether the file was read or written.
    struct CFileCommand {
        const char* event;
        const char* typeName;
        CFileErrorText::Access access;
    };
    static constexpr CFileCommand kBankLoad{"error-bank-load", "bank", CFileErrorText::Access::Read};
    static constexpr CFileCommand kBankSave{"error-bank-save", "bank", CFileErrorText::Access::Write};
    static constexpr CFileCommand kPresetLoad{"error-preset-load", "preset", CFileErrorText::Access::Read};
    static constexpr CFileCommand kPresetSave{"error-preset-save", "preset", CFileErrorText::Access::Write};
    // A preset read well that the plug-in did not take.
    static constexpr CFileCommand kPresetType{"error-preset-type", "preset", CFileErrorText::Access::Read};

    // True when `preset` is of `registryId` (never while that is empty) or of
    // `compatId` (not empty); the preset then carries `registryId`.
    static bool adoptPresetId(CAudioPreset& preset, const CString& registryId, const CString& compatId);
    // Any thread: reads the bank file at `path` into `bank` and adopts its
    // presets' ids as `adoptPresetId` does; a bank holding a preset of any
    // other id is refused whole, as a file of the wrong type.
    static CError* readBank(const CString& path, const CString& registryId, const CString& compatId,
                            CAudioPresetBank& bank);
    // Writes `preset` (`bank`) to the file at `path` as one compressed block
    // ("aprs", "abnk"); a failed write leaves what the file held.
    static CError* writePreset(const CString& path, const CAudioPreset& preset);
    static CError* writeBank(const CString& path, const CAudioPresetBank& bank);
    // Runs `view`'s command with the message about the file at `path` as
    // "title-message", then logs and frees the cause; only the command's
    // error is returned.
    static CError* showFileError(CView& view, const CFileCommand& command, const CString& path, CError* cause);
    // Runs `view`'s command `event` with the message about a change the
    // settings folder did not take (CFileErrorText::describeStore) as
    // "title-message", then logs and frees the cause; only the command's
    // error is returned.
    static CError* showStoreError(CView& view, const char* event, CError* cause);
};

} // namespace zel
