/*
 * Runs the zel-block tool to pack and unpack files in the HOME folder and checks its exit status,
 * error text and output. The last test reads blocks built into the test program through
 * CResourceReader and compares them with the source files.
 */
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CResourceDirectory.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"

#include "StreamFixtures.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// Declared outside the unnamed namespace, since inside it the name would mean a different,
// file-local array.
extern const zel::CResourceEntry zelTestResources[];

using namespace zel;

namespace {

using test::readFileText;

// Runs zel-block with the arguments; its standard error lands in `err`.
int zelBlock(const std::string& args, std::string& err)
{
    test::ToolRun r = test::runTool(std::getenv("HOME"), ZEL_BLOCK_TOOL, args);
    err = std::move(r.err);
    return r.status;
}

TEST(BlockTool, PacksAndUnpacksBothKinds)
{
    // HOME must be set, as a std::string cannot be built from a null pointer.
    const std::string dir = std::string(std::getenv("HOME")) + "/";
    const std::string in = ZEL_TEST_DATA "/resources/bytes.bin";
    std::string err;
    for (const char* kind : {"--id alst", "--krun", "--krun --id 0"}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(zelBlock(std::string("pack ") + kind + " " + in + " " + dir + "b", err), 0) << err;
        ASSERT_EQ(zelBlock(std::string("unpack ") + kind + " " + dir + "b " + dir + "out", err), 0) << err;
        EXPECT_EQ(readFileText(dir + "out"), readFileText(in));
    }
    // The KRUN default identifier is "adat".
    ASSERT_EQ(zelBlock("pack --krun " + in + " " + dir + "k", err), 0);
    // The identifier is stored as plain letters in the first four bytes of the block.
    EXPECT_EQ(readFileText(dir + "k").substr(0, 4), "adat");
}

TEST(BlockTool, UnreadableBlockExitsWithTheErrorText)
{
    const std::string dir = std::string(std::getenv("HOME")) + "/";
    std::string err;
    ASSERT_EQ(zelBlock("pack --id abnk " ZEL_TEST_DATA "/resources/hello.txt " + dir + "bank", err), 0);
    ::unlink((dir + "never").c_str());
    EXPECT_EQ(zelBlock("unpack --id aprs " + dir + "bank " + dir + "never", err), 1);
    // The identifiers are read with the first letter as the lowest byte: "aprs" is 0x73727061, or
    // 1936879713, and "abnk" is 0x6b6e6261, or 1802396257.
    EXPECT_EQ(err.rfind("zel-block: Invalid ID encountered when reading compressed data (expected 1936879713, "
                        "read 1802396257).\n",
                        0),
              0u)
        << err;
    // A failed unpack must not leave an output file; the unlink above removes one from an earlier
    // run.
    EXPECT_NE(::access((dir + "never").c_str(), F_OK), 0);

    EXPECT_EQ(zelBlock("unpack --krun " + dir + "bank " + dir + "never", err), 1);
    // Status 2 means the command line was refused; 1 means the work itself failed, as with a
    // missing input file.
    EXPECT_EQ(zelBlock("pack " + dir + "bank " + dir + "never", err), 2); // zlib needs --id
    EXPECT_EQ(zelBlock("pack --id toolong " + dir + "bank " + dir + "never", err), 2);
    EXPECT_EQ(zelBlock("unpack --id abnk " + dir + "missing " + dir + "never", err), 1);
    EXPECT_NE(::access((dir + "never").c_str(), F_OK), 0);
}

TEST(BlockTool, BuiltInBlocksReadBackInPlace)
{
    CResourceDirectory::registerDirectory(zelTestResources);
    CResourceReader r;
    CBuffer pixels, record;
    EXPECT_OK(r.open(CString("blocks/bytes.krun")));
    EXPECT_NE(r.getMemoryPointer(), nullptr);
    EXPECT_OK(r.readCompressedDataKRUN(pixels, 0));
    // The block must be consumed to its last byte.
    EXPECT_EQ(r.getRemaining(), 0);
    EXPECT_OK(r.open(CString("blocks/hello.adat")));
    EXPECT_OK(r.readCompressedData(record, blockId("adat")));
    // The comparisons come after the shutdown, so the buffers must keep the unpacked bytes without
    // the directory.
    CResourceDirectory::shutdown();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size()),
              readFileText(ZEL_TEST_DATA "/resources/bytes.bin"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), record.size()),
              readFileText(ZEL_TEST_DATA "/resources/hello.txt"));
}

} // namespace
