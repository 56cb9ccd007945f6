// The parameter collector: one parameter per name, offers to the registries
// in their order, the pending change list (merged while processing is
// stopped, kept in order while it runs, taken with a bounded try), the
// bindings it marks with their group bits, the update section's queued
// notifications and the name-remap table.
#include "Audio/ParamInstance.h"
#include "Audio/Params/CAudioParamGroupBits.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamQueuedListener.h"

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Checks how parameter changes travel from a caller to the audio side, and how the collector looks
// up names, registries and queued notifications. Most change tests build a parameter with
// fourGroups(), feed it through setValue(), setValues() or setToDefault(), and then either take
// the pending list with pendingNodes() or let runChunk() apply it and look at the audio values and
// the marks on a bound Consumer. Both ways empty the pending list, so a second look needs new
// changes. Whether processing has been started decides how changes are joined, so tests of a
// running state call env->startProcessing() before making their changes.
class ParamCollector : public ParamInstance {
protected:
    FakeRegistry* registry(const char* name, const char* prefix, bool enumerated)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(plugin, "test:registry", name, {}, &made));
        auto* r = dynamic_cast<FakeRegistry*>(made);
        // Prefix and flag are set before addRegistry(), so whatever the collector reads while
        // placing the registry in its order is already final.
        r->prefix = prefix;
        r->enumerated = enumerated;
        collector->addRegistry(r);
        return r;
    }

    // A float parameter with four groups of one element (0.0 each), the
    // initial changes applied.
    CAudioParam* fourGroups(const char* name)
    {
        CAudioParam* p = param(name, defineFloat(name, "0;0;0;0"));
        // Without this chunk the initial values would still be pending, and the first
        // pendingNodes() of a test would list them beside its own changes.
        runChunk();
        return p;
    }

    // The pending nodes as "group:value" (taking the list).
    std::vector<std::string> pendingNodes()
    {
        std::vector<std::string> out;
        // Taking hands the list to the caller, who must free it. The result can be null, in which
        // case the loop below is skipped and an empty vector comes back.
        CAudioParamChangeList* taken = collector->takeChanges();
        for (auto* node = taken ? taken->first() : nullptr; node != nullptr; node = node->next) {
            std::string text = std::to_string(node->change.group);
            // Shows just the first value, cut to an int: group 2 set to 10 gives "2:10". A change
            // without elements gives the group number alone.
            if (node->change.elementCount > 0)
                text += ":" + std::to_string(int(node->change.values[0]));
            out.push_back(text);
        }
        CAudioParamCollector::freeChangeList(taken);
        return out;
    }
};

TEST_F(ParamCollector, OneParameterPerNameOfferedOnlyOnCreationOrActivation)
{
    FakeRegistry* all = registry("all", "", false);
    // Created before activation, so it is stored without being offered; activate() below makes up
    // for that.
    CAudioParam* a = collector->getSharedParam(CString("a.x"));
    EXPECT_EQ(collector->getSharedParam(CString("a.x")), a);
    EXPECT_EQ(a->getName(), CString("a.x"));
    EXPECT_EQ(a->getOwner(), collector);
    EXPECT_TRUE(all->offered.empty()); // not active yet

    collector->activate();
    // The repeated call must do nothing: "a.x" is offered once and the registry counts one
    // activation.
    collector->activate();
    EXPECT_EQ(all->offered, std::vector<std::string>{"a.x"});
    EXPECT_EQ(all->activations, 1);
    // From here on a new name is offered as soon as it is created, while asking again for the
    // existing "a.x" reaches no registry.
    collector->getSharedParam(CString("b.y"));
    collector->getSharedParam(CString("a.x"));
    EXPECT_EQ(all->offered, (std::vector<std::string>{"a.x", "b.y"}));
    EXPECT_EQ(collector->paramCount(), 2u);
}

