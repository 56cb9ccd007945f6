// The compiled tree format: the model's writer and checking reader, and the
// compiler tool that turns XML sources into compiled trees and back.

#include "Core/CCompiledTree.h"

#include "CompiledTrees.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// The 69-byte example tree: a root without attributes and one "core:object"
// named "x" with n="1".
const Bytes kExample = {
    0x05, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00,                         // N = 5, P = 39
    0x14, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00, // offsets 20, 23, 37
    0x23, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,                         // 35, 21
    0x00, 0x31, 0x00, 0x63, 0x6F, 0x72, 0x65, 0x3A, 0x6F, 0x62, 0x6A, 0x65,
    0x63, 0x74, 0x00, 0x6E, 0x00, 0x78, 0x00,             // "", "1", "core:object", "n", "x"
    0x00, 0x00, 0x00, 0x00,                               // root class tag
    0x00, 0x00, 0x00, 0x01, 0x00,                         // root: no attributes, one child
    0x01, 0x00, 0x02, 0x00,                               // tag 1, name 2
    0x00, 0x01, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, // n=1, no children
};

// The model form of kExample. The two must be changed together, since tests compare them in both
// directions.
CCompiledTree exampleTree()
{
    CCompiledTree tree;
    tree.root.children.push_back(child("core:object", "x", object({{"n", "1"}})));
    return tree;
}

// An independent decoding of the string table, for checking its layout.
struct Table {
    uint32_t count = 0;
    // Counts the offset table as well as the strings: in the example 5 * 4 bytes of offsets and 19
    // bytes of text give 39.
    uint32_t poolSize = 0;
    std::vector<uint32_t> offsets;
    std::vector<std::string> strings;
};

// Reads a little-endian word, so 27 00 00 00 gives 39. There is no bounds check: the caller must
// know that four bytes follow the position.
uint32_t u32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Table tableOf(const Bytes& b)
{
    Table t;
    t.count = u32At(b, 0);
    t.poolSize = u32At(b, 4);
    for (uint32_t i = 0; i < t.count; ++i) {
        t.offsets.push_back(u32At(b, 8 + 4 * i));
        // Offsets count from byte 8, just after the two header words. String 1 of the example has
        // offset 23, so it starts at byte 31 and runs to its terminating zero.
        t.strings.emplace_back(reinterpret_cast<const char*>(b.data()) + 8 + t.offsets.back());
    }
    return t;
}

TEST(CompiledTree, WritesTheExampleByteForByte)
{
    // Writer and reader are each held against the fixed bytes, not just against each other, so an
    // error made alike in both would still show.
    EXPECT_EQ(compile(exampleTree()), kExample);

    CCompiledTree back;
    ASSERT_OK(back.read(kExample.data(), kExample.size(), "example"));
    EXPECT_EQ(back.root, exampleTree().root);
}

// A tree with everything the format has: root attributes, strings used many
// times, a template with attributes and children, a template inside a
// template body, unnamed children, UTF-8 and empty values.
CCompiledTree richTree()
{
    CCompiledTree tree;
    tree.root.attributes = {{"mode", "a"}, {"empty", ""}};
    tree.root.children = {
        child("core:object", "whatsnew",
              object({{"version", "1.4"}, {"date", "05-oct-2025"}},
                     {child("core:object", "p",
                            object({}, {child("content", "content", object({{"value", "Größer."}}))}))})),
        templ("ui:button", "ui:button-base",
              object({{"width", "20"}, {"mode", "false"}},
                     {child("ui:caption", "", object({{"text", "a"}})),
                      templ("inner", "core:object", object({{"x", "1"}}))})),
        child("core:object", "", object({})),
    };
    return tree;
}

