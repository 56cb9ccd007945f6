#pragma once
// What the command-line tools share: reading a whole file, replacing a file
// safely, and reporting an error record on standard error.

#include "Core/CError.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zel::tools {

// "<path>: cannot be <what> (<system reason>)." from errno.
CError* ioError(const std::string& path, const char* what);

// The whole file as bytes.
CError* readWholeFile(const std::string& path, std::string& out);

// Replaces the file through a temporary file beside it, so that it is either
// the complete new content or left as it was.
CError* writeWholeFile(const std::string& path, const void* data, size_t size);

// Prints the record's whole text on standard error after `prefix` (may be
// empty), releases it, and returns the tools' failure status 1.
int reportError(CError* error, const char* prefix = "");

// The pieces of a command-line word between colons ("sine:440:0.5:1"); an
// empty word gives one empty piece.
std::vector<std::string> splitColons(const std::string& text);

} // namespace zel::tools
