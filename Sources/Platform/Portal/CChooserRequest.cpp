/*
 * Supplies defaults for the parts of a file-dialog request that are empty, missing or unusable.
 */
#include "Platform/Portal/CChooserRequest.h"

#include <sys/stat.h>

namespace zel {

std::string CChooserRequest::title(const CFileDialogRequest& request)
{
    if (!request.title.empty())
        return request.title;
    switch (request.kind) {
    case CFileDialogRequest::Kind::Save:
        return "Save";
    case CFileDialogRequest::Kind::ChooseFolder:
        return "Choose Folder";
    case CFileDialogRequest::Kind::Open:
        break;
    }
    return "Open";
}

std::string CChooserRequest::startFolder(const CFileDialogRequest& request)
{
    const std::string& folder = request.folder;
    struct stat info;
    // The empty test must come before the first character is read. stat follows symbolic links, so
    // a link to a folder passes.
    if (folder.empty() || folder[0] != '/' || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return folder;
}

std::string CChooserRequest::filterLabel(const CFileDialogRequest& request, size_t i)
{
    // With extensions "png", "jpg" and the one description "Images", index 0 gives "Images", 1
    // gives "jpg" and 2 an empty string.
    if (i < request.descriptions.size() && !request.descriptions[i].empty())
        return request.descriptions[i];
    return i < request.extensions.size() ? request.extensions[i] : std::string();
}

} // namespace zel
