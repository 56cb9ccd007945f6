// Every product-data tree the build compiles, through the compiler tool:
// dumped back to source and compiled again, it gives the same bytes.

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

} // namespace
