#pragma once
// System services that are not streams: the module's own location, path
// texts, file and folder tests, the settings folders, notices and alerts, the
// end point of errors nobody can take back, class-identifier texts and the
// clipboard. Every operation is static; the only state is the module's path.
// Paths may use "/" or "\" as separators; they reach the system as UTF-8.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CSystem {
public:
    struct CFileEntry {
        CString name;          // the entry's own name, without folder
        bool isFolder = false; // false for files
    };
    // Found entries by full path (listed folder + name), so sorted by path.
    using CFileMap = CTreeMap<CString, CFileEntry>;

    enum class EntryKind { kOther, kFile, kFolder };

    // --- the module's location
    // The bundle of this module (the ".vst3" folder of a bundled plug-in, the
    // module file itself otherwise), without a trailing "/". Empty until
    // getBundlePath.
    static CString& appPath();
    // The folder that holds appPath, ending in "/"; set once.
    static CString& appFolder();
    static void getBundlePath();

    // --- path texts
    static CString getAbsolutePath(const CString& path);
    static CString getCurrentFolder();
    // UTF-8 with "/" separators and a final zero byte; code points that UTF-8
    // cannot carry are skipped.
    static CBuffer getNativePath(const CString& path);
    static void normalizePath(CString& path, bool addTrailingSlash);
    static CString getFileExtension(const CString& name);

    // --- files and folders; failures show only in the result
    static bool isFileExisting(const CString& path);
    static bool isFolderExisting(const CString& path);
    static bool getFileTime(const CString& path, int64_t& time);
    static bool isFileOlder(const CString& a, const CString& b);
    static bool makeFolders(const CString& path);
    static bool removeFile(const CString& path);
    static bool removeFolder(const CString& path);
    static bool renameFile(const CString& oldPath, const CString& newPath);
    static CError* collectFiles(const CString& folder, bool recursive, bool includeFolders, CFileMap& files,
                                const CStringArray& include, const CStringArray& exclude);
    static bool matchFileName(const CString& name, const CStringArray& include, const CStringArray& exclude);
    // What a folder entry of system type `type` (a dirent type; unknown types
    // are looked up with lstat at `nativePath`) is to collectFiles: symbolic
    // links count as files and are never followed.
    static EntryKind entryKind(uint8_t type, const char* nativePath);
    static CString getPreferencesFolder();
    static CString getLocalPreferencesFolder();

    // --- notices, alerts and failure reports (no dialogs: the debug log)
    static void showNotice(const CString& title, const CString& text, uint32_t level);
    static bool showAlert(const CString& title, const CString& text, const CString& defaultButton,
                          const CString& alternateButton);
    // Writes the record to the debug log and releases it; *error becomes null.
    static void showErrorAlert(CError** error);
    // Prints the record to standard output (when it has a first line) and
    // releases it; *error becomes null.
    static void printError(CError** error);
    // Every line of the record followed by a line feed; releases it.
    static CString takeErrorText(CError** error);

    // --- class identifiers: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" to 16 bytes
    static bool parseGUID(const CString& text, uint8_t out[16]);

    // --- clipboard (plain text, whole code points)
    static void getClipboardText(CString& text);
    static void setClipboardText(const CString& text);
};

} // namespace zel
