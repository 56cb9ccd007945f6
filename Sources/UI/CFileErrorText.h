#pragma once
// Any thread (pure text).
//
// What the user is told when a file could not be read or written: one
// sentence that names the file and says in plain words what is wrong, from
// the kind the error record carries (damaged, incomplete, not a file of
// that type, the folder does not exist, no permission), then the record's
// message, the technical line, as its details.

#include "Core/CError.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CFileErrorText {
public:
    enum class Access : uint8_t { Read, Write };

    // `typeName` names the file's type in the sentence ("bank", "preset").
    static CString describe(const CError* cause, const CString& path, const char* typeName, Access access);
    // The sentence alone.
    static CString sentence(CError::Kind kind, const CString& path, const char* typeName, Access access);
};

} // namespace zel