TEST(CompiledTree, StringTableFollowsTheCompiledRules)
{
    const CCompiledTree tree = richTree();
    const Bytes bytes = compile(tree);
    const Table t = tableOf(bytes);

    // order of first use in the depth-first walk
    const std::vector<std::string> firstUse = {"",           "mode",           "a",     "empty",   "core:object",
                                               "whatsnew",   "version",        "1.4",   "date",    "05-oct-2025",
                                               "p",          "content",        "value", "Größer.", "template",
                                               "ui:button",  "ui:button-base", "width", "20",      "false",
                                               "ui:caption", "text",           "inner", "x",       "1"};
    // Index order is the order of first use, while the pool below is sorted by text. Within a
    // child the tag comes first, then the name, a template's class, the attributes and last the
    // children. Repeats such as "mode" and "core:object" keep their first index.
    EXPECT_EQ(t.strings, firstUse);

    // each string once, in ascending byte order directly after the offsets
    uint32_t expectedOffset = 4 * t.count;
    // Sorting the string indices by offset recovers the order in the pool, which differs from the
    // index order.
    std::vector<uint32_t> byOffset(t.count);
    for (uint32_t i = 0; i < t.count; ++i)
        byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(), [&](uint32_t a, uint32_t b) { return t.offsets[a] < t.offsets[b]; });
    for (size_t k = 0; k < byOffset.size(); ++k) {
        const uint32_t i = byOffset[k];
        EXPECT_EQ(t.offsets[i], expectedOffset) << t.strings[i];
        // The extra byte is the terminating zero. As every string must start exactly where the one
        // before it ended, gaps and overlaps both fail.
        expectedOffset += uint32_t(t.strings[i].size() + 1);
        if (k > 0) {
            // Strictly less, so a string stored twice fails too. std::string compares chars as
            // unsigned bytes, which puts UTF-8 text after ASCII.
            EXPECT_LT(t.strings[byOffset[k - 1]], t.strings[i]);
        }
    }
    EXPECT_EQ(t.poolSize, expectedOffset);
    EXPECT_EQ(t.offsets[0], 4 * t.count); // string 0, the empty one, comes first
    // The word right after the pool is the root's class tag, and it must be string 0.
    EXPECT_EQ(u32At(bytes, 8 + t.poolSize), 0u);

    CCompiledTree back;
    ASSERT_OK(back.read(bytes.data(), bytes.size(), "rich"));
    EXPECT_EQ(back.root, tree.root);
}

TEST(CompiledTree, TemplateElementCarriesItsClassAndBody)
{
    CCompiledTree tree;
    tree.root.children.push_back(templ("t", "ui:view", object({{"w", "3"}})));
    const Bytes bytes = compile(tree);
    const Table t = tableOf(bytes);
    // strings: "" template t ui:view w 3
    size_t at = 8 + t.poolSize + 4;
    // Starts after the header, the pool and the root's 4-byte class word. The class index 3
    // appears twice below: as 16 bits in the template's head and as 32 bits at the start of its
    // body. The body length counts that second word: 4 bytes plus 9 for the element make 13.
    const Bytes element(bytes.begin() + long(at), bytes.end());
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x01, 0x00,                         // root: no attributes, one child
        0x01, 0x00, 0x02, 0x00,                               // "template", "t"
        0x01, 0x03, 0x00,                                     // kind 1, class "ui:view"
        0x0D, 0x00, 0x00, 0x00,                               // body length 13
        0x03, 0x00, 0x00, 0x00,                               // body: class word
        0x00, 0x01, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, // w=3, no children
    };
    EXPECT_EQ(element, expected);
}

