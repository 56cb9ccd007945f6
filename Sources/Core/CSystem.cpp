/*
 * Wraps paths, files, notices, errors, class identifiers and the clipboard for callers that work
 * with CString. Paths reach the system calls through getNativePath, which gives UTF-8 with forward
 * slashes. Notices go to the debug log first and to the platform only when that log does not
 * already reach standard error. The functions taking a CError** use up the error: they release it
 * and set the caller's pointer to null.
 */
#include "Core/CSystem.h"

#include "Core/CLog.h"
#include "Core/CNeverDestroyed.h"
#include "Platform/CClipboard.h"
#include "Platform/CPlatform.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

// Any function of this module: its address tells dladdr which file we are.
void moduleAnchor()
{
}

bool isSeparator(uint32_t c)
{
    return c == '/' || c == '\\';
}

bool isBlank(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The pointer lives only as long as the buffer. Callers pass a temporary inside the same
// expression as the system call, which keeps it alive until that call returns.
const char* nativeText(const CBuffer& native)
{
    return reinterpret_cast<const char*>(native.data());
}

// Whether the debug log already copies its lines to standard error, so that
// a notice need not be written there a second time.
bool logReachesStderr()
{
    // With no console set the cast gives null, so the answer is false and the platform shows the
    // notice.
    return dynamic_cast<CStderrConsole*>(logConsole()) != nullptr;
}

// Notices go to the debug log as "title: text"; true when the log already
// reaches standard error, so that the platform need not show them again.
bool logNotice(const CString& title, const CString& text)
{
    CString line = CString::concat(title, ": ");
    line.append(text);
    // c_str is valid only for 8-bit units, hence the narrow copy of a line that may be wide.
    logMessage(line.narrowCopy().c_str(), true);
    return logReachesStderr();
}

} // namespace

// ---------------------------------------------------------------- location

// Both never destroyed: the library's teardown releases their storage.
CString& CSystem::appPath()
{
    static CNeverDestroyed<CString> path;
    return path.get();
}

CString& CSystem::appFolder()
{
    static CNeverDestroyed<CString> folder;
    return folder.get();
}

void CSystem::getBundlePath()
{
    std::string module = CPlatform::moduleFile(reinterpret_cast<const void*>(&moduleAnchor));
    appPath() = CString::fromUtf8(CPlatform::bundleOfModule(module));
    // A folder set earlier is kept; only an empty one is derived from the path. The last slash
    // stays in it: "/a/b" has it at 2, and the first 3 characters give "/a/".
    if (appFolder().isEmpty()) {
        int32_t slash = appPath().findLast(CString("/"));
        if (slash >= 0)
            appFolder() = appPath().substring(0, uint32_t(slash) + 1);
    }
}

// ---------------------------------------------------------------- path texts

CString CSystem::getAbsolutePath(const CString& path)
{
    if (path.isEmpty())
        return CString();
    // A leading separator of either kind marks the path as absolute. Anything else is put behind
    // the current folder, which already ends in a slash.
    CString text = isSeparator(path[0]) ? path : CString::concat(getCurrentFolder(), path);
    text.replaceAll("\\", "/");
    const CString dot("/./"), dotDot("/../"), slash("/");
    // Each search starts again from the beginning, because the slash put in may open the next
    // match: "/a/././b" becomes "/a/./b", then "/a/b". This must come before the ".." pass, which
    // would otherwise take "." for the parent's name and turn "/a/./../b" into "/a/b" instead of
    // "/b".
    for (int32_t q = text.find(dot); q >= 0; q = text.find(dot))
        text.replace(uint32_t(q), 3, slash);
    for (int32_t q = text.find(dotDot); q >= 0; q = text.find(dotDot)) {
        // Walks back to the slash before the parent's name and joins the text up to it with the
        // rest. In "/a/b/../c" the match is at 4 and that slash at 2, so "/a/" and "c" give
        // "/a/c". At the root there is no parent, and "/../x" becomes "/x".
        int32_t s = q - 1;
        while (s >= 0 && text[uint32_t(s)] != '/')
            --s;
        CString rest = text.substring(q + 4);
        text = s >= 0 ? CString::concat(text.substring(0, uint32_t(s) + 1), rest) : CString::concat(slash, rest);
    }
    return text;
}

