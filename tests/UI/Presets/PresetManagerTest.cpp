// The preset manager: its bank and preset lists, the button states, the
// shared-bank record with two managers in one process, the stored
// selection and the registry link, over the real audio side.

#include "PresetManagerFixture.h"

#include "support/LogCapture.h"

#include <algorithm>

namespace zel::test {
namespace {

using Button = CPresetManager::Button;

// Only the first colon splits a name, so "a:b:c" shows as "b:c" and keeps its second colon, while
// "Warm" has no colon and shows whole.
TEST_F(PresetManagerTest, DisplayNamesAreThePartAfterTheFirstColon)
{
    const std::pair<const char*, const char*> cases[] = {
        {"v03a:Warm", "Warm"}, {"a:b:c", "b:c"}, {"Warm", "Warm"}, {":x", "x"}, {"x:", ""}};
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(CPresetManager::displayName(CString(name)).toStdString(), shown) << name;
}

// The window content as the product holds it, from its compiled tree.
TEST_F(PresetManagerTest, TheProductsWindowContentIsWiredUp)
{
    // storeName names the record that writeRecord fills, so it has to be set before the write. The
    // tree's manager reads its banks when it is loaded, so the record must exist by then as well.
    storeName = "shared-banks";
    writeRecord(record({{"Mine", {"v03a:Warm", "v03a:Cold"}}}));
    loadEditorTree("PresetManager.xml");
    // The session programs come from the audio side as an answer to the manager's listen request.
    // They are in the list only after a drain, and the count below depends on them.
    drain();
    CObject* window = ui->findChild(CString("preset-window"));
    ASSERT_NE(window, nullptr);
    auto* pm = dynamic_cast<CPresetManager*>(window->findChild(CString("manager")));
    ASSERT_NE(pm, nullptr);
    for (int32_t b = 0; b < CPresetManager::kButtonCount; ++b)
        EXPECT_NE(pm->getButton(Button(b)), nullptr) << b;
    // Bank items 0 and 1 are the fixed session and factory banks, so shared banks start at item 2.
    // That is why "Mine" is selected as 2 below and the factory bank as 1.
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, {"Mine"}));
    CStringArray programs;
    int32_t current = -1;
    master->getProgramNames(false, programs, current);
    EXPECT_EQ(items(pm->getPresetList()).size(), size_t(programs.count())) << "the session programs";
    select(pm->getBankList(), 2);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Warm", "Cold"}));
    // The sort button goes with a shared bank that has something to sort: "Mine" holds two
    // presets, so it is shown here, and the factory bank hides it again below.
    EXPECT_EQ(pm->getAttrInt(CString("is-sort-button-hidden")), 0);
    EXPECT_FALSE(pm->getButton(Button::PresetDelete)->isDisabled());
    select(pm->getBankList(), 1);
    EXPECT_EQ(pm->getAttrInt(CString("is-sort-button-hidden")), 1);
    EXPECT_TRUE(pm->getButton(Button::PresetDelete)->isDisabled());
}

TEST_F(PresetManagerTest, TheBankListHoldsTheFixedBanksThenTheSharedOnes)
{
    // The stored names cover a registry prefix, a name with two colons and one with no colon, so
    // the preset list is seen to go through the same shortening as displayName. "Other" has no
    // presets and must give an empty list, not leave the items of the bank selected before it.
    writeRecord(record({{"Mine", {"UITS:Warm", "a:b:c", "Cold"}}, {"Other", {}}}));
    CPresetManager* pm = manager("pm");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, {"Mine", "Other"}));
    select(pm->getBankList(), 2);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Warm", "b:c", "Cold"}));
    select(pm->getBankList(), 3);
    EXPECT_EQ(items(pm->getPresetList()), std::vector<std::string>{});
}

