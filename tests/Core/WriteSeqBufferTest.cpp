// The sequential write buffer's block chain and the buffered output stream's
// chunking, observed through a recording target.
#include "StreamFixtures.h"

#include "Core/CBuffer.h"
#include "Core/COutputBufStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// Letters that repeat every 26 bytes at most, shifted by one more every 977 bytes, so data from a
// wrong offset is likely to differ. With seed 1, byte 976 is 'o' and byte 977 is 'q', not 'p'. The
// seed tells separate writes apart.
std::string pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * seed + i / 977) % 26);
    return s;
}

// The block sizes as writeTo hands them on.
std::vector<int32_t> blocksOf(const CWriteSeqBuffer& seq)
{
    RecordingOutput out;
    EXPECT_OK(seq.writeTo(out));
    return out.sizes;
}

TEST(WriteSeqBuffer, NewBufferIsEmpty)
{
    CWriteSeqBuffer seq;
    EXPECT_EQ(seq.getSize(), 0u);
    // An empty buffer still hands on its first block, as one write of 0 bytes.
    EXPECT_EQ(blocksOf(seq), (std::vector<int32_t>{0}));
    CBuffer out("old", 3);
    seq.detachData(out);
    EXPECT_EQ(out.size(), 0u);
}

// The first block holds 1024 bytes and the next five 2048 each; from the seventh on the size is
// 32768. A rest larger than the due size gets a block of its own size: 5000 bytes fill the first
// 1024, and the remaining 3976 exceed 2048, so they stay together. The expected numbers are bytes
// used, not capacities, which is why a newly opened block shows as 1.
TEST(WriteSeqBuffer, BlockChainFollowsTheGrowthRule)
{
    struct Case {
        const char* name;
        std::vector<int32_t> writes;
        std::vector<int32_t> blocks;
    };
    const Case cases[] = {
        {"first block exactly full", {1024}, {1024}},
        {"one more byte opens 2048", {1024, 1}, {1024, 1}},
        {"1025 in one write", {1025}, {1024, 1}},
        {"large single write gets its own size", {5000}, {1024, 3976}},
        {"five small blocks then 32768",
         {1024, 2048, 2048, 2048, 2048, 2048, 1},
         {1024, 2048, 2048, 2048, 2048, 2048, 1}},
        {"large write after the small blocks",
         {1024, 2048, 2048, 2048, 2048, 2048, 40000},
         {1024, 2048, 2048, 2048, 2048, 2048, 40000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWriteSeqBuffer seq;
        std::string all;
        for (int32_t n : c.writes) {
            // The seed follows the bytes written so far (3, then 1027 after a first 1024), so
            // blocks copied in the wrong order would not match.
            const std::string part = pattern(size_t(n), unsigned(all.size() + 3));
            ASSERT_OK(seq.write(part.data(), n));
            all += part;
        }
        EXPECT_EQ(blocksOf(seq), c.blocks);
        EXPECT_EQ(seq.getSize(), all.size());
        // copyTo takes no length, so the destination must already have room for the whole content.
        std::string copy(all.size(), '\0');
        seq.copyTo(copy.data());
        EXPECT_EQ(copy, all);
    }
}

TEST(WriteSeqBuffer, TheSeventhBlockIs32768)
{
    CWriteSeqBuffer seq;
    const std::string part = pattern(1024);
    // 11 * 1024 = 11264 = 1024 + 5 * 2048, which fills six blocks exactly; the single byte after
    // it opens the seventh.
    for (int i = 0; i < 11; ++i)
        ASSERT_OK(seq.write(part.data(), 1024));
    ASSERT_OK(seq.write("x", 1));
    // 32767 more bytes still fit the seventh block; one further byte does not.
    const std::string more = pattern(32767);
    ASSERT_OK(seq.write(more.data(), 32767));
    EXPECT_EQ(seq.blockCount(), 7);
    ASSERT_OK(seq.write("y", 1));
    EXPECT_EQ(seq.blockCount(), 8);
}

// A character is placed only where the longest encoding of its kind would fit: 2 bytes for narrow
// text, 4 for wide. At 1023 one byte is left, so even 'a' moves on. The unused byte is not
// counted, hence 1023 + 2 = 1025.
TEST(WriteSeqBuffer, TextLeavesTooSmallARestEmpty)
{
    CWriteSeqBuffer seq;
    const std::string head = pattern(1023);
    ASSERT_OK(seq.write(head.data(), 1023));
    ASSERT_OK(seq.writeText("ab", false));
    EXPECT_EQ(blocksOf(seq), (std::vector<int32_t>{1023, 2}));
    EXPECT_EQ(seq.getSize(), 1025u);

    CWriteSeqBuffer wide;
    // 3 bytes are left and the euro sign needs just 3 in UTF-8, yet it moves on because 4 are
    // asked for.
    ASSERT_OK(wide.write(head.data(), 1021));
    const uint32_t euro[] = {0x20AC, 0};
    ASSERT_OK(wide.writeText(euro, false));
    EXPECT_EQ(blocksOf(wide), (std::vector<int32_t>{1021, 3}));
}

// A last character that fills the block exactly still leaves the terminator
// a place of its own.
TEST(WriteSeqBuffer, TerminatorAfterAFullBlockGoesToANewBlock)
{
    CWriteSeqBuffer seq;
    const std::string head = pattern(1022);
    ASSERT_OK(seq.write(head.data(), 1022));
    // 0xE9 becomes the two bytes C3 A9 and ends the block at 1024; the terminator counts as
    // content, so it alone makes up the second block.
    ASSERT_OK(seq.writeText("\xE9", true));
    EXPECT_EQ(blocksOf(seq), (std::vector<int32_t>{1024, 1}));
    CBuffer out;
    seq.detachData(out);
    ASSERT_EQ(out.size(), 1025u);
    // The explicit length 3 keeps the zero byte in both strings; without it the literal would end
    // at the terminator under test.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 1022, 3), std::string("\xC3\xA9\0", 3));

    CWriteSeqBuffer wide;
    ASSERT_OK(wide.write(head.data(), 1020));
    const uint32_t emoji[] = {0x1F600, 0};
    ASSERT_OK(wide.writeText(emoji, true));
    EXPECT_EQ(blocksOf(wide), (std::vector<int32_t>{1024, 1}));
}

TEST(WriteSeqBuffer, DetachDataResetsForReuse)
{
    CWriteSeqBuffer seq;
    // One buffer serves all three rounds, so anything left over from a round would spoil the next.
    // 40 and 100 bytes stay within the first block, while 50000 spill into a second, which
    // detachData must give up again to return to one block.
    for (uint32_t n : {40u, 100u, 50000u}) {
        SCOPED_TRACE(n);
        const std::string data = pattern(n, n);
        ASSERT_OK(seq.write(data.data(), int32_t(n)));
        CBuffer out;
        seq.detachData(out);
        EXPECT_EQ(out.usesInline(), n <= CBuffer::kInline);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), data);
        EXPECT_EQ(seq.getSize(), 0u);
        EXPECT_EQ(seq.blockCount(), 1);
    }
}

