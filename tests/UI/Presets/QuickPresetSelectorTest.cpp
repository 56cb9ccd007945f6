// The quick preset selector: its pop-up list and item results, stepping,
// applying a chosen preset, the title and the preset files.

#include "PresetMenusFixture.h"

#include "UI/CFileDialog.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewCommand.h"
#include "support/PresetFiles.h"
#include "support/LogCapture.h"

#include <filesystem>

#include <unistd.h>

namespace zel::test {
namespace {

// The tests build a preset selector on the fixture's panel over two bank-list records, one shared
// and one for the user, and judge it by the messages it sends, its "title" attribute and the files
// it writes. A typical test writes the records, creates the selector, runs an event or a step on
// it and compares the requests sent since the last clearing. Messages collect in one log, so
// whatever a test's preparation sent has to be cleared before the action under test. Posted work
// runs only when drained, so a change to a record or to the title is followed by a drain before
// its effect is read.
inline const CCreatorRecord kSelectorClasses[] = {
    {CQuickPresetSelector::kTag, &CQuickPresetSelector::create, &CQuickPresetSelector::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CViewCommand::bindClass},
};

class QuickPresetSelectorTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kSelectorClasses);
        PresetManagerTest::SetUp();
        // The suffix keeps the user record apart from the shared one, so each can be rewritten
        // alone.
        userStore = storeName + "-user";
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process use the same path in turn, which is why TearDown removes it.
        folder = std::filesystem::temp_directory_path() / ("zel-qps-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // With an error code passed in, a failed removal is reported there instead of thrown, so
        // the base TearDown still runs.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        PresetManagerTest::TearDown();
    }

    // A selector "ui.panel.<name>" with the title parameter on `bridge`
    // (none when null).
    CQuickPresetSelector* selector(const char* name, const Attrs& extra = {}, const char* bridge = "ui.names-bridge")
    {
        // Tests use `extra` to add attributes such as "forced-title", or to give another value for
        // one set here, such as an empty "param-registry".
        const Attrs attrs = withAttrs({{"interface-client", "ui.interface-client"},
                                       {"param-registry", "master-registry"},
                                       {"store-name", storeName.c_str()},
                                       {"store-name-user", userStore.c_str()},
                                       {"preset-file-ext", "ccf"},
                                       {"preset-file-descr", "Compressed colour file"},
                                       {"preset-file-defpath", "/defpath-colors"},
                                       {"forced-title-filter", "Off*"}},
                                      extra);
        CObject* made = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in functions returning void.
        EXPECT_OK(beginOnPanel(CQuickPresetSelector::kTag, name, attrs, made));
        // The title parameter is a child of the selector, so it is added between the creation and
        // initChilds().
        if (bridge != nullptr)
            addUIParam(made, "ui-param-title", {{"bridge", bridge}});
        EXPECT_OK(made->initChilds());
        drain();
        return dynamic_cast<CQuickPresetSelector*>(made);
    }
    void writeUser(const CBuffer& bytes)
    {
        CAppData::local()->writeData(CString(userStore.c_str()), bytes, nullptr, CAppData::kTypePresetList);
    }
    static Items items(CDynList* dl, int32_t list) { return listItems(dl, list); }
    void setTitleText(CQuickPresetSelector* s, const char* text)
    {
        s->getTitleParam()->setValueText(0, CString(text));
        drain();
    }
    // The requests sent since the last clearSent(), in order, one text each: "activate-preset
    // UITS:s0 g-1" is the message, the preset's full name and the group, with -1 for all groups.
    // Parameter changes and their undo messages are left out, as they come with a title change and
    // not with a choice.
    std::vector<std::string> requests()
    {
        std::vector<std::string> out;
        for (const LoggedMessage& m : sentMessages())
            if (m.name != "change-param" && m.name != "create-undo-data" && m.name != "submit-undo-data")
                out.push_back(describeRequest(m));
        return out;
    }
    // Plays the pop-up's answer and returns only what this one choice sent, since the log is
    // cleared first. There is no drain, so the request must go out while the event runs. The index
    // counts within the named list, not within the pop-up's rows.
    std::vector<std::string> choose(CQuickPresetSelector* s, const char* list, int32_t index)
    {
        clearSent();
        CAttrMap args;
        args.get("selected-list").setText(CString(list));
        args.get("selected-index").setInt(index);
        EXPECT_OK(s->runEvent(CString("popup-result"), args));
        return requests();
    }
    // The names cover two rules. The "UITS:" prefix is dropped where a name is listed but kept
    // where it is sent, and s1 and u1 have none to drop. Bank B is there to show that only the
    // shared record's first bank is listed: "x" appears in no expected list.
    void standardBanks()
    {
        writeRecord(record({{"A", {"UITS:s0", "s1", "UITS:s2"}}, {"B", {"x"}}}));
        writeUser(record({{"U", {"UITS:u0", "u1"}}}));
    }
    std::string path(const char* file) const { return (folder / file).string(); }

