// Record files that are there and cannot be opened or read (no permission,
// a disk error, a folder in a file's place): only a missing file is absent.
// Such a file is never replaced, whatever writes it; the change is refused,
// the user hears of the file once, and the folder's other records go on.
// A damaged file is told of at the first read, before any change.

#include "AppDataFixture.h"

#include "support/UnprivilegedRun.h"
#include "support/sys/FailingSystemCalls.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace zel::test::appdata::unreadable {
namespace {

using Call = CFailingSystemCall::Call;
using Match = CFailingSystemCall::Match;
constexpr uint32_t kList = CAppData::kTypePresetList;
constexpr uint32_t kPreset = CAppData::kTypePreset;

// How a change reaches the store: a whole write (settings, places, palette
// cache, remembered folders, the audio side's records) or an update (banks,
// the default preset, the manager's selection).
enum class Change { Write, WriteString, Update };

const char* changeName(Change change)
{
    switch (change) {
    case Change::Write: return "write";
    case Change::WriteString: return "write string";
    case Change::Update: return "update";
    }
    return "?";
}

class RecordUnreadable : public AppData {
protected:
    std::string recordPath(const std::string& name) const { return localFolder() + name; }
    // Names in the record folder that start with `prefix`, sorted.
    std::vector<std::string> namesStartingWith(const std::string& prefix) const
    {
        return appdata::namesStartingWith(localFolder(), prefix);
    }
    // Makes a change of `name`; the store's error for an update, else null.
    static CError* change(CAppData& store, Change how, const std::string& name, uint32_t type,
                          const std::string& value)
    {
        const CString record = CString::fromUtf8(name);
        switch (how) {
        case Change::Write:
            store.writeData(record, bytes(value), nullptr, type);
            return nullptr;
        case Change::WriteString:
            CAppData::writeString(&store, record, CString::fromUtf8(value), nullptr);
            return nullptr;
        case Change::Update:
            return store.updateData(record, type, nullptr, setting(value));
        }
        return nullptr;
    }
    // The record files the store listed as not read, taken.
    static std::vector<std::string> takeUnreadable(CAppData& store, CError::Kind kind)
    {
        std::vector<std::string> paths;
        for (const CAppData::CUnreadable& u : store.takeUnreadable()) {
            EXPECT_EQ(int(u.kind), int(kind)) << str(u.record);
            EXPECT_FALSE(u.details.isEmpty()) << str(u.record);
            paths.push_back(str(u.record));
        }
        return paths;
    }
    // A change of an unreadable record: refused, nobody told of a change,
    // and the store's other record changes as usual.
    void expectRefused(CAppData& store, Change how, const std::string& name, uint32_t type)
    {
        Heard heard;
        CAppData::addListener(&heard, &store, CString::fromUtf8(name));
        CError* err = change(store, how, name, type, "replacement");
        if (how == Change::Update) {
            ASSERT_NE(err, nullptr) << "an update of a record that cannot be read reported success";
            EXPECT_EQ(int(err->kind), int(CError::Kind::Unreadable));
            EXPECT_EQ(str(err->subject), recordPath(name));
            CError::release(err);
        }
        EXPECT_EQ(heard.calls, 0) << "a refused change was announced";
        CUpdateNotifier::addListener(&heard, nullptr, 0);
        EXPECT_EQ(readRecord(store, name.c_str(), type), "") << "the refused content holds in the process";

        ASSERT_OK(change(store, Change::Update, "other", kDat, "other's change"));
        EXPECT_EQ(readFile(recordPath("other")), blockOf(kDat, "other's change"));
    }
};

// The ways a file that is there cannot be read, as root meets them too:
// an open or a read that the system refuses, a folder in the file's place.
// Each is met first by a read (said then, once), then by a change of each
// kind (refused, not said again); once the file reads again, it is changed.
TEST_F(RecordUnreadable, ARecordThatCannotBeReadIsNeverReplaced)
{
    const struct {
        const char* what;
        std::optional<Call> call;
        int errnoValue;
    } rows[] = {
        {"no permission to open it", Call::Open, EACCES},
        {"a disk error when it is read", Call::Read, EIO},
        {"a folder in its place", std::nullopt, 0},
    };
    const struct {
        Change how;
        uint32_t type;
    } changes[] = {{Change::Write, kDat}, {Change::WriteString, kStr}, {Change::Update, kList},
                   {Change::Update, kPreset}};
    for (const auto& r : rows) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(r.what) + ", " + changeName(c.how));
            const std::string name = "rec-" + std::to_string(&r - rows) + "-" + std::to_string(&c - changes);
            const std::string value = c.type == kStr ? streamString("kept") : "kept";
            const bool isFolder = !r.call.has_value();
            std::string before;
            if (isFolder) {
                writeFile(recordPath(name) + "/inside", "a folder's file");
            } else {
                before = blockOf(c.type, value);
                writeFile(recordPath(name), before);
            }
            auto store = makeLocal();
            {
                std::optional<CFailingSystemCall> failing;
                if (r.call)
                    failing.emplace(*r.call, r.errnoValue, "/" + name, Match::EndsWith);
                EXPECT_EQ(readRecord(*store, name.c_str(), c.type), "");
                EXPECT_TRUE(CAppData::hasNotices());
                EXPECT_EQ(takeUnreadable(*store, CError::Kind::Unreadable), std::vector<std::string>{recordPath(name)})
                        << "the first read does not say that the file cannot be read";
                EXPECT_FALSE(CAppData::hasNotices());
                expectRefused(*store, c.how, name, c.type);
                // Said once: a second change, refused too, says nothing more.
                expectRefused(*store, c.how, name, c.type);
                EXPECT_TRUE(store->takeUnreadable().empty()) << "said twice";
            }
            // Looked at with the system's calls as they are.
            if (isFolder)
                EXPECT_TRUE(std::filesystem::is_directory(recordPath(name))) << "the folder was replaced";
            else
                EXPECT_EQ(readFile(recordPath(name)), before) << "the record's file was replaced";
            EXPECT_TRUE(namesStartingWith(name + CAppData::kDamagedInfix).empty()) << "a copy of what cannot be read";
            if (isFolder)
                continue;
            // Readable again: it reads, and the next change replaces it.
            EXPECT_EQ(readRecord(*store, name.c_str(), c.type, /*reload=*/true), value);
            ASSERT_OK(change(*store, c.how, name, c.type, "after"));
            const std::string after = c.type == kStr ? streamString("after") : "after";
            EXPECT_EQ(readFile(recordPath(name)), blockOf(c.type, after));
            EXPECT_TRUE(store->takeUnreadable().empty());
            EXPECT_TRUE(store->takeKeptAside().empty());
        }
    }
}

