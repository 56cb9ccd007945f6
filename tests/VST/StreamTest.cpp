// The host-stream adapters and the state operations over them; the channel
// context's name.
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CError.h"
#include "VST/VST3Fixture.h"
#include "support/ZelTest.h"

#include <public.sdk/source/common/memorystream.h>

#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::VST3Test;

namespace {

// Gives or takes at most `limit` bytes per call.
class CStingyStream : public IBStream {
public:
    // The limit applies to each call separately; nothing is used up, so the stream never ends.
    explicit CStingyStream(int32 limit) : limit_(limit) {}
    virtual ~CStingyStream() = default;
    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override
    {
        // A short transfer still returns kResultOk, so the adapters can notice it only by
        // comparing the counts.
        const int32 k = std::min(n, limit_);
        std::memset(buffer, 7, size_t(k));
        if (got != nullptr)
            *got = k;
        return kResultOk;
    }
    // Discards the data and reports only how much it would have taken.
    tresult PLUGIN_API write(void*, int32 n, int32* written) override
    {
        if (written != nullptr)
            *written = std::min(n, limit_);
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    int32 limit_;
};

// Delivers "channel name" filling the whole buffer, without a terminator.
class CLongNameList : public IAttributeList {
public:
    virtual ~CLongNameList() = default;
    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString(AttrID id, TChar* text, uint32 sizeInBytes) override
    {
        if (std::strcmp(id, ChannelContext::kChannelNameKey) != 0)
            return kResultFalse;
        // Kept so that the test can check the size the effect passes, which is in bytes and not in
        // characters.
        asked = sizeInBytes;
        // 256 bytes hold 128 two-byte units, and each one gets a letter, so the reader has to
        // bound the text itself.
        for (uint32 i = 0; i < sizeInBytes / sizeof(TChar); ++i)
            text[i] = TChar('a' + i % 26);
        return kResultTrue;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    uint32 asked = 0;
};

} // namespace

TEST(VST3Streams, ShortReadsAndRefusedWritesAreErrors)
{
    char bytes[16] = {};
    CStingyStream stingy(5);
    CInputStreamVST in(&stingy);
    EXPECT_OK(in.read(bytes, 5));
    EXPECT_ERROR(in.read(bytes, 6), "The host's state stream gave 5 of 6 bytes.");
    // Goes in as the room available and comes back as the bytes delivered: 16 becomes 5, and here
    // a short read is no error.
    uint32_t count = 16;
    EXPECT_OK(in.readPartial(bytes, count));
    EXPECT_EQ(count, 5u);

    COutputStreamVST out(&stingy);
    EXPECT_OK(out.write(bytes, 5));
    EXPECT_ERROR(out.write(bytes, 9), "The host's state stream took 5 of 9 bytes.");

    MemoryStream memory;
    COutputStreamVST whole(&memory);
    EXPECT_OK(whole.write("abcdef", 6));
    // Writing left the position behind the sixth byte; reading from there would find nothing.
    memory.seek(0, IBStream::kIBSeekSet, nullptr);
    CInputStreamVST back(&memory);
    char read[6];
    EXPECT_OK(back.read(read, 6));
    EXPECT_EQ(std::memcmp(read, "abcdef", 6), 0);
    EXPECT_ANY_ERROR(back.read(read, 1)); // at the end
}

TEST_F(VST3Test, StateRoundTripAndRefusedStates)
{
    effect->setParamNormalized(3, 0.3);
    MemoryStream saved;
    ASSERT_EQ(effect->getState(&saved), kResultOk);
    // Takes 4 bytes per call, so a larger write is cut short and getState has to fail.
    CStingyStream stingy(4);
    EXPECT_EQ(effect->getState(&stingy), kResultFalse); // never a truncated state reported as saved

    // Moves the value away from the saved 0.3, so that both an unwanted partial restore and the
    // later real one would be visible.
    effect->setParamNormalized(3, 0.9);
    EXPECT_EQ(effect->setState(&stingy), kResultFalse);
    // Wraps the first half of the saved bytes without copying them, so `saved` must outlive it.
    MemoryStream half(saved.getData(), saved.getSize() / 2);
    EXPECT_EQ(effect->setState(&half), kResultFalse);
    EXPECT_EQ(effect->getExtParam(3)->getNormalizedValue(), 0.9); // nothing changed

    // The position is still at the end after saving, and setState reads from the current position.
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(effect->setState(&saved), kResultOk);
    EXPECT_NEAR(effect->getParamNormalized(3), 0.3, 1e-9);
    MemoryStream again;
    ASSERT_EQ(effect->getState(&again), kResultOk);
    ASSERT_EQ(again.getSize(), saved.getSize());
    // Saving the restored state must reproduce it byte for byte, which covers everything stored
    // and not just parameter 3.
    EXPECT_EQ(std::memcmp(again.getData(), saved.getData(), size_t(saved.getSize())), 0);
}

TEST_F(VST3Test, ChannelNameIsReadToAtMost128Units)
{
    CLongNameList list;
    EXPECT_EQ(effect->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(list.asked, 128 * sizeof(TChar));
    // A missing list is accepted and not treated as an error.
    EXPECT_EQ(effect->setChannelContextInfos(nullptr), kResultOk);
}