// Calls registryUpdated by hand instead of waiting for the audio side, so names and current
// program are known exactly. No drain runs between the calls and the checks, because the lists
// have to follow within the call itself.
TEST_F(PresetManagerTest, SessionAndFactoryBanksFollowTheRegistry)
{
    CPresetManager* pm = manager("pm");
    // The link must be open before the updates are fed in; a manager that is not listening would
    // make the rest of the test meaningless.
    ASSERT_NE(pm->getListenerId(), CPresetManager::kNotListening);
    // Before the first registry update both fixed banks list nothing.
    EXPECT_EQ(items(pm->getPresetList()), std::vector<std::string>{});
    select(pm->getBankList(), 1);
    EXPECT_EQ(items(pm->getPresetList()), std::vector<std::string>{});

    CStringArray session, factory;
    for (const char* name : {"UITS:One", "UITS:Two", "UITS:Three"})
        session.add(name);
    for (const char* name : {"UITS:Bright", "Plain"})
        factory.add(name);
    // This session update arrives while the factory bank is selected. It has to be remembered
    // without showing, so the list holds "Bright" and "Plain" next, and "One", "Two", "Three"
    // appear only once bank 0 is selected.
    pm->registryUpdated(false, CString("UITS"), session, 1);
    pm->registryUpdated(true, CString("UITS"), factory, -1);
    EXPECT_EQ(pm->getRegistryId().toStdString(), "UITS");
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Bright", "Plain"}));
    EXPECT_EQ(pm->getPresetList()->getWrapper()->activeParagraph, -1) << "nothing highlighted on the factory bank";
    select(pm->getBankList(), 0);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"One", "Two", "Three"}));
    // The highlight comes from the last argument of the session update, which was 1, so "Two" is
    // marked. The factory update passed -1, which marks nothing.
    EXPECT_EQ(pm->getPresetList()->getWrapper()->activeParagraph, 1) << "the current program";
}

TEST_F(PresetManagerTest, ButtonStatesFollowTheSelectedBankAndPreset)
{
    writeRecord(record({{"Two", {"UITS:a", "UITS:b"}}, {"Empty", {}}}));
    CPresetManager* pm = manager("pm");
    CStringArray names;
    for (const char* name : {"UITS:One", "UITS:Two", "UITS:Three"})
        names.add(name);
    // The current session program is item 1. The first two cases below differ only in whether that
    // item or another one is selected.
    pm->registryUpdated(false, CString("UITS"), names, 1);
    pm->registryUpdated(true, CString("UITS"), names, -1);

    // Enabled buttons as a string over bank add, delete, load, save and
    // preset add, delete, replace, load, save, activate, set-default.
    struct Case {
        // The label is used only in failure messages. A preset of -1 means that no preset item is
        // selected for the case, and sortHidden is compared with the manager's attribute as 0 or
        // 1.
        const char* label;
        int32_t bank;
        int32_t preset;
        const char* enabled;
        int sortHidden;
    };
    // For the current session program "1011 0001111" reads as bank delete off, the other bank
    // buttons on, preset add, delete and replace off, the last four on. Selecting another program
    // turns off preset load as well. An empty shared bank keeps only preset add and load, since
    // the other preset actions need an existing preset.
    const Case cases[] = {
        {"session, the current program", 0, 1, "1011 0001111", 1},
        {"session, another program", 0, 0, "1011 0000111", 1},
        {"factory", 1, 2, "1011 0000111", 1},
        {"shared bank with presets", 2, 1, "1111 1111111", 0},
        {"empty shared bank", 3, -1, "1111 1001000", 1},
    };
    for (const Case& c : cases) {
        // The bank goes first because selecting it refills the preset list, and the preset index
        // is meant for the new items. One manager serves all the cases, so each also checks that
        // no state of the case before it stays behind.
        select(pm->getBankList(), c.bank);
        if (c.preset >= 0)
            select(pm->getPresetList(), c.preset);
        std::string enabled;
        for (int32_t b = 0; b < CPresetManager::kButtonCount; ++b) {
            // The string is built in the order of the Button values. The space goes in before
            // PresetAdd, which splits the four bank buttons from the seven preset buttons as in
            // the expected strings.
            if (b == int32_t(Button::PresetAdd))
                enabled += ' ';
            CView* button = pm->getButton(Button(b));
            // The check stops the test before the pointer is used on the next line, and it names
            // the button that was not found.
            ASSERT_NE(button, nullptr) << b;
            enabled += button->isDisabled() ? '0' : '1';
        }
        EXPECT_EQ(enabled, c.enabled) << c.label;
        EXPECT_EQ(pm->getAttrInt(CString("is-sort-button-hidden")), c.sortHidden) << c.label;
    }
}

