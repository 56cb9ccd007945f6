// The visualisation exchange's delivery: records held until their time, the
// listeners' filter, stream errors, listeners that change the listeners,
// the listens sent and withdrawn, and the export-slot names.

#include "VizExchangeFixture.h"

#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataSpectrum.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Each test makes its own exchange through the fixture, registers recording listeners on it, runs
// a hand-made payload through the interface client and compares the strings the listeners logged.
// A "viz-data" payload opens with its own current time, and that number, not a clock, decides
// which records go out at once and which are held for a later payload. Listeners must be added
// before the payload they are to receive. The fixture's log of sent messages is shared by set-up
// and test body, so tests that count messages clear it first.
TEST_F(VizExchange, LaterRecordsWaitForTheirTime)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener meter, other;
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&other, CString("n"), kAny, kAny, kAny);

    // At 1.0 the records at 0.5 and 1.0 are due, a time equal to now included. The three left
    // over, 1.5 and 2.0 for "m" and 1.2 for "n", are counted together across names.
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
    // 1.9 is still short of the held 2.0, so the count stays at the four calls made so far.
    EXPECT_EQ(meter.calls.size(), 4u);
    ASSERT_OK(deliver(client, vizData(3.0, {})));
    EXPECT_EQ(meter.calls.back(), "m t=2 s=0");
    EXPECT_EQ(exchange->pendingRecordCount(), 0u);

    // `vizClear` drops what waits and tells every listener.
    ASSERT_OK(deliver(client, vizData(3.0, {{"m", {{9.0}}}})));
    // The record at 9.0 is held because now is 3.0. Had clearing delivered it instead of dropping
    // it, "inactive" alone would not show that, hence the check on the pending count too.
    exchange->vizClear();
    EXPECT_EQ(exchange->pendingRecordCount(), 0u);
    EXPECT_EQ(meter.calls.back(), "inactive");
    EXPECT_EQ(other.calls.back(), "inactive");
}

// Meter records are read in place, other kinds are rebuilt: mixed in one
// group, due and waiting, each reaches the listener once, in order, with its
// kind and fields.
TEST_F(VizExchange, RecordsOfEveryKindArriveInOrderDueOrWaiting)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener listener;
    exchange->addListener(&listener, CString("m"), kAny, kAny, kAny);
    CAudioVizDataMeter meter;
    CAudioVizDataInfo info;
    CAudioVizDataSpectrum spectrum;
    // Built by hand because `vizData` writes meter records only. The layout is the same: now, a
    // count of 6, the name, the frames, then the closing zero.
    const CBuffer message = clientMessage(clientmsg::kVizData, [&](CParamMessageWriter& w) {
        w.f64(1.0).u32(6).string(CString("m"));
        CWriteSeqBuffer scratch;
        const double times[] = {0.5, 0.6, 0.7, 2.0, 2.1, 2.2};
        CAudioVizData* records[] = {&meter, &info, &spectrum, &spectrum, &meter, &info};
        // Three objects serve six records, so each frame has to be written before the next pass
        // overwrites the time and source. Using the index as source makes the expected "s=" values
        // run from 0 to 5 in sending order.
        for (int i = 0; i < 6; ++i) {
            records[i]->time = times[i];
            records[i]->source = uint32_t(i);
            w.keep(CAudioVizData::writeFrame(w.stream(), *records[i], scratch));
        }
        w.u32(0);
    });
    ASSERT_OK(deliver(client, message));
    // With now at 1.0, the records at 0.5 to 0.7 go out and the three from 2.0 on wait, one of
    // each kind on either side.
    EXPECT_EQ(exchange->pendingRecordCount(), 3u);
    ASSERT_OK(deliver(client, vizData(3.0, {})));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"m t=0.5 s=0", "m t=0.6 s=1", "m t=0.7 s=2", "m t=2 s=3",
                                                        "m t=2.1 s=4", "m t=2.2 s=5"}));
    using K = CAudioVizKind;
    // The last three entries come from held records, so this also shows that waiting does not lose
    // a record's kind.
    EXPECT_EQ(listener.kinds, (std::vector<K>{K::meter, K::info, K::spectrum, K::spectrum, K::meter, K::info}));
}

TEST_F(VizExchange, ListenerFilter)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    struct Case {
        // Passed to `addListener` in this order: export slot, group, source.
        uint32_t a, b, c;
        std::vector<std::string> received;
    } cases[] = {
        {kAny, kAny, kAny, {"m t=1 s=0", "m t=2 s=7", "m t=3 s=-1"}}, // own data only
        {3, kAny, kAny, {"m t=4 s=0"}},                               // export slot 3
        {kAny, 2, kAny, {"m t=2 s=7"}},                               // own data of group 2
        {3, 2, kAny, {"m t=4 s=0"}},                                  // exported: the group does not count
        {kAny, kAny, 7, {"m t=2 s=7", "m t=3 s=-1"}},                 // source 7, or any source
    };
    // Sized once, before any address is handed to the exchange; growing the vector afterwards
    // would move the listeners and leave the exchange with stale pointers.
    std::vector<RecordingVizListener> listeners(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        exchange->addListener(&listeners[i], CString("m"), cases[i].a, cases[i].b, cases[i].c);
    // Fields are time, source, group, slot. The record at 4.0 has group 5 yet reaches the listener
    // asking for slot 3 and group 2. The one at 3.0 has source `kAny`, logged as -1, and so passes
    // a filter for source 7, while source 0 at 1.0 does not.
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
        // After the single record only the closing zero is left, so reading a second one fails.
        // The record at 1.0 was due at 5.0 and has already been delivered by then.
        CError* error = deliver(client, vizData(5.0, {{"m", {{1.0}}, declared}}));
        ASSERT_NE(error, nullptr);
        bool named = false;
        // One line of the error naming the exchange by its path is enough; the path comes from the
        // default name in `makeExchange`.
        for (const std::string& line : errorLines(error))
            named = named || line.find(" // ui.viz-exchange") != std::string::npos;
        EXPECT_TRUE(named) << errorText(error);
        CError::release(error);
        EXPECT_EQ(meter.calls, (std::vector<std::string>{"m t=1 s=0"}));
    }
}