TEST_F(ParamCollector, OffersGoToEnumeratedRegistriesFirstThenToEveryOther)
{
    // Registered shortest prefix first: the list still asks longer ones first.
    FakeRegistry* master = registry("master", "m.", false);
    FakeRegistry* plain = registry("plain", "m.io.", false);
    // Two enumerated registries with the same prefix: between them the one registered first is
    // asked first.
    FakeRegistry* modeA = registry("mode-a", "m.mode.", true);
    FakeRegistry* modeB = registry("mode-b", "m.mode.", true);
    std::vector<std::string> asked;
    for (FakeRegistry* r : {master, plain, modeA, modeB})
        r->askLog = &asked;
    collector->activate();

    collector->getSharedParam(CString("m.mode.x")); // claimed by the first enumerated one alone
    collector->getSharedParam(CString("m.io.y"));   // no enumerated claim: every other is asked
    // The first name accounts for one "mode-a", which claims it and ends the round. The second
    // gives the other four entries, as neither enumerated registry claims it and the rest are then
    // asked, longer prefix before shorter.
    EXPECT_EQ(asked, (std::vector<std::string>{"mode-a", "mode-a", "mode-b", "plain", "master"}));
    // "m.io.y" lies outside the prefix of mode-a and is still listed, so offered records every
    // question, not just the names a registry claimed.
    EXPECT_EQ(modeA->offered, (std::vector<std::string>{"m.mode.x", "m.io.y"}));
    EXPECT_EQ(modeB->offered, std::vector<std::string>{"m.io.y"});
    EXPECT_EQ(plain->offered, std::vector<std::string>{"m.io.y"});
    EXPECT_EQ(master->offered, std::vector<std::string>{"m.io.y"});

    EXPECT_EQ(collector->findRegistry(master->getFullName()), master);
    // With mode-a gone its twin gets the next "m.mode." name. The checks below still read modeA,
    // so the object has to outlive its removal from the collector.
    collector->removeRegistry(modeA);
    collector->getSharedParam(CString("m.mode.z"));
    EXPECT_EQ(modeA->offered.size(), 2u);
    EXPECT_EQ(modeB->offered.back(), "m.mode.z");
    EXPECT_EQ(collector->findRegistry(modeA->getFullName()), nullptr);
}

TEST_F(ParamCollector, StoppedProcessingMergesChangesOfOneGroup)
{
    CAudioParam* p = fourGroups("p");
    for (int v = 1; v <= 10; ++v)
        p->setValue(2, v, nullptr, nullptr);
    // Ten changes to one group leave one node holding the latest value. Reading it also empties
    // the list for the second half of the test.
    EXPECT_EQ(pendingNodes(), std::vector<std::string>{"2:10"});

    // Values 1 to 5 collapse into "2:5", then the every-group change is appended. Value 6 may not
    // merge back into "2:5", because the default behind it would then overwrite it, so it starts a
    // new node that 7 to 10 update.
    for (int v = 1; v <= 10; ++v) {
        p->setValue(2, v, nullptr, nullptr);
        if (v == 5)
            p->setToDefault(9999, -1, true, nullptr, {}); // every group: later changes merge after it
    }
    EXPECT_EQ(pendingNodes(), (std::vector<std::string>{"2:5", "9999:0", "2:10"}));
}

TEST_F(ParamCollector, RunningProcessingKeepsEveryChangeInOrder)
{
    CAudioParam* p = fourGroups("p");
    // Started after fourGroups() has applied the initial values, so the list is empty and the ten
    // nodes below are exactly the ones made here.
    env->startProcessing();
    std::vector<std::string> expected;
    for (int v = 1; v <= 10; ++v) {
        p->setValue(2, v, nullptr, nullptr);
        expected.push_back("2:" + std::to_string(v));
    }
    EXPECT_EQ(pendingNodes(), expected);
}

TEST_F(ParamCollector, HandOverJoinsListsAsTheProcessingFlagSays)
{
    CAudioParam* p = fourGroups("p");
    // The stopped state has to come first, since the loop starts processing and does not stop it
    // again. The pendingNodes() call at the end of each pass leaves an empty list for the next.
    for (bool processing : {false, true}) {
        SCOPED_TRACE(processing);
        if (processing)
            env->startProcessing();
        // Goes to the collector's own list, so that the batch handed over later meets something
        // already pending.
        p->setValue(1, 1, nullptr, nullptr);
        CAudioParamChangeList* batch = CAudioParamCollector::newChangeList();
        // The second argument is the group and the braces hold the values, so these two read as
        // "1:2" and "3:3" in the result.
        Change two(kFloat1, 1, 0, {2}, true), three(kFloat1, 3, 0, {3}, true);
        // Naming the batch in the options collects the change there; the collector sees it when
        // the batch is handed over.
        p->setValues(two, nullptr, {nullptr, batch, false});
        p->setValues(three, nullptr, {nullptr, batch, false});
        collector->handOverChanges(batch);
        ASSERT_NE(batch, nullptr); // something was pending: the caller keeps its header
        EXPECT_TRUE(batch->isEmpty());
        CAudioParamCollector::freeChangeList(batch);
        // While stopped, "1:2" from the batch replaces the pending "1:1" of the same group, and
        // "3:3" is added. While running, the batch is appended behind "1:1" unchanged.
        EXPECT_EQ(pendingNodes(), processing ? (std::vector<std::string>{"1:1", "1:2", "3:3"})
                                             : (std::vector<std::string>{"1:2", "3:3"}));
    }
}

