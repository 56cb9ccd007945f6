// Every product-data tree the build compiles, through the compiler tool:
// dumped back to source and compiled again, it gives the same bytes, and the
// dump is the checked-in golden dump (tests/data/golden/<tree>.dump). After an
// intended change to the product data, regenerate the golden dumps with
//
//     cmake --build <build folder> --target update-golden
//
// and review the difference before committing it.

#include "support/GoldenDump.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel::test;

namespace {

// The file names of the compiled product trees ("SharedData.xml", ...).
std::vector<std::string> productTreeNames()
{
    std::vector<std::string> names;
    const std::string list = ZEL_PRODUCT_TREE_NAMES;
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

class ProductTrees : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::string(std::getenv("HOME")) + "/product-trees";
        ::mkdir(dir.c_str(), 0700);
    }

    ToolRun compileTool(const std::string& args) const { return runTool(dir, ZEL_COMPILE_TOOL, args); }

    std::string dir;
};

TEST_F(ProductTrees, RoundTripThroughTheDump)
{
    const std::vector<std::string> names = productTreeNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string tree = std::string(ZEL_PRODUCT_TREES "/") + name;
        ToolRun r = compileTool("--dump '" + tree + "' dumped.xml");
        ASSERT_EQ(r.status, 0) << r.err;
        r = compileTool("dumped.xml again.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string compiled = readFileText(tree);
        ASSERT_FALSE(compiled.empty());
        EXPECT_TRUE(readFileText(dir + "/again.bin") == compiled) << "the recompiled dump differs from the tree";
    }
}

TEST_F(ProductTrees, DumpsMatchTheGoldenDumps)
{
    for (const std::string& name : productTreeNames())
        EXPECT_TRUE(matchesGoldenDump(ZEL_COMPILE_TOOL, ZEL_PRODUCT_TREES, name));
}

// The comparison behind the golden dumps finds every kind of difference.
TEST(GoldenDump, ReportsWhereTheTextsFirstDiffer)
{
    struct Case {
        const char* golden;
        const char* dump;
        const char* report;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb\n", ""},
        {"", "", ""},
        {"a\nbcd\ne\n", "a\nbXd\ne\n", "line 2, column 2:\n  golden: bcd\n  dump:   bXd"},
        {"a\nb\n", "a\nb\nc\n", "line 3, column 1:\n  golden:   (end of text)\n  dump:   c"},
        {"a\nb\n", "a\nb", "line 2, column 2:\n  golden: b\n  dump:   b  (end of text)"},
        {"a\n", "", "line 1, column 1:\n  golden: a\n  dump:     (end of text)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstDifferentLine(c.golden, c.dump), c.report) << c.golden << " / " << c.dump;

    const std::string longLine(300, 'x');
    const std::string report = firstDifferentLine(longLine + "\n", longLine.substr(0, 200) + "y\n");
    EXPECT_EQ(report.substr(0, report.find(':')), "line 1, column 201");
    EXPECT_NE(report.find("golden: ..." + std::string(60, 'x') + std::string(100, 'x') + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("dump:   ..." + std::string(60, 'x') + "y"), std::string::npos) << report;
}

} // namespace
