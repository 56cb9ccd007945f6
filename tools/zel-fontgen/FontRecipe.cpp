/*
 * Turns recipe text into a checked list of fonts, all or nothing. readFontRecipe loads the file
 * and hands its text to parseFontRecipe, which splits each line into words and runs them through
 * the small parsers; the first bad field ends the read with an error naming path and line.
 */
#include "FontRecipe.h"

#include "common/ToolFiles.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace zel::tools {

namespace {

// The em may not be smaller than a pixel nor larger than any glyph record
// can hold.
constexpr int kMaxEmPixels = 1000;

CError* lineError(const std::string& path, int line, const std::string& reason)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelfontgen_recipe %1:%2: %3",
                       CString::fromUtf8(path), CString::fromInt(line), CString::fromUtf8(reason));
}

bool parseMetric(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The end check refuses trailing characters, as in "12px"; isfinite refuses the "inf" and
    // "nan" that strtod accepts.
    return !word.empty() && *end == 0 && std::isfinite(value) && value >= 0.0;
}

bool parseEm(const std::string& word, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX, so the upper bound refuses
    // it too, before the cast to int.
    if (word.empty() || *end != 0 || parsed < 1 || parsed > kMaxEmPixels)
        return false;
    value = int(parsed);
    return true;
}

// A name that is safe as a file name of its own.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\')
            return false;
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a/b.txt" gives "a" and "b.txt" gives "."; for "/b.txt" the slash itself is kept, as an
    // empty folder would lose the root.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

CError* parseFontRecipe(const std::string& path, const std::string& text, std::vector<FontRecipeLine>& out)
{
    // Filled locally and moved to `out` at the end, so a failed parse leaves the caller's list as
    // it was.
    std::vector<FontRecipeLine> fonts;
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.empty() || words[0][0] == '#')
            continue;
        // Must come before any field is read: the code below indexes words[0] to words[6]
        // unchecked.
        if (words.size() != 7)
            return lineError(path, number,
                             "expected 7 fields (name face em ascent descent line-gap height), found " +
                                 std::to_string(words.size()) + ".");
        FontRecipeLine font;
        font.name = words[0];
        if (!isPlainName(font.name))
            return lineError(path, number, "the name '" + font.name + "' is not a plain file name.");
        // Two fonts of one name would be written to the same .fnt file.
        if (!names.insert(font.name).second)
            return lineError(path, number, "the font '" + font.name + "' is listed twice.");
        font.face = words[1][0] == '/' ? words[1] : folderOf(path) + "/" + words[1];
        if (!parseEm(words[2], font.emPixels))
            return lineError(path, number,
                             "the em '" + words[2] + "' is not a whole number of pixels from 1 to " +
                                 std::to_string(kMaxEmPixels) + ".");
        // In the order of fields 4 to 7, so metrics[i] takes words[3 + i].
        double* metrics[] = {&font.ascent, &font.descent, &font.lineGap, &font.height};
        for (int i = 0; i < 4; ++i)
            if (!parseMetric(words[3 + i], *metrics[i]))
                return lineError(path, number, "the metric '" + words[3 + i] + "' is not a number of 0 or more.");
        fonts.push_back(font);
    }
    if (fonts.empty())
        return lineError(path, 0, "the recipe lists no font.");
    out = std::move(fonts);
    return nullptr;
}

CError* readFontRecipe(const std::string& path, std::vector<FontRecipeLine>& out)
{
    std::string text;
    if (CError* error = readWholeFile(path, text))
        return CError::add(error, ZEL_HERE);
    if (CError* error = parseFontRecipe(path, text, out))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel::tools
