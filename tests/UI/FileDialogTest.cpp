/*
 * Tests the file dialog service from request to result event, with a headless platform UI that
 * plays back queued answers and records the requests it was given. openDialog() files a record
 * under an id and posts the opening to the main loop; the completion then posts the result event
 * through the bridge to the owner, and the record is removed. Because these steps run in separate
 * rounds of the loop, tests either drain it completely or step through it to see the state in
 * between. The application data store outlives a single test, so tests that remember folders use
 * keys of their own.
 */
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TestObjects.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "UI/CFileDialog.h"
#include "UI/CStdEventBridge.h"
#include "support/CTestMainLoop.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Serves as event name, handler name and the request's result event alike, so the three cannot
// drift apart.
constexpr const char* kChosenEvent = "file-chosen";

// The owner of the dialogs: it listens to its own result event and records
// each one as "name=value" pairs in name order (without what the dispatch
// and the bridge add).
class CDialogOwner : public CObject {
public:
    // Holds one line per event received, so its size also tells how often the owner was called.
    std::vector<std::string> heard;

    // Flattens the arguments into one comparable line, for example "filename=z.cbf path=/x/y/".
    // Values are joined by single spaces, with none in front of the first.
    CError* onChosen(CAttrMap& args)
    {
        std::string line;
        for (auto& entry : args) {
            const std::string name = entry.key.toStdString();
            // rfind with position 0 is a prefix test, so any argument whose name begins with
            // "listener" is left out along with the two exact names.
            if (name != "sender" && name != "event-name" && name.rfind("listener", 0) != 0)
                line += (line.empty() ? "" : " ") + name + "=" + entry.value.getString().toStdString();
        }
        heard.push_back(line);
        return nullptr;
    }
    static CObject* create() { return new CDialogOwner(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        // Makes the handler reachable by name; without the binding, the listener set up in the
        // fixture would have nothing to call.
        ZEL_BIND_EVENT_ARGS(info, CDialogOwner, kChosenEvent, onChosen);
    }
};

const CCreatorRecord kDialogClasses[] = {
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"test:dialog-owner", &CDialogOwner::create, &CDialogOwner::bindClass},
    {"", nullptr, nullptr},
};

class FileDialog : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kDialogClasses);
        // Startup runs just once per process, as the store stays in place when a test ends.
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        // The loop and the platform UI are both in place before the service starts, so it never
        // works with the real ones.
        previousLoop = CMainLoop::setInstance(&loop);
        previousUi = CPlatformUI::setInstance(&ui);
        CFileDialog::startup();
        service = CFileDialog::instance();
        // The owner sits below a bridge so that it has an event context; result events reach it
        // through the loop and not by a direct call.
        CObject* bridge = add(root, "ui:ui-event-bridge", "ui");
        owner = static_cast<CDialogOwner*>(add(bridge, "test:dialog-owner", "owner"));
        // The owner listens to itself, since the result event is raised on the owner of the
        // dialog.
        owner->listenObject(owner->getFullName(), CString(kChosenEvent), CString(kChosenEvent));
    }
    void TearDown() override
    {
        // The service goes first, then the tree, and what they left in the loop runs while the
        // test loop and UI are still installed. Both are members of this fixture, so the old
        // instances must be back before it is destroyed.
        CFileDialog::shutdown();
        ObjectTreeTest::TearDown();
        loop.runPending();
        CPlatformUI::setInstance(previousUi);
        CMainLoop::setInstance(previousLoop);
    }

    // Runs the main loop until nothing is posted any more.
    void drain()
    {
        // One runPending() is not enough because tasks post further tasks: the opening, the
        // completion and the event take a round each. The limit of 20 rounds keeps a task that
        // reposts itself from hanging the test.
        for (int i = 0; i < 20 && loop.nextDueNs() == 0; ++i)
            loop.runPending();
    }

    static CFileDialog::CRequest request(uint32_t mode)
    {
        CFileDialog::CRequest r;
        r.mode = mode;
        r.resultEvent = kChosenEvent;
        return r;
    }

    // Opens, answers with `paths` and runs everything; the owner's lines.
    std::vector<std::string> choose(const CFileDialog::CRequest& r, std::vector<std::string> paths)
    {
        // The answer is queued before the dialog is requested, as the platform UI takes it when
        // the dialog opens.
        ui.queueFileDialogAnswer(std::move(paths));
        EXPECT_OK(service->openDialog(owner, r));
        drain();
        // Hands over the lines and leaves the list empty, so a second choose() in the same test
        // does not return the first one's results.
        return std::exchange(owner->heard, {});
    }

    // Reads a remembered folder back from the given store. The record holds a serialised string
    // with its length in front, so it needs a reader and cannot be compared as raw text.
    static std::string storedFolder(CAppData* store, const char* name)
    {
        CBuffer content;
        store->readData(CString(name), content, CAppData::kTypeData, true);
        CMemoryReader reader(content.data(), content.size());
        CString folder;
        CError* err = reader.readString(folder);
        EXPECT_OK(err);
        return folder.toStdString();
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CHeadlessPlatformUI ui;
    CPlatformUI* previousUi = nullptr;
    CFileDialog* service = nullptr;
    CDialogOwner* owner = nullptr;
};

