/*
 * Checks the scheme and host of a file URI, then copies the rest byte by byte with escapes
 * resolved. The caller's path is emptied at the start and filled only once the whole URI has
 * passed.
 */
#include "Platform/Portal/CFileUri.h"

namespace zel {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool CFileUri::toPath(const std::string& uri, std::string& path)
{
    path.clear();
    static const std::string kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    const size_t hostEnd = uri.find('/', kScheme.size());
    if (hostEnd == std::string::npos)
        return false;
    const std::string host = uri.substr(kScheme.size(), hostEnd - kScheme.size());
    if (!host.empty() && host != "localhost")
        return false;
    std::string decoded;
    for (size_t i = hostEnd; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '?' || c == '#')
            break; // neither belongs to a path
        if (c == '%') {
            // "%20" gives 2 * 16 + 0 = 32, a space; a cut-off "%2" at the end gives -1.
            const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
            const int low = i + 2 < uri.size() ? hexValue(uri[i + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        decoded.push_back(c);
    }
    path = std::move(decoded);
    return true;
}

} // namespace zel