TEST_F(ParamCollector, TakeLeavesTheListWhenAnotherThreadHoldsTheLock)
{
    CAudioParam* p = fourGroups("p");
    p->setValue(0, 7, nullptr, nullptr);
    // The future outlives the lock, so that a take that spun would end once
    // the lock is given up instead of hanging the test.
    std::future<CAudioParamChangeList*> taken;
    bool returned = false;
    {
        std::lock_guard<CSpinLock> hold(env->lock());
        // launch::async forces a second thread. A deferred call would run inside get(), after the
        // lock is released, and would not meet the held lock at all.
        taken = std::async(std::launch::async, [this] { return collector->takeChanges(); });
        // Five seconds is a generous ceiling for a bounded try; running into it means the take was
        // waiting for the lock.
        returned = taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    EXPECT_TRUE(returned);
    CAudioParamChangeList* list = taken.get();
    // Null here means the take gave up, not that nothing was pending: the value 7 is still in the
    // list and is applied by the chunk below.
    EXPECT_EQ(list, nullptr);
    CAudioParamCollector::freeChangeList(list);
    EXPECT_EQ(runChunk(), 1); // the next chunk gets it
    EXPECT_EQ(group(p->audioValues(), 0), std::vector<double>{7});
}

TEST_F(ParamCollector, ImmediateChangesWriteTheAudioSideAtOnce)
{
    CAudioParam* p = fourGroups("p");
    Consumer consumer;
    bind(consumer, p, 1, -1);
    // Binding may already mark the groups the audio side holds, so the marks are reset to see
    // those of the immediate change alone.
    consumer.clear();
    Change change(kFloat1, 1, 0, {5}, true);
    // The last option asks for the immediate path, which reaches the audio values without a chunk.
    p->setValues(change, nullptr, {nullptr, nullptr, true});
    EXPECT_EQ(group(p->audioValues(), 1), std::vector<double>{5});
    EXPECT_EQ(consumer.changed, 1);
    // Group 1 is bit 1, so the mask is 1 << 1 = 2.
    EXPECT_EQ(consumer.groupBits, 2u);
    // The change was not queued as well, so no chunk can apply it a second time.
    EXPECT_EQ(runChunk(), 0);
}

// --- bindings

TEST_F(ParamCollector, GroupBitsOfAChunk)
{
    struct Case {
        const char* label;
        std::vector<int32_t> groups; // changed groups, in order
        int32_t bound;               // the binding's group
        uint32_t bits;
    };
    // A group maps to bit (group mod 32): groups 1 and 3 give 2 + 8 = 10, and group 40 gives bit
    // 8. The every-group change sets all bits even for a binding to group 2, while a change to
    // group 1 leaves that binding at 0.
    const Case cases[] = {
        {"group 3", {3}, -1, 8},
        {"every group", {9999}, 2, kAllGroupBits},
        {"groups 1 and 3", {1, 3}, -1, 10},
        {"group 40 is bit 8", {40}, -1, 1u << 8},
        {"another group", {1}, 2, 0},
        {"group 31", {31}, 31, 1u << 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioParam* p = fourGroups("p");
        Consumer consumer;
        bind(consumer, p, c.bound, -1);
        consumer.clear();
        env->startProcessing();
        for (int32_t g : c.groups) {
            if (g == 9999)
                p->setToDefault(9999, -1, true, nullptr, {});
            else
                p->setValue(g, 1, nullptr, nullptr);
        }
        runChunk();
        EXPECT_EQ(consumer.groupBits, c.bits);
        // The consumer is told once per chunk: groups 1 and 3 arrive as two changes, yet changed
        // is 1 with both bits collected.
        EXPECT_EQ(consumer.changed, c.bits != 0 ? 1 : 0);
        // Each case needs a fresh instance, because processing was started and the name "p" is
        // used again. The SetUp() after the last case leaves gtest's own TearDown() something to
        // take down.
        TearDown();
        SetUp();
    }
}

TEST_F(ParamCollector, WhichBindingsARecordTouches)
{
    struct Case {
        const char* label;
        int32_t bindingGroup, bindingElement;
        int32_t group, first, count;
        bool setCount, singleGroup, singleElement;
        bool touched;
    };
    // A run of 3 from element 2 covers 2, 3 and 4. A record that sets the count also touches what
    // lies behind the run, such as element 5, but not element 1 before it. In a single-group or
    // single-element layout a record at index 0 stands for every index, so it touches group 3 or
    // element 6.
    const Case cases[] = {
        {"element 5 past a run of 3 from 2", 0, 5, 0, 2, 3, false, false, false, false},
        {"... unless the record sets the count", 0, 5, 0, 2, 3, true, false, false, true},
        {"element 4 inside the run", 0, 4, 0, 2, 3, false, false, false, true},
        {"element 1 before the run", 0, 1, 0, 2, 3, true, false, false, false},
        {"any element", 0, -1, 0, 7, 1, false, false, false, true},
        {"another group", 1, -1, 0, 0, 1, false, false, false, false},
        {"any group", -1, 3, 2, 3, 1, false, false, false, true},
        {"every group", 1, 9, 9999, 0, 1, false, false, false, true},
        {"single-group record of group 0", 3, 0, 0, 0, 1, false, true, false, true},
        {"single-group record of group 1", 3, 0, 1, 0, 1, false, true, false, false},
        {"single-element record from 0", 0, 6, 0, 0, 1, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Binding and record are filled in by hand and belong to no parameter, as the decision
        // depends on their fields alone.
        CAudioParam::CBinding binding;
        binding.group = c.bindingGroup;
        binding.element = c.bindingElement;
        CAudioParamChange change;
        change.group = c.group;
        change.firstElement = c.first;
        change.elementCount = c.count;
        change.setCount = c.setCount;
        change.layout.singleGroup = c.singleGroup;
        change.layout.singleElement = c.singleElement;
        EXPECT_EQ(binding.isTouchedBy(change), c.touched);
    }
}

TEST_F(ParamCollector, NewBindingsStartWithTheGroupsTheAudioSideHolds)
{
    const CAudioParamInfo& threeGroups = defineFloat("three", "1;2;3");
    // No chunk runs before the first bind, so the audio side has not received the three groups
    // yet.
    CAudioParam* early = param("early", threeGroups);
    Consumer before;
    bind(before, early, -1, -1);
    EXPECT_EQ(before.groupBits, 0u); // nothing reached the audio side yet
    runChunk();

    struct Case {
        int32_t group;
        uint32_t bits;
    };
    // Groups 0 to 2 exist. A binding to any group starts with 1 + 2 + 4 = 7, one to group 1 with
    // 2, and one to the absent group 3 with 0, though it still gets the pointer to the audio
    // values.
    for (const Case& c : {Case{-1, 7}, Case{1, 2}, Case{3, 0}}) {
        Consumer consumer;
        bind(consumer, early, c.group, -1);
        EXPECT_EQ(consumer.groupBits, c.bits) << c.group;
        EXPECT_EQ(consumer.values, &early->audioValues());
        early->removeBinding(consumer.binding);
    }

    // Forty groups: all 32 bits, and group 35 is bit 3.
    std::string forty;
    for (int g = 0; g < 40; ++g)
        forty += g == 0 ? "0" : ";0";
    CAudioParam* wide = param("wide", defineFloat("wide", forty.c_str()));
    runChunk();
    Consumer all, g35;
    bind(all, wide, -1, -1);
    bind(g35, wide, 35, -1);
    // Groups 32 to 39 share bits 0 to 7 with groups 0 to 7, so the mask alone cannot tell group 35
    // from group 3.
    EXPECT_EQ(all.groupBits, kAllGroupBits);
    EXPECT_EQ(g35.groupBits, 8u);
}

TEST_F(ParamCollector, BindingsComeFromPagesAndGoBack)
{
    CAudioParam* p = fourGroups("p");
    // Sized once and not resized, so no Consumer moves while its binding is linked.
    std::vector<Consumer> consumers(300);
    for (Consumer& c : consumers)
        bind(c, p, 0, -1);
    EXPECT_EQ(collector->bindingPool().pageCount(), 2);
    // Unlinked from the middle, the ends and all the rest: the others still hear changes.
    p->removeBinding(consumers[150].binding);
    p->removeBinding(consumers.front().binding);
    p->removeBinding(consumers.back().binding);
    for (Consumer& c : consumers)
        c.clear();
    p->setValue(0, 3, nullptr, nullptr);
    runChunk();
    int touched = 0;
    for (const Consumer& c : consumers)
        touched += c.changed;
    // 300 consumers less the three removed, each told once.
    EXPECT_EQ(touched, 297);
    EXPECT_EQ(consumers[150].changed, 0);
    // Removes the 297 bindings still linked, skipping 0, 150 and 299, which are gone already.
    for (int i = 1; i < 299; ++i)
        if (i != 150)
            p->removeBinding(consumers[i].binding);
    EXPECT_EQ(p->firstBinding(), nullptr);
    for (Consumer& c : consumers)
        bind(c, p, 0, -1);
    EXPECT_EQ(collector->bindingPool().pageCount(), 2); // the free list served them
}

// --- update section

class QueuedListener : public CAudioParamQueuedListener {
public:
    void onQueuedNotification(uint32_t id, double value) override
    {
        // Packs id and value into one number, so id 3 with value 0 is recorded as 300.
        received.push_back(int(id) * 100 + int(value));
        // Runs inside the delivery, which lets a test change parameters or queue more from there.
        if (then)
            then(id);
    }
    std::vector<int> received;
    std::function<void(uint32_t)> then;
};

TEST_F(ParamCollector, QueuedNotificationsArriveWhenTheOutermostSectionCloses)
{
    CAudioParam* p = fourGroups("p");
    CAudioParam* q = fourGroups("q");
    QueuedListener listener;
    {
        CAudioParamLock outer;
        acquireParamLock(outer, p, nullptr);
        {
            CAudioParamLock inner;
            acquireParamLock(inner, q, nullptr); // another parameter: a second level
            collector->queueNotification(&listener, 1, 0);
            releaseParamLock(inner);
            EXPECT_TRUE(listener.received.empty());
        }
        // A hold is counted apart from parameter access. Releasing the outer lock brings the
        // access depth to 0, but delivery waits until leaveUpdate() ends the hold too.
        collector->enterHold();
        collector->queueNotification(&listener, 2, 0);
        releaseParamLock(outer);
        EXPECT_TRUE(listener.received.empty()); // the hold is still open
        collector->leaveUpdate(CAudioUpdateKind::hold);
    }
    // Both arrive in the order they were queued, although they were queued at different nesting
    // levels.
    EXPECT_EQ(listener.received, (std::vector<int>{100, 200}));
    EXPECT_EQ(collector->updateGate().accessDepth(), 0);
    EXPECT_EQ(collector->updateGate().holdCount(), 0);

    // Queued while the batch is delivered: delivered in the same call, after it.
    listener.received.clear();
    // Id 9 is queued while 3 is being delivered and 4 is still waiting, so it comes after 4.
    listener.then = [&](uint32_t id) {
        if (id == 3) {
            p->setValue(0, 1, nullptr, nullptr); // a guard opened and closed during delivery
            collector->queueNotification(&listener, 9, 0);
        }
    };
    {
        // This guard is closed by leaving its scope instead of by releaseParamLock(); that has to
        // trigger the delivery as well.
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        collector->queueNotification(&listener, 3, 0);
        collector->queueNotification(&listener, 4, 0);
    }
    EXPECT_EQ(listener.received, (std::vector<int>{300, 400, 900}));

    // A listener that goes away first takes its notifications with it.
    listener.received.clear();
    listener.then = nullptr;
    {
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        collector->queueNotification(&listener, 5, 0);
        // Cancelled while the section is still open, so closing the guard finds nothing to deliver
        // to this listener.
        collector->cancelNotifications(&listener);
    }
    EXPECT_TRUE(listener.received.empty());
}

// --- name remapping

TEST_F(ParamCollector, NamesFollowTheRemapTableToTheLastReplacement)
{
    EXPECT_FALSE(collector->isRemapped(CString("a")));
    // A name without an entry stands for itself. This also creates "a", and the later lookup must
    // still follow the table instead of returning that existing parameter.
    EXPECT_EQ(collector->getSharedParamRemapped(CString("a"))->getName(), CString("a"));

    collector->addNameRemap(CString("a"), CString("b"));
    collector->addNameRemap(CString("b"), CString("c"));
    collector->addNameRemap(CString("s"), CString("s"));
    // Two steps are followed, a to b and b to c.
    EXPECT_EQ(collector->getSharedParamRemapped(CString("a")), collector->getSharedParam(CString("c")));
    EXPECT_TRUE(collector->isRemapped(CString("a")));
    EXPECT_FALSE(collector->isRemapped(CString("s"))); // replaced by itself

    // Use counts: the entry goes with its last release.
    collector->addNameRemap(CString("a"), CString("b"));
    collector->releaseNameRemap(CString("a"));
    EXPECT_TRUE(collector->isRemapped(CString("a")));
    collector->releaseNameRemap(CString("a"));
    EXPECT_FALSE(collector->isRemapped(CString("a")));

    // A cycle (which the table must not hold) ends the walk instead of hanging it.
    collector->addNameRemap(CString("c"), CString("b"));
    // Which of the two names the walk ends on is left open; it has to end and return a parameter.
    EXPECT_NE(collector->getSharedParamRemapped(CString("b")), nullptr);
}

} // namespace
