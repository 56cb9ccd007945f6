// The preset menus as the product holds them, from their compiled tree: the
// quick preset button with its bank-mode preset lists, and the colour-scheme
// selector over the global colour records.

#include "PresetMenusFixture.h"

#include "UI/CFileDialog.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewCommand.h"

#include <map>

namespace zel::test {
namespace {

// Each entry ties a tag to the function that creates the object and the one that binds its class.
// A tag used in the menus' tree needs an entry here or in the base fixture's set, or its element
// can't be created.
inline const CCreatorRecord kPresetMenuClasses[] = {
    {CDynListPresets::kTag, &CDynListPresets::create, &CDynListPresets::bindClass},
    {CQuickPresetSelector::kTag, &CQuickPresetSelector::create, &CQuickPresetSelector::bindClass},
    {CButton::kTag, &CButton::create, &CButton::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CViewCommand::bindClass},
    {CViewCommand::kParamDataTag, &CObject::createPlain, &CObject::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
};

// This path is used twice: the colour registry takes it as its hierarchy, and the text parameter
// is defined under it. The two have to stay equal for the registry to cover the parameter.
constexpr char kColourMode[] = "plugin.colour-mode-name";
// Both records live in the global store, not in the local one that holds the shared banks. The
// selector shows the presets of the first, then those of the user record.
constexpr char kColourStore[] = "uicolor-presets";
constexpr char kColourUserStore[] = "uicolor-presets-user";

// Adds to the manager fixture what the menus' tree expects around it: the classes, two registries
// and the colour mode parameter. Tests write their records first and then call loaded(), since the
// lists are read from what is stored.
class PresetMenusTreeTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        // The classes are registered before anything is created from a tree. The base setup has to
        // run next because it provides the instance and the audio node used below.
        registerMissingClasses(kPresetMenuClasses);
        PresetManagerTest::SetUp();
        // The registries the product's menus follow.
        CObject* plugin = addPlain(instance->root, "plugin");
        ASSERT_OK(create(plugin, "audio:param-registry", "param-registry",
                         {{"id", "v03b"},
                          {"hierarchy", "plugin.eq"},
                          {"preset-naming", "Product preset"},
                          {"file", "FactoryROM.cbf"},
                          {"param-collector", "^^param-collector"}}));
        // The id "UICL" is also the prefix of the colour presets in these tests, as in
        // "UICL:Night", which ties them to this registry and not to the one above.
        ASSERT_OK(create(plugin, "audio:param-registry", "param-registry-uicolor",
                         {{"id", "UICL"},
                          {"hierarchy", "plugin.colour-mode-name"},
                          {"preset-naming", "Colour scheme"},
                          {"param-collector", "^^param-collector"}}));
        // The colour mode's name, a text parameter of one group.
        define(addPlain(audio, "menus-test"), kColourMode, "colour-mode-name",
               {{"element-size", "1"},
                {"data-type", "string"},
                {"converter", "shared::audio.paramcvt.text"},
                {"def-values", "Off"},
                {"is-single-group", "true"},
                {"visual-name", "Colour mode"},
                {"is-storable", "true"}});
        // Lets the work queued by the new registries and the parameter finish before a test loads
        // the tree or starts to count messages.
        drain();
    }
    void TearDown() override
    {
        // The global records are not tied to one test's tree, so both are overwritten with lists
        // of no banks. Otherwise the colour schemes of one test would show up in the next.
        for (const char* name : {kColourStore, kColourUserStore})
            CAppData::global()->writeData(CString(name), record({}), nullptr, CAppData::kTypePresetList);
        PresetManagerTest::TearDown();
    }