    std::string userStore;
    std::filesystem::path folder;
};

TEST_F(QuickPresetSelectorTest, ThePopupListsSharedThenUserNamesWithTheirResults)
{
    standardBanks();
    CQuickPresetSelector* s = selector("sel");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(items(s, 0), (Items{"s0", "s1", "s2", CQuickPresetSelector::kSeparatorItem, "u0", "u1"}));
    // The selector has one list, number 0; another number gives no items rather than an error.
    EXPECT_EQ(items(s, 1), Items{});
    struct Case {
        int32_t list, item;
        const char* selectedList;
        const char* selectedIndex;
    };
    // Rows 0 to 2 are the shared names, row 3 the separator, rows 4 and 5 the user's. A row after
    // the shared names becomes row - 3 - 1 in the user list: row 5 gives 1, and the separator
    // gives -1, which chooses nothing. A row or list that does not exist gives no attributes.
    for (const Case c : {Case{0, 0, "preset-list", "0"}, Case{0, 2, "preset-list", "2"},
                         Case{0, 3, "preset-list-user", "-1"}, Case{0, 5, "preset-list-user", "1"},
                         Case{0, -1, nullptr, nullptr}, Case{1, 0, nullptr, nullptr}}) {
        CDynList::CNamedValues values;
        // Left over from an earlier use: the counts below hold only if the call empties the map,
        // also for an item that does not exist.
        values[CString("stale")] = CString("x");
        ASSERT_OK(s->getItemAttributes(c.list, c.item, values));
        if (c.selectedList == nullptr) {
            EXPECT_EQ(values.count(), 0u) << c.list << " " << c.item;
            continue;
        }
        // Counted before the lookups, because operator[] adds a key that is missing and would hide
        // its absence.
        EXPECT_EQ(values.count(), 2u);
        EXPECT_EQ(values[CString("selected-list")].toStdString(), c.selectedList) << c.item;
        EXPECT_EQ(values[CString("selected-index")].toStdString(), c.selectedIndex) << c.item;
    }
    // A text view shows the selector's items as its text source.
    CObject* view = nullptr;
    ASSERT_OK(create(panel, CTextView::kTag, "popup-text",
                     {{"text-source", "ui.panel.sel"}, {"dynamic-list-parent-id", "-1"}}, &view));
    // Qualified because this fixture's own items() hides the base class's overload for a text
    // view.
    EXPECT_EQ(PresetManagerTest::items(static_cast<CTextView*>(view)),
              (Items{"s0", "s1", "s2", CQuickPresetSelector::kSeparatorItem, "u0", "u1"}));
    // Without user names: no separator.
    writeUser(record({{"U", {}}}));
    // The user record now has a bank without presets; the selector's list follows once the posted
    // work has run.
    drain();
    EXPECT_EQ(items(s, 0), (Items{"s0", "s1", "s2"}));
}