TEST_F(FileDialog, IdsStartAtOneAreConsecutiveAndNeverReused)
{
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeSave)));
    EXPECT_EQ(service->pendingIds(), (std::vector<uint32_t>{1, 2}));
    drain(); // both cancelled: the queue is empty
    EXPECT_TRUE(service->pendingIds().empty());
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    // The next id is 3 although no record is left, so ids come from a running counter and not from
    // the size of the list.
    EXPECT_EQ(service->pendingIds(), (std::vector<uint32_t>{3}));
}

TEST_F(FileDialog, AnUnreadableRememberedFolderFailsAndFilesNothing)
{
    const uint8_t damaged[] = {0xE8, 0x03, 0x00, 0x00, 'a'}; // 1000 bytes announced, one there
    // The key has no leading slash and so belongs to the local store, where openDialog() will look
    // for it.
    CAppData::local()->writeData(CString("defpath-damaged"), CBuffer(damaged, sizeof damaged), nullptr,
                                 CAppData::kTypeData);
    CFileDialog::CRequest r = request(CFileDialog::kModeOpen);
    r.folderKey = "defpath-damaged";
    // The remembered folder is read during the call, so the failure comes back to the caller
    // instead of being logged later.
    CError* err = service->openDialog(owner, r);
    ASSERT_NE(err, nullptr);
    const std::vector<std::string> lines = errorLines(err);
    CError::release(err);
    ASSERT_GE(lines.size(), 2u);
    // The last line names the dialog service's own source and at least one line precedes it: the
    // service adds its context to the reader's error and does not replace it.
    EXPECT_EQ(lines.back().rfind("UI/CFileDialog(", 0), 0u) << lines.back();
    EXPECT_TRUE(service->pendingIds().empty());
    drain();
    EXPECT_TRUE(ui.fileDialogRequests().empty());

    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    EXPECT_EQ(service->pendingIds(), (std::vector<uint32_t>{1})); // no id was taken
}

TEST_F(FileDialog, TheRequestIsACopyAndTheDialogOpensAfterTheCallReturned)
{
    {
        CFileDialog::CRequest r = request(CFileDialog::kModeSave);
        r.fileName = "mine";
        // The map's key is the extension and its value the description; the platform request
        // carries them as two parallel lists.
        r.fileTypes.findOrInsert(CString("cpf"))->value = "Compressed preset files";
        ASSERT_OK(service->openDialog(owner, r));
    } // the caller's request is gone
    EXPECT_TRUE(ui.fileDialogRequests().empty());
    drain();
    // An assertion and not an expectation, because the next line indexes the list.
    ASSERT_EQ(ui.fileDialogRequests().size(), 1u);
    const CFileDialogRequest& shown = ui.fileDialogRequests()[0];
    EXPECT_EQ(shown.kind, CFileDialogRequest::Kind::Save);
    EXPECT_EQ(shown.fileName, "mine");
    EXPECT_EQ(shown.extensions, (std::vector<std::string>{"cpf"}));
    EXPECT_EQ(shown.descriptions, (std::vector<std::string>{"Compressed preset files"}));
    // With neither a folder nor a folder key in the request, the dialog starts in ".".
    EXPECT_EQ(shown.folder, ".");
}

