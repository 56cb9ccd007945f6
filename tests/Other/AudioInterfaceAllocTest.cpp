// The audio interface base's channel-count broadcast on the audio thread:
// after the host changed the channel counts the wrapper's block sends
// "update-io-channel-counts" from there, which must not touch the system heap
// (the message is staged on the stack, held inline in its buffer, and queued
// in a pooled record).

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/VizInstance.h"
#include "Core/CBuffer.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceIds.h"
#include "Other/ClientMessageNames.h"
#include "support/FakeInterfaceDataProvider.h"
#include "support/MessageLog.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

const CCreatorRecord kBaseClasses[] = {
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::bindClass},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::bindClass},
    {"", nullptr, nullptr},
};

class AudioInterfaceAlloc : public VizTree {};

TEST_F(AudioInterfaceAlloc, ChannelCountsSentOnTheAudioThreadTouchOnlyThePooledAllocator)
{
    if (!SystemHeapCounter::isAvailable())
        GTEST_SKIP() << "this build cannot count system-heap calls";
    SystemHeapCounter::begin();
    void* volatile probe = std::malloc(100);
    const int64_t probeCalls = SystemHeapCounter::end();
    std::free(probe);
    ASSERT_EQ(probeCalls, 1); // the counter sees a call made on purpose

    registerMissingClasses(kBaseClasses);
    std::unique_ptr<VizInstance> instance = makeInstance();
    CObject* made = nullptr;
    ASSERT_OK(create(instance->root, "other:param-interface-base-connector-uni", "interface-base-connector", {}, &made));
    auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(made);
    ASSERT_OK(create(instance->root, "audio:interface-base", "interface-base",
                     {{"base-connector", "^interface-base-connector"},
                      {"param-collector", "^param-collector"},
                      {"viz-collector", "^viz-collector"}},
                     &made));
    auto* base = dynamic_cast<CAudioInterfaceBase*>(made);
    ASSERT_NE(base, nullptr);
    FakeInterfaceDataProvider provider;
    base->setDataProvider(&provider);
    // One editor (its connector only registers; the test drains its queue).
    CObject* client = CParamInterfaceClientConnectorUni::create();
    const uint32_t clientId = connector->registerClient(static_cast<CParamInterfaceClientConnectorUni*>(client));

    // The wrapper's blocks: a few sends per block, the editor's drain in
    // between (on the main thread, outside the counted stretch).
    constexpr int kRounds = 50;
    constexpr int kWarmRounds = 5;
    constexpr int kSendsPerRound = 4;
    int64_t heapCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::thread audio([&] {
            const bool counted = round >= kWarmRounds;
            if (counted)
                SystemHeapCounter::begin();
            for (int i = 0; i < kSendsPerRound; ++i)
                base->sendIOChannelCounts(interfaceid::kAllClients);
            if (counted)
                heapCalls += SystemHeapCounter::end();
        });
        audio.join();
        CBuffer m;
        int taken = 0;
        while (connector->takeMessage(clientId, m)) {
            EXPECT_TRUE(m.usesInline());
            const LoggedMessage decoded = decodeMessage(m);
            EXPECT_EQ(decoded.name, clientmsg::kUpdateIoChannelCounts);
            PayloadReader p(decoded);
            EXPECT_EQ(p.u32(), provider.inputs);
            EXPECT_EQ(p.u32(), provider.outputs);
            EXPECT_EQ(p.u32(), provider.sideChain);
            ++taken;
        }
        EXPECT_EQ(taken, kSendsPerRound);
    }
    EXPECT_EQ(heapCalls, 0);

    connector->unregisterClient(clientId);
    CObject::destroy(client);
}

} // namespace
