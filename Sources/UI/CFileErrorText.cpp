#include "UI/CFileErrorText.h"

#include <string>

namespace zel {

namespace {

constexpr char kDetailsPrefix[] = "\n\nDetails: ";

// The file's name and its folder (without the last slash; "/" for the
// root, empty for a bare name).
void splitPath(const std::string& path, std::string& name, std::string& folder)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        name = path;
        folder.clear();
        return;
    }
    name = path.substr(slash + 1);
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// `file` ("the bank file ...") at the start of a sentence.
std::string opening(const std::string& file)
{
    return "T" + file.substr(1);
}

std::string readSentence(CError::Kind kind, const std::string& file, const std::string& name,
                         const std::string& folder, const std::string& type)
{
    using Kind = CError::Kind;
    switch (kind) {
    case Kind::NotFound:
        return opening(file) + " does not exist.";
    case Kind::NoFolder:
        return "The folder " + quoted(folder) + " does not exist.";
    case Kind::NoPermission:
        return "You have no permission to read " + file + ".";
    case Kind::Incomplete:
        return opening(file) + " is incomplete: it ends before its contents do.";
    case Kind::Damaged:
        return opening(file) + " is damaged: its contents cannot be read.";
    case Kind::WrongType:
        return quoted(name) + " is not a " + type + " file of this plug-in.";
    case Kind::Unknown:
        break;
    }
    return opening(file) + " could not be loaded.";
}

std::string writeSentence(CError::Kind kind, const std::string& file, const std::string& name,
                          const std::string& folder)
{
    using Kind = CError::Kind;
    switch (kind) {
    case Kind::NoFolder:
        return "The folder " + quoted(folder) + " does not exist: " + file + " could not be saved there.";
    case Kind::NoPermission:
        return "You have no permission to save " + quoted(name) + " in the folder " + quoted(folder) + ".";
    default:
        break;
    }
    return opening(file) + " could not be saved.";
}

} // namespace

CString CFileErrorText::sentence(CError::Kind kind, const CString& path, const char* typeName, Access access)
{
    std::string name, folder;
    splitPath(path.toStdString(), name, folder);
    const std::string type = typeName != nullptr ? typeName : "";
    const std::string file = "the " + (type.empty() ? std::string() : type + " ") + "file " + quoted(name);
    const std::string text =
            access == Access::Read ? readSentence(kind, file, name, folder, type) : writeSentence(kind, file, name, folder);
    return CString::fromUtf8(text);
}

CString CFileErrorText::describe(const CError* cause, const CString& path, const char* typeName, Access access)
{
    const CError::Kind kind = cause != nullptr ? cause->kind : CError::Kind::Unknown;
    CString text = sentence(kind, path, typeName, access);
    if (cause != nullptr && cause->lines.count() > 0 && !cause->message().trim().isEmpty())
        text = CString::concat(CString::concat(text, kDetailsPrefix), cause->message().trim());
    return text;
}

} // namespace zel