TEST_F(VizExchange, ListenersMayChangeTheListeners)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}, {"inactive-timeout", "1.0"}});
    RecordingVizListener first, second, late;
    // `first` sorts before `second` by address in the listener map.
    RecordingVizListener* a = &first < &second ? &first : &second;
    // `a` has to be told first: if `b` came earlier it would log the 0.5 record before `a` could
    // remove it.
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
    // Both records are due in one payload. The change made during 0.5 already holds for 1.0:
    // `late` gets that one, and neither `a` nor `b` does.
    ASSERT_OK(deliver(client, vizData(1.0, {{"m", {{0.5}, {1.0}}}})));
    EXPECT_EQ(a->calls, (std::vector<std::string>{"m t=0.5 s=0"}));
    EXPECT_TRUE(b->calls.empty());
    EXPECT_EQ(late.calls, (std::vector<std::string>{"m t=1 s=0"}));

    // The same while telling silence: the first told removes the other.
    RecordingVizListener x, y;
    exchange->addListener(&x, m, kAny, kAny, kAny);
    exchange->addListener(&y, m, kAny, kAny, kAny);
    // A new listener starts out silent and is not told again, so all three, `late` still among
    // them, need a record before their silence can be counted.
    ASSERT_OK(deliver(client, vizData(2.0, {{"m", {{2.0}}}})));
    auto removeOthers = [&](RecordingVizListener* self) {
        // `self` is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns; the rest are locals of the test and outlive the calls.
        return [&, self] {
            for (RecordingVizListener* l : {&x, &y, &late})
                if (l != self)
                    exchange->removeListener(l, m);
        };
    };
    x.onInactive = removeOthers(&x);
    y.onInactive = removeOthers(&y);
    late.onInactive = removeOthers(&late);
    // 40 fps times a timeout of 1.0 s gives a limit of 40 ticks, and silence is told on the 41st
    // tick without data.
    tick(exchange, 41, 0.025);
    // Summed, so the result does not depend on which of the three is told first.
    EXPECT_EQ(x.count("inactive") + y.count("inactive") + late.count("inactive"), 1);
}

TEST_F(VizExchange, ListensAndTheirWithdrawal)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}});
    RecordingVizListener meter, other;
    // Drops what creating the exchange sent, so the counts below cover the listener calls alone.
    clearSent();
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&other, CString("m"), kAny, kAny, kAny);
    exchange->addListener(&meter, CString("n"), kAny, kAny, kAny);
    // Four calls but three listens: an entry is one listener under one name, and the second call
    // repeats the first.
    EXPECT_EQ(sentCount(basemsg::kListenViz), 3);
    ASSERT_NE(exchange->findListener(&meter, CString("m")), nullptr);

    exchange->removeListener(&other, CString("m"));
    exchange->removeListener(&other, CString("m"));
    exchange->removeListener(&other, CString("never"));
    // Only the first removal finds an entry; a repeated one and a name never listened to send
    // nothing.
    EXPECT_EQ(sentCount(basemsg::kUnlistenViz), 1);
    EXPECT_EQ(exchange->findListener(&other, CString("m")), nullptr);

    // Teardown: one "unlisten-viz" per entry left, and the client's
    // processor detached.
    clearSent();
    CObject::destroy(exchange);
    // `meter` is still registered under "m" and "n".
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
        // The event name must match the one the test passes to `listenObject`, since that is how
        // the exchange's event ends up in `onChanged`.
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
    // Subscribes by the exchange's full name, so the exchange has to exist already.
    counter->listenObject(exchange->getFullName(), CString(CVizExchange::kExportSlotNamesChangedEvent),
                          CString("names-changed"));
    // `declared` is separate from the number of entries so that a message can announce more than
    // it holds.
    auto names = [](std::vector<std::pair<uint32_t, const char*>> entries, uint32_t declared) {
        return clientMessage(clientmsg::kExportSlotNames, [&](CParamMessageWriter& w) {
            w.u32(declared);
            for (const auto& [slot, name] : entries)
                w.u32(slot).string(CString(name));
        });
    };
    ASSERT_OK(deliver(client, names({{2, "b.meter"}, {0, "a.meter"}}, 2)));
    // Two names arrive but the event fires once, for the message and not for each entry.
    EXPECT_EQ(counter->count, 1);
    ASSERT_EQ(exchange->getExportSlotNames().count(), 2u);
    // Slot 2 was sent first, so the lookup goes by slot number and not by position.
    EXPECT_EQ(*exchange->getExportSlotNames().lookup(2), CString("b.meter"));

    // A short message changes nothing.
    EXPECT_ANY_ERROR(deliver(client, names({{5, "c.meter"}}, 2)));
    EXPECT_EQ(exchange->getExportSlotNames().count(), 2u);
    EXPECT_EQ(counter->count, 1);

    ASSERT_OK(deliver(client, names({{5, "c.meter"}}, 1)));
    // One name and not three: a complete message replaces the whole table and does not add to it.
    EXPECT_EQ(exchange->getExportSlotNames().count(), 1u);
    EXPECT_EQ(counter->count, 2);
}

} // namespace