// Returns an empty string when the system cannot give the folder or its path does not fit the
// buffer. Otherwise the text ends in a slash, so a relative name can be appended directly.
CString CSystem::getCurrentFolder()
{
    char buffer[1025];
    if (::getcwd(buffer, 1024) == nullptr)
        return CString();
    CString folder;
    folder.setUtf8(buffer);
    if (!folder.isEmpty() && folder[folder.length() - 1] != '/')
        folder.append("/");
    return folder;
}

CBuffer CSystem::getNativePath(const CString& path)
{
    CBuffer native = path.toUtf8();
    // Replacing single bytes is enough: in UTF-8 the bytes of a multi-byte character are all 0x80
    // or above, so none can equal a backslash.
    for (uint32_t i = 0; i < native.size(); ++i)
        if (native[i] == '\\')
            native[i] = '/';
    return native;
}

// Rewrites the path in place: runs of separators become one slash, and blanks before the first
// separator are dropped. Each character read writes at most one, so written never passes i and
// unread text is not overwritten. For example, " C:\x//y" becomes "C:/x/y".
void CSystem::normalizePath(CString& path, bool addTrailingSlash)
{
    const uint32_t length = path.length();
    uint32_t written = 0;
    int32_t colon = -1;
    bool separatorSeen = false, lastWasSeparator = false;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = path[i];
        if (isSeparator(c)) {
            separatorSeen = true;
            if (!lastWasSeparator)
                path.setAt(written++, '/');
            lastWasSeparator = true;
            continue;
        }
        if (!separatorSeen && isBlank(c))
            continue;
        // Holds the position in the rewritten text, not in the source; a later colon replaces an
        // earlier one.
        if (c == ':')
            colon = int32_t(written);
        path.setAt(written++, c);
        lastWasSeparator = false;
    }
    path.resize(written, true);

    const CString slash("/");
    // An empty or all-blank path becomes "/". After a colon a slash is ensured, so "C:x" turns
    // into "C:/x"; without a colon the path is made to start with one, so "a/b" turns into "/a/b".
    if (written == 0) {
        path = slash;
    } else if (colon >= 0) {
        uint32_t after = uint32_t(colon) + 1;
        if (after == written)
            path.append(slash);
        else if (path[after] != '/')
            path.replace(after, 0, slash);
    } else if (path[0] != '/') {
        path.replace(0, 0, slash);
    }
    // The steps above leave at least one character, so reading the last one is valid.
    if (addTrailingSlash && path[path.length() - 1] != '/')
        path.append(slash);
}

CString CSystem::getFileExtension(const CString& name)
{
    // The last dot anywhere in the text counts, so pass a file name without its folders.
    // "a.tar.GZ" gives "gz"; a name with no dot, or ending in one, gives an empty string.
    int32_t dot = name.findLast(CString("."));
    if (dot < 0 || uint32_t(dot) + 1 >= name.length())
        return CString();
    return name.substring(dot + 1).toLower();
}

// ---------------------------------------------------------------- files and folders

bool CSystem::isFileExisting(const CString& path)
{
    // An empty path counts as existing, here and in isFolderExisting. For other paths stat answers
    // for folders too and follows links.
    if (path.isEmpty())
        return true;
    struct stat st;
    return ::stat(nativeText(getNativePath(path)), &st) == 0;
}

bool CSystem::isFolderExisting(const CString& path)
{
    if (path.isEmpty())
        return true;
    // Opening the folder, rather than asking for its type, means that true also requires
    // permission to read it.
    DIR* dir = ::opendir(nativeText(getNativePath(path)));
    if (dir == nullptr)
        return false;
    ::closedir(dir);
    return true;
}

bool CSystem::getFileTime(const CString& path, int64_t& time)
{
    struct stat st;
    if (::stat(nativeText(getNativePath(path)), &st) != 0)
        return false;
    time = int64_t(st.st_mtime);
    return true;
}

bool CSystem::isFileOlder(const CString& a, const CString& b)
{
    int64_t ta = 0, tb = 0;
    // When either time cannot be read, the first file counts as older. Equal times, compared in
    // whole seconds, do not.
    if (!getFileTime(a, ta) || !getFileTime(b, tb))
        return true;
    return ta < tb;
}

