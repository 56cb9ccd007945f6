#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"

#include "StreamFixtures.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>

extern const zel::CResourceEntry zelTestResources[];

using namespace zel;

namespace {

class ResourceReader : public ::testing::Test {
protected:
    void SetUp() override { CResourceDirectory::registerDirectory(zelTestResources); }
    void TearDown() override { CResourceDirectory::shutdown(); }
};

TEST_F(ResourceReader, BuiltInBlobIsReadInPlace)
{
    const CResourceBlob* blob = CResourceDirectory::find(CString("bytes.bin"));
    ASSERT_NE(blob, nullptr);
    CResourceReader r;
    ASSERT_OK(r.open(CString("bytes.bin")));
    EXPECT_EQ(r.getMemoryPointer(), blob->data);
    int64_t size = 0;
    ASSERT_OK(r.getSize(size));
    EXPECT_EQ(size, 768);
    uint8_t out[8];
    ASSERT_OK(r.read(out, 8));
    EXPECT_EQ(out[7], 7);
    EXPECT_EQ(r.getMemoryPointer(), blob->data + 8);
    EXPECT_EQ(r.getRemaining(), 760);
    ASSERT_OK(r.setPosition(768));
    EXPECT_EQ(r.getMemoryPointer(), nullptr);

    // Errors of the inner reader gain the resource reader's location.
    CError* e = r.read(out, 1);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->lines.count(), 3);
    EXPECT_EQ(e->lines[2].toStdString().rfind("Core/CResourceReader( ", 0), 0u);
    CError::release(e);
}

TEST_F(ResourceReader, OtherNamesAreFiles)
{
    CResourceReader r;
    // Another case is another name: tried as a file, which does not exist
    // in the working directory.
    EXPECT_ERROR_PREFIX(r.open(CString("BYTES.bin")), "Unable to open file 'BYTES.bin' for reading (error ",
                        "Core/CResourceReader( ");

    // A file by its path; its memory is not offered. Opening again releases
    // the reader of the failed open (the leak checker watches).
    ASSERT_OK(r.open(CString(ZEL_TEST_DATA "/resources/hello.txt")));
    EXPECT_EQ(r.getMemoryPointer(), nullptr);
    char text[5];
    ASSERT_OK(r.read(text, 5));
    EXPECT_EQ(std::string(text, 5), "Hello");

    ASSERT_OK(r.open(CString("hello.txt")));
    EXPECT_NE(r.getMemoryPointer(), nullptr);
}

TEST(ResourceReaderUnopened, ReportsInsteadOfCrashing)
{
    CResourceReader r;
    uint8_t b;
    uint32_t n = 1;
    int64_t v;
    EXPECT_EQ(r.getMemoryPointer(), nullptr);
    EXPECT_ERROR(r.read(&b, 1), "No resource has been opened.");
    EXPECT_ERROR(r.readPartial(&b, n), "No resource has been opened.");
    EXPECT_ERROR(r.skip(1), "No resource has been opened.");
    EXPECT_ERROR(r.getSize(v), "No resource has been opened.");
}

} // namespace
