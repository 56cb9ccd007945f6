#pragma once
// What the portal and the fallback programs read alike from a file-dialog
// request.

#include "Platform/PlatformUITypes.h"

#include <string>

namespace zel {

class CChooserRequest {
public:
    // The request's title, or "Open", "Save" or "Choose Folder".
    static std::string title(const CFileDialogRequest& request);
    // The folder to start in: the request's when it is an absolute path of
    // an existing folder, else empty.
    static std::string startFolder(const CFileDialogRequest& request);
    // The label of the filter of extension `i`: its description, or the
    // extension itself.
    static std::string filterLabel(const CFileDialogRequest& request, size_t i);
};

} // namespace zel