// With no list to choose a bank from, the manager falls back to shared bank 0, not to the session
// programs it would show otherwise. "Other" is in the record to prove that only the first bank's
// presets are listed.
TEST_F(PresetManagerTest, WithoutABankListThePresetsOfTheFirstSharedBankShow)
{
    writeRecord(record({{"Two", {"UITS:a", "UITS:b"}}, {"Other", {"c"}}}));
    ManagerShape shape;
    shape.bankList = false;
    CPresetManager* pm = manager("pm", shape);
    EXPECT_EQ(pm->getBankList(), nullptr);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"a", "b"}));
    // Shared, but the session rule keeps preset load off (nothing is
    // highlighted); the sort button shows with two presets.
    EXPECT_FALSE(pm->getButton(Button::PresetDelete)->isDisabled());
    EXPECT_FALSE(pm->getButton(Button::BankDelete)->isDisabled());
    EXPECT_TRUE(pm->getButton(Button::PresetLoad)->isDisabled());
    EXPECT_EQ(pm->getAttrInt(CString("is-sort-button-hidden")), 0);
}

// Runs one record through three managers: without the check, with the check, and with the check on
// a manager that has mid/side. Only the second may mark the preset, so both the switch and the
// condition are covered.
TEST_F(PresetManagerTest, AnIncompatibleSharedPresetIsAnUnavailableItem)
{
    // The list is built by hand because a preset here needs a stored value, and record() is given
    // only bank and preset names. "Plain" carries no such value and serves as the control.
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = "Routes";
    bank->addPreset()->name = "UITS:Plain";
    CAudioPreset* wide = bank->addPreset();
    wide->name = "UITS:Wide";
    const std::string pairs = storedParamValue("m", {0, 1});
    wide->values.set(CString("ms-pairs"), CBuffer(pairs.data(), uint32_t(pairs.size())));
    // The list is serialised into a buffer and its bytes become the record, so the managers read
    // the preset values back from storage like those of any other record.
    CWriteSeqBuffer out;
    ASSERT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    writeRecord(bytes);

    // Both rounds read the same record and differ only in the attribute. The managers have
    // different names, so the second does not clash with the first.
    for (const bool checking : {false, true}) {
        ManagerShape shape;
        shape.attrs = {{"is-check-routing-compatibility", checking ? "true" : "false"}};
        CPresetManager* pm = manager(checking ? "checking" : "plain", shape);
        select(pm->getBankList(), 2);
        const std::string shown = checking ? "(n/a) Wide" : "Wide";
        EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Plain", shown}));
        // The item has to carry the unavailable flag as well as the "(n/a) " prefix, and only at
        // index 1. Checking index 0 too shows that the flag belongs to the item and not to the
        // whole bank.
        EXPECT_EQ(unavailable(pm->getPresetList(), 1), checking);
        EXPECT_FALSE(unavailable(pm->getPresetList(), 0));
    }
    ManagerShape midSide;
    midSide.attrs = {{"is-check-routing-compatibility", "true"}, {"is-mid-side", "true"}};
    CPresetManager* pm = manager("mid-side", midSide);
    select(pm->getBankList(), 2);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"Plain", "Wide"})) << "fits with mid/side";
}

