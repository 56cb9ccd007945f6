#pragma once
// Golden dumps of compiled product-data trees: the source text that
// `zel-compile --dump` prints for a tree, checked in as
// tests/data/golden/<tree name without extension>.dump ("SharedData.xml" ->
// "SharedData.dump"). A test compares the dump of the tree the build compiled
// with that file, so any change to the data shows up as a difference to
// review. After an intended change, regenerate every golden dump with
//
//     cmake --build <build folder> --target update-golden
//
// and commit the new files together with the change. The same target
// writes the golden images of the picture tests (support/ImageCompare.h):
// each picture suite's executable is run there with ZEL_UPDATE_GOLDEN set.

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zel::test {

inline std::string goldenDumpPath(const std::string& treeName)
{
    return std::string(ZEL_TEST_DATA "/golden/") + treeName.substr(0, treeName.rfind('.')) + ".dump";
}

// "" when the texts are equal, else where they first differ: the line, the
// column and both lines (around the column when they are long).
inline std::string firstDifferentLine(const std::string& expected, const std::string& actual)
{
    size_t e = 0;
    size_t a = 0;
    for (size_t line = 1; e <= expected.size() && a <= actual.size(); ++line) {
        const size_t eEnd = std::min(expected.find('\n', e), expected.size());
        const size_t aEnd = std::min(actual.find('\n', a), actual.size());
        const std::string eLine = expected.substr(e, eEnd - e);
        const std::string aLine = actual.substr(a, aEnd - a);
        const bool eLast = eEnd == expected.size();
        const bool aLast = aEnd == actual.size();
        if (eLine != aLine || eLast != aLast) {
            size_t column = 0;
            while (column < eLine.size() && column < aLine.size() && eLine[column] == aLine[column])
                ++column;
            const size_t from = column > 60 ? column - 60 : 0;
            const auto excerpt = [&](const std::string& text, bool last) {
                std::string shown = (from > 0 ? "..." : "") + text.substr(from, 160);
                if (from + 160 < text.size())
                    shown += "...";
                return shown + (last ? "  (end of text)" : "");
            };
            return "line " + std::to_string(line) + ", column " + std::to_string(column + 1) +
                ":\n  golden: " + excerpt(eLine, eLast) + "\n  dump:   " + excerpt(aLine, aLast);
        }
        if (eLast)
            break;
        e = eEnd + 1;
        a = aEnd + 1;
    }
    return std::string();
}

// Dumps the compiled tree `treeFolder`/`treeName` with the compiler tool and
// compares the text with the tree's golden dump.
inline ::testing::AssertionResult matchesGoldenDump(const std::string& compileTool, const std::string& treeFolder,
                                                    const std::string& treeName)
{
    const ToolRun dump = runTool(std::getenv("HOME"), compileTool, "--dump '" + treeFolder + "/" + treeName + "'");
    if (dump.status != 0)
        return ::testing::AssertionFailure() << "zel-compile --dump " << treeName << " failed:\n" << dump.err;
    const std::string golden = goldenDumpPath(treeName);
    const std::string expected = readFileText(golden);
    const std::string difference =
        expected.empty() ? "the golden dump is missing or empty" : firstDifferentLine(expected, dump.out);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << treeName << " differs from " << golden << " at " << difference
                                         << "\nIf the change is intended, regenerate the golden dumps with"
                                            " `cmake --build <build folder> --target update-golden` and review them.";
}

// Compares a text with the golden text file tests/data/golden/`fileName`;
// with ZEL_UPDATE_GOLDEN set (the `update-golden` target) writes it instead.
inline ::testing::AssertionResult matchesGoldenText(const std::string& fileName, const std::string& text)
{
    const std::string golden = std::string(ZEL_TEST_DATA "/golden/") + fileName;
    if (std::getenv("ZEL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(golden, std::ios::binary);
        out << text;
        if (!out)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        std::printf("wrote %s\n", golden.c_str());
        return ::testing::AssertionSuccess();
    }
    const std::string expected = readFileText(golden);
    const std::string difference =
        expected.empty() ? "the golden text is missing or empty" : firstDifferentLine(expected, text);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fileName << " differs from " << golden << " at " << difference
                                         << "\nIf the change is intended, regenerate the goldens with"
                                            " `cmake --build <build folder> --target update-golden` and review them.";
}

} // namespace zel::test
