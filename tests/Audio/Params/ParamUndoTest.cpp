// The undo history: records noted while changes are made, submitted, merged,
// limited to the maximum count, undone and redone as batches that reach the
// audio thread; a change of every group undone to its defaults and every
// group; and the notifications of undo steps delivered outside the undo
// mutex. The history is tested through a derived object that counts
// `onHistoryChanged`, as the audio-side interface derives from it.
#include "Audio/ParamInstance.h"
#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Core/CStringArray.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

class CountingUndo : public CAudioParamUndo {
public:
    static CObject* create() { return new CountingUndo(); }
    void onHistoryChanged() override { ++changes; }

    int changes = 0;
};

using Groups = std::vector<std::vector<double>>;

class ParamUndo : public ParamInstance {
protected:
    void SetUp() override
    {
        ParamInstance::SetUp();
        static const CCreatorRecord kClasses[] = {
            {"test:undo", &CountingUndo::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        registerMissingClasses(kClasses);
        undo = makeUndo("32");
    }

    // A history under the instance root, as the interface object is made.
    CountingUndo* makeUndo(const char* countMax)
    {
        CObject* made = nullptr;
        Attrs attrs;
        if (countMax != nullptr)
            attrs.push_back({"undo-count-max", countMax});
        EXPECT_OK(create(plugin, "test:undo", "interface-base", attrs, &made));
        auto* history = dynamic_cast<CountingUndo*>(made);
        if (history != nullptr)
            history->setCollector(collector);
        return history;
    }

    CAudioParam* storable(const char* name, const char* defValues = "0")
    {
        return param(name, defineFloat(name, defValues, {{"is-storable", "true"}}));
    }

    // One change of a whole group, noted in `record`.
    static void change(CAudioParamUndoRecord* record, CAudioParam* p, int32_t group, std::vector<double> values)
    {
        Change c(kFloat1, group, 0, std::move(values), true);
        p->setValues(c, nullptr, {record, nullptr, false});
    }

    // A record of one change of one parameter (not submitted).
    static CAudioParamUndoRecord* edit(const char* title, CAudioParam* p, int32_t group, std::vector<double> values,
                                       bool mergeable = false,
                                       uint32_t mergeId = CAudioParamUndoRecord::kNoMergeId)
    {
        auto* record = new CAudioParamUndoRecord(CString(title), mergeable, mergeId);
        change(record, p, group, std::move(values));
        return record;
    }

    std::vector<std::string> titles(CAudioParamUndo* history = nullptr)
    {
        CStringArray list;
        uint32_t position = 0;
        (history ? history : undo)->getHistory(list, position);
        std::vector<std::string> out;
        for (const CString& title : list)
            out.push_back(title.toStdString());
        return out;
    }

    uint32_t position(CAudioParamUndo* history = nullptr)
    {
        CStringArray list;
        uint32_t at = 0;
        (history ? history : undo)->getHistory(list, at);
        return at;
    }

    static Groups groupsOf(const CAudioParamStorage& s)
    {
        Groups out;
        for (int32_t g = 0; g < s.groupCount(); ++g)
            out.push_back(group(s, g));
        return out;
    }

    CountingUndo* undo = nullptr;
};

TEST_F(ParamUndo, MaximumCountFromTheAttribute)
{
    struct Case {
        const char* given; // null: absent
        uint32_t used;
    } cases[] = {{nullptr, 4}, {"0", 4}, {"3", 4}, {"4", 4}, {"5", 5}, {"32", 32}, {"-1", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(absent)");
        CountingUndo* history = makeUndo(c.given);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->getCountMax(), c.used);
    }
}

TEST_F(ParamUndo, AnEmptyHistoryHasOnlyItsStart)
{
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start"}));
    EXPECT_EQ(position(), 0u);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(undo->changes, 0);
}

TEST_F(ParamUndo, AtTheMaximumTheOldestGoesAndThePositionStaysAtTheCount)
{
    CountingUndo* history = makeUndo("4");
    CAudioParam* p = storable("p");
    for (int i = 1; i <= 6; ++i)
        history->submit(edit(("e" + std::to_string(i)).c_str(), p, 0, {double(i)}));
    EXPECT_EQ(titles(history), (std::vector<std::string>{"Undo history start", "e3", "e4", "e5", "e6"}));
    EXPECT_EQ(position(history), 4u);
    EXPECT_EQ(history->changes, 6);

    history->setHistoryPos(0, true); // back to the state before the oldest kept
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
}

TEST_F(ParamUndo, ASubmitAfterTwoUndosDropsTheRedoTail)
{
    CAudioParam* p = storable("p");
    for (int i = 1; i <= 4; ++i)
        undo->submit(edit(("e" + std::to_string(i)).c_str(), p, 0, {double(i)}));
    undo->setHistoryPos(2, true);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
    EXPECT_EQ(undo->changes, 5);

    undo->submit(edit("e5", p, 0, {5}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "e1", "e2", "e5"}));
    EXPECT_EQ(position(), 3u);
    undo->setHistoryPos(1, false);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{1});
    EXPECT_EQ(undo->changes, 6); // no notification when not asked
}