// A write that meets the file first (no read before it) is refused and said
// once too; so is a file the system hides behind a folder it cannot enter.
TEST_F(RecordUnreadable, AWriteThatMeetsItFirstIsRefusedAndSaidOnce)
{
    const std::string before = blockOf(kDat, "kept");
    writeFile(recordPath("places"), before);
    auto store = makeLocal();
    {
        CFailingSystemCall failing(Call::Open, EIO, "/places", Match::EndsWith);
        for (int i = 0; i < 3; ++i)
            store->writeData(CString("places"), bytes("moved"), nullptr, kDat);
    }
    EXPECT_EQ(readFile(recordPath("places")), before);
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Unreadable), std::vector<std::string>{recordPath("places")});
    // Unreadable, then readable, then unreadable again: said again.
    EXPECT_EQ(readRecord(*store, "places", kDat, /*reload=*/true), "kept");
    {
        CFailingSystemCall failing(Call::Open, EACCES, "/places", Match::EndsWith);
        store->writeData(CString("places"), bytes("moved"), nullptr, kDat);
    }
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Unreadable), std::vector<std::string>{recordPath("places")});
    EXPECT_EQ(readFile(recordPath("places")), before);
}

// A record file the user cannot read for want of permission (a copy made by
// another account, a restore), as its own user meets it: run as an
// unprivileged user, also when the suite runs as root.
TEST_F(RecordUnreadable, AFileWithoutReadPermissionIsNeverReplaced)
{
    ZEL_RUN_UNPRIVILEGED();
    const std::string before = blockOf(kList, "two banks");
    writeFile(recordPath("banks"), before);
    ::chmod(recordPath("banks").c_str(), 0);
    auto store = makeLocal();
    EXPECT_EQ(readRecord(*store, "banks", kList), "");
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Unreadable), std::vector<std::string>{recordPath("banks")});
    CError* err = store->updateData(CString("banks"), kList, nullptr, setting("one new bank"));
    ASSERT_NE(err, nullptr) << "the update replaced a record it could not read";
    EXPECT_EQ(int(err->kind), int(CError::Kind::Unreadable));
    EXPECT_NE(str(err->message()).find("(error 13)"), std::string::npos) << str(err->message());
    CError::release(err);
    store->writeData(CString("banks"), bytes("one new bank"), nullptr, kList);
    ::chmod(recordPath("banks").c_str(), 0600);
    EXPECT_EQ(readFile(recordPath("banks")), before);
    EXPECT_TRUE(namesStartingWith("banks.").empty() || namesStartingWith("banks.") ==
                                                                std::vector<std::string>{"banks.lock"});
    EXPECT_TRUE(store->takeUnreadable().empty());
    ASSERT_OK(store->updateData(CString("other"), kDat, nullptr, setting("fine")));
    EXPECT_EQ(readRecord(*store, "banks", kList, /*reload=*/true), "two banks");
}

