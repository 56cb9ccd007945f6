// The dynamic preset lists: bank and single-list contents, the sub-list
// mapping, preset requests to the audio side, and the bank records read
// again on every write in the process.

#include "PresetMenusFixture.h"

#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "support/LogCapture.h"

#include <filesystem>

namespace zel::test {
namespace {

// Drives a CDynListPresets from both of its sources: bank records written to the app data store,
// and session and factory names handed to it through registryUpdated. A test writes its records
// first, creates the list with lists(), then compares rows, sub-lists, the current row and the
// requests an activation sends. Records written after the list exists show only once drain() has
// run, so each later write is followed by a drain before rows or update counts are compared. List
// ids carry the mode: with banks shown, 0 is the top list, 1 the session, 2 the factory presets
// and 3 onwards the shared banks; without banks only list 0 has rows.
inline const CCreatorRecord kDynListPresetsClasses[] = {
    {CDynListPresets::kTag, &CDynListPresets::create, &CDynListPresets::bindClass},
};

// Counts "dynamic-list-updated" of the lists it listens to.
class UpdateCounter : public CObject {
public:
    static constexpr char kTag[] = "test:dynlist-update-counter";
    static CObject* create() { return new UpdateCounter(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        // Gives the handler the event name that counter() passes to listenObject.
        ZEL_BIND_EVENT(info, UpdateCounter, "count", onCount);
    }
    CError* onCount()
    {
        ++count;
        return nullptr;
    }
    int count = 0;
};
inline const CCreatorRecord kCounterClasses[] = {
    {UpdateCounter::kTag, &UpdateCounter::create, &UpdateCounter::bindClass},
};

class DynListPresetsTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kDynListPresetsClasses);
        registerMissingClasses(kCounterClasses);
        PresetManagerTest::SetUp();
        // Derived after the base set-up, so that it follows the storeName in force for the test
        // and the user record never shares a name with the shared one.
        userStore = storeName + "-user";
    }

    // Creates a list in bank mode on the test's shared record. Entries of `extra` replace defaults
    // of the same key, which is how tests switch to single-list mode or drop the registry. The
    // result is null when the created object is not a CDynListPresets.
    CDynListPresets* lists(const char* name, const Attrs& extra = {})
    {
        const Attrs attrs = withAttrs({{"interface-client", "ui.interface-client"},
                                       {"param-registry", "master-registry"},
                                       {"store-name", storeName.c_str()},
                                       {"is-show-banks", "true"}},
                                      extra);
        CObject* made = nullptr;
        EXPECT_OK(create(ui, CDynListPresets::kTag, name, attrs, &made));
        return dynamic_cast<CDynListPresets*>(made);
    }
    UpdateCounter* counter(CDynListPresets* dl)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, UpdateCounter::kTag, "counter", {}, &made));
        // The list is found by its full name, and its updated event is routed to "count"; updates
        // sent before this call are not counted.
        made->listenObject(dl->getFullName(), CString(CDynListObject::kUpdatedEvent), CString("count"));
        return static_cast<UpdateCounter*>(made);
    }
    static Items items(CDynList* dl, int32_t list) { return listItems(dl, list); }
    // Write before lists() when rows are compared straight away; with the list already there,
    // drain() has to follow.
    void writeUser(const CBuffer& bytes)
    {
        CAppData::local()->writeData(CString(userStore.c_str()), bytes, nullptr, CAppData::kTypePresetList);
    }
    // Runs "activate-preset" and returns the requests it sent.
    std::vector<std::string> activate(CDynListPresets* dl, std::initializer_list<std::pair<const char*, int32_t>> args)
    {
        // Drops what was sent earlier, such as the traffic of opening the registry link, so that
        // only this activation's requests are returned.
        clearSent();
        CAttrMap map;
        // Keys left out of `args` stay unset in the map, which lets a case test what a missing
        // list-id or index does.
        for (const auto& [key, value] : args)
            map.get(key).setInt(value);
        EXPECT_OK(dl->runEvent(CString(CDynListPresets::kActivatePresetEvent), map));
        std::vector<std::string> out;
        for (const LoggedMessage& m : sentMessages())
            out.push_back(describeRequest(m));
        return out;
    }
    // Plays the registry's part by calling registryUpdated directly, first for the session names
    // with `current` as the selected row, then for the factory names with no selection. Each of
    // the two calls announces an update, so one session() adds two to an UpdateCounter.
    void session(CDynListPresets* dl, int32_t current)
    {
        CStringArray names, factory;
        // Names with and without a prefix are mixed: "UITS:One" is shown as "One", while "Three"
        // is shown as it is.
        for (const char* n : {"UITS:One", "UITS:Two", "Three"})
            names.add(n);
        for (const char* n : {"v03a:Bright", "Plain"})
            factory.add(n);
        dl->registryUpdated(false, CString("v03a"), names, current);
        dl->registryUpdated(true, CString("v03a"), factory, -1);
    }

    std::string userStore;
};

