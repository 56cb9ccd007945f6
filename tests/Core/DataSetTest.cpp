#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CDataSet.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CResourceDirectory.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include "StreamFixtures.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

using namespace zel;

namespace {

// A data set of a caption and pixel bytes, the pixels in a KRUN block like
// the image sets'. Writing can be made to fail after the caption.
class TestSet : public CDataSet {
public:
    uint32_t getTypeCode() const override { return blockId("tset"); }
    CError* read(CInputStream& in) override
    {
        ++reads;
        if (CError* e = in.readString(caption))
            return CError::add(e, ZEL_HERE);
        if (CError* e = in.readCompressedDataKRUN(pixels, 0))
            return CError::add(e, ZEL_HERE);
        return nullptr;
    }
    CError* write(COutputStream& out) override
    {
        if (CError* e = out.writeString(caption))
            return CError::add(e, ZEL_HERE);
        if (failWrite)
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "Test write refused.");
        if (CError* e = out.writeCompressedDataKRUN(pixels, 0))
            return CError::add(e, ZEL_HERE);
        return nullptr;
    }

    CString caption;
    CBuffer pixels;
    int reads = 0;
    bool failWrite = false;
};

TestSet sample()
{
    TestSet s;
    s.caption = CString("knob");
    s.pixels.setSize(5000);
    for (uint32_t i = 0; i < 5000; ++i)
        s.pixels[i] = uint8_t(i / 40);
    return s;
}

std::string home()
{
    return std::getenv("HOME");
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DataSet, BufferRoundTrip)
{
    TestSet a = sample();
    CBuffer bytes;
    ASSERT_OK(a.toBuffer(bytes));
    TestSet b;
    ASSERT_OK(b.loadFromMemory(bytes));
    EXPECT_EQ(b.caption, a.caption);
    EXPECT_TRUE(b.pixels == a.pixels);

    // A failed write leaves the output buffer as it was.
    CBuffer kept(CBuffer("old", 3));
    a.failWrite = true;
    EXPECT_ERROR_PREFIX(a.toBuffer(kept), "Test write refused.", "Core/CDataSet( ");
    EXPECT_TRUE(kept == CBuffer("old", 3));
}

TEST(DataSet, LoadsBuiltInResourcesFromMemory)
{
    TestSet a = sample();
    CBuffer bytes;
    ASSERT_OK(a.toBuffer(bytes));
    CBuffer blob(4);
    const uint32_t n = bytes.size();
    for (int i = 0; i < 4; ++i)
        blob[uint32_t(i)] = uint8_t(n >> (8 * i));
    blob.append(bytes.data(), n);
    // A name no file has: only the directory can serve it.
    const CResourceEntry dir[] = {{blob.data(), "../../../Gfx/Imagesets/test.is"}, {nullptr, nullptr}};
    CResourceDirectory::registerDirectory(dir);
    TestSet b;
    EXPECT_OK(b.load(CString("../../../Gfx/Imagesets/test.is")));
    CResourceDirectory::shutdown();
    EXPECT_TRUE(b.pixels == a.pixels);

    // Neither built in nor a file: the open error, and read is not called.
    TestSet c;
    EXPECT_ERROR_PREFIX(c.load(CString("../../../Gfx/Imagesets/test.is")),
                        "Unable to open file '../../../Gfx/Imagesets/test.is' for reading", "Core/CDataSet( ");
    EXPECT_EQ(c.reads, 0);
}

TEST(DataSet, SavesFilesAndKeepsTheOldOneOnFailure)
{
    const std::string path = home() + "/set.bin";
    TestSet a = sample();
    ASSERT_OK(a.save(CString::fromUtf8(path)));
    TestSet b;
    ASSERT_OK(b.load(CString::fromUtf8(path)));
    EXPECT_TRUE(b.pixels == a.pixels);

    // A write that fails half-way leaves the saved file untouched.
    const std::string before = fileText(path);
    TestSet broken = sample();
    broken.caption = CString("other");
    broken.failWrite = true;
    EXPECT_ERROR(broken.save(CString::fromUtf8(path)), "Test write refused.");
    EXPECT_EQ(fileText(path), before);

    // A folder that does not exist: the writer's open fails, nothing appears.
    const std::string missing = home() + "/no-such-folder/set.bin";
    ASSERT_ANY_ERROR(a.save(CString::fromUtf8(missing)));
    struct stat st;
    EXPECT_NE(::stat((home() + "/no-such-folder").c_str(), &st), 0);
}

} // namespace