// Counts and string indices are stored in 16 bits. Counts therefore end at 65535, but indices
// start at 0 and so reach 65536 strings. Each limit is tried at its last accepted value and one
// above it.
TEST(CompiledTree, RefusesTreesBeyondTheSixteenBitLimits)
{
    struct Case {
        const char* what;
        size_t attributes;
        size_t children;
        bool distinctTags;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {"65535 children", 0, 65535, false, nullptr},
        {"65536 children", 0, 65536, false, "the element has 65536 children; a compiled tree allows at most 65535"},
        {"65535 attributes", 65535, 0, false, nullptr},
        {"65536 attributes", 65536, 0, false, "the element has 65536 attributes"},
        // "" and 65535 tags: exactly the 65536 strings 16-bit indices reach
        {"65536 strings", 0, 65535, true, nullptr},
        {"65537 strings", 1, 65535, true, "the tree has 65537 distinct strings; a compiled tree holds at most 65536"},
    };
    for (const Case& c : cases) {
        CCompiledTree tree;
        // Source and line are set for the error text, which must start with the source name.
        tree.source = "big.xml";
        tree.root.line = 3;
        // The same pair is repeated, so the attribute count grows while the string table stays
        // small. The writer accepts repeated names; it is the compiler tool that refuses them in a
        // source.
        for (size_t i = 0; i < c.attributes; ++i)
            tree.root.attributes.push_back({"a", "b"});
        // In the last case this pair adds one string to "" and the 65535 tags, which makes 65537.
        if (c.attributes == 1)
            tree.root.attributes[0] = {"extra", "extra"};
        for (size_t i = 0; i < c.children; ++i) {
            std::string tag = "t";
            if (c.distinctTags)
                tag += std::to_string(i);
            tree.root.children.push_back(child(tag, "", object({})));
        }
        Bytes out;
        CError* e = tree.write(out);
        if (c.error == nullptr) {
            EXPECT_OK(e) << c.what;
            EXPECT_FALSE(out.empty()) << c.what;
        } else {
            const std::string text = takeMessage(e);
            EXPECT_NE(text.find(c.error), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.rfind("big.xml", 0), 0u) << text;
            // A refused tree must leave no partial output behind.
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

TEST(CompiledTree, CheckingReaderRefusesMalformedData)
{
    // every cut of the example is refused, never read past
    for (size_t n = 0; n < kExample.size(); ++n) {
        CCompiledTree tree;
        // Copied to a vector of exactly n bytes instead of passing a shorter length over the whole
        // example, so that a read past the cut leaves the vector's bounds.
        const Bytes cut(kExample.begin(), kExample.begin() + long(n));
        EXPECT_NE(takeMessage(tree.read(cut.data(), cut.size(), "cut")).find("malformed compiled tree"),
                  std::string::npos)
            << n;
        // A failed read must not leave children in the model, even when the cut comes late in the
        // data.
        EXPECT_TRUE(tree.root.children.empty());
    }

    // A tree with a template: the u32 body length lies 17 bytes before the end.
    CCompiledTree withTemplate;
    withTemplate.root.children.push_back(templ("t", "ui:view", object({{"w", "3"}})));
    const Bytes templ = compile(withTemplate);
    // The 4 bytes of the length itself and the 13 of the body end the data. The assertion below
    // guards this position, on which the template cases rest.
    const size_t lengthAt = templ.size() - 17;
    ASSERT_EQ(u32At(templ, lengthAt), 13u);

    struct Case {
        const char* what;
        // A reference, so both base trees must outlive the table. Each patch overwrites bytes of a
        // copy and leaves the base unchanged for the next case.
        const Bytes& base;
        size_t at;
        Bytes patch;
        const char* reason;
    };
    // Each patch goes just past a limit or breaks one rule. Index 5 is one beyond the five
    // strings; offset 0x27 is 39, the pool's size and so its end; 0x70 is 112 bytes of pool in 69
    // bytes of data; 0x0B strings would need 44 bytes of offsets in a pool of 39. The body length
    // 13 becomes 12, 14, or 2, which cannot hold the class word.
    const Case cases[] = {
        {"attribute name index beyond the table", kExample, 63, {0x05}, "beyond the table"},
        {"offset outside the pool", kExample, 8, {0x27}, "string 0 does not lie in the pool"},
        {"pool longer than the data", kExample, 4, {0x70}, "pool is longer than the data"},
        {"offset table longer than the pool", kExample, 0, {0x0B}, "offset table is longer"},
        {"unknown kind", kExample, 60, {0x02}, "unknown element kind 2"},
        {"root class tag not 0", kExample, 47, {0x01}, "root's class tag is not string 0"},
        {"body shorter than its content", templ, lengthAt, {12}, "length does not match"},
        {"body beyond the data", templ, lengthAt, {14}, "longer than the data"},
        {"body without a class word", templ, lengthAt, {2}, "cut short"},
        {"class word of another class", templ, lengthAt + 4, {0x04}, "names another class"},
    };
    for (const Case& c : cases) {
        Bytes b = c.base;
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + long(c.at));
        CCompiledTree tree;
        const std::string text = takeMessage(tree.read(b.data(), b.size(), "bad"));
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
    }

    Bytes longer = kExample;
    // The root must end the data exactly; a single zero byte after it is already an error.
    longer.push_back(0);
    CCompiledTree tree;
    EXPECT_NE(takeMessage(tree.read(longer.data(), longer.size(), "x")).find("1 bytes follow the root"),
              std::string::npos);
}

// --- the compiler tool

class CompileTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash lets path() simply append names. The folder is not emptied here, so a
        // file that a test expects to be absent must not be written under that name by another
        // test.
        dir = std::string(std::getenv("HOME")) + "/compile-tool/";
        ::mkdir(dir.c_str(), 0700);
    }

    std::string path(const std::string& name) const { return dir + name; }

    void writeText(const std::string& name, const std::string& text) const
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the tool is run.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    void writeBytes(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes readBytes(const std::string& name) const
    {
        const std::string text = readFileText(path(name));
        return Bytes(text.begin(), text.end());
    }
    bool exists(const std::string& name) const
    {
        struct stat st;
        return ::stat(path(name).c_str(), &st) == 0;
    }

    // Runs the tool with the arguments (paths below the test folder); keeps
    // its standard output and error.
    int run(const std::string& args)
    {
        // Each run replaces the texts of the one before, so a test must use out and err before it
        // calls run() again. The tests expect status 0 for success, 1 for a failed conversion and
        // 2 for wrong usage.
        ToolRun r = runTool(dir, ZEL_COMPILE_TOOL, args);
        out = std::move(r.out);
        err = std::move(r.err);
        return r.status;
    }

    std::string dir;
    std::string out;
    std::string err;
};

TEST_F(CompileTool, CompilesTheExampleSourceAndDumpsItBack)
{
    writeText("example.xml", "<tree><core:object name=\"x\" n=\"1\"/></tree>");
    ASSERT_EQ(run("example.xml example.bin"), 0) << err;
    EXPECT_EQ(readBytes("example.bin"), kExample);

    // Without a second path the dump goes to standard output, from where the test writes it to a
    // file and compiles it again.
    ASSERT_EQ(run("--dump example.bin"), 0) << err;
    EXPECT_EQ(out, "<tree>\n  <core:object name=\"x\" n=\"1\"/>\n</tree>\n");
    writeText("again.xml", out);
    ASSERT_EQ(run("again.xml again.bin"), 0) << err;
    EXPECT_EQ(readBytes("again.bin"), kExample);
}

TEST_F(CompileTool, BuildCompilesTheTestTrees)
{
    // The file keeps its .xml name but holds compiled bytes. If it cannot be opened, the
    // comparison is against an empty vector and fails.
    std::ifstream in(ZEL_TEST_TREES "/Example.xml", std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kExample);
}

TEST_F(CompileTool, SourceSyntaxBuildsTheModelAndRoundTrips)
{
    const std::string source = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- the tree -->
<tree mode="a" name="root-name">
  <core:object name="whatsnew" version="1.4">
    <!-- a comment between children -->
    <content name="content" value="Größer &amp; &lt;besser&gt; &quot;x&quot; a&#9;b&#10;c"/>
  </core:object>
  <template name="ui:button" class="ui:button-base" width="20" mode="false">
    <ui:caption text="a"/>
    <template name="inner" class="core:object" x="1"/>
  </template>
  <core:object/>
</tree>
)";
    writeText("rich.xml", source);
    ASSERT_EQ(run("rich.xml rich.bin"), 0) << err;
    const Bytes bytes = readBytes("rich.bin");
    CCompiledTree tree;
    ASSERT_OK(tree.read(bytes.data(), bytes.size(), "rich.bin"));

    CCompiledTree expected;
    // The root has no name of its own in the format, so its "name" stays an ordinary attribute. On
    // children "name" becomes the entry's name, and a template's "class" becomes its class tag;
    // neither appears among their attributes.
    expected.root.attributes = {{"mode", "a"}, {"name", "root-name"}};
    expected.root.children = {
        child("core:object", "whatsnew",
              object({{"version", "1.4"}},
                     {child("content", "content", object({{"value", "Größer & <besser> \"x\" a\tb\nc"}}))})),
        templ("ui:button", "ui:button-base",
              object({{"width", "20"}, {"mode", "false"}},
                     {child("ui:caption", "", object({{"text", "a"}})),
                      templ("inner", "core:object", object({{"x", "1"}}))})),
        child("core:object", "", object({})),
    };
    EXPECT_EQ(tree.root, expected.root);
    // Comparing the bytes as well shows that the tool writes the same string order and layout as
    // the model's writer.
    EXPECT_EQ(bytes, compile(expected));

    // The dump must write the tab and line feed in the value as character references: an XML
    // reader turns raw ones in an attribute into blanks, and rich2.bin would then differ.
    ASSERT_EQ(run("--dump rich.bin rich-dump.xml"), 0) << err;
    ASSERT_EQ(run("rich-dump.xml rich2.bin"), 0) << err;
    EXPECT_EQ(readBytes("rich2.bin"), bytes);
}