TEST_F(DynListPresetsTest, BankModeListsTheFixedBanksTheSharedBanksAndTheirPresets)
{
    // Only the text up to the first colon is a prefix, so "a:b:c" must show as "b:c". The empty
    // bank "Other" still gets its row and its list.
    writeRecord(record({{"Mine", {"UITS:Warm", "a:b:c", "Cold"}}, {"Other", {}}}));
    CDynListPresets* dl = lists("dl");
    ASSERT_NE(dl, nullptr);
    session(dl, 1);
    struct Case {
        int32_t list;
        Items shown;
    };
    // A shared bank's list id is its index plus 3: "Mine" is 0 + 3 = 3 and "Other" is 1 + 3 = 4.
    // With two banks, 5 and above are invalid and show one explaining row, whereas negative ids
    // show nothing.
    const Case cases[] = {
        {0, {"Session Bank", "Factory ROM", "Mine", "Other"}},
        {1, {"One", "Two", "Three"}},
        {2, {"Bright", "Plain"}},
        {3, {"Warm", "b:c", "Cold"}},
        {4, {}},
        {5, {"Invalid list identifier 5"}},
        {7, {"Invalid list identifier 7"}},
        {-2, {}},
        {-4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(items(dl, c.list), c.shown) << c.list;
    // hasItem answers true for a row that is disabled, not for a row that exists: row 0 of list 3
    // is there, yet the answer is false.
    EXPECT_TRUE(dl->hasItem(7, 0)) << "the invalid-list item is disabled";
    EXPECT_FALSE(dl->hasItem(3, 0));

    // The sub-lists and the selected row.
    struct Sub {
        int32_t list, item, sub;
    };
    // List -1 is the root and leads to list 0 whatever the item. In list 0 row n opens list n + 1,
    // so row 2, "Mine", opens list 3. Row -1 has to be caught apart, since -1 + 1 would lead back
    // to list 0. Preset rows open nothing.
    for (const Sub s : {Sub{-1, 0, 0}, Sub{-1, 5, 0}, Sub{0, 0, 1}, Sub{0, 2, 3}, Sub{0, 3, 4}, Sub{1, 0, -1},
                        Sub{3, 1, -1}, Sub{-2, 0, -1}, Sub{0, -1, -1}})
        EXPECT_EQ(dl->getSubListId(s.list, s.item), s.sub) << s.list << " " << s.item;
    // Only the session list has a selected row, the one last passed to registryUpdated; other
    // lists answer -1.
    EXPECT_EQ(dl->getCurrentItem(1), 1);
    for (const int32_t list : {-2, 0, 2, 3})
        EXPECT_EQ(dl->getCurrentItem(list), -1) << list;
    session(dl, 2);
    EXPECT_EQ(dl->getCurrentItem(1), 2) << "the next session update moves the row";
}

TEST_F(DynListPresetsTest, WithoutARegistryTheSessionAndFactoryListsStayEmpty)
{
    writeRecord(record({{"Mine", {"a"}}}));
    // The empty value replaces the default registry name, so the list never starts listening.
    CDynListPresets* dl = lists("dl", {{"param-registry", ""}});
    EXPECT_EQ(dl->getListenerId(), CDynListPresets::kNotListening);
    // These names must be ignored while there is no link; lists 1 and 2 are checked for it below.
    session(dl, 0);
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM", "Mine"}));
    EXPECT_EQ(items(dl, 1), Items{});
    EXPECT_EQ(items(dl, 2), Items{});
    EXPECT_EQ(activate(dl, {{"list-id", 1}, {"index", 0}}), Requests{});
    // The preset "a" exists in list 3, but without a registry its activation sends nothing either.
    EXPECT_EQ(activate(dl, {{"list-id", 3}, {"index", 0}}), Requests{});
}

TEST_F(DynListPresetsTest, ActivatingInBankModeSendsTheRequestOfTheChosenList)
{
    // The banks differ in size and in preset names, so a request for the wrong bank or row cannot
    // pass for the right one.
    writeRecord(record({{"A", {"UITS:a0"}}, {"B", {"UITS:b0", "UITS:b1", "UITS:b2"}}}));
    CDynListPresets* dl = lists("dl");
    drain();
    const std::string all = " g-1";
    struct Case {
        std::initializer_list<std::pair<const char*, int32_t>> args;
        Requests sent;
    };
    // Session and factory rows are sent by index, shared presets by their stored name with its
    // prefix: list 4 is bank 4 - 3 = 1, "B", and index 2 there is "UITS:b2". A missing index
    // counts as 0. A missing list-id, the top list, and an index or list out of range send
    // nothing.
    const Case cases[] = {
        {{{"list-id", 1}, {"index", 2}}, {"set-current-program 2"}},
        {{{"list-id", 2}, {"index", 1}}, {"activate-factory-preset 1"}},
        {{{"list-id", 4}, {"index", 2}}, {"activate-preset UITS:b2" + all}},
        {{{"list-id", 3}, {"index", 0}}, {"activate-preset UITS:a0" + all}},
        {{{"list-id", 1}}, {"set-current-program 0"}},
        {{{"list-id", 4}, {"index", 3}}, {}},
        {{{"list-id", 4}, {"index", -1}}, {}},
        {{{"list-id", 5}, {"index", 0}}, {}},
        {{{"list-id", 0}, {"index", 1}}, {}},
        {{{"list-id", -3}, {"index", 0}}, {}},
        {{{"index", 0}}, {}},
    };
    int32_t n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(activate(dl, c.args), c.sent) << "case " << n++;
}

TEST_F(DynListPresetsTest, SingleListModeShowsSharedThenUserPresets)
{
    // Single-list mode takes its shared presets from the first bank only, so "x" of bank "B" must
    // not appear.
    writeRecord(record({{"A", {"UITS:s0", "s1", "UITS:s2"}}, {"B", {"x"}}}));
    writeUser(record({{"U", {"UITS:u0", "u1"}}}));
    CDynListPresets* dl = lists("dl", {{"is-show-banks", "false"}, {"store-name-user", userStore.c_str()}});
    EXPECT_EQ(items(dl, 0), (Items{"s0", "s1", "s2", CDynListPresets::kSeparatorItem, "u0", "u1"}));
    for (const int32_t list : {1, 2, 3, -2})
        EXPECT_EQ(items(dl, list), Items{}) << list;
    EXPECT_EQ(dl->getSubListId(-1, 0), 0);
    EXPECT_EQ(dl->getSubListId(0, 1), -1);
    EXPECT_EQ(dl->getCurrentItem(1), -1);

    struct Case {
        int32_t index;
        Requests sent;
    };
    // Rows count through both parts: 0 to 2 are shared, 3 is the separator, and user presets start
    // at 4. Row 5 is therefore user preset 5 - 3 - 1 = 1, "u1". The list-id of 7 is ignored in
    // this mode, though it would be invalid with banks shown.
    for (const Case& c : {Case{0, {"activate-preset UITS:s0 g-1"}}, Case{2, {"activate-preset UITS:s2 g-1"}},
                          Case{3, {}}, Case{4, {"activate-preset UITS:u0 g-1"}}, Case{5, {"activate-preset u1 g-1"}},
                          Case{6, {}}, Case{-1, {}}})
        EXPECT_EQ(activate(dl, {{"list-id", 7}, {"index", c.index}}), c.sent) << c.index;

    // A user bank without presets: no separator.
    writeUser(record({{"U", {}}}));
    drain();
    EXPECT_EQ(items(dl, 0), (Items{"s0", "s1", "s2"}));
    // No shared bank: nothing at all.
    writeRecord(record({}));
    drain();
    EXPECT_EQ(items(dl, 0), Items{});
    EXPECT_EQ(activate(dl, {{"index", 0}}), Requests{});
}

TEST_F(DynListPresetsTest, TheUserRecordIsReadOnlyInSingleListMode)
{
    writeRecord(record({{"A", {"s0"}}}));
    writeUser(record({{"U", {"u0"}}}));
    // The user record is named here, but bank mode must leave it unread.
    CDynListPresets* banks = lists("banks", {{"store-name-user", userStore.c_str()}});
    EXPECT_EQ(banks->getUserBanks().count(), 0);
    CDynListPresets* single = lists("single", {{"is-show-banks", "false"}});
    // Without user presets there is no separator after the shared ones.
    EXPECT_EQ(items(single, 0), Items{"s0"}) << "no user record named";
}

TEST_F(DynListPresetsTest, IncompatiblePresetsAreMarkedOnlyWithTheCheckOn)
{
    const CBuffer bytes = routedBankRecord();
    writeRecord(bytes);
    writeUser(bytes);

    struct Case {
        const char* name;
        Attrs attrs;
        int32_t list;
        Items shown;
        bool marked;
    };
    // The same record is written as shared and user banks. "Wide" is marked only when the check is
    // on and is-mid-side is not set; a mark means both the "(n/a) " text and a disabled row.
    const Case cases[] = {
        {"off", {}, 3, {"Plain", "Wide"}, false},
        {"on", {{"is-check-routing-compatibility", "true"}}, 3, {"Plain", "(n/a) Wide"}, true},
        {"mid-side", {{"is-check-routing-compatibility", "true"}, {"is-mid-side", "true"}}, 3, {"Plain", "Wide"},
         false},
        {"single",
         {{"is-check-routing-compatibility", "true"}, {"is-show-banks", "false"}, {"store-name-user", userStore.c_str()}},
         0,
         {"Plain", "(n/a) Wide", CDynListPresets::kSeparatorItem, "Plain", "(n/a) Wide"},
         true},
    };
    for (const Case& c : cases) {
        CDynListPresets* dl = lists(c.name, c.attrs);
        session(dl, 0);
        EXPECT_EQ(items(dl, c.list), c.shown) << c.name;
        EXPECT_EQ(dl->hasItem(c.list, 1), c.marked) << c.name;
        EXPECT_FALSE(dl->hasItem(c.list, 0)) << c.name;
        if (c.list == 0 && c.marked) {
            // Two shared rows and the separator come first, so the user's "Wide", index 1 of its
            // bank, is row 2 + 1 + 1 = 4, and "Plain" is row 3.
            EXPECT_TRUE(dl->hasItem(0, 4)) << "the user preset's own index";
            EXPECT_FALSE(dl->hasItem(0, 3));
        }
        // Never on session and factory names.
        EXPECT_EQ(items(dl, 1).size(), c.list == 0 ? 0u : 3u) << c.name;
        // Row 1 is where "Wide" stands in the bank lists, so a mark applied by row without regard
        // to the list would show here.
        EXPECT_FALSE(dl->hasItem(1, 1)) << c.name;
    }
}

TEST_F(DynListPresetsTest, RecordChangesAreAnnouncedOnceAndDamageKeepsTheBanks)
{
    CDynListPresets* dl = lists("dl");
    drain(); // the registry's first session and factory updates
    // Created after the drain, so the count starts from zero with the registry's first updates
    // already past.
    UpdateCounter* updates = counter(dl);
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM"})) << "a missing record: no banks";

    writeRecord(record({{"A", {"x"}}, {"B", {}}}));
    EXPECT_EQ(updates->count, 0) << "not inside the writer's call";
    drain();
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM", "A", "B"}));

    // A record whose second bank cannot be read: the banks stay, logged,
    // nothing announced.
    CBuffer damaged = record({{"C", {"y"}}, {"D", {"z"}}});
    // Cutting the last three bytes harms only the end, in bank "D". Bank "C" could still be read,
    // but the lists must not show part of a record.
    damaged.setSize(damaged.size() - 3);
    {
        // The capture spans the drain too, because the record is read there and not in the write.
        LogCapture log;
        writeRecord(damaged);
        drain();
        EXPECT_FALSE(log.texts.empty());
    }
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM", "A", "B"}));

    // A write by a preset manager reaches the lists through their bridge.
    CPresetManager* pm = manager("pm");
    pm->getSharedBanks().addBank()->name = "New";
    pm->storeSharedBanks();
    drain();
    EXPECT_EQ(updates->count, 2);
    // (The manager could not read the damaged record, so it wrote its one
    // new bank over it, once the store had kept the record aside.)
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM", "New"}));
    // Exactly one record was set aside in this test: the damaged one that the manager's write
    // replaced.
    EXPECT_EQ(CAppData::local()->takeKeptAside().size(), 1u);

    writeRecord(record({}));
    drain();
    EXPECT_EQ(updates->count, 3) << "a record of no banks empties and announces";
    EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM"}));

    // Registry updates announce too.
    session(dl, 0);
    // Three record changes and the two registry calls of session() make 3 + 2 = 5.
    EXPECT_EQ(updates->count, 5);
}

// One bank "Long" of presets too long, together, to be decoded on the GUI
// thread (CSharedBankRecord::kDecodeHereBytes); `presets` their count.
CBuffer longRecord(int32_t& presets)
{
    const std::vector<uint8_t> value(64 * 1024, 7);
    // The division rounds down, and the one added brings the values alone past the limit even when
    // it divides evenly: a limit of 1 MiB, say, would give 16 + 1 = 17 presets of 64 KiB.
    presets = int32_t(CSharedBankRecord::kDecodeHereBytes / value.size()) + 1;
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = "Long";
    for (int32_t i = 0; i < presets; ++i) {
        CAudioPreset* preset = bank->addPreset();
        preset->name = CString(("UITS:p" + std::to_string(i)).c_str());
        CAudioPresetValues::CBuilder values;
        values.append(CString("gain"), value.data(), uint32_t(value.size()));
        values.finish(preset->values);
    }
    CWriteSeqBuffer out;
    EXPECT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

TEST_F(DynListPresetsTest, ALongRecordIsReadAndDecodedOnTheLibraryWorkerAndShownWhenReady)
{
    int32_t presets = 0;
    const CBuffer bytes = longRecord(presets);
    // Checks the written size, which is what the limit applies to, so that a more compact format
    // could not turn this into a test of the short path unnoticed.
    ASSERT_GT(bytes.size(), CSharedBankRecord::kDecodeHereBytes);
    struct Case {
        const char* name;
        bool writtenHere; // else another process wrote the file, never read here
    };
    const Case cases[] = {{"file", false}, {"written", true}};
    for (const Case& c : cases) {
        // Each case has a record name of its own, so nothing the store holds from the first case
        // can serve the second.
        storeName = std::string("banks-long-") + c.name;
        if (c.writtenHere) {
            writeRecord(bytes);
        } else {
            // Written under another name and then copied on disk, the record is one this process's
            // store has neither written nor read under storeName. The copy throws if the target
            // file already exists.
            const std::string scratch = storeName + "-elsewhere";
            CAppData::local()->writeData(CString(scratch.c_str()), bytes, nullptr, CAppData::kTypePresetList);
            const std::string folder = CAppData::local()->getPrimaryFolder().toStdString();
            std::filesystem::copy_file(folder + scratch, folder + storeName);
        }
        CDynListPresets* dl = lists(c.name);
        ASSERT_NE(dl, nullptr);
        // The opening goes on without the banks: nothing read or decoded on
        // this thread.
        EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM"})) << c.name;
        // Covers the worker's read and decode as well as the delivery of the result to the list.
        drain();
        EXPECT_EQ(items(dl, 0), (Items{"Session Bank", "Factory ROM", "Long"})) << c.name;
        EXPECT_EQ(int32_t(items(dl, 3).size()), presets) << c.name;
    }
}

TEST_F(DynListPresetsTest, TheRegistryLinkIsOpenedAndClosedOnce)
{
    // Cleared before the list is created, so that the messages counted below span the whole life
    // of the link.
    clearSent();
    CDynListPresets* dl = lists("dl");
    ASSERT_NE(dl->getListenerId(), CDynListPresets::kNotListening);
    drain();
    CStringArray programs;
    int32_t current = -1;
    // The expected names and row come from the registry itself, so the test does not depend on a
    // fixed program list.
    master->getProgramNames(false, programs, current);
    // With no programs the size comparison below would also pass for a list that was never filled.
    ASSERT_GT(programs.count(), 0);
    EXPECT_EQ(items(dl, 1).size(), size_t(programs.count()));
    EXPECT_EQ(dl->getCurrentItem(1), current);
    dl->uninit();
    // The second call must find the link already closed and send no further unlisten-registry.
    dl->uninit();
    int32_t unlistens = 0;
    for (const std::string& name : sent())
        unlistens += name == "unlisten-registry" ? 1 : 0;
    EXPECT_EQ(unlistens, 1);
}

TEST_F(DynListPresetsTest, BothEventsAreBound)
{
    CDynListPresets* dl = lists("dl");
    for (const char* event : {CDynListPresets::kActivatePresetEvent, CDynListPresets::kSharedBanksUpdateEvent}) {
        // With an empty map activate-preset has no list or row to act on, and it must still return
        // without an error.
        CAttrMap none;
        EXPECT_OK(dl->runEvent(CString(event), none)) << event;
    }
}

} // namespace
} // namespace zel::test