TEST_F(FileDialog, SaveNamesLoseUnsafeCharactersAndTheSmallestTypeIsTheDefault)
{
    CFileDialog::CRequest save = request(CFileDialog::kModeSave);
    save.fileName = "a/b?c:d|e\\f*g\"h>i<j";
    save.fileTypes.findOrInsert(CString("cpf"))->value = "Presets";
    save.fileTypes.findOrInsert(CString("ccf"))->value = "Colours";
    // "ccf" was inserted second but sorts before "cpf", so it is the first type and is appended to
    // the answer "preset", which has no extension.
    EXPECT_EQ(choose(save, {"/home/u/preset"}), (std::vector<std::string>{"filename=preset.ccf path=/home/u/"}));
    EXPECT_EQ(ui.fileDialogRequests().back().fileName, "a b c:d e f g h i j");
    EXPECT_EQ(ui.fileDialogRequests().back().extensions, (std::vector<std::string>{"ccf", "cpf"}));

    CFileDialog::CRequest open = request(CFileDialog::kModeOpen);
    open.fileName = "a/b?c";
    choose(open, {});
    EXPECT_EQ(ui.fileDialogRequests().back().fileName, "a/b?c"); // only save names are cleaned
}

TEST_F(FileDialog, ResultsNameTheFilesAndTheirFolder)
{
    struct Case {
        const char* label;
        uint32_t mode;
        bool multi;
        const char* defaultExtension;
        const char* fileType;
        std::vector<std::string> answer;
        const char* heard;
    };
    // The result's shape follows the multi-select flag, not the number of files: one file in multi
    // mode still arrives as "0=" with "count=1". A missing extension is filled in from the default
    // or the file type, so "b" becomes "b.cbf", while "preset.v2" already has one and stays. A
    // chosen folder gets neither an extension nor a closing slash.
    const Case cases[] = {
        {"one file", CFileDialog::kModeOpen, false, "", "", {"/x/y/z.cbf"}, "filename=z.cbf path=/x/y/"},
        {"one of several", CFileDialog::kModeOpen, true, "", "", {"/x/y/z.cbf"}, "0=z.cbf count=1 path=/x/y/"},
        {"three files",
         CFileDialog::kModeOpen,
         true,
         "cbf",
         "",
         {"/x/y/a.cbf", "/x/y/b", "/x/y/c.cbf"},
         "0=a.cbf 1=b.cbf 2=c.cbf count=3 path=/x/y/"},
        {"save", CFileDialog::kModeSave, false, "", "cpf", {"/home/u/preset"}, "filename=preset.cpf path=/home/u/"},
        {"no slash", CFileDialog::kModeSave, false, "", "cpf", {"preset.v2"}, "filename=preset.v2 path="},
        {"folder", CFileDialog::kModeChooseFolder, false, "cpf", "", {"/x/y"}, "filename= path=/x/y"},
    };
    for (const Case& c : cases) {
        CFileDialog::CRequest r = request(c.mode);
        r.isMultiSelect = c.multi;
        r.defaultExtension = c.defaultExtension;
        // Cases without a file type must leave the map empty, as an empty key would count as a
        // type.
        if (*c.fileType != '\0')
            r.fileTypes.findOrInsert(CString(c.fileType))->value = "Files";
        EXPECT_EQ(choose(r, c.answer), (std::vector<std::string>{c.heard})) << c.label;
        EXPECT_EQ(ui.fileDialogRequests().back().multiple, c.multi) << c.label;
    }
}