TEST_F(ParamUndo, OutOfRangeOrCurrentPositionsDoNothing)
{
    CAudioParam* p = storable("p");
    undo->submit(edit("e1", p, 0, {1}));
    undo->submit(edit("e2", p, 0, {2}));
    const int before = undo->changes;
    for (int32_t target : {-1, 3, 2}) {
        undo->setHistoryPos(target, true);
        EXPECT_EQ(position(), 2u) << target;
    }
    EXPECT_EQ(undo->changes, before);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
}

TEST_F(ParamUndo, ARecordThatTouchedNothingIsDroppedWithoutNotification)
{
    undo->submit(new CAudioParamUndoRecord(CString("nothing")));
    CAudioParam* plain = param("plain", defineFloat("plain", "0")); // neither storable nor persistent
    undo->submit(edit("plain", plain, 0, {3}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start"}));
    EXPECT_EQ(undo->changes, 0);
}

TEST_F(ParamUndo, AGroupChangedTwiceNotesItsBeforeOnceAndItsAfterLast)
{
    CAudioParam* p = storable("p", "1");
    auto* record = new CAudioParamUndoRecord(CString("twice"));
    change(record, p, 0, {5});
    change(record, p, 0, {9, 8});
    const CAudioParamUndoRecord::CEntry* entry = record->findEntry(p->getName());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->count(), 1);
    const CAudioParamUndoRecord::CSnapshot& snapshot = *(*entry)[0];
    EXPECT_EQ(snapshot.beforeCount, 1);
    EXPECT_EQ(snapshot.before[0], 1.0);
    EXPECT_EQ(snapshot.afterCount, 2);
    EXPECT_EQ(std::vector<double>(snapshot.after.begin(), snapshot.after.end()), (std::vector<double>{9, 8}));

    undo->submit(record);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{1});
    undo->setHistoryPos(1, true);
    EXPECT_EQ(group(p->currentValues(), 0), (std::vector<double>{9, 8}));
}

TEST_F(ParamUndo, MergingNeedsEqualIdsParametersGroupsAndCounts)
{
    enum class Second { same, otherId, otherParam, moreParams, otherGroup, otherCount, firstNotMergeable,
                        secondNotMergeable };
    struct Case {
        const char* label;
        Second second;
        int entries;
    } cases[] = {
        {"same", Second::same, 1},
        {"other merge id", Second::otherId, 2},
        {"other parameter", Second::otherParam, 2},
        {"one parameter more", Second::moreParams, 2},
        {"other group", Second::otherGroup, 2},
        {"other count after", Second::otherCount, 2},
        {"first not mergeable", Second::firstNotMergeable, 2},
        {"second not mergeable", Second::secondNotMergeable, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string suffix = std::to_string(n++);
        CAudioParam* p = storable(("p" + suffix).c_str(), "0;0");
        CAudioParam* q = storable(("q" + suffix).c_str(), "0");
        CountingUndo* history = makeUndo("32");
        history->submit(edit("first", p, 0, {1}, c.second != Second::firstNotMergeable, 7));

        auto* second = new CAudioParamUndoRecord(CString("second"), c.second != Second::secondNotMergeable,
                                                 c.second == Second::otherId ? 8 : 7);
        change(second, c.second == Second::otherParam ? q : p, c.second == Second::otherGroup ? 1 : 0,
               c.second == Second::otherCount ? std::vector<double>{2, 2} : std::vector<double>{2});
        if (c.second == Second::moreParams)
            change(second, q, 0, {2});
        const int notified = history->changes;
        history->submit(second);
        EXPECT_EQ(int(titles(history).size()) - 1, c.entries);
        EXPECT_EQ(history->changes - notified, c.entries - 1);

        if (c.entries == 1) {
            // One entry: back to before the first, forward to after the second.
            history->setHistoryPos(0, true);
            EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{0});
            history->setHistoryPos(1, true);
            EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
        }
    }
}