TEST_F(PresetManagerTest, WithoutAStoreNameOnlyTheFixedBanksShowAndNothingIsWritten)
{
    writeRecord(record({{"Mine", {"a"}}}));
    ManagerShape shape;
    shape.attrs = {{"store-name", ""}};
    CPresetManager* pm = manager("pm", shape);
    EXPECT_EQ(items(pm->getBankList()), kFixedItems);
    // The bank is added to the manager's own copy and then stored, so there is a real change that
    // could be written. Reading the record back after the drain shows that it still holds only
    // "Mine".
    pm->getSharedBanks().addBank()->name = "New";
    pm->storeSharedBanks();
    drain();
    EXPECT_EQ(readRecord(storeName), record({{"Mine", {"a"}}}));
}

// Follows one manager through a missing, a sound, a damaged and an empty record. The steps build
// on each other: the banks "A" and "B" of the second step are what the damaged record must not
// displace, and what the later write must still contain.
TEST_F(PresetManagerTest, TheRecordReplacesTheBanksUnlessItIsMissingOrUnreadable)
{
    CPresetManager* pm = manager("pm");
    EXPECT_EQ(items(pm->getBankList()), kFixedItems) << "a missing record: no banks, the lists still fill";

    writeRecord(record({{"A", {"x"}}, {"B", {}}}));
    // Writing the record does not refresh the manager by itself. The change is delivered during
    // the drain, so each write in this test is followed by one before the lists are compared.
    drain();
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, {"A", "B"}));

    // A record of a sound block whose second bank cannot be read: the
    // banks stay (the list reader takes all or none) and the error is
    // logged.
    CBuffer damaged = record({{"C", {"y"}}, {"D", {"z"}}});
    // Dropping the last three bytes cuts into the end of the serialised list, so "C" is still
    // complete while "D" is not. Neither may appear afterwards.
    damaged.setSize(damaged.size() - 3);
    {
        // The capture lives only for this block, so the entry must come from reading the damaged
        // record. The store further down has a capture of its own and must log separately.
        LogCapture log;
        writeRecord(damaged);
        drain();
        EXPECT_FALSE(log.texts.empty());
    }
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, {"A", "B"}));

    // The next write keeps the unreadable record aside, once.
    pm->getSharedBanks().addBank()->name = "E";
    {
        LogCapture log;
        pm->storeSharedBanks();
        drain();
        EXPECT_FALSE(log.texts.empty());
    }
    const std::vector<CAppData::CKeptAside> kept = CAppData::local()->takeKeptAside();
    ASSERT_EQ(kept.size(), 1u);
    const std::string copy = kept[0].copy.toStdString();
    // The copy's file name has to begin with the store name and the infix. The left side finds
    // where that text starts, and the right side is the position just after the last slash, so the
    // two agree only if nothing stands between them.
    EXPECT_EQ(copy.rfind(storeName + CAppData::kDamagedInfix), copy.rfind('/') + 1) << copy;
    EXPECT_EQ(readRecord(copy.substr(copy.rfind('/') + 1)), damaged) << "the copy holds the record as it was";
    EXPECT_EQ(readRecord(storeName), record({{"A", {"x"}}, {"B", {}}, {"E", {}}}));
    drain();
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, {"A", "B", "E"}));

    // An empty list is a readable record, so it replaces the banks, unlike the damaged one that
    // left them alone.
    writeRecord(record({}));
    drain();
    EXPECT_EQ(items(pm->getBankList()), kFixedItems) << "a record of no banks empties them";
}