// Creates each missing folder from left to right, the last segment included, so a file name must
// be cut off first. For "a/b" it makes "a", then "a/b". On failure the folders already made stay.
bool CSystem::makeFolders(const CString& path)
{
    if (path.isEmpty())
        return false;
    const uint32_t length = path.length();
    CString prefix;
    uint32_t pos = 0;
    while (pos < length) {
        uint32_t sep = pos;
        while (sep < length && !isSeparator(path[sep]))
            ++sep;
        // A separator at the start of a segment is a leading or repeated one: it is copied and
        // makes no folder.
        if (sep == pos) {
            prefix.append("/");
            ++pos;
            continue;
        }
        prefix.append(path.substring(int32_t(pos), sep - pos));
        // A segment ending in a colon gets its slash before the check, so that "C:/" is tested
        // rather than "C:", and no second slash is added afterwards.
        bool drive = prefix[prefix.length() - 1] == ':';
        if (drive)
            prefix.append("/");
        if (!isFolderExisting(prefix) && ::mkdir(nativeText(getNativePath(prefix)), 0755) != 0)
            return false;
        if (!drive)
            prefix.append("/");
        pos = sep + 1;
    }
    return true;
}

bool CSystem::removeFile(const CString& path)
{
    return ::remove(nativeText(getNativePath(path))) == 0;
}

bool CSystem::removeFolder(const CString& path)
{
    // The C library's remove also deletes folders, but only empty ones, so the contents must be
    // gone before this call.
    return removeFile(path);
}

bool CSystem::renameFile(const CString& oldPath, const CString& newPath)
{
    return ::rename(nativeText(getNativePath(oldPath)), nativeText(getNativePath(newPath))) == 0;
}

CSystem::EntryKind CSystem::entryKind(uint8_t type, const char* nativePath)
{
    switch (type) {
    case DT_REG:
    // Links count as files even when they lead to a folder, so collectFiles never descends through
    // one and cannot run in a circle.
    case DT_LNK:
        return EntryKind::kFile;
    case DT_DIR:
        return EntryKind::kFolder;
    case DT_UNKNOWN: {
        // Some file systems do not fill in the type.
        struct stat st;
        // lstat looks at the link itself, which keeps the same rule for links as above. Only this
        // case needs nativePath; callers may pass null for a known type.
        if (nativePath == nullptr || ::lstat(nativePath, &st) != 0)
            return EntryKind::kOther;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            return EntryKind::kFile;
        return S_ISDIR(st.st_mode) ? EntryKind::kFolder : EntryKind::kOther;
    }
    default: // devices, pipes, sockets
        return EntryKind::kOther;
    }
}