TEST_F(FileDialog, TheEventCarriesTheResultParamsAndArrivesThroughTheBridgeAfterTheCompletion)
{
    CFileDialog::CRequest r = request(CFileDialog::kModeOpen);
    // Result parameters travel with the request and come back in the event, so an owner can tell
    // which of its dialogs was answered.
    r.resultParams.get("slot").setText("7");
    ui.queueFileDialogAnswer({"/x/y/z.cbf"});
    ASSERT_OK(service->openDialog(owner, r));
    loop.runPending(); // the open
    loop.runPending(); // the completion: the event is posted to the bridge
    EXPECT_TRUE(owner->heard.empty());
    // The record outlives the completion by one round, so its id is still listed while the event
    // is on its way.
    EXPECT_EQ(service->pendingIds(), (std::vector<uint32_t>{1})); // the close is posted too
    loop.runPending();
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"filename=z.cbf path=/x/y/ slot=7"}));
    EXPECT_TRUE(service->pendingIds().empty());
}

TEST_F(FileDialog, ACancelRaisesNothingAndStillRemovesTheRecord)
{
    ui.queueFileDialogCancel();
    CFileDialog::CRequest r = request(CFileDialog::kModeOpen);
    // The folder key is set to show that a cancel does not write a remembered folder either.
    r.folderKey = "defpath-cancel";
    ASSERT_OK(service->openDialog(owner, r));
    drain();
    EXPECT_TRUE(owner->heard.empty());
    EXPECT_TRUE(service->pendingIds().empty());
    CBuffer content;
    CAppData::local()->readData(CString("defpath-cancel"), content, CAppData::kTypeData, true);
    EXPECT_TRUE(content.isEmpty());
}

TEST_F(FileDialog, TheChosenFolderIsRememberedAndStartsTheNextDialog)
{
    CFileDialog::CRequest colours = request(CFileDialog::kModeOpen);
    // The leading slash selects the global store and is not part of the stored name, hence
    // "defpath-colors" in the check below. A key without it goes to the local store.
    colours.folderKey = "/defpath-colors";
    choose(colours, {"/x/colours/a.ccf"});
    EXPECT_EQ(storedFolder(CAppData::global(), "defpath-colors"), "/x/colours/");

    CFileDialog::CRequest bank = request(CFileDialog::kModeChooseFolder);
    bank.folderKey = "defpath-bank";
    choose(bank, {"/x/banks"});
    // A chosen folder is stored as it came, without a closing slash, whereas the folder of a
    // chosen file keeps its slash.
    EXPECT_EQ(storedFolder(CAppData::local(), "defpath-bank"), "/x/banks");
    CBuffer none;
    CAppData::global()->readData(CString("defpath-bank"), none, CAppData::kTypeData, true);
    EXPECT_TRUE(none.isEmpty());

    // The dialog is opened again just to see its starting folder; what it answers does not matter
    // here.
    choose(colours, {});
    EXPECT_EQ(ui.fileDialogRequests().back().folder, "/x/colours/");
    choose(bank, {});
    EXPECT_EQ(ui.fileDialogRequests().back().folder, "/x/banks");
}

TEST_F(FileDialog, AnOwnerDestroyedWhileItsDialogIsOpenHearsNothing)
{
    ui.queueFileDialogAnswer({"/x/y/z.cbf"});
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    loop.runPending(); // open
    // The owner goes between the opening and the completion, when the service still has a record
    // for it. The completion has to cope with its absence, and it does so without a log line.
    CObject::destroy(owner);
    owner = nullptr;
    drain();
    EXPECT_TRUE(service->pendingIds().empty());
    EXPECT_TRUE(console.texts.empty());
}

TEST_F(FileDialog, AnInvalidModeCompletesWithALogLineAndRemovesTheRecord)
{
    // The mode is not checked by the call, which succeeds; the error appears when the posted
    // opening runs, so it can only be logged.
    ASSERT_OK(service->openDialog(owner, request(7)));
    drain();
    EXPECT_TRUE(ui.fileDialogRequests().empty());
    EXPECT_TRUE(owner->heard.empty());
    EXPECT_TRUE(service->pendingIds().empty());
    ASSERT_FALSE(console.texts.empty());
    EXPECT_EQ(console.texts[0], "Invalid file dialog mode.");
}