TEST_F(CompileTool, ReportsMalformedSourcesWithFileLineAndReason)
{
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"<tree>\n  <a>text</a>\n</tree>", "bad.xml:2: text content is not allowed."},
        {"<tree>\n\n  <a><![CDATA[x]]></a>\n</tree>", "bad.xml:3: text content is not allowed."},
        {"<tree>\n  <a b=\"1\"\n     b=\"2\"/>\n</tree>", "bad.xml:2: duplicate attribute 'b'."},
        {"<tree>\n  <template name=\"t\"/>\n</tree>", "bad.xml:2: template 't' needs a class."},
        {"<tree>\n  <template class=\"c\"/>\n</tree>", "bad.xml:2: a template needs a name."},
        {"<tree/>\n<tree/>", "bad.xml:2: a second root element 'tree'."},
        {"<tree>\n  <a>\n</tree>", "bad.xml:3: Start-end tags mismatch."},
        {"", "bad.xml:1: No document element found."},
        {"<!-- nothing -->", "bad.xml:1: No document element found."},
    };
    for (const Case& c : cases) {
        writeText("bad.xml", c.source);
        EXPECT_EQ(run("bad.xml bad.bin"), 1) << c.source;
        // Just the first line of the error output is compared; more may follow it.
        EXPECT_EQ(err.substr(0, err.find('\n')), c.message) << c.source;
        EXPECT_FALSE(exists("bad.bin"));
        // Neither the output nor a partial file beside it may remain after a failure.
        EXPECT_FALSE(exists("bad.bin.part"));
    }

    EXPECT_EQ(run("missing.xml out.bin"), 1);
    EXPECT_NE(err.find("missing.xml: cannot be read"), std::string::npos) << err;
    EXPECT_EQ(run("only-one-argument"), 2);
    EXPECT_NE(err.find("usage:"), std::string::npos);
}

