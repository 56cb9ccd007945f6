#pragma once
// Any thread (pure text).
//
// What the user is told when a file could not be read or written: one
// sentence that names the file and says in plain words what is wrong, from
// the kind the error record carries (damaged, incomplete, not a file of
// that type, the folder does not exist, no permission, the disk is full),
// then the record's message, the technical line, as its details; the same
// for a change the settings folder did not take.

#include "Core/CError.h"
#include "Core/CString.h"

#include <cstdint>
#include <string>

namespace zel {

class CFileErrorText {
public:
    enum class Access : uint8_t { Read, Write };

    // `typeName` names the file's type in the sentence ("bank", "preset").
    static CString describe(const CError* cause, const CString& path, const char* typeName, Access access);
    // A change that the settings folder did not take (an application-data
    // store's error): why, in plain words (the disk is full, the folder
    // cannot be written, another writer is saving, the record's file cannot
    // be read), then `outcome` (a sentence: what the user sees now) when
    // given, then the details.
    static CString describeStore(const CError* cause, const char* outcome = nullptr);
    // The sentence alone.
    static CString sentence(CError::Kind kind, const CString& path, const char* typeName, Access access);
    // The file's name and its folder (without the last slash; "/" for the
    // root, empty for a bare name).
    static void splitPath(const std::string& path, std::string& name, std::string& folder);
};

} // namespace zel