TEST_F(ParamUndo, MergingIsTriedOnlyWithTheRecordJustBeforeThePosition)
{
    CAudioParam* p = storable("p");
    CAudioParam* q = storable("q");
    undo->submit(edit("a", p, 0, {1}, true, 7));
    undo->submit(edit("b", q, 0, {1}, true, 7)); // other parameter: not merged
    undo->setHistoryPos(1, true);
    const int notified = undo->changes;

    undo->submit(edit("c", p, 0, {3}, true, 7)); // merges into "a"
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "a", "b"}));
    EXPECT_EQ(position(), 1u);
    EXPECT_EQ(undo->changes, notified);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{0});
    undo->setHistoryPos(1, true);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{3});
}

TEST_F(ParamUndo, UndoTruncatesGroupsToTheirEarlierCountsInOneBatch)
{
    CAudioParam* p = storable("p", "1");
    runChunk();
    auto* record = new CAudioParamUndoRecord(CString("grow"));
    Change grow(kFloat1, 0, 1, {2, 3}); // appends two elements
    p->setValues(grow, nullptr, {record, nullptr, false});
    change(record, p, 2, {7}); // creates group 2's values
    undo->submit(record);
    runChunk();
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1, 2, 3}, {}, {7}}));

    undo->setHistoryPos(0, true);
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1}, {}, {}}));
    EXPECT_EQ(runChunk(), 2); // one node per snapshot, handed over together
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{1}, {}, {}}));

    undo->setHistoryPos(1, true);
    runChunk();
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{1, 2, 3}, {}, {7}}));
}

TEST_F(ParamUndo, StringValuesAreKeptAsTheRecordsOwnItems)
{
    CAudioParam* p = param("name", defineString("name", "first", {{"is-storable", "true"}}));
    auto* record = new CAudioParamUndoRecord(CString("rename"));
    {
        Change c(0, 0, {"second"}, true);
        p->setValues(c, nullptr, {record, nullptr, false});
    } // the change's own items are gone
    undo->submit(record);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(p->getString(0, 0).toStdString(), "first");
    undo->setHistoryPos(1, true);
    EXPECT_EQ(p->getString(0, 0).toStdString(), "second");
}

// The registries keep a program's history aside while another program is
// current.
TEST_F(ParamUndo, AHistoryTakenOutCanBePutBack)
{
    CAudioParam* p = storable("p");
    undo->submit(edit("e1", p, 0, {1}));
    undo->submit(edit("e2", p, 0, {2}));
    undo->setHistoryPos(1, true);

    CAudioParamUndo::CHistory* kept = undo->takeHistory();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start"}));
    undo->submit(edit("other", p, 0, {5}));
    EXPECT_EQ(position(), 1u);

    undo->putHistory(kept); // the current list is destroyed
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "e1", "e2"}));
    EXPECT_EQ(position(), 1u);
    undo->setHistoryPos(2, true);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
    undo->putHistory(nullptr);
    EXPECT_EQ(position(), 0u);
}

// A change of every group re-initialises the defaults and drops the groups;
// its undo brings back the defaults first, then each group.
TEST_F(ParamUndo, AChangeOfEveryGroupIsUndoneToItsDefaultsAndEveryGroup)
{
    CAudioParam* p = storable("p", "1");
    {
        Change defaults(kFloat1, CAudioParamChange::kEveryGroup, 0, {1, 2}, true);
        p->setValues(defaults, nullptr, {});
    }
    change(nullptr, p, 0, {5});
    change(nullptr, p, 1, {7});
    change(nullptr, p, 2, {9, 8});
    runChunk();
    const Groups before{{5}, {7}, {9, 8}};

    auto* record = new CAudioParamUndoRecord(CString("reset"));
    change(record, p, 0, {6}); // a group changed first in the same action
    Change every(kFloat1, CAudioParamChange::kEveryGroup, 0, {3}, true);
    p->setValues(every, nullptr, {record, nullptr, false});
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{3}}));
    undo->submit(record);

    undo->setHistoryPos(0, true);
    const CAudioParamStorage& values = p->currentValues();
    EXPECT_EQ(groupsOf(values), before);
    ASSERT_EQ(values.defaultVectorCount(), 2);
    EXPECT_EQ(values.element(5, 1)[0], 2.0); // an element no group holds reads its default again
    runChunk();
    EXPECT_EQ(groupsOf(p->audioValues()), before);

    undo->setHistoryPos(1, true);
    EXPECT_EQ(groupsOf(values), (Groups{{3}, {}, {}}));
    EXPECT_EQ(values.defaultVectorCount(), 1);
    runChunk();
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{3}, {}, {}}));
}