// A damaged file is said at the first read, once, before any change; after
// a change replaced it (keeping it aside) and it was damaged again, it is
// said again.
TEST_F(RecordUnreadable, ADamagedRecordIsSaidAtTheFirstRead)
{
    const std::string damaged = blockOf(kList, "two banks").substr(0, 20);
    writeFile(recordPath("banks"), damaged);
    auto store = makeLocal();
    EXPECT_EQ(readRecord(*store, "banks", kList), "");
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Damaged), std::vector<std::string>{recordPath("banks")});
    EXPECT_EQ(readRecord(*store, "banks", kList, /*reload=*/true), "");
    EXPECT_TRUE(store->takeUnreadable().empty()) << "said twice";
    ASSERT_OK(store->updateData(CString("banks"), kList, nullptr, setting("new")));
    EXPECT_EQ(store->takeKeptAside().size(), 1u);
    writeFile(recordPath("banks"), damaged);
    EXPECT_EQ(readRecord(*store, "banks", kList, /*reload=*/true), "new") << "the cached record holds";
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Damaged), std::vector<std::string>{recordPath("banks")});
}

// A damaged file met first by an update (a store's worker): while its read
// has met the damage and its write has not yet kept the file aside, nothing
// is there to tell (an editor's tick then would say the damage alone, and
// the copy in a second message); after it, the damage and the copy come
// together, each once.
TEST_F(RecordUnreadable, ADamagedRecordAnUpdateMeetsIsSaidWithItsCopy)
{
    writeFile(recordPath("banks"), blockOf(kList, "two banks").substr(0, 20));
    auto store = makeLocal();
    bool toldMidway = true;
    const auto edit = [&](CBuffer& content, bool& changed) -> CError* {
        toldMidway = CAppData::hasNotices();
        content = bytes("new");
        changed = true;
        return nullptr;
    };
    ASSERT_OK(store->updateData(CString("banks"), kList, nullptr, edit));
    EXPECT_FALSE(toldMidway) << "the damage was there to tell before the copy was kept";
    EXPECT_TRUE(CAppData::hasNotices());
    EXPECT_EQ(takeUnreadable(*store, CError::Kind::Damaged), std::vector<std::string>{recordPath("banks")});
    EXPECT_EQ(store->takeKeptAside().size(), 1u);
    EXPECT_FALSE(CAppData::hasNotices()) << "a notice counted twice";
}

} // namespace
} // namespace zel::test::appdata::unreadable
