// Records that several processes change on one settings folder: each
// process is a store of its own here (its own record cache) over the same
// folder. A change is made on the record as the folder holds it, under the
// record's lock; a change made elsewhere reaches the listeners when looked
// for.

#include "AppDataFixture.h"

#include "Core/CRecordLock.h"

#include <unistd.h>

namespace zel::test::appdata {
namespace {

constexpr uint32_t kList = CAppData::kTypePresetList;

// An edit that appends `more` to the record's text.
CAppData::CRecordEdit appending(const std::string& more)
{
    return [more](CBuffer& content, bool& changed) -> CError* {
        content.append(more.data(), uint32_t(more.size()));
        changed = true;
        return nullptr;
    };
}

class AppDataShared : public AppData {
protected:
    std::string recordPath(const char* name) const { return localFolder() + name; }
};

TEST_F(AppDataShared, AnUpdateIsMadeOnWhatAnotherProcessWroteSinceTheCachedRead)
{
    auto first = makeLocal();
    auto second = makeLocal();
    ASSERT_OK(first->updateData(CString("list"), kList, nullptr, appending("a")));
    EXPECT_EQ(readRecord(*second, "list", kList), "a");
    ASSERT_OK(second->updateData(CString("list"), kList, nullptr, appending("b")));
    // `first` still caches "a"; its change goes onto "ab".
    EXPECT_EQ(readRecord(*first, "list", kList), "a");
    Heard heard;
    CAppData::addListener(&heard, first.get(), CString("list"));
    int sender = 0;
    ASSERT_OK(first->updateData(CString("list"), kList, &sender, appending("c")));
    EXPECT_EQ(readRecord(*first, "list", kList), "abc");
    EXPECT_EQ(readFile(recordPath("list")), blockOf(kList, "abc"));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.sender, &sender);
    CUpdateNotifier::addListener(&heard, nullptr, 0);

    // An edit that changes nothing writes nothing and tells nobody.
    Heard quiet;
    CAppData::addListener(&quiet, second.get(), CString("list"));
    ASSERT_OK(second->updateData(CString("list"), kList, nullptr, [](CBuffer& content, bool& changed) -> CError* {
        EXPECT_EQ(text(content), "abc") << "the edit sees the record as the folder holds it";
        changed = false;
        return nullptr;
    }));
    EXPECT_EQ(quiet.calls, 1) << "only the change found on the way: its cache held \"ab\"";
    CUpdateNotifier::addListener(&quiet, nullptr, 0);
}

// A writer that holds the record's lock keeps every other one out: the
// update waits, then fails with an error and changes nothing; a whole write
// fails like a file that cannot be written (logged, kept in the process,
// tried again by the next write).
TEST_F(AppDataShared, WhileAnotherWriterHoldsTheLockNothingIsWritten)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("a")));
    CAppData::writeString(store.get(), CString("winpos"), CString("1 2"), nullptr);
    const std::string listBefore = readFile(recordPath("list"));
    const std::string winposBefore = readFile(recordPath("winpos"));
    store->setLockTimeoutMs(20);
    Heard heard;
    CAppData::addListener(&heard, store.get(), CString("list"));
    {
        CRecordLock other;
        ASSERT_OK(other.acquire(CString::fromUtf8(recordPath("list"))));
        CRecordLock otherWinpos;
        ASSERT_OK(otherWinpos.acquire(CString::fromUtf8(recordPath("winpos"))));
        EXPECT_ERROR(store->updateData(CString("list"), kList, nullptr, appending("b")),
                     "The settings record '" + recordPath("list") + "' stayed locked by another writer for 20 ms.");
        EXPECT_EQ(heard.calls, 0);
        EXPECT_EQ(readRecord(*store, "list", kList), "a");
        EXPECT_EQ(readFile(recordPath("list")), listBefore);

        CAppData::writeString(store.get(), CString("winpos"), CString("3 4"), nullptr);
        EXPECT_FALSE(log.texts.empty());
        EXPECT_EQ(readFile(recordPath("winpos")), winposBefore);
        EXPECT_EQ(CAppData::readString(store.get(), CString("winpos"), CString()), "3 4");
        log.texts.clear();
    }
    CAppData::writeString(store.get(), CString("winpos"), CString("5 6"), nullptr);
    EXPECT_EQ(readFile(recordPath("winpos")), blockOf(kStr, streamString("5 6")));
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("b")));
    EXPECT_EQ(readFile(recordPath("list")), blockOf(kList, "ab"));
    CUpdateNotifier::addListener(&heard, nullptr, 0);
}