// Listeners of undo steps that queue their work (a registry renaming its
// program takes the registry's mutex) run after the undo mutex is released.
class QueuedProbe : public CAudioParamQueuedListener {
public:
    explicit QueuedProbe(CAudioParamUndo* history) : history_(history) {}

    void onQueuedNotification(uint32_t, double) override
    {
        ++delivered;
        if (lockOnDelivery != nullptr) {
            std::lock_guard<std::recursive_mutex> hold(*lockOnDelivery);
            return;
        }
        // Another thread can take the undo mutex only if no thread holds it.
        const bool free = std::async(std::launch::async, [this] {
                              if (!history_->undoMutex().try_lock())
                                  return false;
                              history_->undoMutex().unlock();
                              return true;
                          }).get();
        if (!free)
            ++insideUndoMutex;
    }

    std::atomic<int> delivered{0};
    std::atomic<int> insideUndoMutex{0};
    // Set: take this mutex instead of probing the undo mutex.
    std::recursive_mutex* lockOnDelivery = nullptr;

private:
    CAudioParamUndo* history_;
};

TEST_F(ParamUndo, NotificationsQueuedByUndoStepsAreDeliveredOutsideTheUndoMutex)
{
    CAudioParam* p = storable("p");
    QueuedProbe probe(undo);
    record(p).onNotice = [&](const CAudioParamChangeNotice&) { collector->queueNotification(&probe, 1, 0.0); };
    undo->submit(edit("e1", p, 0, {1}));
    probe.delivered = 0;

    undo->setHistoryPos(0, true);
    EXPECT_EQ(probe.delivered, 1); // delivered before setHistoryPos returned
    undo->setHistoryPos(1, true);
    EXPECT_EQ(probe.delivered, 2);
    EXPECT_EQ(probe.insideUndoMutex, 0);
    EXPECT_EQ(collector->updateGate().holdCount(), 0);
}

// The order that hangs without the hold section: a preset operation holds
// the registry mutex and submits (undo mutex) while an undo step runs, whose
// queued rename then needs the registry mutex.
TEST_F(ParamUndo, AnUndoStepAndASubmitUnderTheRegistryMutexDoNotHang)
{
    CAudioParam* p = storable("p");
    CAudioParam* q = storable("q");
    std::recursive_mutex registryMutex;
    QueuedProbe probe(undo);
    probe.lockOnDelivery = &registryMutex;
    undo->submit(edit("e1", p, 0, {1}));
    CAudioParamUndoRecord* presetRecord = edit("preset", q, 0, {2});

    std::promise<void> registryHeld, stepRunning;
    std::atomic<bool> stepSeen{false};
    record(p).onNotice = [&](const CAudioParamChangeNotice&) {
        collector->queueNotification(&probe, 1, 0.0);
        if (!stepSeen.exchange(true))
            stepRunning.set_value(); // inside the undo step: the undo mutex is held
    };
    std::atomic<int> finished{0};
    std::thread preset([&] {
        std::lock_guard<std::recursive_mutex> hold(registryMutex);
        registryHeld.set_value();
        stepRunning.get_future().wait();
        undo->submit(presetRecord);
        ++finished;
    });
    std::thread stepper([&] {
        registryHeld.get_future().wait();
        undo->setHistoryPos(0, true);
        ++finished;
    });
    // A lock-order inversion hangs both threads: end the run instead of
    // waiting for the suite's time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (finished < 2) {
        std::fprintf(stderr, "an undo step and a submit under the registry mutex hang\n");
        std::abort();
    }
    preset.join();
    stepper.join();
    EXPECT_EQ(probe.delivered, 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "preset"}));
}

} // namespace
