/*
 * Turns an error's kind into plain words for the user. `sentence` splits the path, builds a phrase
 * such as: the bank file "a.bnk", and lets `readSentence` or `writeSentence` place it;
 * `describeStore` goes through `storeSentence` instead. Both routes that carry a cause end in
 * `withDetails`, which adds the technical message below the sentence. The text is put together as
 * UTF-8 in std::string and becomes a CString at the end. The code keeps no state between calls,
 * and it reads the cause without releasing it.
 */
#include "UI/CFileErrorText.h"

#include "Core/CRecordLock.h"

#include <string>

namespace zel {

namespace {

constexpr char kDetailsPrefix[] = "\n\nDetails: ";

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// `file` ("the bank file ...") at the start of a sentence.
std::string opening(const std::string& file)
{
    // Overwrites the first byte only, so the phrase must begin with "the ", as the one built in
    // `sentence` does: the bank file "a.bnk" becomes The bank file "a.bnk".
    std::string text = file;
    if (!text.empty())
        text[0] = 'T';
    return text;
}

// `file` is the ready phrase with its quotes, while `name` and `folder` come bare and are quoted
// here. The switch has no default: kinds without a reading sentence of their own are listed, so
// that a compiler which checks switches can point out a kind added later.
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
    case Kind::Unreadable:
        return opening(file) + " cannot be read: check its permissions.";
    // These kinds do not explain a failed read, so they share the general sentence after the
    // switch.
    case Kind::DiskFull:
    case Kind::Busy:
    case Kind::TooLarge:
    case Kind::Unknown:
        break;
    }
    return opening(file) + " could not be loaded.";
}

// Has fewer cases than reading: a kind not named here, such as Damaged or Busy, ends in the
// general "could not be saved" sentence. For NoFolder the phrase stands in mid-sentence and keeps
// its small "the".
std::string writeSentence(CError::Kind kind, const std::string& file, const std::string& name,
                          const std::string& folder)
{
    using Kind = CError::Kind;
    switch (kind) {
    case Kind::NoFolder:
        return "The folder " + quoted(folder) + " does not exist: " + file + " could not be saved there.";
    case Kind::NoPermission:
        return "You have no permission to save " + quoted(name) + " in the folder " + quoted(folder) + ".";
    case Kind::DiskFull:
        return "The disk is full: " + file + " could not be saved.";
    default:
        break;
    }
    return opening(file) + " could not be saved.";
}

// `subject` is the path of the settings file concerned. It is used for Unreadable alone, and may
// be empty for every kind.
std::string storeSentence(CError::Kind kind, const std::string& subject)
{
    using Kind = CError::Kind;
    switch (kind) {
    // The braces give `name` and `folder` a scope of their own; without them the later case labels
    // would jump over their initialisation, which does not compile.
    case Kind::Unreadable: {
        if (subject.empty())
            return "A settings file cannot be read: check its permissions. The change was not stored, and the file "
                   "is left as it is.";
        std::string name, folder;
        CFileErrorText::splitPath(subject, name, folder);
        return "The settings file " + quoted(name) + " in the folder " + quoted(folder) +
               " cannot be read: check its permissions. The change was not stored, and the file is left as it is.";
    }
    case Kind::DiskFull:
        return "The disk is full: the change could not be stored in the settings folder. Make room on the disk, "
               "then try again.";
    case Kind::NoPermission:
        return "The settings folder cannot be written: the change could not be stored.";
    case Kind::NoFolder:
        return "The settings folder could not be created: the change could not be stored.";
    case Kind::Busy:
        // The number of seconds follows the lock's own timeout, so the text stays right when that
        // constant changes. The division drops fractions: 2500 ms would read as 2 seconds.
        return "Another window of the plug-in has kept its settings locked without any progress for " +
               std::to_string(CRecordLock::kDefaultTimeoutMs / 1000) +
               " seconds: the change could not be stored. Close the plug-in's other windows, then try again.";
    case Kind::TooLarge:
        return "The preset library is full: the change could not be stored. Delete banks you no longer need, or "
               "export them to bank files and then delete them, and try again.";
    default:
        break;
    }
    return "The change could not be stored in the settings folder.";
}

// The sentence, then the cause's technical line as its details.
CString withDetails(const std::string& sentence, const CError* cause)
{
    // The order of the tests matters: a null cause is ruled out first, then one without lines,
    // before the message is asked for. A message of blanks counts as none, so the details heading
    // never stands above nothing.
    CString text = CString::fromUtf8(sentence);
    if (cause != nullptr && cause->lines.count() > 0 && !cause->message().trim().isEmpty())
        text = CString::concat(CString::concat(text, kDetailsPrefix), cause->message().trim());
    return text;
}

} // namespace

CString CFileErrorText::sentence(CError::Kind kind, const CString& path, const char* typeName, Access access)
{
    std::string name, folder;
    splitPath(path.toStdString(), name, folder);
    // A null type name becomes empty, which leaves the phrase as: the file "a.bnk".
    const std::string type = typeName != nullptr ? typeName : "";
    // For "/home/u/a.bnk" and the type "bank" this gives: the bank file "a.bnk". The article is
    // small here; `opening` raises it where the phrase starts a sentence.
    const std::string file = "the " + (type.empty() ? std::string() : type + " ") + "file " + quoted(name);
    const std::string text =
            access == Access::Read ? readSentence(kind, file, name, folder, type) : writeSentence(kind, file, name, folder);
    return CString::fromUtf8(text);
}

CString CFileErrorText::describe(const CError* cause, const CString& path, const char* typeName, Access access)
{
    // Without an error record the kind is Unknown, so the user still gets the general sentence,
    // then without details.
    const CError::Kind kind = cause != nullptr ? cause->kind : CError::Kind::Unknown;
    return withDetails(sentence(kind, path, typeName, access).toStdString(), cause);
}

CString CFileErrorText::describeStore(const CError* cause, const char* outcome)
{
    // A null cause takes the same path as an unknown kind with no subject, and so gives the
    // general store sentence.
    std::string text = cause != nullptr ? storeSentence(cause->kind, cause->subject.toStdString())
                                        : storeSentence(CError::Kind::Unknown, std::string());
    // Added before the details, so that what the user sees now follows the reason directly and the
    // technical text stays last.
    if (outcome != nullptr)
        text += std::string(" ") + outcome;
    return withDetails(text, cause);
}

void CFileErrorText::splitPath(const std::string& path, std::string& name, std::string& folder)
{
    const size_t slash = path.rfind('/');
    // With no slash the whole path is the name. The folder is cleared because the caller's string
    // may hold an earlier value.
    if (slash == std::string::npos) {
        name = path;
        folder.clear();
        return;
    }
    // A path that ends in a slash gives an empty name: here the start position equals the length,
    // which substr allows.
    name = path.substr(slash + 1);
    // "/a.bnk" has its slash at 0 and gives the folder "/", where cutting before the slash would
    // leave nothing; "/x/a.bnk" gives "/x".
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace zel
