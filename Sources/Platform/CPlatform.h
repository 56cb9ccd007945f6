#pragma once
// The operating-system services the framework needs beyond POSIX files and
// threads: where the module lives, where user settings go, how a notice
// reaches the user and how many processors there are. Plain std types
// only, so that this layer depends on nothing above it.

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class CPlatform {
public:
    // The absolute path of the loaded file (shared object or executable) that
    // holds `address`; empty when the system cannot tell.
    static std::string moduleFile(const void* address);

    // The bundle folder for a module inside the Linux VST3 layout
    // "<name>.vst3/Contents/<arch>-linux/<name>.so", without a trailing "/";
    // any other module stands for itself (the file path is returned as given).
    static std::string bundleOfModule(std::string_view moduleFile);

    // The user's settings folder, ending in "/": $XDG_CONFIG_HOME when it is an
    // absolute path, else $HOME/.config, else the password database's home
    // plus /.config; empty when no home can be found.
    static std::string preferencesFolder();
    // The machine-wide settings folder ("/etc/xdg/").
    static std::string localPreferencesFolder();

    // A notice that needs no answer. There is no dialog on this platform: debug
    // builds write it to standard error, release builds drop it.
    static void showNotice(std::string_view title, std::string_view text, uint32_t level);
    // A question with two buttons; without a dialog the default button is the
    // answer (true).
    static bool showAlert(std::string_view title, std::string_view text, std::string_view defaultButton,
                          std::string_view alternateButton);

    // Processors online now (at least 1).
    static uint32_t onlineProcessorCount();
    // Processors the calling thread may run on (its affinity; at least 1):
    // what sizes the work a thread spreads over helpers.
    static uint32_t usableProcessorCount();
};

} // namespace zel