TEST_F(CompileTool, FailedRunLeavesAnEarlierOutputUntouched)
{
    // A valid tree stands in for the result of an earlier successful run. The failing source must
    // not truncate or replace it.
    writeBytes("keep.bin", kExample);
    writeText("bad.xml", "<tree>oops</tree>");
    EXPECT_EQ(run("bad.xml keep.bin"), 1);
    EXPECT_EQ(readBytes("keep.bin"), kExample);
}

TEST_F(CompileTool, DumpRefusesTreesTheSourceCannotExpress)
{
    struct Case {
        const char* what;
        CCompiledTree::Child entry;
        const char* reason;
    };
    // The binary format can hold all of these, but XML source cannot say them. The first would
    // need two "name" attributes on one element: one for the entry's name "x" and one for its
    // pair.
    const Case cases[] = {
        {"a pair named name", child("a", "x", object({{"name", "y"}})), "has the attribute 'name' twice"},
        {"an object under the template tag", child("template", "x", object({})), "object under the template tag"},
        {"a template under another tag", templ("t", "c", object({})), "template under another tag"},
        {"an empty tag", child("", "x", object({})), "no element name"},
        {"a tag with a blank", child("a b", "x", object({})), "no element name"},
    };
    // Taken by value because the table is const and one entry is changed below. templ() always
    // sets the template tag, so the mismatched tag has to be put in afterwards.
    for (Case c : cases) {
        if (std::string(c.what) == "a template under another tag")
            c.entry.tag = "other";
        CCompiledTree tree;
        tree.root.children.push_back(c.entry);
        // compile() expects the writer to succeed, so the refusal checked below comes from the
        // dump and not from the writer.
        writeBytes("odd.bin", compile(tree));
        EXPECT_EQ(run("--dump odd.bin"), 1) << c.what;
        EXPECT_NE(err.find("cannot be written as source"), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    }

    // One missing byte is enough: the dump reads with the checking reader and names the file in
    // its error.
    writeBytes("cut.bin", Bytes(kExample.begin(), kExample.end() - 1));
    EXPECT_EQ(run("--dump cut.bin"), 1);
    EXPECT_NE(err.find("cut.bin: malformed compiled tree"), std::string::npos) << err;
}

} // namespace