// Each manager has its own copy of the banks, and the record is the only thing they share. A
// change therefore travels in three steps: edit the copy, store it, and let the drain notify the
// managers.
TEST_F(PresetManagerTest, AWriteReachesTheOtherManagerOnlyThroughItsBridge)
{
    writeRecord(record({{"A", {"x"}}}));
    CPresetManager* first = manager("first");
    CPresetManager* second = manager("second");
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"A"}));

    first->getSharedBanks().addBank()->name = "New";
    // The second manager still counts one bank although the first now has two, because nothing has
    // been stored yet.
    EXPECT_EQ(second->sharedBanks().count(), 1) << "the banks one manager changes are its own";
    first->storeSharedBanks();
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"A"})) << "not inside the writer's call";
    drain();
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"A", "New"}));
    EXPECT_EQ(items(first->getBankList()), with(kFixedItems, {"A", "New"}));

    // A manager that was taken down hears of no further write.
    second->uninit();
    first->getSharedBanks().addBank()->name = "Later";
    first->storeSharedBanks();
    drain();
    EXPECT_EQ(items(first->getBankList()), with(kFixedItems, {"A", "New", "Later"}));
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"A", "New"}));
}

TEST_F(PresetManagerTest, OpeningReadsTheRecordAsAnotherProcessLeftIt)
{
    writeRecord(record({{"Mine", {"v03a:Warm"}}}));
    EXPECT_EQ(items(manager("first")->getBankList()), with(kFixedItems, {"Mine"}));
    // Another process, a store of its own over the same folder, rewrites
    // the record's file; this process's store still holds the old bytes.
    CStringArray folders;
    // The relative path is split into its three folder names, the parts a CAppDataLocal is
    // constructed from. The count is checked first because all three are indexed below.
    CAppData::local()->getRelativePath().split('/', folders, true, true);
    ASSERT_EQ(folders.count(), 3);
    CAppDataLocal other(folders[0].toStdString().c_str(), folders[1].toStdString().c_str(),
                        folders[2].toStdString().c_str());
    // The write goes through the second store, so this process's own store takes no part in it. No
    // drain follows: the new manager has to find the new bytes by itself when it opens.
    other.writeData(CString(storeName.c_str()), record({{"Mine", {"v03a:Cold"}}, {"Yours", {}}}), nullptr,
                    CAppData::kTypePresetList);
    CPresetManager* second = manager("second");
    EXPECT_EQ(items(second->getBankList()), with(kFixedItems, {"Mine", "Yours"}));
    // "Mine" exists in both versions of the record, so the bank name alone would not prove a fresh
    // read. Its preset does: "Cold" has replaced "Warm".
    select(second->getBankList(), 2);
    EXPECT_EQ(items(second->getPresetList()), std::vector<std::string>{"Cold"});
}

TEST_F(PresetManagerTest, TheSelectionIsStoredAndRestored)
{
    const std::vector<std::string> six = {"p0", "p1", "p2", "p3", "p4", "p5"};
    struct Case {
        const char* stored;
        std::vector<BankSpec> banks;
        int32_t bank;
        int32_t preset;
    };
    // With one shared bank the valid bank items are 0 to 2, so "3 5" falls back to bank 0, as do
    // "-1 5" and texts without exactly two numbers. Extra spaces are accepted. A preset beyond the
    // end behaves differently: "2 5" with two presets keeps bank 2 and selects preset 0.
    const Case cases[] = {
        {"3 5", {{"A", six}}, 0, -1},
        {"2 5", {{"A", six}}, 2, 5},
        {"  2   5 ", {{"A", six}}, 2, 5},
        {"2 5", {{"A", {"p0", "p1"}}}, 2, 0},
        {"2", {{"A", six}}, 0, -1},
        {"2 5 1", {{"A", six}}, 0, -1},
        {"-1 5", {{"A", six}}, 0, -1},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        writeRecord(record(c.banks));
        // The selection is read while the manager is set up, so it has to be stored before
        // manager() is called. Each case uses a new manager for the same reason.
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString(c.stored), nullptr);
        const std::string name = "pm" + std::to_string(n++);
        CPresetManager* pm = manager(name.c_str());
        EXPECT_EQ(pm->selectedBankItem(), c.bank) << "'" << c.stored << "'";
        // A preset of -1 in a case means the value is not compared, because those cases fall back
        // to the session bank and only the bank item matters.
        if (c.preset >= 0) {
            EXPECT_EQ(pm->selectedPresetItem(), c.preset) << "'" << c.stored << "'";
        }
        // None of these selections may stay pending, whether it was applied, clamped or rejected.
        // A leftover one could be applied by a later refresh.
        EXPECT_EQ(pm->getPendingSelection(), -1) << "'" << c.stored << "'";
    }

    // uninit stores "<bank item> <preset item>" (on the library's worker).
    CPresetManager* pm = manager("stored");
    // The record still holds the six presets of the last case, so preset item 4 exists. The stored
    // text is "-1 5" at this point, so finding "2 4" proves that uninit replaced it.
    select(pm->getBankList(), 2);
    select(pm->getPresetList(), 4);
    pm->uninit();
    drain();
    EXPECT_EQ(CAppData::readString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString("none"))
                  .toStdString(),
              "2 4");
}

