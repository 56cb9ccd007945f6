#pragma once
// Main thread only (the editor's); its record listeners alone are called on
// whichever thread writes a bank record, and only post.
//
// "ui:dynlist-presets": the presets of one parameter registry as a dynamic
// list for pop-up menus, turning a choice into a preset request to the
// audio side. Bank mode ("is-show-banks"):
//   list 0      "Session Bank", "Factory ROM", the shared banks' names;
//               item i opens list i + 1
//   list 1      the session programs, the current one selected
//   list 2      the factory presets
//   list 3 + k  the presets of shared bank k; past the banks one disabled
//               item "Invalid list identifier <id>"
// Single-list mode: list 0 holds shared bank 0's presets, then, when user
// bank 0 has presets, a separator and those presets. Presets show the part
// of their name after the first ':'. The shared banks come from the "alst"
// record "store-name" (and the user banks from "store-name-user"), read
// again whenever any object of the process writes it, and whenever a menu
// opens on the root list after another process changed it (a stat of the
// records' files here, the read and decoding on the library's worker:
// CBankRecordCheck; the menu shows the change on a later tick).

#include "Core/CStringArray.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Presets/CPresetStoreLink.h"
#include "UI/Presets/CSharedBankList.h"

#include <cstdint>
#include <memory>

namespace zel {

class CAudioPresetBank;

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    static constexpr char kTag[] = "ui:dynlist-presets";
    static constexpr char kActivatePresetEvent[] = "activate-preset";
    static constexpr char kSharedBanksUpdateEvent[] = "shared-banks-update";
    static constexpr char kSeparatorItem[] = "[IMG=is.button#HR:Action]";
    static constexpr char kInvalidListItem[] = "Invalid list identifier ";
    static constexpr uint32_t kNotListening = CPresetStoreLink::kNotListening;
    static constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
    // The bank-mode lists.
    static constexpr int32_t kBanksList = 0;
    static constexpr int32_t kSessionList = 1;
    static constexpr int32_t kFactoryList = 2;
    static constexpr int32_t kFirstSharedList = 3;

    CDynListPresets();

    static CObject* create() { return new CDynListPresets(); }
    static void bindClass(CClassInfo& info);

    CError* init() override;
    CError* initChilds() override;
    void uninit() override;

    // --- the registry link (called by the interface client)
    void registryListenStarted() override {}
    // Replaces the factory names, or the session names and current program,
    // then announces the change (errors to the debug log).
    void registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                         int32_t current) override;

    // --- the dynamic list
    int32_t getCurrentItem(int32_t list) override;
    int32_t getSubListId(int32_t list, int32_t item) override;
    void getItems(int32_t list, CStringArray& texts) override;

    // --- virtual operations, one per event
    // "list-id" and "index": sends the request for the chosen preset.
    virtual CError* onActivatePreset(CAttrMap& args);
    // Reads both bank records again (errors logged).
    virtual CError* onSharedBanksUpdate();

    // --- read access
    uint32_t getListenerId() const { return link_.listenerId(); }
    const CAudioPresetBankList& getSharedBanks() const { return sharedBanks_.list(); }
    const CAudioPresetBankList& getUserBanks() const { return userBanks_.list(); }

private:
    // Reads both records now (errors logged).
    void readRecords();
    // Reads one record into `banks`; a missing record changes nothing, a
    // complete read announces the change.
    CError* readBankList(const CString& name, CSharedBankList& banks);
    // Appends a bank's presets by display name, from item `first` of the
    // list on, marking routing-incompatible ones.
    void addBankPresetItems(int32_t list, int32_t first, const CAudioPresetBank& bank, CStringArray& texts);
    // Has the records read again, off this thread, when their files changed
    // since they were read.
    void checkRecords();
    // The preset a single-list item chooses, or null.
    const CAudioPreset* singleListPreset(int32_t index) const;

    int32_t currentProgram_ = -1;
    CStringArray factoryNames_;
    CStringArray sessionNames_;
    CSharedBankList sharedBanks_;
    CSharedBankList userBanks_;
    // Set from init to uninit: a read that waits for the stores on their
    // way finds this object still there.
    std::shared_ptr<CDynListPresets*> alive_;
    bool readWaiting_ = false;
    bool checkRouting_ = false;
    bool midSide_ = false;
    bool sidechain_ = false;
    bool showBanks_ = false;
    // Last: it goes first.
    CPresetStoreLink link_;
};

} // namespace zel