TEST_F(QuickPresetSelectorTest, AChosenPresetIsAppliedToAllGroupsOfASingleGroupTitle)
{
    standardBanks();
    CQuickPresetSelector* s = selector("sel");
    struct Case {
        const char* list;
        int32_t index;
        Requests sent;
    };
    // Index 3 is past s0 to s2 and does not run on into bank B. The separator's -1 sends nothing
    // either. A list name that is neither of the two counts as the shared list, so "other" with 1
    // gives s1.
    const Case cases[] = {
        {"preset-list", 0, {"activate-preset UITS:s0 g-1"}},
        {"preset-list", 2, {"activate-preset UITS:s2 g-1"}},
        {"preset-list-user", 1, {"activate-preset u1 g-1"}},
        {"preset-list-user", -1, {}},
        {"preset-list", 3, {}},
        {"other", 1, {"activate-preset s1 g-1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose(s, c.list, c.index), c.sent) << c.list << " " << c.index;
}

TEST_F(QuickPresetSelectorTest, AChosenPresetGoesToTheCurrentGroupOfAMultiGroupTitle)
{
    standardBanks();
    CObject* made = nullptr;
    // Built by hand because selector() gives the title parameter a bridge only, and this one needs
    // a group as well.
    ASSERT_OK(beginOnPanel(CQuickPresetSelector::kTag, "multi",
                           {{"interface-client", "ui.interface-client"},
                            {"param-registry", "master-registry"},
                            {"store-name", storeName.c_str()}},
                           made));
    // The title's group selector decides the target: 3 here turns the request's g-1 into g3.
    addUIParam(made, "ui-param-title", {{"bridge", "ui.gain-bridge"}, {"group-selector", "3"}});
    ASSERT_OK(made->initChilds());
    drain();
    auto* multi = dynamic_cast<CQuickPresetSelector*>(made);
    ASSERT_NE(multi->getTitleParam(), nullptr);
    EXPECT_EQ(choose(multi, "preset-list", 1), Requests{"activate-preset s1 g3"});
}

TEST_F(QuickPresetSelectorTest, SteppingWrapsThroughSharedThenUserNames)
{
    standardBanks();
    CQuickPresetSelector* s = selector("sel");
    struct Case {
        const char* current;
        int32_t step;
        Requests sent;
    };
    // The names form one ring, s0 s1 s2 u0 u1, without the separator: one step on from s2 is u0,
    // and one on from u1 is s0 again. A title that matches no name counts as position 0, so +1
    // gives s1 and -1 wraps to u1.
    const Case cases[] = {
        {"u1", 1, {"activate-preset UITS:s0 g-1"}},
        {"s0", -1, {"activate-preset u1 g-1"}},
        {"s1", 1, {"activate-preset UITS:s2 g-1"}},
        {"s2", 1, {"activate-preset UITS:u0 g-1"}},
        {"elsewhere", 1, {"activate-preset s1 g-1"}},
        {"elsewhere", -1, {"activate-preset u1 g-1"}},
    };
    for (const Case& c : cases) {
        // Stepping starts from the title's text, so that is set first; clearing afterwards drops
        // the messages this change caused.
        setTitleText(s, c.current);
        clearSent();
        ASSERT_OK(s->selectNextItem(c.step, true));
        EXPECT_EQ(requests(), c.sent) << c.current << " " << c.step;
    }
}

TEST_F(QuickPresetSelectorTest, WithoutATitleParameterTheForcedTitleShowsAndChoosingFails)
{
    standardBanks();
    CQuickPresetSelector* s = selector("sel", {{"forced-title", "Colours"}}, nullptr);
    EXPECT_EQ(s->getTitleParam(), nullptr);
    EXPECT_EQ(s->getAttrString(CString("title")).toStdString(), "Colours");
    // Without the parameter there is neither a current name nor a group to send to, so stepping
    // and choosing both return an error instead of quietly doing nothing.
    EXPECT_ERROR(s->selectNextItem(1, false), "No 'title' parameter.");
    CAttrMap args;
    args.get("selected-list").setText(CString("preset-list"));
    args.get("selected-index").setInt(0);
    EXPECT_ERROR(s->runEvent(CString("popup-result"), args), "No 'title' parameter.");
}

TEST_F(QuickPresetSelectorTest, TheForcedTitleReplacesTextsMatchingTheFilter)
{
    CQuickPresetSelector* s = selector("sel");
    struct Case {
        const char* forced;
        const char* text;
        const char* shown;
    };
    // The selector's filter is "Off*". The star also matches nothing, so plain "Off" is replaced;
    // case counts, so "off" stays; the match starts at the first character, so "x Off" stays. An
    // empty forced title replaces nothing even when the filter matches.
    const Case cases[] = {
        {"Custom", "Off", "Custom"},      {"Custom", "Off (default)", "Custom"}, {"Custom", "off", "off"},
        {"Custom", "Warm", "Warm"},       {"Custom", "x Off", "x Off"},          {"", "Off", "Off"},
    };
    for (const Case& c : cases) {
        ASSERT_OK(s->setAttribute(CString("forced-title"), CString(c.forced)));
        setTitleText(s, c.text);
        EXPECT_EQ(s->getAttrString(CString("title")).toStdString(), c.shown) << c.forced << " / " << c.text;
    }
    // The filter's setter shows at once.
    ASSERT_OK(s->setAttribute(CString("forced-title"), CString("Custom")));
    setTitleText(s, "Warm");
    // The question mark stands for the one character "a" in "Warm". Nothing is drained or set
    // after this, so the setter itself must bring the title up to date.
    ASSERT_OK(s->setAttribute(CString("forced-title-filter"), CString("W?rm")));
    EXPECT_EQ(s->getAttrString(CString("title")).toStdString(), "Custom");
}

// A save has two halves: the event notes the target file under a new id and asks for the preset's
// data, and presetDataReceived() with that id writes the file and ends the save.
TEST_F(QuickPresetSelectorTest, ASaveWritesTheRequestedPresetIntoItsFile)
{
    CQuickPresetSelector* s = selector("sel");
    clearSent();
    CAttrMap none;
    ASSERT_OK(s->runEvent(CString("perform-save-preset"), none));
    EXPECT_EQ(requests(), Requests{}) << "no file name";

    CAttrMap args;
    args.get("path").setText(CString((folder.string() + "/").c_str()));
    args.get("filename").setText(CString("saved.ccf"));
    ASSERT_OK(s->runEvent(CString("perform-save-preset"), args));
    // The id is 1, so the event without a file name before it used none up.
    EXPECT_EQ(requests(), Requests{"request-preset 1 p-1 g-1"});
    EXPECT_EQ(s->getPendingSaveCount(), 1);

    CAudioPreset preset;
    preset.name = CString("UITS:Saved");
    // An unknown id is no error and must leave the waiting save alone: had it ended that save, the
    // next call would write no file to read back.
    ASSERT_OK(s->presetDataReceived(7, preset)) << "no save under that id";
    ASSERT_OK(s->presetDataReceived(1, preset));
    EXPECT_EQ(s->getPendingSaveCount(), 0);
    CAudioPreset back;
    ASSERT_OK(back.readResource(CString(path("saved.ccf").c_str())));
    EXPECT_EQ(back.name.toStdString(), "UITS:Saved");

    // A file that cannot be opened: its error window's command runs, the
    // log keeps the reason, and the save is done with.
    ASSERT_OK(create(s, CViewCommand::kTag, "error-preset-save",
                     {{"on-event", "error-preset-save"}, {"set-attr", "ran"}, {"set-attr-value", "error-preset-save"}}));
    // The file name stays "saved.ccf" from before; only the folder changes, to one that does not
    // exist.
    args.get("path").setText(CString((folder.string() + "/missing-folder/").c_str()));
    ASSERT_OK(s->runEvent(CString("perform-save-preset"), args));
    LogCapture log;
    // The second request took id 2. The failed write still returns no error, as it is reported
    // through the event and the log instead.
    ASSERT_OK(s->presetDataReceived(2, preset));
    // The view command waits for the event of its name and then sets "ran" on the selector, so
    // this attribute tells which event came.
    EXPECT_EQ(s->getAttrString(CString("ran")).toStdString(), "error-preset-save");
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("Unable to open file") != std::string::npos;
    EXPECT_TRUE(logged) << ::testing::PrintToString(log.texts);
    EXPECT_EQ(s->getPendingSaveCount(), 0);
    // A save must not create the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
}

TEST_F(QuickPresetSelectorTest, ALoadedFileIsAppliedToAllGroups)
{
    CQuickPresetSelector* s = selector("sel");
    // A preset file as a save writes it.
    CAttrMap save;
    save.get("path").setText(CString((folder.string() + "/").c_str()));
    save.get("filename").setText(CString("warm.ccf"));
    ASSERT_OK(s->runEvent(CString("perform-save-preset"), save));
    CAudioPreset preset;
    preset.name = CString("v03a:Warm");
    // Id 1 again, because the ids start anew with each selector.
    ASSERT_OK(s->presetDataReceived(1, preset));

    // The save's own request is still in the log and would otherwise be counted with the load.
    clearSent();
    ASSERT_OK(s->runEvent(CString("perform-load-preset"), save));
    EXPECT_EQ(requests(), Requests{"activate-preset v03a:Warm g-1"});

    clearSent();
    CAttrMap empty;
    // An empty file name, as opposed to none at all, is also taken as nothing to load.
    empty.get("filename").setText(CString());
    ASSERT_OK(s->runEvent(CString("perform-load-preset"), empty));
    EXPECT_EQ(requests(), Requests{});
}

// A file that cannot be read, a preset of another registry, or a selector
// without a registry link: nothing is sent, and the reason goes to the
// view command that shows it (the log keeps it too).
TEST_F(QuickPresetSelectorTest, ARefusedFileIsShownAndSendsNothing)
{
    writePresetFile(path("other.ccf"), "Other:Warm");
    writePresetFile(path("own.ccf"), "v03a:Warm");
    // The first two rows fail on the file itself, unreadable or of another registry. In the third
    // the file is the one the first registry would take, and the empty registry link alone causes
    // the refusal, which has its own event.
    struct Row {
        const char* file;
        const char* registry;
        const char* command;
        const char* reason;
    } rows[] = {
        {"none.ccf", "master-registry", "error-preset-load", "Unable to open file"},
        {"other.ccf", "master-registry", "error-preset-load", "belongs to another product"},
        {"own.ccf", "", "error-preset-type", "was refused"},
    };
    // Selectors of earlier rows stay on the panel, so each gets a name of its own: sel0, sel1,
    // sel2. A new one also starts without a "ran" value from the row before.
    int made = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        CQuickPresetSelector* s = selector(("sel" + std::to_string(made++)).c_str(), {{"param-registry", r.registry}});
        // Both commands are present in every row, so an event of the wrong kind shows up as the
        // wrong "ran" value.
        for (const char* command : {"error-preset-load", "error-preset-type"})
            EXPECT_OK(create(s, CViewCommand::kTag, command,
                             {{"on-event", command}, {"set-attr", "ran"}, {"set-attr-value", command}}));
        CAttrMap load;
        load.get("path").setText(CString((folder.string() + "/").c_str()));
        load.get("filename").setText(CString(r.file));
        clearSent();
        LogCapture log;
        ASSERT_OK(s->runEvent(CString("perform-load-preset"), load));
        EXPECT_EQ(requests(), Requests{});
        EXPECT_EQ(s->getAttrString(CString("ran")).toStdString(), r.command);
        bool logged = false;
        for (const std::string& line : log.texts)
            logged = logged || line.find(r.reason) != std::string::npos;
        EXPECT_TRUE(logged) << ::testing::PrintToString(log.texts);
    }
}

TEST_F(QuickPresetSelectorTest, AnEmptiedRecordKeepsTheNamesButChoosesNothing)
{
    standardBanks();
    CQuickPresetSelector* s = selector("sel");
    // No bank at all, unlike the bank without presets in the pop-up test, which does empty its
    // part of the list.
    writeRecord(record({}));
    drain();
    EXPECT_EQ(items(s, 0), (Items{"s0", "s1", "s2", CQuickPresetSelector::kSeparatorItem, "u0", "u1"}));
    // A choice is looked up in the record as it is now, not in the names still listed, so the
    // shared index finds nothing while the user's record still answers.
    EXPECT_EQ(choose(s, "preset-list", 0), Requests{});
    EXPECT_EQ(choose(s, "preset-list-user", 0), Requests{"activate-preset UITS:u0 g-1"});
}

TEST_F(QuickPresetSelectorTest, TheDialogsProposeTheParametersTextAndRememberTheirFolder)
{
    // The forced title makes the shown title differ from the parameter's text, so the proposed
    // file name reveals which of the two was used.
    CQuickPresetSelector* s = selector("sel", {{"forced-title", "Custom"}});
    setTitleText(s, "Off (default)");
    ASSERT_EQ(s->getAttrString(CString("title")).toStdString(), "Custom");
    CFileDialog::startup();
    CFileDialog* service = CFileDialog::instance();
    ASSERT_NE(service, nullptr);
    ASSERT_OK(s->runEvent(CString("save-preset")));
    ASSERT_OK(s->runEvent(CString("load-preset")));
    const std::vector<uint32_t> ids = service->pendingIds();
    ASSERT_EQ(ids.size(), 2u);
    // The ids come in the order of the requests, so the first belongs to the save dialog.
    const CFileDialog::CPendingDialog save = service->findPending(ids[0]);
    const CFileDialog::CPendingDialog load = service->findPending(ids[1]);
    EXPECT_EQ(save.request.mode, CFileDialog::kModeSave);
    EXPECT_EQ(save.request.fileName.toStdString(), "Off (default)") << "the text, not the shown title";
    EXPECT_EQ(save.request.resultEvent.toStdString(), "on-save-preset");
    EXPECT_EQ(load.request.mode, CFileDialog::kModeOpen);
    EXPECT_EQ(load.request.fileName.toStdString(), "");
    EXPECT_EQ(load.request.resultEvent.toStdString(), "on-load-preset");
    for (const CFileDialog::CPendingDialog* d : {&save, &load}) {
        // Both dialogs use the same key, taken from "preset-file-defpath", and so share one
        // remembered folder.
        EXPECT_EQ(d->request.folderKey.toStdString(), "/defpath-colors");
        ASSERT_EQ(d->request.fileTypes.count(), 1u);
        const CString* description = d->request.fileTypes.lookup(CString("ccf"));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->toStdString(), "Compressed colour file");
        EXPECT_EQ(d->ownerName.toStdString(), "ui.panel.sel");
    }
    // No dialog is answered here, so both are withdrawn before the service shuts down.
    for (const uint32_t id : ids)
        service->removePending(id);
    CFileDialog::shutdown();
}

} // namespace
} // namespace zel::test