// An empty bank is not treated like an index past the end. With no items the stored preset 1 is
// kept as pending, and the refresh that brings three presets applies it and sets the pending value
// back to -1.
TEST_F(PresetManagerTest, APendingPresetSelectionWaitsForItems)
{
    writeRecord(record({{"A", {}}}));
    CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString("2 1"), nullptr);
    CPresetManager* pm = manager("pm");
    EXPECT_EQ(pm->selectedBankItem(), 2);
    EXPECT_EQ(pm->getPendingSelection(), 1) << "no items yet";
    writeRecord(record({{"A", {"p0", "p1", "p2"}}}));
    drain();
    EXPECT_EQ(pm->selectedPresetItem(), 1);
    EXPECT_EQ(pm->getPendingSelection(), -1);
}

// The preset list is the one view that init cannot do without. The shape still has a bank list, so
// the null result below shows that init stopped before looking it up, and no registry link was
// opened either.
TEST_F(PresetManagerTest, WithoutAPresetListInitFails)
{
    ManagerShape shape;
    shape.presetList = false;
    CError* error = nullptr;
    CPresetManager* pm = manager("pm", shape, &error);
    EXPECT_ERROR(error, "No preset list view found.");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->getBankList(), nullptr) << "nothing else set up";
    EXPECT_EQ(pm->getListenerId(), CPresetManager::kNotListening);
}

TEST_F(PresetManagerTest, TheRegistryLinkIsOpenedOnceAndClosedOnce)
{
    // Messages sent by earlier setup are dropped first. From here the counts add up over the whole
    // test, so a count that stays at 1 means nothing more was sent.
    clearSent();
    CPresetManager* pm = manager("pm");
    const auto count = [this](const char* message) {
        const std::vector<std::string> names = sent();
        return std::count(names.begin(), names.end(), std::string(message));
    };
    EXPECT_EQ(count("listen-registry"), 1);
    drain();
    // The audio side answers with its session programs.
    EXPECT_EQ(pm->getRegistryId().toStdString(), "v03a");
    CStringArray programs;
    int32_t current = -1;
    master->getProgramNames(false, programs, current);
    // Without this check two empty lists would compare as equal and the test would prove nothing.
    ASSERT_GT(programs.count(), 0);
    std::vector<std::string> shown;
    for (const CString& name : programs)
        shown.push_back(CPresetManager::displayName(name).toStdString());
    EXPECT_EQ(items(pm->getPresetList()), shown);
    EXPECT_EQ(pm->getPresetList()->getWrapper()->activeParagraph, current);
    // and its factory names.
    CStringArray factory;
    master->getProgramNames(true, factory, current);
    // The call above has overwritten current, so the session highlight had to be compared before
    // it. The factory list must hold at least one name because its first entry is read below.
    ASSERT_GT(factory.count(), 0);
    select(pm->getBankList(), 1);
    ASSERT_EQ(items(pm->getPresetList()).size(), size_t(factory.count()));
    EXPECT_EQ(items(pm->getPresetList())[0], CPresetManager::displayName(factory[0]).toStdString());
    pm->uninit();
    EXPECT_EQ(count("unlisten-registry"), 1);
    EXPECT_EQ(pm->getListenerId(), CPresetManager::kNotListening);
    pm->uninit();
    EXPECT_EQ(count("unlisten-registry"), 1) << "once";
}

