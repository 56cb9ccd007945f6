// The visualisation exchange on the editor fixture's interface client, with
// hand-made "viz-data" payloads run through the client and ticks called on
// the test main loop's clock: set-up, the rate estimate, delivery and its
// filter, silence, and listeners that change the listeners.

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

using namespace zel;
using namespace zel::test;

namespace {

constexpr uint32_t kAny = CVizExchange::kAny;

const CCreatorRecord kVizClasses[] = {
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
CBuffer vizData(double now, const std::vector<Group>& groups)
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

TEST_F(VizExchange, SetUpFromFpsAndTimeout)
{
    struct Case {
        const char* fps;
        const char* timeout;
        double rate;
        uint32_t limit;
    } cases[] = {
        {"40", "1.0", 40.0, 40}, {"40", "0", 40.0, 20}, {"0", "1.0", 1.0, 1},
        {"-5", "1.0", 1.0, 1},   {"abc", "2", 1.0, 2},  {"25", "0.1", 25.0, 3},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("fps ") + c.fps + ", timeout " + c.timeout);
        const std::string name = "exchange" + std::to_string(i++);
        CVizExchange* exchange = makeExchange({{"fps", c.fps}, {"inactive-timeout", c.timeout}}, name.c_str());
        ASSERT_NE(exchange, nullptr);
        EXPECT_EQ(exchange->getFrameRate(), c.rate);
        EXPECT_EQ(exchange->getRateEstimate(), c.rate);
        EXPECT_EQ(exchange->getSilenceLimit(), c.limit);
        CObject* timer = exchange->findChild(CString(CVizExchange::kTimerName));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(exchange->getTimer(), timer);
        EXPECT_EQ(timer->getAttrDouble("fps"), c.rate);
        EXPECT_EQ(timer->getAttrInt("order-asc"), -1000);
    }

    // The last one is the client's processor and asked for the slot names
    // once each.
    EXPECT_EQ(client->getVizProcessor(), dynamic_cast<CVizExchange*>(ui->findChild(CString("exchange5"))));
    EXPECT_EQ(sentCount(basemsg::kRequestExportSlotNames), 6);

    // A later "fps" retunes the one timer.
    CVizExchange* exchange = dynamic_cast<CVizExchange*>(ui->findChild(CString("exchange0")));
    CObject* timer = exchange->getTimer();
    exchange->setAttribute(CString("fps"), CString("30"));
    EXPECT_EQ(exchange->getTimer(), timer);
    EXPECT_EQ(timer->getAttrDouble("fps"), 30.0);
    EXPECT_EQ(exchange->getSilenceLimit(), 30u);
    EXPECT_EQ(exchange->getChildCount(), 1);
}

TEST_F(VizExchange, RateEstimate)
{
    using Rates = std::vector<double>;
    // Ticks exactly 1/40 s apart keep 40.
    CVizExchange* steady = makeExchange({{"fps", "40"}}, "steady");
    EXPECT_EQ(tick(steady, 20, 1.0 / 40), Rates(20, 40.0));

    // An estimate of 40.5 is sent as 41.
    CVizExchange* half = makeExchange({{"fps", "40.5"}}, "half");
    EXPECT_EQ(tick(half, 5, 1.0 / 40.5), Rates(5, 41.0));

    // From 40 towards ticks 1/30 s apart, smoothly.
    CVizExchange* slower = makeExchange({{"fps", "40"}}, "slower");
    const Rates toward30 = tick(slower, 12, 1.0 / 30);
    EXPECT_EQ(toward30, (Rates{40, 40, 40, 39, 39, 38, 37, 37, 36, 35, 35, 34}));
    EXPECT_EQ(tick(slower, 200, 1.0 / 30).back(), 30.0);

    // A stall of 0.5 s after five ticks: the stall tick first.
    CVizExchange* stall = makeExchange({{"fps", "40"}}, "stall");
    EXPECT_EQ(tick(stall, 5, 1.0 / 40), Rates(5, 40.0));
    Rates afterStall = tick(stall, 1, 0.5);
    const Rates more = tick(stall, 4, 1.0 / 40);
    afterStall.insert(afterStall.end(), more.begin(), more.end());
    EXPECT_EQ(afterStall, (Rates{35, 29, 25, 22, 20}));

    // The measured rate stops at 144.
    CVizExchange* fast = makeExchange({{"fps", "144"}}, "fast");
    EXPECT_EQ(tick(fast, 10, 0.0), Rates(10, 144.0));
    // ... and the sent one never goes below 1.
    CVizExchange* slow = makeExchange({{"fps", "1"}}, "slow");
    for (double rate : tick(slow, 10, 30.0))
        EXPECT_EQ(rate, 1.0);
}

TEST_F(VizExchange, LaterRecordsWaitForTheirTime)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener meter, other;
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&other, CString("n"), kAny, kAny, kAny);

    ASSERT_OK(deliver(client, vizData(1.0, {{"m", {{0.5}, {1.0}, {1.5}, {2.0}}}, {"n", {{1.2}}}})));
    EXPECT_EQ(meter.calls, (std::vector<std::string>{"m t=0.5 s=0", "m t=1 s=0"}));
    EXPECT_EQ(exchange->pendingRecordCount(), 3u);

    // The first later answer whose time reaches them delivers them before
    // its own records.
    ASSERT_OK(deliver(client, vizData(1.6, {{"m", {{1.6}}}})));
    EXPECT_EQ(meter.calls, (std::vector<std::string>{"m t=0.5 s=0", "m t=1 s=0", "m t=1.5 s=0", "m t=1.6 s=0"}));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"n t=1.2 s=0"}));

    // An empty answer only delivers what is due.
    ASSERT_OK(deliver(client, vizData(1.9, {})));
    EXPECT_EQ(meter.calls.size(), 4u);
    ASSERT_OK(deliver(client, vizData(3.0, {})));
    EXPECT_EQ(meter.calls.back(), "m t=2 s=0");
    EXPECT_EQ(exchange->pendingRecordCount(), 0u);

    // `vizClear` drops what waits and tells every listener.
    ASSERT_OK(deliver(client, vizData(3.0, {{"m", {{9.0}}}})));
    exchange->vizClear();
    EXPECT_EQ(exchange->pendingRecordCount(), 0u);
    EXPECT_EQ(meter.calls.back(), "inactive");
    EXPECT_EQ(other.calls.back(), "inactive");
}

