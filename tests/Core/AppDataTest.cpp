#include "AppDataFixture.h"

#include "Core/CFileReader.h"
#include "support/sys/FailingSystemCalls.h"

#include <cerrno>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zel {
namespace {

using namespace test::appdata;

TEST_F(AppData, StoresBuildTheirFoldersAndDefaultNamesFromTheIdentity)
{
    CAppDataGlobal global("Kestrelin", "Audio Plug-Ins");
    CAppDataGroup group("Kestrelin", "Audio Plug-Ins");
    CAppDataLocal local("Kestrelin", "Audio Plug-Ins", "ZDR-330");
    EXPECT_EQ(global.getRelativePath(), "Kestrelin/");
    EXPECT_EQ(group.getRelativePath(), "Kestrelin/Audio Plug-Ins/");
    EXPECT_EQ(local.getRelativePath(), "Kestrelin/Audio Plug-Ins/ZDR-330/");
    EXPECT_EQ(global.getDefaultPrefix(), "AppDataGlobal_");
    EXPECT_EQ(group.getDefaultPrefix(), "AppDataGroup_");
    EXPECT_EQ(local.getDefaultPrefix(), "AppDataLocal_");
    EXPECT_EQ(CAppData::kTypeString, 0x72747364u);

    // The process-wide stores come and go with the start-up's pair.
    const bool wasStarted = CAppData::local() != nullptr;
    CAppData::shutdown();
    EXPECT_EQ(CAppData::global(), nullptr);
    EXPECT_EQ(CAppData::local(), nullptr);
    CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
    ASSERT_NE(CAppData::group(), nullptr);
    EXPECT_EQ(CAppData::group()->getRelativePath(), "Kestrelin/Audio Plug-Ins/");
    EXPECT_EQ(CAppData::local()->getDefaultPrefix(), "AppDataLocal_");
    if (!wasStarted)
        CAppData::shutdown();
}

TEST_F(AppData, WriteCreatesTheRecordFileHoldingOneBlock)
{
    auto store = makeLocal();
    EXPECT_EQ(store->getRecordId(CString("first")), 1u);
    EXPECT_EQ(store->getRecordId(CString("second")), 2u);
    EXPECT_EQ(store->getRecordId(CString("first")), 1u);
    EXPECT_FALSE(CSystem::isFolderExisting(CString::fromUtf8(localFolder())));

    CAppData::writeString(store.get(), CString("ui-shadows"), CString("on"), nullptr);
    const std::string path = localFolder() + "ui-shadows";
    EXPECT_EQ(readFile(path), blockOf(kStr, streamString("on")));
    EXPECT_TRUE(store->isWritable());
    // The temporary file of the rewrite is gone; the writers' lock file
    // stays beside the record, holding only the last writer's progress mark
    // (its process and count, after the 8 bytes the waiting line locks).
    CSystem::CFileMap files;
    ASSERT_OK(
        CSystem::collectFiles(CString::fromUtf8(localFolder()), false, false, files, CStringArray(), CStringArray()));
    EXPECT_EQ(files.count(), 2u);
    const std::string lockFile = readFile(path + ".lock");
    ASSERT_EQ(lockFile.size(), 24u);
    EXPECT_EQ(lockFile.substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(lockFile.substr(16), std::string("\x01\0\0\0\0\0\0\0", 8)) << "one mark: the write's";

    // Another store (another process, say) reads it from the file.
    auto fresh = makeLocal();
    EXPECT_EQ(CAppData::readString(fresh.get(), CString("ui-shadows"), CString("off")), "on");
    CAppData::writeString(store.get(), CString("ui-shadows"), CString("off"), nullptr);
    EXPECT_EQ(CAppData::readString(fresh.get(), CString("ui-shadows"), CString()), "on"); // cached
    CBuffer out;
    fresh->readData(CString("ui-shadows"), out, kStr, true);
    EXPECT_EQ(text(out), streamString("off"));
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(AppData, ReadsFollowTypesDefaultsAndTheCache)
{
    auto store = makeLocal();
    // Nowhere and no default.
    EXPECT_EQ(readRecord(*store, "absent", kStr), "");
    EXPECT_EQ(CAppData::readString(store.get(), CString("absent"), CString("dflt")), "dflt");

    store->writeData(CString("blob"), bytes("payload"), nullptr, kDat);
    EXPECT_EQ(readRecord(*store, "blob", kDat), "payload");
    EXPECT_EQ(readRecord(*store, "blob", kStr), ""); // cached with another type

    // With the file gone a reload keeps the cached record, but only for its
    // own type.
    ASSERT_TRUE(CSystem::removeFile(CString::fromUtf8(localFolder() + "blob")));
    EXPECT_EQ(readRecord(*store, "blob", kDat, true), "payload");
    EXPECT_EQ(readRecord(*store, "blob", kStr, true), "");

    // An empty record reads as the default; a damaged string as nothing.
    store->writeData(CString("empty"), CBuffer(), nullptr, kStr);
    EXPECT_EQ(CAppData::readString(store.get(), CString("empty"), CString("dflt")), "dflt");
    store->writeData(CString("torn"), bytes(std::string("\xff\xff\xff\xff", 4) + "ab"), nullptr, kStr);
    EXPECT_EQ(CAppData::readString(store.get(), CString("torn"), CString("dflt")), "");
    log.texts.clear();
}

TEST_F(AppData, DamagedRecordsFallBackToTheNextSourceAndTheDefault)
{
    const std::string builtIn = blockOf(kStr, streamString("default"));
    const std::string good = blockOf(kStr, streamString("a stored text"));
    std::string hugeSize = good.substr(0, 12);
    // Unpacked size 0xFFFFFFF0 with a matching check value: the reader must
    // refuse it before sizing memory from it.
    const uint8_t sizeBytes[4] = {0xF0, 0xFF, 0xFF, 0xFF};
    uint32_t a = 1, b = 0;
    for (uint8_t c : sizeBytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    for (int i = 0; i < 4; ++i) {
        hugeSize[size_t(4 + i)] = char(sizeBytes[i]);
        hugeSize[size_t(8 + i)] = char(uint8_t(adler >> (8 * i)));
    }
    hugeSize += good.substr(12);

    const struct {
        const char* what;
        std::string file;
    } damaged[] = {
        {"garbage", "not a block at all"},
        {"empty file", ""},
        {"other type", blockOf(kDat, streamString("x"))},
        {"cut short", good.substr(0, 14)},
        {"bad check value", good.substr(0, 8) + "\x01\x02\x03\x04" + good.substr(12)},
        {"huge declared size", hugeSize},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("rec-") + std::to_string(&c - damaged);
        registerBuiltIn("AppDataLocal_" + name, builtIn);
        writeFile(localFolder() + name, c.file);
        auto store = makeLocal();
        log.texts.clear();
        EXPECT_EQ(CAppData::readString(store.get(), CString::fromUtf8(name), CString("caller")), "default");
        EXPECT_FALSE(log.texts.empty()); // the damaged file is reported
    }
}

TEST_F(AppData, BuiltInDefaultsComeOnlyFromTheDirectory)
{
    // A file named like a default in the working folder is never read.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof(saved)), nullptr);
    const std::string work = prefs + vendor + "-work";
    CSystem::makeFolders(CString::fromUtf8(work));
    ASSERT_EQ(::chdir(work.c_str()), 0);
    writeFile(work + "/AppDataLocal_planted", blockOf(kStr, streamString("planted")));
    auto store = makeLocal();
    EXPECT_EQ(CAppData::readString(store.get(), CString("planted"), CString("dflt")), "dflt");
    ASSERT_EQ(::chdir(saved), 0);

    registerBuiltIn("AppDataLocal_shipped", blockOf(kStr, streamString("shipped")));
    EXPECT_EQ(CAppData::readString(store.get(), CString("shipped"), CString("dflt")), "shipped");
    // A default read is cached but writes no file.
    EXPECT_FALSE(CSystem::isFileExisting(CString::fromUtf8(localFolder() + "shipped")));
}

TEST_F(AppData, RecordNamesThatLeaveTheFolderAreRefused)
{
    auto store = makeLocal();
    Heard heard;
    for (const char* name : {"", ".", "..", "../escape", "a/b", "/abs", "a\\b", "x..y"}) {
        SCOPED_TRACE(name);
        CAppData::addListener(&heard, store.get(), CString(name));
        log.texts.clear();
        store->writeData(CString(name), bytes("x"), nullptr, kDat);
        EXPECT_EQ(log.texts.size(), 2u); // the message and its location
        EXPECT_EQ(readRecord(*store, name, kDat), "");
    }
    EXPECT_EQ(heard.calls, 0);
    EXPECT_FALSE(CSystem::isFileExisting(CString::fromUtf8(prefs + vendor + "/Audio Plug-Ins/escape")));
    EXPECT_FALSE(CSystem::isFolderExisting(CString::fromUtf8(localFolder())));
}

TEST_F(AppData, AChangeIsNeverLostWhenTheFolderCannotBeMade)
{
    // A file where the vendor folder should be.
    const std::string blocker = prefs + vendor;
    writeFile(blocker, "in the way");
    auto store = makeLocal();
    Heard heard;
    int sender = 0;
    CAppData::addListener(&heard, store.get(), CString("opt"));

    CAppData::writeString(store.get(), CString("opt"), CString("one"), &sender);
    EXPECT_EQ(heard.calls, 1); // announced all the same
    EXPECT_EQ(heard.sender, &sender);
    EXPECT_EQ(uint64_t(heard.key), store->getRecordId(CString("opt")));
    EXPECT_EQ(CAppData::readString(store.get(), CString("opt"), CString()), "one");
    ASSERT_FALSE(log.texts.empty());
    EXPECT_NE(log.texts[0].find("Could not create the settings folder"), std::string::npos) << log.texts[0];
    EXPECT_FALSE(store->isWritable());

    // The folder is tried again by the next write.
    ASSERT_TRUE(CSystem::removeFile(CString::fromUtf8(blocker)));
    log.texts.clear();
    CAppData::writeString(store.get(), CString("opt"), CString("two"), nullptr);
    EXPECT_TRUE(log.texts.empty());
    EXPECT_TRUE(store->isWritable());
    EXPECT_EQ(readFile(localFolder() + "opt"), blockOf(kStr, streamString("two")));
    EXPECT_EQ(heard.calls, 2);
}

TEST_F(AppData, AFailedFileWriteKeepsTheChangeOverReloads)
{
    auto store = makeLocal();
    CAppData::writeString(store.get(), CString("pos"), CString("old"), nullptr);
    Heard heard;
    CAppData::addListener(&heard, store.get(), CString("pos"));
    log.texts.clear();

    {
        // A full disk: the rewrite cannot land.
        test::CFailingSystemCall failing(test::CFailingSystemCall::Call::Write, ENOSPC, "/pos.tmp-");
        CAppData::writeString(store.get(), CString("pos"), CString("new"), nullptr);
        EXPECT_EQ(failing.failures(), 1);
    }
    EXPECT_EQ(heard.calls, 1);
    EXPECT_FALSE(log.texts.empty());
    EXPECT_EQ(readFile(localFolder() + "pos"), blockOf(kStr, streamString("old")));
    CBuffer out;
    store->readData(CString("pos"), out, kStr, true); // not lost to a reload
    EXPECT_EQ(text(out), streamString("new"));

    // Once the way is clear the next write saves, and reloads read the file.
    CAppData::writeString(store.get(), CString("pos"), CString("newer"), nullptr);
    EXPECT_EQ(readFile(localFolder() + "pos"), blockOf(kStr, streamString("newer")));
    writeFile(localFolder() + "pos", blockOf(kStr, streamString("from disk")));
    store->readData(CString("pos"), out, kStr, true);
    EXPECT_EQ(text(out), streamString("from disk"));
}

// `storeData` keeps nothing it could not store: with the record's file or
// its lock file blocked, or no folder to be made, the record reads as it was
// stored, nobody hears of the change, and the refusal is handed out once
// for the user (a record's file that cannot be read at all is the reason
// it gives); once the way is clear the store lands.
TEST_F(AppData, ARefusedStoreLeavesTheRecordAsStoredAndIsListedOnce)
{
    enum class Told : uint8_t { Refused, Unreadable };
    struct Case {
        const char* what;
        std::string blocked; // a folder made here (with a file in it)
        bool vendorFolderBlocked;
        Told told;
    } cases[] = {{"no settings folder can be made", "", true, Told::Refused},
                 {"the record's file is a folder", "tone", false, Told::Unreadable},
                 {"the lock file is a folder", "tone.lock", false, Told::Refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vendorBlocker = prefs + vendor;
        auto store = makeLocal();
        if (!c.vendorFolderBlocked) {
            ASSERT_TRUE(CAppData::storeString(store.get(), CString("tone"), CString("stored"), nullptr));
            const std::string path = localFolder() + c.blocked;
            std::remove(path.c_str());
            ASSERT_TRUE(CSystem::makeFolders(CString::fromUtf8(path + "/")));
            writeFile(path + "/keep", "x");
        } else {
            writeFile(vendorBlocker, "in the way"); // before any store made the folders
        }
        const std::string before = c.vendorFolderBlocked ? std::string() : streamString("stored");
        Heard heard;
        CAppData::addListener(&heard, store.get(), CString("tone"));
        log.texts.clear();

        EXPECT_FALSE(CAppData::storeString(store.get(), CString("tone"), CString("refused"), nullptr));
        EXPECT_EQ(heard.calls, 0) << "a refused store was announced";
        EXPECT_EQ(readRecord(*store, "tone", kStr), before);
        EXPECT_EQ(readRecord(*store, "tone", kStr, /*reload=*/true), before);
        // One message for the change: a file that cannot be read is the
        // reason given, not a notice of its own besides (the reads above
        // meet it too).
        if (c.told == Told::Unreadable) {
            EXPECT_TRUE(store->takeUnreadable().empty()) << "said twice";
        }
        EXPECT_TRUE(CAppData::hasRefused());
        std::vector<CAppData::CRefused> refused = store->takeRefused();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].record.toStdString(), localFolder() + "tone");
        ASSERT_NE(refused[0].error, nullptr);
        EXPECT_EQ(refused[0].error->kind == CError::Kind::Unreadable, c.told == Told::Unreadable);
        for (CAppData::CRefused& r : refused)
            CError::release(r.error);
        EXPECT_FALSE(CAppData::hasRefused());
        EXPECT_TRUE(store->takeRefused().empty()) << "handed out twice";
        EXPECT_FALSE(log.texts.empty()) << "the refusal was not logged";

        if (c.vendorFolderBlocked) {
            ASSERT_TRUE(CSystem::removeFile(CString::fromUtf8(vendorBlocker)));
        } else {
            ASSERT_TRUE(CSystem::removeFile(CString::fromUtf8(localFolder() + c.blocked + "/keep")));
            ASSERT_TRUE(CSystem::removeFolder(CString::fromUtf8(localFolder() + c.blocked)));
        }
        EXPECT_TRUE(CAppData::storeString(store.get(), CString("tone"), CString("landed"), nullptr));
        EXPECT_EQ(heard.calls, 1);
        EXPECT_EQ(readFile(localFolder() + "tone"), blockOf(kStr, streamString("landed")));
        CAppData::addListener(&heard, nullptr, 0);
        std::remove((localFolder() + "tone").c_str());
    }
}

// The records of one change (a scheme's name and palette) are stored whole
// or not at all: a refusal met at the second record, before or during its
// write, leaves the first as it was stored (file and reads), nobody hears
// of either, and the change is listed once; with the way clear both land.
TEST_F(AppData, RecordsStoredTogetherLandWholeOrNotAtAll)
{
    enum class Block : uint8_t { FileIsFolder, LockIsFolder, DiskFull };
    struct Case {
        const char* what;
        Block block;
        bool unreadable; // the reason given is a file that cannot be read
    } cases[] = {{"the palette's file is a folder", Block::FileIsFolder, true},
                 {"the palette's lock file is a folder", Block::LockIsFolder, false},
                 {"the palette's file cannot be written", Block::DiskFull, false}};
    auto store = makeLocal();
    const auto change = [&](const char* name, const char* palette) {
        std::vector<CAppData::CRecordWrite> writes(2);
        EXPECT_TRUE(CAppData::stringWrite(store.get(), CString("scheme-name"), CString(name), nullptr, writes[0]));
        EXPECT_TRUE(CAppData::stringWrite(store.get(), CString("scheme-palette"), CString(palette), nullptr,
                                          writes[1]));
        return CAppData::storeTogether(writes);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(change("Gray", "gray colours"));
        const std::string nameBefore = readFile(localFolder() + "scheme-name");
        ASSERT_EQ(nameBefore, blockOf(kStr, streamString("Gray")));
        std::string blocked;
        if (c.block != Block::DiskFull) {
            blocked = localFolder() + (c.block == Block::FileIsFolder ? "scheme-palette" : "scheme-palette.lock");
            std::remove(blocked.c_str());
            ASSERT_TRUE(CSystem::makeFolders(CString::fromUtf8(blocked + "/")));
        }
        Heard heardName, heardPalette;
        CAppData::addListener(&heardName, store.get(), CString("scheme-name"));
        CAppData::addListener(&heardPalette, store.get(), CString("scheme-palette"));
        {
            test::CFailingSystemCall failing(test::CFailingSystemCall::Call::Write, ENOSPC, "/scheme-palette.tmp-");
            EXPECT_FALSE(change("Night", "night colours"));
        }
        EXPECT_EQ(readFile(localFolder() + "scheme-name"), nameBefore) << "half stored";
        EXPECT_EQ(readRecord(*store, "scheme-name", kStr), streamString("Gray"));
        EXPECT_EQ(readRecord(*store, "scheme-name", kStr, /*reload=*/true), streamString("Gray"));
        if (c.block == Block::DiskFull) {
            EXPECT_EQ(readRecord(*store, "scheme-palette", kStr, /*reload=*/true), streamString("gray colours"));
        }
        EXPECT_EQ(heardName.calls + heardPalette.calls, 0) << "a refused change was announced";
        EXPECT_TRUE(store->takeUnreadable().empty()) << "said twice";
        std::vector<CAppData::CRefused> refused = store->takeRefused();
        ASSERT_EQ(refused.size(), 1u) << "one change, one refusal";
        EXPECT_EQ(refused[0].record.toStdString(), localFolder() + "scheme-palette");
        ASSERT_NE(refused[0].error, nullptr);
        EXPECT_EQ(refused[0].error->kind == CError::Kind::Unreadable, c.unreadable);
        CError::release(refused[0].error);

        if (!blocked.empty()) {
            ASSERT_TRUE(CSystem::removeFolder(CString::fromUtf8(blocked)));
        }
        EXPECT_TRUE(change("Night", "night colours"));
        EXPECT_EQ(readFile(localFolder() + "scheme-name"), blockOf(kStr, streamString("Night")));
        EXPECT_EQ(readFile(localFolder() + "scheme-palette"), blockOf(kStr, streamString("night colours")));
        EXPECT_EQ(heardName.calls, 1);
        EXPECT_EQ(heardPalette.calls, 1);
        CAppData::addListener(&heardName, nullptr, 0);
        CAppData::addListener(&heardPalette, nullptr, 0);
    }
}

TEST_F(AppData, SettingsFolderBesideTheBundleComesFirst)
{
    const std::string bundleFolder = prefs + vendor + "-bundle/";
    CSystem::makeFolders(CString::fromUtf8(bundleFolder));
    CSystem::appFolder() = CString::fromUtf8(bundleFolder);
    {
        // Without "<vendor> Settings" the preferences folder is written.
        auto store = makeLocal();
        CAppData::writeString(store.get(), CString("a"), CString("prefs"), nullptr);
        EXPECT_EQ(str(store->getPrimaryFolder()), localFolder());
        EXPECT_EQ(store->getSecondaryFolder(), "");
        EXPECT_EQ(store->getBundleSideFolder(), "");
    }
    const std::string settings = bundleFolder + vendor + " Settings/";
    CSystem::makeFolders(CString::fromUtf8(settings));
    CSystem::makeFolders(CString::fromUtf8(bundleFolder + "ZDR-330"));
    writeFile(bundleFolder + "ZDR-330/c", blockOf(kStr, streamString("beside")));
    writeFile(localFolder() + "b", "damaged");
    writeFile(settings + "Audio Plug-Ins/ZDR-330/b", blockOf(kStr, streamString("settings")));

    auto store = makeLocal();
    // Read: settings folder, then preferences, then the product folder.
    EXPECT_EQ(CAppData::readString(store.get(), CString("a"), CString()), "prefs");
    EXPECT_EQ(CAppData::readString(store.get(), CString("b"), CString()), "settings");
    EXPECT_EQ(CAppData::readString(store.get(), CString("c"), CString()), "beside");
    EXPECT_EQ(str(store->getPrimaryFolder()), settings + "Audio Plug-Ins/ZDR-330/");
    EXPECT_EQ(str(store->getSecondaryFolder()), localFolder());
    EXPECT_EQ(str(store->getBundleSideFolder()), bundleFolder + "ZDR-330/");
    // Write: the settings folder; the preferences copy stays as it was.
    CAppData::writeString(store.get(), CString("a"), CString("moved"), nullptr);
    EXPECT_EQ(readFile(settings + "Audio Plug-Ins/ZDR-330/a"), blockOf(kStr, streamString("moved")));
    EXPECT_EQ(readFile(localFolder() + "a"), blockOf(kStr, streamString("prefs")));
    // The global store has no product folder beside the bundle.
    CAppDataGlobal global(vendor.c_str(), "Audio Plug-Ins");
    EXPECT_EQ(CAppData::readString(&global, CString("x"), CString()), "");
    EXPECT_EQ(str(global.getPrimaryFolder()), settings);
    EXPECT_EQ(global.getBundleSideFolder(), "");
}

TEST_F(AppData, ListenersHearTheirRecordAfterTheLockIsReleased)
{
    auto store = makeLocal();
    Heard early, other;
    // Attached before the record was ever read or written.
    CAppData::addListener(&early, store.get(), CString("rec"));
    CAppData::addListener(&other, store.get(), CString("other"));
    // The listener reads the store from another thread inside its call: the
    // writer holds no store lock by then.
    std::string seen;
    early.onUpdate = [&] {
        std::thread t([&] { seen = str(CAppData::readString(store.get(), CString("rec"), CString())); });
        t.join();
    };
    int sender = 0;
    CAppData::writeString(store.get(), CString("rec"), CString("v"), &sender);
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(early.sender, &sender);
    EXPECT_EQ(seen, "v");
    EXPECT_EQ(other.calls, 0);

    // A store that goes first detaches its listeners.
    store.reset();
    EXPECT_EQ(early.getNotifier(), nullptr);
}

} // namespace
} // namespace zel
