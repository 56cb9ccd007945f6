#pragma once
// Local file URIs as the desktop's file chooser answers them.

#include <string>

namespace zel {

class CFileUri {
public:
    // The path of a "file://" URI whose host is empty or "localhost",
    // percent-decoded (the bytes are the file system's, UTF-8 on the
    // desktop). False for any other URI, a malformed escape or a decoded
    // zero byte.
    static bool toPath(const std::string& uri, std::string& path);
};

} // namespace zel
