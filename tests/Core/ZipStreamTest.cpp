#include "Core/CError.h"
#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputZipStream.h"

#include "StreamFixtures.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace zel;
using test::RecordingOutput;

namespace {

// A memory source that counts its partial reads (the zip stream's only call).
class Source : public CMemoryReader {
public:
    explicit Source(const std::string& bytes) : CMemoryReader(nullptr, 0), bytes_(bytes)
    {
        data_ = reinterpret_cast<const uint8_t*>(bytes_.data());
        size_ = uint32_t(bytes_.size());
    }
    CError* readPartial(void* destination, uint32_t& count) override
    {
        ++reads;
        return CMemoryReader::readPartial(destination, count);
    }
    int reads = 0;

private:
    std::string bytes_;
};

std::string inflateAll(const std::string& z, size_t expected)
{
    std::string out(expected + 1, '\0');
    uLongf n = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                   uLong(z.size())) != Z_OK)
        return "<not zlib>";
    out.resize(n);
    return out;
}

std::string deflateAll(const std::string& in)
{
    RecordingOutput target;
    COutputZipStream zip;
    EXPECT_OK(zip.open(&target, 5));
    EXPECT_OK(zip.write(in.data(), int32_t(in.size())));
    EXPECT_OK(zip.close());
    return target.bytes;
}

std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

TEST(ZipStream, OutputIsOneZlibStreamWrittenInFullBuffers)
{
    struct Case {
        const char* name;
        std::string data;
        size_t fullWrites;
    } cases[] = {
        {"empty", "", 0},
        {"100000 zeros", std::string(100000, '\0'), 0},
        {"incompressible", randomBytes(100000, 5), 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput target;
        {
            COutputZipStream zip;
            ASSERT_OK(zip.open(&target, 5));
            EXPECT_OK(zip.write(c.data.data(), int32_t(c.data.size())));
            EXPECT_OK(zip.close());
        }
        // Full buffers while writing, then one last write at close.
        ASSERT_EQ(target.sizes.size(), c.fullWrites + 1);
        for (size_t i = 0; i < c.fullWrites; ++i)
            EXPECT_EQ(target.sizes[i], 32768);
        EXPECT_LT(target.sizes.back(), 32768);
        EXPECT_EQ(inflateAll(target.bytes, c.data.size()), c.data);
        EXPECT_EQ(uint8_t(target.bytes[0]), 0x78);
    }
}

TEST(ZipStream, InputDeliversExactCountsAndStopsAtTheEnd)
{
    const std::string data = randomBytes(70000, 1) + std::string(70000, 'a');
    const std::string z = deflateAll(data);
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing);
        Source source(z + (trailing ? std::string(100, 'x') : std::string()));
        CInputZipStream zip;
        ASSERT_OK(zip.open(&source));
        std::string out(data.size(), '\0');
        // In two uneven pieces.
        ASSERT_OK(zip.read(out.data(), 12345));
        ASSERT_OK(zip.read(out.data() + 12345, int32_t(data.size() - 12345)));
        EXPECT_TRUE(out == data);
        char extra;
        EXPECT_ERROR(zip.read(&extra, 1), "Premature end of file.");
        EXPECT_OK(zip.close());
    }
}

