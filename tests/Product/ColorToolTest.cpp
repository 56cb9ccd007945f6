// The colour generator (zel-colors) on the product's colour source and on
// bad sources: two runs give the bytes the build embeds; a refused source
// names its file, line and reason.

#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace zel::test;

namespace {

// Each test works in a color-tool folder under HOME, and the tool is given that folder with its
// arguments, so bare names such as bad.xml and first resolve there. A mkdir on a folder that
// already exists just fails, and its result is ignored.
class ColorTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::string(std::getenv("HOME")) + "/color-tool";
        ::mkdir(dir.c_str(), 0700);
    }
    ToolRun colors(const std::string& args) const { return runTool(dir, ZEL_COLORS_TOOL, args); }

    std::string dir;
};

TEST_F(ColorTool, TwoRunsGiveTheBuiltBytes)
{
    // Both runs are compared with the build's files, so they also match each other.
    for (const char* out : {"first", "second"}) {
        SCOPED_TRACE(out);
        ::mkdir((dir + "/" + out).c_str(), 0700);
        // The source path is joined as a string literal inside single quotes, so that a path with
        // spaces stays one argument.
        const ToolRun r = colors("'" ZEL_COLOR_SOURCE "' " + std::string(out));
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* file : {"Palette.xml", "AppDataLocal_uicolor-palette", "AppDataLocal_ui-palette-cache",
                                 "AppDataGlobal_uicolor-presets.xml"}) {
            const std::string built = readFileText(std::string(ZEL_PRODUCT_COLOR_DIR "/") + file);
            // Without this check, two empty texts would compare as equal.
            EXPECT_FALSE(built.empty()) << file;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
            EXPECT_TRUE(readFileText(dir + "/" + out + "/" + file) == built) << file << " differs from the build's";
        }
    }
}

TEST_F(ColorTool, BadSourcesAreRefused)
{
    const std::string head = "<colors>\n  <palette brightness=\"0\" contrast=\"0.5\" gradient-size=\"1\" opacity=\"1\" "
                             "tone=\"454545\"><cmods hover-brightness=\"6\"/></palette>\n";
    struct Case {
        const char* label;
        std::string body;
        const char* message;
    };
    const Case cases[] = {
        {"a name declared twice",
         "  <group title=\"G\">\n    <color name=\"A\" tone=\"000000\"/>\n    <color name=\"A\" tone=\"000000\"/>\n",
         "bad.xml:5: the colour 'A' is declared twice"},
        {"a reference to a later colour",
         "  <group title=\"G\">\n    <color name=\"A\" tone=\"B.tone\"/>\n    <color name=\"B\" tone=\"000000\"/>\n",
         "bad.xml:1: 'A' refers to 'B', which is declared after it"},
        {"a scheme setting what is not editable",
         "  <group title=\"G\">\n    <color name=\"A\" tone=\"000000\" features=\"o\"/>\n  </group>\n"
         "  <scheme name=\"S\" ink-dark=\"000000\" ink-light=\"ffffff\" A=\"ffffff\">\n",
         "bad.xml:1: the scheme 'S' sets tone of 'A', which is not editable"},
        {"a top-level copy", "  <group title=\"G\">\n    <copy name=\"A\"/>\n",
         "bad.xml:4: a top-level colour is a <color>"},
        {"a ground's shade out of range",
         "  <group title=\"G\">\n    <color name=\"A\" tone=\"000000\"/>\n"
         "    <color name=\"AText\" tone=\"ffffff\" features=\"t\" text-on=\"A@256\"/>\n",
         "bad.xml:5: 'A@256' is no ground: its level is 0 to 255"},
        {"a ground's shade that is no number",
         "  <group title=\"G\">\n    <color name=\"A\" tone=\"000000\"/>\n"
         "    <color name=\"AText\" tone=\"ffffff\" features=\"t\" text-on=\"A@\"/>\n",
         "bad.xml:5: 'A@' is no ground: its level is 0 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string xml = head + c.body;
        // The scheme body has already closed its group and leaves the scheme open; the other
        // bodies leave the group open.
        if (xml.find("<scheme") != std::string::npos)
            xml += "  </scheme>\n";
        else
            xml += "  </group>\n";
        xml += "</colors>\n";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the tool reads it.
        std::ofstream(dir + "/bad.xml") << xml;
        const ToolRun r = colors("bad.xml .");
        EXPECT_EQ(r.status, 1);
        // Only the first line of the error output is compared; without a newline, the whole text
        // is.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << xml;
    }
}

} // namespace