TEST_F(FileDialog, WithoutAChooserTheNoticeIsLoggedAndNothingIsRaised)
{
    // The platform's text must reach the console unchanged and as its sole line, since it is what
    // tells the user why no dialog appeared.
    const std::string notice = "No file chooser available: the XDG desktop portal is not running.";
    ui.queueFileDialogUnavailable(notice);
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    drain();
    EXPECT_TRUE(owner->heard.empty());
    EXPECT_TRUE(service->pendingIds().empty());
    EXPECT_EQ(console.texts, (std::vector<std::string>{notice}));
}

TEST_F(FileDialog, NarrowTextGoesOutAsUtf8AndChosenPathsComeBackFromUtf8)
{
    CFileDialog::CRequest r = request(CFileDialog::kModeSave);
    // The one byte E9 must go out as the two UTF-8 bytes C3 A9, and C4 in the folder below as C3
    // 84. Descriptions are converted in the same way.
    r.fileName = CString("caf\xE9"); // narrow text: Latin-1
    r.folder = CString("/tmp/\xC4");
    r.fileTypes.findOrInsert(CString("cpf"))->value = CString("Pr\xE9sets");
    const std::vector<std::string> heard = choose(r, {"/home/u/My Presets/a\xC3\xA9.cpf"});
    EXPECT_EQ(ui.fileDialogRequests().back().fileName, "caf\xC3\xA9");
    EXPECT_EQ(ui.fileDialogRequests().back().folder, "/tmp/\xC3\x84");
    EXPECT_EQ(ui.fileDialogRequests().back().descriptions, (std::vector<std::string>{"Pr\xC3\xA9sets"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"filename=a\xC3\xA9.cpf path=/home/u/My Presets/"}));
}

TEST_F(FileDialog, TheEditorsHostWindowIsTheDialogsParent)
{
    // The handle is set on the root, two levels above the owner, so the service has to find it
    // from there. It is a number stored in a pointer attribute and is never dereferenced.
    root->getAttributes().get("ParentWindow").setPtr(reinterpret_cast<void*>(uintptr_t(0x3a0001e)));
    choose(request(CFileDialog::kModeOpen), {});
    EXPECT_EQ(ui.fileDialogRequests().back().parentWindow, 0x3a0001eu);
}

TEST_F(FileDialog, ShutdownClosesTheOpenPlatformDialogs)
{
    // This single answer serves the second dialog: the first is shut down before its opening runs
    // and so never takes it.
    ui.queueFileDialogAnswer({"/x/y/z.cbf"});
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    CFileDialog::shutdown(); // filed only: no platform dialog to close
    EXPECT_EQ(ui.fileDialogCloseRequests(), 0);

    CFileDialog::startup();
    service = CFileDialog::instance();
    // Id 1 again; the first service's posted open does not reach this one.
    ASSERT_OK(service->openDialog(owner, request(CFileDialog::kModeOpen)));
    // Both posted openings are due in this round, but the one from the ended service does nothing,
    // so a single request is recorded although both had id 1.
    loop.runPending();
    EXPECT_EQ(ui.fileDialogRequests().size(), 1u);
    CFileDialog::shutdown();
    EXPECT_EQ(ui.fileDialogCloseRequests(), 1);
    drain(); // the answer is dropped
    EXPECT_TRUE(owner->heard.empty());
    // Shutdown ended the service that the member pointed to; a new one is started so that TearDown
    // has a service to shut down.
    CFileDialog::startup();
    service = CFileDialog::instance();
}

TEST_F(FileDialog, SplitPathSeparatesTheFolderFromTheName)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The split is at the last slash, which belongs to neither part: "/z" has an empty folder and
    // "x/" an empty name. Without a slash both parts come out empty, so a caller with a bare name
    // has to handle that itself.
    for (const Case& c :
         {Case{"/x/y/z.cbf", "/x/y", "z.cbf"}, Case{"/z", "", "z"}, Case{"x/", "x", ""}, Case{"plain", "", ""}}) {
        CString folder, name;
        CFileDialog::splitPath(CString(c.path), folder, name);
        EXPECT_EQ(folder.toStdString(), c.folder) << c.path;
        EXPECT_EQ(name.toStdString(), c.name) << c.path;
    }
}

} // namespace