TEST_F(PresetManagerTest, EveryCommandIsBound)
{
    CPresetManager* pm = manager("pm");
    for (const char* event :
         {"bank-add", "bank-can-rename", "bank-delete", "bank-load", "bank-rename", "bank-save", "bank-sort",
          "perform-bank-load", "perform-bank-save", "perform-preset-load", "perform-preset-save", "preset-activate",
          "preset-add", "preset-can-rename", "preset-delete", "preset-load", "preset-rename", "preset-replace",
          "preset-save", "preset-set-default", "preset-update", "shared-banks-update"}) {
        // Each event gets a new map, so nothing that one command leaves in its arguments can reach
        // the next.
        CAttrMap args;
        EXPECT_OK(pm->runEvent(CString(event), args)) << event;
    }
    // An unknown name has to come back as an error that quotes it. This shows that the successes
    // above mean the commands are bound, not that runEvent accepts anything.
    EXPECT_ERROR(pm->runEvent(CString("bank-export")), "Unknown event 'bank-export'.");
}

// Many large banks: every refresh lists exactly the selected bank's presets,
// keeps the bank and preset selection and enables the shared-bank buttons.
// (Its speed is measured by the preset manager benchmark.)
TEST_F(PresetManagerTest, ARefreshOfManyLargeBanksListsTheSelectedBank)
{
    constexpr int32_t kBanks = 64;
    constexpr int32_t kPresets = 128;
    // The text carries both indexes, so preset 127 of bank 40 is "Preset 40.127". An item from the
    // wrong bank or in the wrong place can't pass as the right one.
    const auto presetText = [](int32_t b, int32_t p) { return "Preset " + std::to_string(b) + "." + std::to_string(p); };
    std::vector<BankSpec> banks;
    std::vector<std::string> bankNames;
    for (int32_t b = 0; b < kBanks; ++b) {
        std::vector<std::string> presets;
        for (int32_t p = 0; p < kPresets; ++p)
            presets.push_back("UITS:" + presetText(b, p));
        bankNames.push_back("Bank " + std::to_string(b));
        banks.push_back({bankNames.back(), presets});
    }
    writeRecord(record(banks));
    CPresetManager* pm = manager("pm");
    EXPECT_EQ(items(pm->getBankList()), with(kFixedItems, bankNames));

    // (bank item, preset item selected before the refresh)
    const std::pair<int32_t, int32_t> cases[] = {{2, 0}, {42, kPresets - 1}, {43, 5}, {kBanks + 1, kPresets - 1}};
    for (const auto& [bankItem, presetItem] : cases) {
        select(pm->getBankList(), bankItem);
        select(pm->getPresetList(), presetItem);
        // The refresh runs inside the event call, so the list is compared without a drain. Both
        // selections were made before it and must survive the refill.
        ASSERT_OK(pm->runEvent(CString(CPresetManager::kPresetUpdateEvent)));
        const int32_t bank = bankItem - CPresetManager::kFixedBankItems;
        std::vector<std::string> expected;
        for (int32_t p = 0; p < kPresets; ++p)
            expected.push_back(presetText(bank, p));
        EXPECT_EQ(items(pm->getPresetList()), expected) << bankItem;
        EXPECT_EQ(pm->selectedBankItem(), bankItem);
        EXPECT_EQ(pm->selectedPresetItem(), presetItem) << bankItem;
        EXPECT_FALSE(pm->getButton(Button::PresetDelete)->isDisabled()) << bankItem;
    }
}

} // namespace
} // namespace zel::test
