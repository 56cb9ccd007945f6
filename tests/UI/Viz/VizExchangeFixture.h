#pragma once
// The visualisation exchange on the editor fixture's interface client
// (EditorParamFixture.h): exchanges whose timer never ticks by itself, ticks
// called on the test main loop's clock, and hand-made "viz-data" payloads
// run through the client.

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/BaseMessageNames.h"
#include "Other/ClientMessageNames.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Viz/CVizListener.h"
#include "support/EditorParamFixture.h"
#include "support/RecordingVizListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

inline constexpr uint32_t kAny = CVizExchange::kAny;

inline const CCreatorRecord kVizClasses[] = {
    {CVizExchange::kTag, &CVizExchange::create, &CVizExchange::bindClass},
};

// The header of one meter record.
struct Rec {
    double time = 0.0;
    uint32_t source = 0;
    uint32_t group = 0;
    uint32_t slot = CAudioVizData::kOwnData;
};

// "viz-data": [f64 now], then per name [u32 count][name][records], [u32 0].
// `declared` overrides a group's count (for short messages).
struct Group {
    const char* name;
    std::vector<Rec> records;
    uint32_t declared = 0;
};
inline CBuffer vizData(double now, const std::vector<Group>& groups)
{
    return clientMessage(clientmsg::kVizData, [&](CParamMessageWriter& w) {
        w.f64(now);
        CWriteSeqBuffer scratch;
        for (const Group& g : groups) {
            w.u32(g.declared != 0 ? g.declared : uint32_t(g.records.size())).string(CString(g.name));
            for (const Rec& r : g.records) {
                CAudioVizDataMeter meter;
                meter.time = r.time;
                meter.source = r.source;
                meter.group = r.group;
                meter.exportSlot = r.slot;
                w.keep(CAudioVizData::writeFrame(w.stream(), meter, scratch));
            }
        }
        w.u32(0);
    });
}

class VizExchange : public EditorParamTest {
protected:
    void SetUp() override
    {
        EditorParamTest::SetUp();
        registerMissingClasses(kVizClasses);
    }

    // An exchange under "ui" whose timer never ticks by itself ("timer-tag"
    // names a plain object): the test calls the ticks.
    CVizExchange* makeExchange(const Attrs& more = {}, const char* name = "viz-exchange")
    {
        Attrs attrs = {{"timer-tag", "core:object"}, {"interface-client", "ui.interface-client"}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        CObject* made = nullptr;
        EXPECT_OK(create(ui, CVizExchange::kTag, name, attrs, &made));
        return dynamic_cast<CVizExchange*>(made);
    }
    // `n` ticks `dt` seconds apart; the rate each one sent.
    std::vector<double> tick(CVizExchange* exchange, int n, double dt)
    {
        std::vector<double> rates;
        for (int i = 0; i < n; ++i) {
            clearSent();
            loop.advance(dt);
            EXPECT_OK(exchange->onTimer());
            int requests = 0;
            for (const LoggedMessage& m : sentMessages())
                if (m.name == basemsg::kRequestVizData) {
                    ++requests;
                    PayloadReader p(m);
                    p.u32();
                    rates.push_back(p.f64());
                }
            EXPECT_EQ(requests, 1);
        }
        return rates;
    }
    int sentCount(const char* name) const
    {
        int n = 0;
        for (const LoggedMessage& m : sentMessages())
            n += m.name == name;
        return n;
    }
};

} // namespace zel::test