TEST_F(VizExchange, ListenerFilter)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    struct Case {
        uint32_t a, b, c;
        std::vector<std::string> received;
    } cases[] = {
        {kAny, kAny, kAny, {"m t=1 s=0", "m t=2 s=7", "m t=3 s=-1"}}, // own data only
        {3, kAny, kAny, {"m t=4 s=0"}},                               // export slot 3
        {kAny, 2, kAny, {"m t=2 s=7"}},                               // own data of group 2
        {3, 2, kAny, {"m t=4 s=0"}},                                  // exported: the group does not count
        {kAny, kAny, 7, {"m t=2 s=7", "m t=3 s=-1"}},                 // source 7, or any source
    };
    std::vector<RecordingVizListener> listeners(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        exchange->addListener(&listeners[i], CString("m"), cases[i].a, cases[i].b, cases[i].c);
    ASSERT_OK(deliver(client,
                      vizData(10.0,
                              {{"m",
                                {{1.0, 0, 0, CAudioVizData::kOwnData},
                                 {2.0, 7, 2, CAudioVizData::kOwnData},
                                 {3.0, kAny, 1, CAudioVizData::kOwnData},
                                 {4.0, 0, 5, 3}}}})));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(listeners[i].calls, cases[i].received) << "listener " << i;
}

TEST_F(VizExchange, AStreamErrorKeepsWhatWasDelivered)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener meter;
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    // Three records announced, one there; and a count far beyond the bytes,
    // which must size nothing.
    for (uint32_t declared : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(declared);
        meter.calls.clear();
        CError* error = deliver(client, vizData(5.0, {{"m", {{1.0}}, declared}}));
        ASSERT_NE(error, nullptr);
        bool named = false;
        for (const std::string& line : errorLines(error))
            named = named || line.find(" // ui.viz-exchange") != std::string::npos;
        EXPECT_TRUE(named) << errorText(error);
        CError::release(error);
        EXPECT_EQ(meter.calls, (std::vector<std::string>{"m t=1 s=0"}));
    }
}

TEST_F(VizExchange, SilenceIsToldOnceAfterTheLimit)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}, {"inactive-timeout", "1.0"}});
    RecordingVizListener meter;
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    // New listeners start silent.
    tick(exchange, 100, 0.025);
    EXPECT_TRUE(meter.calls.empty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_OK(deliver(client, vizData(1.0, {{"m", {{1.0}}}})));
        tick(exchange, 40, 0.025);
        EXPECT_EQ(meter.count("inactive"), round);
        tick(exchange, 1, 0.025); // the 41st tick without data
        EXPECT_EQ(meter.count("inactive"), round + 1);
        tick(exchange, 100, 0.025);
        EXPECT_EQ(meter.count("inactive"), round + 1);
    }

    // Stopped: no silence counted.
    exchange->vizStop();
    ASSERT_OK(deliver(client, vizData(2.0, {{"m", {{2.0}}}})));
    tick(exchange, 100, 0.025);
    EXPECT_EQ(meter.count("inactive"), 2);
    exchange->vizStart();
    tick(exchange, 41, 0.025);
    EXPECT_EQ(meter.count("inactive"), 3);

    // A lower rate while counting: a count past the new limit counts as
    // reached.
    ASSERT_OK(deliver(client, vizData(3.0, {{"m", {{3.0}}}})));
    tick(exchange, 30, 0.025);
    exchange->setAttribute(CString("fps"), CString("20"));
    tick(exchange, 1, 0.05);
    EXPECT_EQ(meter.count("inactive"), 4);
}

