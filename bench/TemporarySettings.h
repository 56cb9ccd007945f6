#pragma once
// Benchmarks: the settings folder (XDG_CONFIG_HOME) of a program run of its
// own, a new temporary folder removed when the program exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zel::bench {

// Once a process; false when no folder could be made or set.
inline bool useTemporarySettingsFolder(const char* name)
{
    static std::string folder;
    std::string made = std::string("/tmp/") + name + "-XXXXXX";
    if (mkdtemp(made.data()) == nullptr || setenv("XDG_CONFIG_HOME", made.c_str(), 1) != 0)
        return false;
    folder = made;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return true;
}

} // namespace zel::bench
