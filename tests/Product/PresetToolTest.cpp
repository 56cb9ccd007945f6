// The preset compiler (zel-presets) on the product's preset sources and on
// bad sources: every source compiles to the bytes the build embeds, twice
// alike, and its dump compiles back to them; a refused source names its file
// and line and leaves the output file as it was.

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CWriteSeqBuffer.h"

#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// The names of the product's preset sources, without ".xml" (the names of
// the records the build compiles from them).
std::vector<std::string> presetNames()
{
    // Stays empty if the folder cannot be opened. The names come in the order readdir gives them,
    // which is not sorted, so callers must not depend on it.
    std::vector<std::string> names;
    DIR* dir = ::opendir(ZEL_PRESET_SOURCES);
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        // The length test comes first so that the subtraction cannot go below zero; it also leaves
        // out a file called just ".xml". "AppDataLocal_uicolor-name.xml" gives
        // "AppDataLocal_uicolor-name".
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".xml") == 0)
            names.push_back(file.substr(0, file.size() - 4));
    }
    ::closedir(dir);
    return names;
}

// What a folder holds, "." and ".." aside.
std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    // A folder that could not be opened makes the condition null at once, so the result is an
    // empty list.
    while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (dir != nullptr)
        ::closedir(dir);
    return names;
}

// Replaces what the file held and writes the bytes unchanged, embedded zeros included. The
// temporary stream is closed at the end of the statement, so a tool started next finds the
// complete file.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string firstLine(const std::string& text)
{
    // Without a line break find returns npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

// Fixture that runs the preset compiler in a folder of its own. Tests pass plain file names to the
// tool and read the results back under dir.
class PresetTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result of mkdir is ignored, as the folder may exist from an earlier test. Its files
        // may then still be there, so each test writes or generates the ones it reads.
        dir = std::string(std::getenv("HOME")) + "/preset-tool";
        ::mkdir(dir.c_str(), 0700);
    }

    // The tree's path is joined to the command as adjacent string literals, so ZEL_SHARED_TREE
    // must be a literal. The quotes keep a path with spaces in one argument.
    ToolRun presets(const std::string& args) const
    {
        return runTool(dir, ZEL_PRESETS_TOOL, "--shared '" ZEL_SHARED_TREE "' " + args);
    }
    // source and built take the same name: the record is called like its source without the
    // extension. This is what lets the tests pair them.
    static std::string source(const std::string& name) { return std::string(ZEL_PRESET_SOURCES "/") + name + ".xml"; }
    static std::string built(const std::string& name) { return std::string(ZEL_PRODUCT_PRESETS "/") + name; }

    std::string dir;
};

TEST_F(PresetTool, EverySourceCompilesTwiceToTheBuiltBytes)
{
    const std::vector<std::string> names = presetNames();
    // The fixed number keeps the test from passing with no work done when the folder is empty or
    // cannot be opened. It has to change when a source is added or removed.
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string expected = readFileText(built(name));
        // An empty reference would prove nothing, as an empty output would match it.
        ASSERT_FALSE(expected.empty());
        // Each output is compared with the same built bytes, so two passes also show that both
        // runs agree with each other.
        for (const char* out : {"first.bin", "second.bin"}) {
            const ToolRun r = presets("'" + source(name) + "' " + out);
            ASSERT_EQ(r.status, 0) << r.err;
            // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print both binary
            // contents when they differ.
            EXPECT_TRUE(readFileText(dir + "/" + out) == expected) << out << " differs from the built record";
        }
    }
}