// Adds the matching files of a folder to the map under their full path, going into subfolders when
// recursive is set. The name patterns apply to files only; folders are entered, and with
// includeFolders listed, whatever their names.
CError* CSystem::collectFiles(const CString& folder, bool recursive, bool includeFolders, CFileMap& files,
                              const CStringArray& include, const CStringArray& exclude)
{
    CString listed(folder);
    if (listed.isEmpty())
        listed = "./";
    else if (!isSeparator(listed[listed.length() - 1]))
        listed.append("/");

    DIR* dir = ::opendir(nativeText(getNativePath(listed)));
    if (dir == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", listed);
    CError* error = nullptr;
    while (struct dirent* entry = ::readdir(dir)) {
        // Skips hidden entries and with them "." and "..", which would make the recursion endless.
        if (entry->d_name[0] == '.')
            continue;
        CString name;
        name.setUtf8(entry->d_name);
        CString full = CString::concat(listed, name);
        // The path is converted only when the type is unknown and has to be asked for.
        EntryKind kind = entry->d_type == DT_UNKNOWN ? entryKind(DT_UNKNOWN, nativeText(getNativePath(full)))
                                                     : entryKind(entry->d_type, nullptr);
        if (kind == EntryKind::kFile) {
            if (matchFileName(name, include, exclude))
                files.findOrInsert(full)->value.name = name;
        } else if (kind == EntryKind::kFolder && recursive) {
            if (includeFolders) {
                CFileEntry& found = files.findOrInsert(full)->value;
                found.name = name;
                found.isFolder = true;
            }
            error =
                collectFiles(CString::concat(full, "/"), /*recursive=*/true, includeFolders, files, include, exclude);
            if (error != nullptr) {
                error = CError::add(error, ZEL_HERE);
                // Leaves the loop instead of returning, so that the folder is still closed. Files
                // found up to here remain in the map.
                break;
            }
        }
    }
    ::closedir(dir);
    return error;
}

bool CSystem::matchFileName(const CString& name, const CStringArray& include, const CStringArray& exclude)
{
    // Only the name is put into lower case; the patterns are used as given. An exclude match wins
    // over any include match, and an empty include list accepts every name that is left.
    CString lower = name.toLower();
    for (const CString& pattern : exclude)
        if (lower.matchWildcard(pattern))
            return false;
    if (include.isEmpty())
        return true;
    for (const CString& pattern : include)
        if (lower.matchWildcard(pattern))
            return true;
    return false;
}

CString CSystem::getPreferencesFolder()
{
    return CString::fromUtf8(CPlatform::preferencesFolder());
}

CString CSystem::getLocalPreferencesFolder()
{
    return CString::fromUtf8(CPlatform::localPreferencesFolder());
}

// ---------------------------------------------------------------- notices and reports

void CSystem::showNotice(const CString& title, const CString& text, uint32_t level)
{
    if (!logNotice(title, text))
        CPlatform::showNotice(title.toStdString(), text.toStdString(), level);
}

bool CSystem::showAlert(const CString& title, const CString& text, const CString& defaultButton,
                        const CString& alternateButton)
{
    // When the log reaches standard error, nobody is asked: the result is true at once and the
    // button texts are not used.
    if (logNotice(title, text))
        return true;
    return CPlatform::showAlert(title.toStdString(), text.toStdString(), defaultButton.toStdString(),
                                alternateButton.toStdString());
}

void CSystem::showErrorAlert(CError** error)
{
    if (error == nullptr || *error == nullptr)
        return;
    // Logged before the check, so the error is on record whichever way it is shown.
    CError::log(*error);
    if (!logReachesStderr()) {
        CString text("An issue has happened when executing the vendor's application.\n\n"
                     "If this issue persists, please contact application's support staff as soon as possible. "
                     "Please, copy the following information to the clipboard by selecting its text and "
                     "pressing Ctrl+Insert, and send it to the vendor.  Use Shift+Insert to insert information "
                     "from the clipboard into your message.\n\n");
        text.append(CError::getText(*error));
        CPlatform::showNotice("Application Message", text.toStdString(), 0);
    }
    CError::release(*error);
    *error = nullptr;
}

void CSystem::printError(CError** error)
{
    if (error == nullptr || *error == nullptr)
        return;
    // An error whose first line is empty is released without being printed.
    if ((*error)->lines.count() > 0 && !(*error)->lines[0].isEmpty())
        CError::print(*error);
    CError::release(*error);
    *error = nullptr;
}

CString CSystem::takeErrorText(CError** error)
{
    if (error == nullptr || *error == nullptr)
        return CString();
    // The text must be taken before the release, which may free the error.
    CString text = CError::getText(*error);
    CError::release(*error);
    *error = nullptr;
    return text;
}

// ---------------------------------------------------------------- class identifiers

bool CSystem::parseGUID(const CString& text, uint8_t out[16])
{
    // The digits are joined in with |=, so the bytes must start at zero. A text that is too short
    // leaves all 16 zero; a bad digit leaves those before it filled in.
    std::memset(out, 0, 16);
    if (text.length() < 36)
        return false;
    uint32_t digit = 0;
    for (uint32_t pos = 0; pos < 36; ++pos) {
        // These are the places of the dashes; whatever stands there is skipped unread. The other
        // 32 places give two digits per byte.
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23)
            continue;
        int v = hexDigitValue(text[pos]);
        if (v < 0)
            return false;
        // The first digit of a pair fills the high half: "1A" gives 0x10, then 0x1A. Bytes are
        // stored in the order of the text.
        out[digit / 2] |= uint8_t((digit % 2 == 0) ? v << 4 : v);
        ++digit;
    }
    return true;
}

// ---------------------------------------------------------------- clipboard

void CSystem::getClipboardText(CString& text)
{
    // Emptied first, so a clipboard that is empty or cannot be read leaves no old text behind.
    text.resize(0, true);
    std::string utf8;
    if (!CClipboard::instance().getText(utf8) || utf8.empty())
        return;
    text.assignUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), uint32_t(utf8.size()));
}

void CSystem::setClipboardText(const CString& text)
{
    CBuffer utf8 = text.toUtf8(); // stops at a zero character, ends in a zero byte
    // Taking 1 off the size keeps the closing zero byte out of the clipboard; an empty text is
    // passed with length 0.
    CClipboard::instance().setText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size() - 1));
}

} // namespace zel