TEST(WriteSeqBuffer, WriteToPassesAFailureOn)
{
    CWriteSeqBuffer seq;
    const std::string data = pattern(3000);
    ASSERT_OK(seq.write(data.data(), 3000));
    RecordingOutput out;
    // failAt counts from 0: 3000 bytes form blocks of 1024 and 1976, and the second is refused.
    // The recorder notes the refused size too, so two sizes are expected.
    out.failAt = 1;
    CError* error = seq.writeTo(out);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(out.sizes.size(), 2u); // stops at the failing write
    EXPECT_NE(CError::getText(error).toStdString().find("Core/CWriteSeqBuffer("), std::string::npos);
    CError::release(error);
}

// Bytes are staged up to 32768 and handed on only when more arrive, so an exactly full buffer
// waits for flush. A rest too large to stage goes straight to the target: 70000 leaves 37232 after
// the first 32768. For the small pieces, 30000 + 3000 passes the limit by 232, and the last 100
// make it 332. Flushing with nothing staged writes nothing.
TEST(OutputBufStream, HandsOnFullBuffersAndLargeRestsDirectly)
{
    struct Case {
        const char* name;
        std::vector<int32_t> writes;
        std::vector<int32_t> beforeFlush;
        std::vector<int32_t> afterFlush;
    };
    const Case cases[] = {
        {"40000", {40000}, {32768}, {32768, 7232}},
        {"70000", {70000}, {32768, 37232}, {32768, 37232}},
        {"exactly full stays staged", {32768}, {}, {32768}},
        {"small pieces", {30000, 3000, 100}, {32768}, {32768, 332}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput target;
        COutputBufStream buffered;
        ASSERT_OK(buffered.open(&target));
        std::string all;
        for (int32_t n : c.writes) {
            const std::string part = pattern(size_t(n), unsigned(n));
            ASSERT_OK(buffered.write(part.data(), n));
            all += part;
        }
        EXPECT_EQ(target.sizes, c.beforeFlush);
        ASSERT_OK(buffered.flush());
        EXPECT_EQ(target.sizes, c.afterFlush);
        EXPECT_EQ(target.bytes, all);
    }
}

TEST(OutputBufStream, OpenWithStagedBytesFails)
{
    RecordingOutput first;
    RecordingOutput second;
    COutputBufStream buffered;
    ASSERT_OK(buffered.open(&first));
    ASSERT_OK(buffered.write("abc", 3));
    // The refused open leaves the first target in place, so the flush below still delivers "abc"
    // there.
    EXPECT_ERROR(buffered.open(&second), "A previously opened stream was not flushed.");
    ASSERT_OK(buffered.flush());
    ASSERT_OK(buffered.open(&second));
    ASSERT_OK(buffered.write("de", 2));
    ASSERT_OK(buffered.flush());
    EXPECT_EQ(first.bytes, "abc");
    EXPECT_EQ(second.bytes, "de");
}

TEST(OutputBufStream, WritingBeforeOpenIsAnErrorNotACrash)
{
    COutputBufStream buffered;
    EXPECT_ERROR(buffered.write("abc", 3), "No output stream was opened for buffered writing.");
    EXPECT_ERROR(buffered.writeText("abc", true), "No output stream was opened for buffered writing.");
}

TEST(OutputBufStream, TextFlushesBeforeTheRoomRunsOutAndKeepsTheTerminator)
{
    RecordingOutput target;
    COutputBufStream buffered;
    ASSERT_OK(buffered.open(&target));
    const std::string head = pattern(32766);
    ASSERT_OK(buffered.write(head.data(), 32766));
    // The two-byte character fills the buffer exactly; the terminator follows
    // in a new staging round.
    ASSERT_OK(buffered.writeText("\xE9", true));
    // Making room for the terminator pushed out the full 32768 bytes before any flush; only the
    // terminator is still staged.
    EXPECT_EQ(target.sizes, (std::vector<int32_t>{32768}));
    ASSERT_OK(buffered.flush());
    EXPECT_EQ(target.sizes, (std::vector<int32_t>{32768, 1}));
    EXPECT_EQ(target.bytes, head + std::string("\xC3\xA9\0", 3));

    RecordingOutput wideTarget;
    // The same stream can be opened on a new target here because the flush above left nothing
    // staged.
    ASSERT_OK(buffered.open(&wideTarget));
    ASSERT_OK(buffered.write(head.data(), 32764));
    // 'a' finds 4 bytes of room; the euro sign then finds 3 and waits.
    const uint32_t euro[] = {'a', 0x20AC, 0};
    ASSERT_OK(buffered.writeText(euro, false));
    ASSERT_OK(buffered.flush());
    EXPECT_EQ(wideTarget.sizes, (std::vector<int32_t>{32765, 3}));
}

TEST(OutputBufStream, DestructorFlushesAndLogsAFailure)
{
    RecordingOutput target;
    {
        COutputBufStream buffered;
        ASSERT_OK(buffered.open(&target));
        ASSERT_OK(buffered.write("tail", 4));
    }
    EXPECT_EQ(target.bytes, "tail");

    LogCapture log;
    RecordingOutput failing;
    // The very first write is refused. A destructor cannot return the error, so the log is where
    // it has to appear.
    failing.failAt = 0;
    {
        COutputBufStream buffered;
        ASSERT_OK(buffered.open(&failing));
        ASSERT_OK(buffered.write("tail", 4));
    }
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0], "Write refused.");
}

} // namespace
} // namespace zel::test