    void writeGlobal(const char* name, const CBuffer& bytes)
    {
        // The write only queues the news for views that are already open. A caller that has loaded
        // the tree must drain before it looks at the lists.
        CAppData::global()->writeData(CString(name), bytes, nullptr, CAppData::kTypePresetList);
    }
    // Loads the tree and answers the child `name` of its root view.
    template<typename T> T* loaded(const char* name)
    {
        // Everything the tree reads at loading has to be in place by now. The result is null if
        // the root view or the child is not found, or if the child has another type, so callers
        // check it before use.
        loadEditorTree("PresetMenus.xml");
        drain();
        CObject* menus = ui->findChild(CString("preset-menus"));
        return menus != nullptr ? dynamic_cast<T*>(menus->findChild(CString(name))) : nullptr;
    }
    // Keeps only the messages that choose a preset or a program, in the order they were sent.
    // Listening and parameter traffic would otherwise make the exact comparisons fail.
    Requests requests()
    {
        Requests out;
        for (const LoggedMessage& m : sentMessages())
            if (m.name == "activate-preset" || m.name == "set-current-program" || m.name == "activate-factory-preset")
                out.push_back(describeRequest(m));
        return out;
    }
};

TEST_F(PresetMenusTreeTest, TheQuickPresetButtonListsTheSharedBanksAndForwardsItsChoice)
{
    storeName = "shared-banks";
    writeRecord(record({{"Mine", {"v03a:Warm", "v03a:Cold"}}, {"Yours", {"v03a:Hot"}}}));
    auto* button = loaded<CButton>("preset-button");
    ASSERT_NE(button, nullptr);
    auto* presets = dynamic_cast<CDynListPresets*>(button->findChild(CString("presets")));
    ASSERT_NE(presets, nullptr);
    EXPECT_NE(presets->getListenerId(), CDynListPresets::kNotListening) << "plugin.param-registry";
    // List 0 holds the banks, and the presets of the bank at position n are list n + 1. "Mine" is
    // at position 2 and so answers as list 3, "Yours" as list 4; the session and factory banks are
    // lists 1 and 2.
    EXPECT_EQ(listItems(presets, 0), (Items{CPresetManager::kSessionBankItem, CPresetManager::kFactoryBankItem, "Mine", "Yours"}));
    EXPECT_EQ(listItems(presets, 3), (Items{"Warm", "Cold"}));
    EXPECT_EQ(listItems(presets, 4), (Items{"Hot"}));

    // The popup opens on the lists' root, and a choice comes back to the
    // button, which hands the list and index on.
    CObject* popup = button->findChild(CString("popup"));
    ASSERT_NE(popup, nullptr);
    // The popup's settings are child objects with an "attr" and a "value" each. Collecting them in
    // a map makes the comparison independent of their order, and still fails on a missing or an
    // additional setting.
    std::map<std::string, std::string> params;
    for (CObject* child : popup->getChildren())
        params[child->getAttrString(CString("attr")).toStdString()] =
            child->getAttrString(CString("value")).toStdString();
    EXPECT_EQ(params, (std::map<std::string, std::string>{
                          {"popup-text-source", presets->getFullName().toStdString()},
                          {"popup-dynamic-list-parent-id", "-1"},
                          {"popup-dynamic-list-parent-item", "0"}}));
    struct Case {
        int32_t list, index;
        Requests sent;
    };
    // Index 1 of list 3 is "Cold", sent as a whole preset under its full stored name. A session
    // item sends only its program number. The last two cases must send nothing: there is no list
    // 5, and list 4 has one preset, so index 1 is past its end.
    const Case cases[] = {
        {3, 1, {"activate-preset v03a:Cold g-1"}},
        {4, 0, {"activate-preset v03a:Hot g-1"}},
        {1, 0, {"set-current-program 0"}},
        {5, 0, {}},
        {4, 1, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a choice that sends nothing can't pass or fail because of the
        // request before it.
        clearSent();
        CAttrMap args;
        args.get("list-id").setInt(c.list);
        args.get("index").setInt(c.index);
        ASSERT_OK(button->runEvent(CString("popup-result"), args));
        drain();
        EXPECT_EQ(requests(), c.sent) << c.list << " " << c.index;
    }
}

TEST_F(PresetMenusTreeTest, TheColourSelectorFollowsTheGlobalRecordsAndTheModeName)
{
    writeGlobal(kColourStore, record({{"Schemes", {"UICL:Night", "UICL:Day"}}}));
    writeGlobal(kColourUserStore, record({{"Mine", {"UICL:Dusk"}}}));
    auto* selector = loaded<CQuickPresetSelector>("selector");
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(selector->getListenerId(), CQuickPresetSelector::kNotListening) << "plugin.param-registry-uicolor";
    // Bank names don't appear here: the presets of both records form one flat list, with a
    // separator between the two groups.
    EXPECT_EQ(listItems(selector, 0), (Items{"Night", "Day", CQuickPresetSelector::kSeparatorItem, "Dusk"}));
    CUIParam* title = selector->getTitleParam();
    ASSERT_NE(title, nullptr);

    // "Off*" shows the forced title, a named mode shows its name.
    struct Case {
        const char* text;
        const char* shown;
    };
    // The match is on the beginning of the text and is case-sensitive: "Off (default)" gives
    // "Custom", while "off" is shown as it is. "Night" must stay last, because the file name
    // suggested further down comes from the title it leaves behind.
    for (const Case c : {Case{"Off", "Custom"}, Case{"Off (default)", "Custom"}, Case{"off", "off"},
                         Case{"Night", "Night"}}) {
        title->setValueText(0, CString(c.text));
        drain();
        EXPECT_EQ(selector->getAttrString(CString("title")).toStdString(), c.shown) << c.text;
    }

    // A write of the user record anywhere in the process reaches the list.
    writeGlobal(kColourUserStore, record({{"Mine", {}}}));
    // With the user record's bank empty, the separator goes away together with "Dusk", so no
    // divider is left at the end of the list.
    drain();
    EXPECT_EQ(listItems(selector, 0), (Items{"Night", "Day"}));

    // The files are "ccf" ones in the colours' own folder.
    CFileDialog::startup();
    // The dialog service has to be running before the save command, which leaves its request
    // pending there. That lets the test read the request without a real dialog.
    CFileDialog* service = CFileDialog::instance();
    ASSERT_NE(service, nullptr);
    ASSERT_OK(selector->runEvent(CString("save-preset")));
    const std::vector<uint32_t> ids = service->pendingIds();
    ASSERT_EQ(ids.size(), 1u);
    const CFileDialog::CPendingDialog save = service->findPending(ids[0]);
    EXPECT_EQ(save.request.fileName.toStdString(), "Night");
    EXPECT_EQ(save.request.folderKey.toStdString(), "/defpath-colors");
    // The lookup gives null when the type is not offered, so the pointer is checked before the
    // description is read.
    const CString* description = save.request.fileTypes.lookup(CString("ccf"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->toStdString(), "Colour scheme");
    // The request is still open because nobody answered it, so it is removed before the service
    // shuts down.
    service->removePending(ids[0]);
    CFileDialog::shutdown();
}

TEST_F(PresetMenusTreeTest, TheWheelStepsTheColourSelectorWhenListsTakeTheWheel)
{
    // The setting is created before the tree is loaded, so the selector finds wheel support on
    // lists turned on when its events arrive.
    ASSERT_OK(create(ui, CGlobalSettings::kTag, "global-settings", {{"is-mouse-wheel-on-lists", "true"}}));
    writeGlobal(kColourStore, record({{"Schemes", {"UICL:Night", "UICL:Day"}}}));
    writeGlobal(kColourUserStore, record({{"Mine", {"UICL:Dusk"}}}));
    auto* selector = loaded<CQuickPresetSelector>("selector");
    ASSERT_NE(selector, nullptr);
    struct Case {
        const char* current;
        double delta;
        Requests sent;
    };
    // A turn towards the user is the next name; the ends wrap past the
    // separator.
    const Case cases[] = {
        {"Night", -1.0, {"activate-preset UICL:Day g-1"}},
        {"Day", -1.0, {"activate-preset UICL:Dusk g-1"}},
        {"Dusk", -1.0, {"activate-preset UICL:Night g-1"}},
        {"Night", 1.0, {"activate-preset UICL:Dusk g-1"}},
        {"Off", 1.0, {"activate-preset UICL:Dusk g-1"}},
    };
    for (const Case& c : cases) {
        // The selector takes its position from the title parameter, so each case sets it anew. The
        // drain lets the change arrive before the messages are cleared and the wheel turns.
        selector->getTitleParam()->setValueText(0, CString(c.current));
        drain();
        clearSent();
        CAttrMap args;
        args.get("delta").setDouble(c.delta);
        ASSERT_OK(selector->runEvent(CString("mouse-wheel"), args));
        drain();
        EXPECT_EQ(requests(), c.sent) << c.current << " " << c.delta;
    }
}

} // namespace
} // namespace zel::test
