// The audio interface end to end on the product's main process: an editor's
// interface client listens to the output meter through the in-process
// connector pair and the instance's real interface base, the meter enters the
// graph, and its records reach the client's visualisation processor at the
// rate the client asks for.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Core/CNotifyServer.h"
#include "ModMainFixture.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "support/CTestMainLoop.h"
#include "support/RecordingVizProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kRate = 48000.0;

class InterfaceViz : public ModMainViz {
protected:
    void SetUp() override
    {
        ModMainViz::SetUp();
        previousLoop = CMainLoop::setInstance(&loop);
        sampleRate = kRate;
        env->setSampleRate(kRate);
        make<CObject>("other:param-interface-base-connector-uni", "interface-base-connector", {});
        base = make<CAudioInterfaceBase>("audio:interface-base", "interface-base",
                                         {{"base-connector", "^interface-base-connector"},
                                          {"undo-count-max", "32"},
                                          {"param-collector", "^param-collector"},
                                          {"viz-collector", "^viz-collector"}});
        ASSERT_NE(base, nullptr);

        // The editor's tree as the view builds it: the instance root handed
        // over, the event bridge, the client connector and the client.
        uiRoot = CObject::createPlain();
        uiRoot->makeRoot(new CNotifyServer());
        ASSERT_OK(uiRoot->setAttributePtr("BaseConnectorRootPtr", root));
        CObject* ui = makeIn(uiRoot, "ui:ui-event-bridge", "ui", {});
        makeIn(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
               {{"timer-tag", "ui:update-timer"}, {"base-connector", "plugin.interface-base-connector"}, {"fps", "40"}});
        client = dynamic_cast<CAudioInterfaceClient*>(
            makeIn(ui, "audio:interface-client", "interface-client",
                   {{"group-names-param", "plugin.modMain.io-params.group-names"},
                    {"client-connector", "^interface-client-connector"}}));
        ASSERT_NE(client, nullptr);
        client->setVizProcessor(&processor);
    }
    void TearDown() override
    {
        if (client != nullptr)
            client->setVizProcessor(nullptr);
        CObject::destroy(uiRoot);
        ModMainViz::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }

    static CObject* makeIn(CObject* parent, const char* tag, const char* name,
                           const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CObject* child = nullptr;
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        EXPECT_OK(parent->createChild(&child, CString(tag), CString(name), false, &pending, nullptr));
        return child;
    }

    // Blocks of the instance, then the client asks for the data at `fps` and
    // its connector drains the answer.
    void runAndFetch(int blocks, double fps)
    {
        for (int b = 0; b < blocks; ++b)
            runInstanceBlock();
        client->requestVizData(fps);
        loop.advance(0.025);
    }

    // The time stamps, in samples, of the output meter's records of its
    // first input channel, in arrival order. A record is stamped with the
    // middle of its period.
    std::vector<int64_t> recordSamples() const
    {
        std::vector<int64_t> out;
        for (const VizFrame& f : processor.framesOf(kMeterOut))
            if (f.source == 0 && f.element == 0)
                out.push_back(std::llround(f.time * kRate));
        return out;
    }
    static std::vector<int64_t> gaps(const std::vector<int64_t>& samples, size_t from, size_t to)
    {
        std::vector<int64_t> out;
        for (size_t i = from + 1; i < to && i < samples.size(); ++i)
            out.push_back(samples[i] - samples[i - 1]);
        return out;
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CObject* uiRoot = nullptr;
    CAudioInterfaceClient* client = nullptr;
    RecordingVizProcessor processor;
};

TEST_F(InterfaceViz, TheOutputMetersRecordsReachTheClientAtTheRateItAsks)
{
    buildMain();
    loop.advance(0.025); // the answers to the client's init
    EXPECT_EQ(client->getSampleRate(), 44100.0); // no data provider: the base's default

    client->listenViz(CAudioInterfaceClient::kOwnSlot, CString(kMeterOut));
    runInstanceBlock(); // the listen is counted, the meter enters the graph
    ASSERT_TRUE(hasProcess("modMeterOut"));

    // 30 frames per second at 48 kHz: a record every 1600 samples. The
    // second fetch asks for 40, which comes into effect at the next block.
    runAndFetch(80, 30.0);
    runAndFetch(80, 40.0);
    const size_t atSwitch = recordSamples().size();
    ASSERT_GE(atSwitch, 20u);
    for (int64_t gap : gaps(recordSamples(), 0, atSwitch))
        EXPECT_EQ(gap, 1600);

    // The period in progress still ends 1600 samples after the one before,
    // every later one 1200 after the one before it. In stamps (the middles
    // of the periods): 1600, then 800 + 600, then 1200.
    runAndFetch(80, 40.0);
    runAndFetch(80, 40.0);
    const std::vector<int64_t> samples = recordSamples();
    ASSERT_GE(samples.size(), atSwitch + 20);
    EXPECT_EQ(samples[atSwitch] - samples[atSwitch - 1], 1600);
    EXPECT_EQ(samples[atSwitch + 1] - samples[atSwitch], 1400);
    for (int64_t gap : gaps(samples, atSwitch + 1, samples.size()))
        EXPECT_EQ(gap, 1200);

    // What the answers held: meter frames of the one slot, own data.
    EXPECT_FALSE(processor.blockTimes.empty());
    for (const VizFrame& f : processor.frames) {
        EXPECT_EQ(f.slot, kMeterOut);
        EXPECT_EQ(f.kind, CAudioVizKind::meter);
        EXPECT_EQ(f.exportSlot, CAudioVizData::kOwnData);
    }

    // The client's teardown withdraws the listen: the meter leaves the graph.
    CObject::destroy(uiRoot);
    uiRoot = nullptr;
    client = nullptr;
    runInstanceBlock();
    EXPECT_FALSE(hasProcess("modMeterOut"));
}

} // namespace
