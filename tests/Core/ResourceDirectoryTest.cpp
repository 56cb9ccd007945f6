/*
 * Checks that files compiled into the program by zel-embed come back byte for byte from
 * CResourceDirectory, and that the tool turns down bad arguments. The fixture registers the
 * generated table before each of its tests and shuts the directory down afterwards. Lookups go
 * through blobBytes and are compared with the files on disk as read by fileBytes. The embedder
 * test needs no fixture: it runs the tool through the shell and looks at the exit status and the
 * output file.
 */
#include "Core/CResourceDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Generated from tests/data/resources by zel-embed.
extern const zel::CResourceEntry zelTestResources[];

using namespace zel;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string blobBytes(const char* name)
{
    const CResourceBlob* b = CResourceDirectory::find(CString(name));
    return b == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(b->data), b->size);
}

class ResourceDirectory : public ::testing::Test {
protected:
    void SetUp() override { CResourceDirectory::registerDirectory(zelTestResources); }
    void TearDown() override { CResourceDirectory::shutdown(); }
};

TEST_F(ResourceDirectory, EmbeddedFilesKeepTheirExactBytes)
{
    const std::string data = ZEL_TEST_DATA "/resources/";
    for (const char* name : {"hello.txt", "bytes.bin", "sub/empty.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(blobBytes(name), fileBytes(data + name));
    }
    EXPECT_EQ(blobBytes("bytes.bin").size(), 768u);
    // The named entries, then the folder's files in sorted order, then a
    // null blob.
    std::vector<std::string> names;
    int n = 0;
    for (; zelTestResources[n].blob != nullptr; ++n)
        names.push_back(zelTestResources[n].name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"blocks/bytes.krun", "blocks/hello.adat", "bytes.bin", "hello.txt",
                                        "sub/empty.bin"}));
    EXPECT_EQ(zelTestResources[n].name, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zelTestResources[0].blob) % 16, 0u);
}

TEST_F(ResourceDirectory, LookupIsExact)
{
    EXPECT_EQ(blobBytes("HELLO.txt"), "<none>");
    EXPECT_EQ(blobBytes("hello.txt "), "<none>");
    EXPECT_EQ(blobBytes("empty.bin"), "<none>");
    EXPECT_EQ(blobBytes(""), "<none>");
}

TEST_F(ResourceDirectory, LaterEntryOfAnEqualNameReplacesTheEarlier)
{
    // The first four bytes hold the size, low byte first: {2, 0, 0, 0} announces 'a' and 'b'.
    // Static arrays outlive the test body and so last through the shutdown in TearDown.
    static const unsigned char first[] = {2, 0, 0, 0, 'a', 'b'};
    static const unsigned char second[] = {1, 0, 0, 0, 'z'};
    static const CResourceEntry dir[] = {{first, "twice"}, {second, "twice"}, {nullptr, nullptr}};
    CResourceDirectory::registerDirectory(dir);
    EXPECT_EQ(blobBytes("twice"), "z");
    EXPECT_EQ(blobBytes("hello.txt"), fileBytes(ZEL_TEST_DATA "/resources/hello.txt"));
}

TEST(ResourceEmbedder, RefusesBadInputAndLeavesNoOutput)
{
    // The per-run temporary home of the test executable.
    const std::string out = std::string(std::getenv("HOME")) + "/zel-embed-out.cpp";
    const std::string tool = ZEL_EMBED_TOOL;
    const std::string hello = ZEL_TEST_DATA "/resources/hello.txt";
    struct Case {
        const char* what;
        std::string args;
    } cases[] = {
        {"repeated name", "Sym a " + hello + " a " + hello},
        {"missing file", "Sym a /nonexistent/zel-file"},
        {"bad symbol", "9Sym a " + hello},
        {"odd argument count", "Sym a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(out.c_str());
        const std::string cmd = tool + " " + out + " " + c.args + " 2>/dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0);
        // The unlink before the run matters here: a file left by an earlier run would look like
        // output of the refused one.
        EXPECT_NE(::access(out.c_str(), F_OK), 0);
    }
    // A valid command of the same form must succeed, which shows that the failures above come from
    // the arguments and not from a tool that cannot be started.
    EXPECT_EQ(std::system((tool + " " + out + " Sym a " + hello).c_str()), 0);
    EXPECT_NE(fileBytes(out).find("const zel::CResourceEntry Sym[] = {"), std::string::npos);
    ::unlink(out.c_str());
}

} // namespace
