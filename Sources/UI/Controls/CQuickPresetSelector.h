#pragma once
// Main thread only (the editor's); its record listeners alone are called on
// whichever thread writes a bank record, and only post.
//
// "ui:quick-preset-selector": a button showing the current preset of one
// parameter registry (the text of its child UI parameter ".ui-param-title",
// or "forced-title" while that text matches "forced-title-filter"). It is
// the dynamic list of its pop-up (list 0: the presets of shared bank 0, then
// a separator and the presets of user bank 0 when there are any), applies
// the chosen preset through the interface client, steps through the
// presets by wheel and extra buttons, and loads and saves single presets
// as files (one compressed "aprs" block) through the file dialog service.
// A file it cannot read, or whose preset belongs to another registry, is
// applied nowhere: the view command "error-preset-load" runs with the
// reason as "title-message" (the product shows an error window); a preset
// the interface client does not send runs "error-preset-type"; a file it
// cannot write runs "error-preset-save".
//
// Item results: with n shared names, item i < n gives ("preset-list", i),
// later items ("preset-list-user", i - n - 1); the separator gives -1.

#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/Controls/CButton.h"
// CButton.h names CDynListObject in an inline reference.
#include "UI/Params/CDynListObject.h"
#include "UI/Presets/CPresetStoreLink.h"
#include "UI/Presets/CSharedBankList.h"

#include <cstdint>

namespace zel {


class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    static constexpr char kTag[] = "ui:quick-preset-selector";
    static constexpr char kTitleParamPath[] = ".ui-param-title";
    static constexpr char kSharedBanksUpdateEvent[] = "shared-banks-update";
    static constexpr char kSharedListName[] = "preset-list";
    static constexpr char kUserListName[] = "preset-list-user";
    static constexpr char kSeparatorItem[] = "[IMG=is.button#HR:Action]";
    static constexpr uint32_t kNotListening = CPresetStoreLink::kNotListening;
    static constexpr uint32_t kAllGroups = 0xFFFFFFFFu;

    // A save waiting for the audio side's preset.
    struct PendingSave {
        CString path;
        bool armed = false;
    };

    CQuickPresetSelector();

    static CObject* create() { return new CQuickPresetSelector(); }
    static void bindClass(CClassInfo& info);

    CError* init() override;
    CError* initChilds() override;
    void uninit() override;
    // Applies the chosen preset ("selected-list", "selected-index").
    CError* onPopupResult(CAttrMap& args) override;
    // The button's update, then the title for the title parameter.
    CError* updateActiveState(const CUIParamUpdate& update) override;
    // Steps through the shared then the user names from the current one,
    // wrapping, and runs "popup-result" for the position reached.
    CError* selectNextItem(int32_t step, bool combineChanges) override;

    // --- the dynamic list (list 0 only)
    CError* getItemAttributes(int32_t list, int32_t item, CNamedValues& values) override;
    void getItems(int32_t list, CStringArray& texts) override;

    // --- the registry link
    void registryListenStarted() override {}
    // Keeps the registry's id: a loaded preset file must carry it.
    void registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                         int32_t current) override;
    // Writes the preset of a pending save into its file, once; a file that
    // cannot be written runs "error-preset-save".
    CError* presetDataReceived(uint32_t requestId, const CAudioPreset& preset) override;

    // --- virtual operations after the button's, in this order
    virtual CError* attrForcedTitle(CAttrValue& value);
    virtual CError* attrForcedTitleFilter(CAttrValue& value);
    virtual CError* onLoadPreset();
    virtual CError* onPerformLoadPreset(CAttrMap& args);
    virtual CError* onPerformSavePreset(CAttrMap& args);
    virtual CError* onSavePreset();
    virtual CError* onSharedBanksUpdate();

    // Shows "forced-title" or the title parameter's text, and keeps
    // "selected-item" on the list item of the preset in use (-1: none).
    CError* updateTitle();
    // The list item of the preset `name` (shared names first), -1 when none.
    int32_t itemNamed(const CString& name) const;

    // --- read access
    uint32_t getListenerId() const { return link_.listenerId(); }
    const CStringArray& getSharedNames() const { return sharedNames_; }
    const CStringArray& getUserNames() const { return userNames_; }
    int32_t getPendingSaveCount() const { return int32_t(pendingSaves_.count()); }
    // The title parameter, or null.
    CUIParam* getTitleParam() const;

private:
    // Reads one record; a missing record changes nothing, a complete read
    // rebuilds the names of its kind. A long record not decoded yet is
    // decoded on the library's worker and read when it tells of it.
    CError* readBankList(const CString& name, bool user, bool reload);
    // The display names of the first bank's presets; nothing when there is
    // no bank (the names stay).
    CError* rebuildNames(bool user);
    // A file dialog request for the preset files.
    CError* openFileDialog(uint32_t mode, const CString& fileName, const char* resultEvent);

    CString registryId_; // from the registry's updates
    int32_t titleParamId_ = -1;
    int32_t stepPosition_ = -1;
    uint32_t nextRequestId_ = 1;
    CTreeMap<uint32_t, PendingSave> pendingSaves_;
    CStringArray sharedNames_;
    CStringArray userNames_;
    CSharedBankList sharedBanks_;
    CSharedBankList userBanks_;
    // Last: it goes first.
    CPresetStoreLink link_;
};

} // namespace zel