TEST_F(VizExchange, ListenersMayChangeTheListeners)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}, {"inactive-timeout", "1.0"}});
    RecordingVizListener first, second, late;
    // `first` sorts before `second` by address in the listener map.
    RecordingVizListener* a = &first < &second ? &first : &second;
    RecordingVizListener* b = a == &first ? &second : &first;
    const CString m("m");
    exchange->addListener(a, m, kAny, kAny, kAny);
    exchange->addListener(b, m, kAny, kAny, kAny);
    // a removes itself and b, and adds `late`, at its first record.
    a->onData = [&] {
        exchange->removeListener(a, m);
        exchange->removeListener(b, m);
        exchange->addListener(&late, m, kAny, kAny, kAny);
        a->onData = nullptr;
    };
    ASSERT_OK(deliver(client, vizData(1.0, {{"m", {{0.5}, {1.0}}}})));
    EXPECT_EQ(a->calls, (std::vector<std::string>{"m t=0.5 s=0"}));
    EXPECT_TRUE(b->calls.empty());
    EXPECT_EQ(late.calls, (std::vector<std::string>{"m t=1 s=0"}));

    // The same while telling silence: the first told removes the other.
    RecordingVizListener x, y;
    exchange->addListener(&x, m, kAny, kAny, kAny);
    exchange->addListener(&y, m, kAny, kAny, kAny);
    ASSERT_OK(deliver(client, vizData(2.0, {{"m", {{2.0}}}})));
    auto removeOthers = [&](RecordingVizListener* self) {
        return [&, self] {
            for (RecordingVizListener* l : {&x, &y, &late})
                if (l != self)
                    exchange->removeListener(l, m);
        };
    };
    x.onInactive = removeOthers(&x);
    y.onInactive = removeOthers(&y);
    late.onInactive = removeOthers(&late);
    tick(exchange, 41, 0.025);
    EXPECT_EQ(x.count("inactive") + y.count("inactive") + late.count("inactive"), 1);
}

TEST_F(VizExchange, ListensAndTheirWithdrawal)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener meter, other;
    clearSent();
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&other, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&meter, CString("n"), kAny, kAny, kAny);
    EXPECT_EQ(sentCount(basemsg::kListenViz), 3);
    ASSERT_NE(exchange->findListener(&meter, CString("m")), nullptr);

    exchange->removeListener(&other, CString("m"));
    exchange->removeListener(&other, CString("m"));
    exchange->removeListener(&other, CString("never"));
    EXPECT_EQ(sentCount(basemsg::kUnlistenViz), 1);
    EXPECT_EQ(exchange->findListener(&other, CString("m")), nullptr);

    // Teardown: one "unlisten-viz" per entry left, and the client's
    // processor detached.
    clearSent();
    CObject::destroy(exchange);
    EXPECT_EQ(sentCount(basemsg::kUnlistenViz), 2);
    EXPECT_EQ(client->getVizProcessor(), nullptr);
}

// "test:names-changed": counts the exchange's "export-slot-names-changed".
class CNamesChangedCounter : public CObject {
public:
    int count = 0;
    CError* onChanged()
    {
        ++count;
        return nullptr;
    }
    static CObject* create() { return new CNamesChangedCounter(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CNamesChangedCounter, "names-changed", onChanged);
    }
};
const CCreatorRecord kCounterClasses[] = {
    {"test:names-changed", &CNamesChangedCounter::create, &CNamesChangedCounter::bindClass},
};

TEST_F(VizExchange, ExportSlotNames)
{
    registerMissingClasses(kCounterClasses);
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    CObject* made = nullptr;
    ASSERT_OK(create(ui, "test:names-changed", "counter", {}, &made));
    auto* counter = dynamic_cast<CNamesChangedCounter*>(made);
    counter->listenObject(exchange->getFullName(), CString(CVizExchange::kExportSlotNamesChangedEvent),
                          CString("names-changed"));
    auto names = [](std::vector<std::pair<uint32_t, const char*>> entries, uint32_t declared) {
        return clientMessage(clientmsg::kExportSlotNames, [&](CParamMessageWriter& w) {
            w.u32(declared);
            for (const auto& [slot, name] : entries)
                w.u32(slot).string(CString(name));
        });
    };
    ASSERT_OK(deliver(client, names({{2, "b.meter"}, {0, "a.meter"}}, 2)));
    EXPECT_EQ(counter->count, 1);
    ASSERT_EQ(exchange->getExportSlotNames().count(), 2u);
    EXPECT_EQ(*exchange->getExportSlotNames().lookup(2), CString("b.meter"));

    // A short message changes nothing.
    EXPECT_ANY_ERROR(deliver(client, names({{5, "c.meter"}}, 2)));
    EXPECT_EQ(exchange->getExportSlotNames().count(), 2u);
    EXPECT_EQ(counter->count, 1);

    ASSERT_OK(deliver(client, names({{5, "c.meter"}}, 1)));
    EXPECT_EQ(exchange->getExportSlotNames().count(), 1u);
    EXPECT_EQ(counter->count, 2);
}

} // namespace
