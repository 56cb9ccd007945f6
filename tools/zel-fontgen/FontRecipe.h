#pragma once
// The recipe of zel-fontgen: one font a line, "name face em ascent descent
// line-gap height", fields separated by blanks; "#" starts a comment line and
// blank lines are skipped. A relative face path is relative to the recipe's
// folder.

#include "Core/CError.h"

#include <string>
#include <vector>

namespace zel::tools {

struct FontRecipeLine {
    std::string name; // the font is written as <name>.fnt
    std::string face; // the face file, resolved against the recipe's folder
    int emPixels = 0; // pixel size of the em at display scale 2.0
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
    double height = 0.0;
};

// Every font of the recipe file, in file order. A malformed line fails the
// whole read with "RECIPE:LINE: reason".
CError* readFontRecipe(const std::string& path, std::vector<FontRecipeLine>& out);

// The same from the recipe's text; `path` names it in errors and gives the
// folder of relative faces.
CError* parseFontRecipe(const std::string& path, const std::string& text, std::vector<FontRecipeLine>& out);

} // namespace zel::tools