// After the data a reader wanted, the rest of the compressed stream must be
// its end: no further byte and a matching Adler-32 trailer. What follows the
// stream in the source is not looked at.
TEST(ZipStream, FinishChecksTheEndOfTheData)
{
    const std::string data = randomBytes(3000, 4);
    const std::string z = deflateAll(data);
    std::string badCheck = z;
    badCheck.back() = char(badCheck.back() ^ 0x80);
    struct Case {
        const char* name;
        std::string source;
        size_t taken; // bytes read before finishing
        const char* message;
    } cases[] = {
        {"all read", z, data.size(), nullptr},
        {"all read, more after the stream", z + "trailing", data.size(), nullptr},
        {"one byte left", z, data.size() - 1, "Compressed data continues past its stated size."},
        {"nothing read", z, 0, "Compressed data continues past its stated size."},
        {"check value damaged", badCheck, data.size(), "zlib inflate error -3 (incorrect data check)."},
        {"trailer cut", z.substr(0, z.size() - 2), data.size(), "Premature end of file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.source);
        CInputZipStream zip;
        ASSERT_OK(zip.open(&source));
        std::string out(c.taken, '\0');
        // The decompressor may meet the trailer while it delivers the last
        // bytes; then the read already reports it.
        CError* error = zip.read(out.data(), int32_t(c.taken));
        if (error == nullptr)
            error = zip.finish();
        if (c.message == nullptr)
            EXPECT_OK(error);
        else
            EXPECT_ERROR(error, c.message);
        EXPECT_OK(zip.close());
    }
    CInputZipStream closed;
    EXPECT_ERROR(closed.finish(), "Input stream not specified.");
}

TEST(ZipStream, InputErrors)
{
    Source notZlib(std::string("this is no zlib data at all"));
    CInputZipStream zip;
    ASSERT_OK(zip.open(&notZlib));
    char out[4];
    EXPECT_ERROR(zip.read(out, 4), "zlib inflate error -3 (incorrect header check).");

    // A truncated stream runs out of source bytes.
    const std::string z = deflateAll(randomBytes(5000, 2));
    Source cut(z.substr(0, z.size() / 2));
    ASSERT_OK(zip.open(&cut));
    std::string big(5000, '\0');
    EXPECT_ERROR(zip.read(big.data(), 5000), "Premature end of file.");

    // Never opened, and closed.
    CInputZipStream fresh;
    EXPECT_ERROR(fresh.read(out, 1), "Input stream not specified.");
    EXPECT_OK(zip.close());
    EXPECT_ERROR(zip.read(out, 1), "Input stream not specified.");
    EXPECT_OK(zip.close());
}

TEST(ZipStream, InputReadsItsSourceAhead)
{
    // A 100-byte record followed by more data: after the record the source
    // has given up a whole piece, not just the record.
    std::string file = deflateAll(std::string(100, 'r'));
    file += randomBytes(50000, 3);
    Source source(file);
    CInputZipStream zip;
    ASSERT_OK(zip.open(&source));
    std::string out(100, '\0');
    ASSERT_OK(zip.read(out.data(), 100));
    EXPECT_EQ(out, std::string(100, 'r'));
    EXPECT_EQ(source.getRemaining(), int64_t(file.size()) - 32768);

    // A read of nothing does not touch the source.
    Source counted(deflateAll("abc"));
    ASSERT_OK(zip.open(&counted));
    const int reads = counted.reads;
    EXPECT_OK(zip.read(out.data(), 0));
    EXPECT_EQ(counted.reads, reads);
}

TEST(ZipStream, OutputErrorsAndReopening)
{
    COutputZipStream zip;
    EXPECT_ERROR(zip.write("x", 1), "Output stream not specified.");

    // Reopening finishes the data for the old target first.
    RecordingOutput first, second;
    ASSERT_OK(zip.open(&first, 5));
    ASSERT_OK(zip.write("hello", 5));
    ASSERT_OK(zip.open(&second, 9));
    EXPECT_EQ(inflateAll(first.bytes, 5), "hello");
    EXPECT_TRUE(second.bytes.empty());
    ASSERT_OK(zip.close());
    EXPECT_EQ(inflateAll(second.bytes, 0), "");
    EXPECT_ERROR(zip.write("x", 1), "Output stream not specified.");

    // The target's failure is passed on, while writing and at close.
    RecordingOutput failing;
    failing.failAt = 0;
    ASSERT_OK(zip.open(&failing, 5));
    const std::string data = randomBytes(40000, 4);
    EXPECT_ERROR(zip.write(data.data(), int32_t(data.size())), "Write refused.");
    EXPECT_OK(zip.close());

    ASSERT_OK(zip.open(&failing, 5));
    failing.failAt = int32_t(failing.sizes.size());
    ASSERT_OK(zip.write("abc", 3));
    CError* e = zip.close();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message(), "Write refused.");
    EXPECT_EQ(e->lines.count(), 4); // message, the target, flush, close
    CError::release(e);

    EXPECT_ERROR(zip.open(&first, 42), "zlib deflateInit error -2 ().");
}

} // namespace