// The look for changes made elsewhere: what each step makes it find.
TEST_F(AppDataShared, ReloadIfChangedFindsOnlyContentWrittenElsewhere)
{
    auto mine = makeLocal();
    auto other = makeLocal();
    Heard heard;
    CAppData::addListener(&heard, mine.get(), CString("list"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool found;
        const char* content;
    } steps[] = {
        {"nothing there", [] {}, false, ""},
        {"the other process writes it", [&] { ASSERT_OK(other->updateData(CString("list"), kList, nullptr, appending("a"))); }, true, "a"},
        {"nothing new", [] {}, false, "a"},
        {"this process writes it", [&] { ASSERT_OK(mine->updateData(CString("list"), kList, nullptr, appending("b"))); }, false, "ab"},
        {"the other process writes it again", [&] { ASSERT_OK(other->updateData(CString("list"), kList, nullptr, appending("c"))); }, true, "abc"},
        {"the same bytes written again", [&] { other->writeData(CString("list"), bytes("abc"), nullptr, kList); }, false, "abc"},
        {"the file goes", [&] { ::unlink(recordPath("list").c_str()); }, false, "abc"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        heard.calls = 0;
        EXPECT_EQ(mine->reloadIfChanged(CString("list"), kList), step.found);
        EXPECT_EQ(heard.calls, step.found ? 1 : 0);
        if (step.found) {
            EXPECT_EQ(heard.sender, nullptr);
        }
        EXPECT_EQ(readRecord(*mine, "list", kList), step.content);
    }
    CUpdateNotifier::addListener(&heard, nullptr, 0);
}

// Two processes writing the editor's records by turns, each record its own
// key: every last value of either survives.
TEST_F(AppDataShared, TwoWritersOnDifferentRecordsBothSurvive)
{
    auto first = makeLocal();
    auto second = makeLocal();
    struct Row {
        const char* record;
        uint32_t type;
        const char* byFirst;
        const char* bySecond;
    } rows[] = {
        {"winpos-plugin-preset-manager", kStr, "10 20", "30 40"},
        {"winpos-uicolor-presets", kStr, "1 1", "2 2"},
        {"ui-shadows", kStr, "on", "off"},
        {"preset-manager-selection", kStr, "2 0", "3 1"},
        {"default-preset", CAppData::kTypePreset, "preset of first", "preset of second"},
        {"shared-banks", kList, "banks of first", "banks of second"},
        {"uicolor-banks", kList, "schemes of first", "schemes of second"},
    };
    // Row i is written by the first writer when i is even, else by the
    // second, each after reading every record into its cache.
    for (size_t i = 0; i < std::size(rows); ++i) {
        CAppData& writer = i % 2 == 0 ? *first : *second;
        const Row& row = rows[i];
        for (const Row& each : rows)
            readRecord(writer, each.record, each.type);
        const std::string value = i % 2 == 0 ? row.byFirst : row.bySecond;
        if (row.type == kList)
            ASSERT_OK(writer.updateData(CString(row.record), row.type, nullptr, [&](CBuffer& content, bool& changed) -> CError* {
                content = bytes(value);
                changed = true;
                return nullptr;
            }));
        else
            writer.writeData(CString(row.record), bytes(value), nullptr, row.type);
    }
    auto reader = makeLocal();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].record);
        EXPECT_EQ(readRecord(*reader, rows[i].record, rows[i].type), i % 2 == 0 ? rows[i].byFirst : rows[i].bySecond);
    }
    EXPECT_TRUE(log.texts.empty());
}

} // namespace
} // namespace zel::test::appdata
