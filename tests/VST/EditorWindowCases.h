#pragma once
// The product's secondary windows as the main window's buttons open them:
// each template with the opener's arguments, its design size, title and
// where it stores its position.

#include "Core/CAttrValue.h"
#include "Core/CString.h"

#include <ostream>
#include <string>

namespace zel::test {

struct CWindowCase {
    const char* tag;
    const char* label;  // golden name and test name
    double width;
    double height;      // 0: from the content, at most kMaxMessageHeight
    const char* title;  // as the window's caption shows it
    const char* positionId; // empty: the window stores no position
    bool storedGlobally;
    // Arguments of the opener: "attr=value" pairs separated by '|'.
    const char* args;
    // A class the window needs that may not be registered yet ("": none).
    const char* requiredClass = "";
};

inline std::ostream& operator<<(std::ostream& out, const CWindowCase& c) { return out << c.label; }

inline const CWindowCase kWindows[] = {
    {"ui:win-message", "message", 340, 0, "Message", "", false,
     "title-message=The preset bank was saved."},
    {"ui:win-settings", "settings", 680, 330, "Information and Settings", "settings", false, ""},
    {"ui:win-preset-manager", "preset-manager", 500, 340, "Preset Manager", "preset-manager", false, ""},
    // The colour-scheme presets: the same window on the colour registry.
    {"ui:win-preset-manager", "uicolor-presets", 500, 340, "UI Color Presets", "uicolor-presets", true,
     "title=UI Color Presets|window-position-id=uicolor-presets|param-registry=plugin.param-registry-uicolor|"
     "store-name=uicolor-presets-user|is-global-data=true|is-window-position-stored-globally=true"},
    {"ui:uicolor-editor", "uicolor-editor", 560, 400, "UI Color Editor", "uicolor-editor", false, "",
     "ui:color-picker"},
    {"ui:win-global-settings", "global-settings", 340, 380, "Global Settings", "global-settings", true, ""},
    {"ui:win-whatsnew", "whatsnew", 440, 320, "ZDR-330 Version Change History", "whatsnew", false, ""},
    {"ui:win-confirmation", "confirmation", 340, 0, "Confirmation", "", false,
     "title-message=Delete the bank \"Mixing\" and its 12 presets? This cannot be undone."},
    {"ui:win-error-message", "error-message", 340, 0, "Error occured", "", false,
     "title-message=Unable to read the preset file \"Warm.aprs\": it is not a preset of this plug-in."},
};

inline CAttrMap openerArgs(const char* text)
{
    CAttrMap args;
    std::string all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string pair = all.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
            args.get(pair.substr(0, eq).c_str()).setText(CString(pair.substr(eq + 1).c_str()));
        start = end + 1;
    }
    return args;
}

} // namespace zel::test