TEST_F(PresetTool, EveryRecordRoundTripsThroughItsDump)
{
    for (const std::string& name : presetNames()) {
        SCOPED_TRACE(name);
        ToolRun r = presets("--dump '" + built(name) + "' dumped.xml");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string dumped = readFileText(dir + "/dumped.xml");
        // plain values only
        EXPECT_EQ(dumped.find(" text=\""), std::string::npos);
        // The file names are reused for every record. The status check after each run stops the
        // test before a file left by the previous record could be taken for this one's result.
        r = presets("dumped.xml again.bin");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(readFileText(dir + "/again.bin") == readFileText(built(name)))
            << "the dump compiles to other bytes";
    }
    // Without an output file the dump goes to standard output.
    const ToolRun r = presets("--dump '" + built("AppDataLocal_uicolor-name") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The search text ends at the quote after the value, so the rest of the element may change
    // without breaking the test.
    EXPECT_NE(r.out.find("<string record=\"dstr\" value=\"Gray\""), std::string::npos) << r.out;
}

// A bank of the master registry around one preset's value lines.
std::string masterBank(const std::string& values)
{
    // The two opening tags take one line each, so the first value stands on the third line of the
    // source; the messages expected below count on that. Each value line must bring its own line
    // break. The remap turns the hierarchy into "audio.modMain", the prefix seen in the message
    // for an unknown key.
    return "<bank record=\"abnk\" name=\"B\" hierarchy=\"plugin.modMain\" remap=\"plugin=audio\">\n"
           "  <preset name=\"v03a:X\">\n" +
        values + "  </preset>\n</bank>\n";
}

// A colour scheme around one preset's value lines.
std::string colorPreset(const std::string& values)
{
    // Has a single opening line, so here the first value stands on the second line of the source.
    return "<preset record=\"aprs\" name=\"ZLUS:X\" hierarchy=\"plugin.modMain.uicolor-params\" "
           "remap=\"plugin=audio\">\n" +
        values + "</preset>\n";
}

TEST_F(PresetTool, RawValuesCompileFromHexadecimalAndDumpBackToIt)
{
    // The sixteen digits are eight bytes. The other value uses the display form, so one preset
    // mixes both kinds.
    writeText(dir + "/scheme.xml", colorPreset("    <value key=\"mode-name\" text=\"User\"/>\n"
                                               "    <value key=\"palette\" raw=\"0100000000000000\"/>\n"));
    ToolRun r = presets("scheme.xml scheme.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    r = presets("--dump scheme.bin dumped.xml");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFileText(dir + "/dumped.xml").find("raw=\"0100000000000000\""), std::string::npos);
    r = presets("dumped.xml again.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    // This scheme is not one of the product's records, so the reference is the first compilation
    // and not a built file.
    EXPECT_TRUE(readFileText(dir + "/again.bin") == readFileText(dir + "/scheme.bin"));
}

TEST_F(PresetTool, BadSourcesAreRefusedWithTheirLine)
{
    struct Case {
        const char* label;
        // Owns its text because the helpers return temporary strings; a plain pointer to one would
        // dangle once the table is built.
        std::string xml;
        const char* message; // the first line of standard error
    };
    // The position in a message is where the tool notices the problem. A duplicate is reported at
    // the second entry, and the unclosed value on the third line only at the closing preset tag on
    // the fourth. Limits appear in the form the value was given in: "20.1k" is 20100 against
    // 20000.00, while the plain 4.5 is held against 3.981..., which is 10^(12/20).
    const Case cases[] = {
        {"display value above the range", masterBank("    <value key=\"modZDR33.eq-params.gain\" text=\"0,+12,0\"/>\n"),
         "bad.xml:3: value of 'modZDR33.eq-params.gain': '+12' is out of range (-3.00 to 9.00)"},
        {"frequency above the range",
         masterBank("    <value key=\"oversampling\" text=\"2X\"/>\n"
                    "    <value key=\"modZDR33.eq-params.freq\" text=\"20k,20.1k,100\"/>\n"),
         "bad.xml:4: value of 'modZDR33.eq-params.freq': '20.1k' is out of range (20.00 to 20000.00)"},
        {"plain value above the range", masterBank("    <value key=\"modZDR33.outgain\" plain=\"4.5\"/>\n"),
         "bad.xml:3: value of 'modZDR33.outgain': '4.5' is out of range (0.251188643150958 to 3.9810717055349727)"},
        {"unknown state name",
         masterBank("    <value key=\"modZDR33.eq-params.mode\" text=\"Lo-shelf,Notch,Hi-shelf\"/>\n"),
         "bad.xml:3: value of 'modZDR33.eq-params.mode': 'Notch' is not a value of this parameter"},
        {"plain value that is no number", masterBank("    <value key=\"groupsel\" plain=\"0x1\"/>\n"),
         "bad.xml:3: value of 'groupsel': '0x1' is no plain number"},
        {"duplicate key",
         masterBank("    <value key=\"oversampling\" text=\"2X\"/>\n"
                    "    <value key=\"oversampling\" text=\"1X\"/>\n"),
         "bad.xml:4: duplicate key 'oversampling' (first at line 3)"},
        {"unknown key", masterBank("    <value key=\"modZDR33.eq-params.q\" text=\"1\"/>\n"),
         "bad.xml:3: unknown key 'modZDR33.eq-params.q': no parameter definition "
         "'audio.modMain.modZDR33.eq-params.q'"},
        {"declared key marked undeclared",
         masterBank("    <value key=\"grouping\" undeclared=\"true\" def=\"audio.modMain.io-params.grouping\" "
                    "plain=\"0\"/>\n"),
         "bad.xml:3: key 'grouping' is declared as 'audio.modMain.io-params.grouping'; drop undeclared"},
        {"undeclared key in display form",
         masterBank("    <value key=\"ms-pairs\" undeclared=\"true\" def=\"audio.modMain.io-params.ms-pairs\" "
                    "text=\"0\"/>\n"),
         "bad.xml:3: undeclared key 'ms-pairs' takes plain values"},
        {"unknown attribute", masterBank("    <value key=\"oversampling\" txt=\"2X\"/>\n"),
         "bad.xml:3: unknown attribute 'txt' on <value>"},
        {"malformed XML", masterBank("    <value key=\"oversampling\" text=\"2X\">\n"),
         "bad.xml:4: malformed XML: Start-end tags mismatch"},
        {"record of another kind", "<?xml version=\"1.0\"?>\n<bank record=\"alst\" name=\"B\"/>\n",
         "bad.xml:2: <bank> needs record=\"abnk\""},
        {"text content", "<list record=\"alst\">\n  stray\n</list>\n", "bad.xml:2: text content is not allowed"},
        {"raw form of a float parameter", masterBank("    <value key=\"oversampling\" raw=\"00\"/>\n"),
         "bad.xml:3: value of 'oversampling': the raw form is for a raw parameter of one element"},
        {"raw bytes with an odd digit", colorPreset("    <value key=\"palette\" raw=\"010\"/>\n"),
         "bad.xml:2: value of 'palette': raw bytes need two hexadecimal digits each"},
        {"raw bytes that are no hexadecimal", colorPreset("    <value key=\"palette\" raw=\"01zz\"/>\n"),
         "bad.xml:2: value of 'palette': 'zz' at offset 2 is no hexadecimal byte"},
        {"text and raw", colorPreset("    <value key=\"palette\" raw=\"01\" text=\"x\"/>\n"),
         "bad.xml:2: value of 'palette' needs one of text, plain or raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeText(dir + "/bad.xml", c.xml);
        // Written anew for each case, so that a change made by one refused source cannot hide
        // behind or spill into the next.
        writeText(dir + "/out.bin", "what was there");
        const ToolRun r = presets("bad.xml out.bin");
        EXPECT_EQ(r.status, 1);
        // Only the first line is fixed; the full error output is shown when it differs.
        EXPECT_EQ(firstLine(r.err), c.message) << r.err;
        EXPECT_EQ(readFileText(dir + "/out.bin"), "what was there");
    }
    // No temporary file stays behind.
    for (const std::string& entry : folderEntries(dir))
        EXPECT_EQ(entry.rfind("out.bin.", 0), std::string::npos) << entry;
}

TEST_F(PresetTool, DumpRefusesWhatNoSourceCanGive)
{
    struct Case {
        const char* label;
        const char* id;
        std::string payload;
        const char* message;
    };
    // The explicit length is needed because the text contains zero bytes, at which a plain literal
    // would end. It is a four-byte length, lowest byte first, followed by the four letters.
    const std::string gray("\x04\x00\x00\x00Gray", 8);
    // Each case has one thing wrong: the first puts a well-formed text record under another
    // identifier, the second keeps the right identifier and adds a ninth byte.
    const Case cases[] = {
        {"a block of another record", "adat", gray,
         "The record cannot be written as a source: the block's identifier names no preset record."},
        {"bytes after the record", "dstr", gray + "!",
         "The record cannot be written as a source: 1 bytes follow the record."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CWriteSeqBuffer out;
        // The first letter goes into the lowest byte, so "dstr" becomes 0x72747364. The casts
        // through uint8_t come before the shifts to avoid sign extension.
        const uint32_t id = uint32_t(uint8_t(c.id[0])) | uint32_t(uint8_t(c.id[1])) << 8 |
            uint32_t(uint8_t(c.id[2])) << 16 | uint32_t(uint8_t(c.id[3])) << 24;
        // The payload is packed as a regular block, so that the tool gets as far as the identifier
        // and the record inside it.
        ASSERT_OK(out.writeCompressedData(CBuffer(c.payload.data(), uint32_t(c.payload.size())), id));
        CBuffer block;
        out.detachData(block);
        // Built from pointer and size, since the block may contain zero bytes.
        writeText(dir + "/block.bin", std::string(reinterpret_cast<const char*>(block.data()), block.size()));
        const ToolRun r = presets("--dump block.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(firstLine(r.err), c.message) << r.err;
        // Without an output file the dump would go to standard output, so this shows that a
        // refused record leaves no partial source there.
        EXPECT_TRUE(r.out.empty());
    }
}

} // namespace
