/*
 * Binds the preset manager's events to their handlers and takes it from set-up to teardown.
 * Setting up finds the lists and buttons, subscribes to their events, starts the registry and
 * record links, loads the banks and refreshes, and only then deals with the stored selection.
 * Teardown cuts the store jobs off from the manager before it submits a bank still waiting for its
 * name and passes on a refusal not yet shown. Registry updates replace the names held here and end
 * in the same refresh as a change of selection.
 */
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Text/CTextView.h"

#include <utility>

namespace zel {

namespace {

// The file dialogs answer the manager under these events; each runs the
// command that does the work.
struct CDialogResult {
    const char* event;
    const char* handler;
};
constexpr CDialogResult kDialogResults[] = {
    {"on-bank-load", "perform-bank-load"},
    {"on-bank-save", "perform-bank-save"},
    {"on-preset-load", "perform-preset-load"},
    {"on-preset-save", "perform-preset-save"},
};

// The order of both tables must follow the Button enum, because the slots are filled by counting
// up from the first button: these four names take slots 0 to 3, the preset names 4 to 10.
constexpr const char* kBankButtons[] = {"add", "delete", "load", "save"};
constexpr const char* kPresetButtons[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};

} // namespace

void CPresetManager::bindClass(CClassInfo& info)
{
    CWinDrag::bindClass(info);
    // The ARGS macro goes with handlers that take a CAttrMap, the plain one with those that take
    // nothing.
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "bank-add", onBankAdd);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-can-rename", onBankCanRename);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-delete", onBankDelete);
    ZEL_BIND_EVENT(info, CPresetManager, kBankEditEndedEvent, onBankEditEnded);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-load", onBankLoad);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-rename", onBankRename);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-save", onBankSave);
    ZEL_BIND_EVENT(info, CPresetManager, "bank-sort", onBankSort);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "perform-bank-load", onPerformBankLoad);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "perform-bank-save", onPerformBankSave);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "perform-preset-load", onPerformPresetLoad);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "perform-preset-save", onPerformPresetSave);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-activate", onPresetActivate);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "preset-add", onPresetAdd);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-can-rename", onPresetCanRename);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-delete", onPresetDelete);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-load", onPresetLoad);
    ZEL_BIND_EVENT_ARGS(info, CPresetManager, "preset-rename", onPresetRename);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-replace", onPresetReplace);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-save", onPresetSave);
    ZEL_BIND_EVENT(info, CPresetManager, "preset-set-default", onPresetSetDefault);
    ZEL_BIND_EVENT(info, CPresetManager, kPresetUpdateEvent, onPresetUpdate);
    ZEL_BIND_EVENT(info, CPresetManager, kSharedBanksUpdateEvent, onSharedBanksUpdate);
    ZEL_BIND_EVENT(info, CPresetManager, kRecordCheckEvent, onRecordCheck);
}

CPresetManager::CPresetManager() : storeLine_(std::make_shared<CStoreLine>()), link_(this)
{
    storeLine_->owner = this;
}

CPresetManager::~CPresetManager()
{
    // Stores on their way go on; their answers find no manager.
    storeLine_->owner = nullptr;
    storeHeldAdd();
    // Does nothing when uninit has passed the refusal on already, as the held error is then null.
    passOnHeldStoreError();
}

void CPresetManager::passOnHeldStoreError()
{
    // The exchange empties the member and leaves the error to this method, so a second call cannot
    // pass it on twice.
    CError* err = std::exchange(heldStoreError_, nullptr);
    if (err == nullptr)
        return;
    CAppData* store = sharedStore();
    // Without a store there is nowhere to list the refusal, so it is logged and freed.
    if (store == nullptr) {
        CError::logAndRelease(err);
        return;
    }
    store->listRefused(CString::concat(store->getPrimaryFolder(), link_.sharedRecord()), err);
}

CError* CPresetManager::init()
{
    if (CError* err = CWinDrag::init())
        return CError::add(err, ZEL_HERE, getFullName());
    checkRouting_ = getAttrBool(CString("is-check-routing-compatibility"));
    midSide_ = getAttrBool(CString("is-mid-side"));
    sidechain_ = getAttrBool(CString("is-sidechain"));
    link_.init();
    if (CError* err = findObjectByAttr(groupSelector_, CString("group-selector"), false))
        return CError::add(err, ZEL_HERE, getFullName());
    // The manager listens to its own full name, since the dialogs answer under it: "on-bank-load"
    // arrives there and runs "perform-bank-load".
    for (const CDialogResult& r : kDialogResults)
        listenObject(getFullName(), CString(r.event), CString(r.handler));
    return nullptr;
}

CError* CPresetManager::initChilds()
{
    if (CError* err = CWinDrag::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // The path attributes are relative to the manager, hence the leading dot. An empty one gives
    // null instead of a search for the dot alone.
    const auto relative = [this](const char* attr) -> CObject* {
        const CString& path = getAttrString(CString(attr));
        return path.isEmpty() ? nullptr : findObject(CString::concat(".", path));
    };
    presetList_ = dynamic_cast<CTextView*>(relative("preset-list-path"));
    if (presetList_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    // Unlike the preset list, the bank list may be missing; the pointer is then null and has to be
    // tested before each use.
    bankList_ = dynamic_cast<CTextView*>(relative("bank-list-path"));

    const CString& presetName = presetList_->getFullName();
    listenObject(presetName, CString(CTextView::kSelectedParagraphChangedEvent), CString(kPresetUpdateEvent));
    if (bankList_ != nullptr) {
        const CString& bankName = bankList_->getFullName();
        // Choosing a bank changes which presets are listed, so both lists' selection events run
        // the same refresh.
        listenObject(bankName, CString(CTextView::kSelectedParagraphChangedEvent), CString(kPresetUpdateEvent));
        listenObject(bankName, CString(CTextView::kParagraphTextChangedEvent), CString("bank-rename"));
        listenObject(bankName, CString(CTextView::kEditboxHiddenEvent), CString(kBankEditEndedEvent));
    }
    listenObject(presetName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presetName, CString(CTextView::kParagraphTextChangedEvent), CString("preset-rename"));

    const auto findButtons = [&](const char* attr, const auto& names, Button first) {
        const CString& path = getAttrString(CString(attr));
        int32_t i = int32_t(first);
        for (const char* name : names) {
            const CString full = CString::concat(CString::concat(".", path), CString::concat(".", CString(name)));
            // A button that is missing or is no view leaves null in its slot. The index moves on
            // all the same, so the buttons after it keep their places.
            buttons_[size_t(i++)] = dynamic_cast<CView*>(findObject(full));
        }
    };
    findButtons("bank-buttons-path", kBankButtons, Button::BankAdd);
    findButtons("preset-buttons-path", kPresetButtons, Button::PresetAdd);

    // Each render tick of the window looks for changes made elsewhere.
    if (CWindowRenderer* window = CWindowRenderer::findWindowOf(this))
        listenObject(window->getFullName(), CString(CWindowRenderer::kRenderEvent), CString(kRecordCheckEvent));
    // A registry update refreshes the lists, so the link starts only once they have been found.
    link_.listenRegistry(this);
    link_.listenRecords(getAttrString(CString("store-name")), CString());
    // A failed load is only logged and the window still opens; the refresh below lists the banks
    // the manager holds.
    if (CError* err = loadSharedBanks(/*reload=*/true))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    if (bankList_ == nullptr)
        return nullptr;
    // The banks on the library's worker's way: chosen when they arrive.
    if (!banksRead_) {
        // The stored items cannot be applied yet: item 5, for example, stands for shared bank 3,
        // which is not listed before the read.
        holdSelection();
        return nullptr;
    }
    if (CError* err = restoreSelection())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CPresetManager::uninit()
{
    // The selection is stored first, while the lists still show what the user chose.
    if (bankList_ != nullptr && presetList_ != nullptr)
        storeSelection();
    link_.unlisten();
    storeLine_->owner = nullptr;
    // A bank added and not named yet is stored with the name typed so far
    // (the window or the editor goes before Return).
    keepTypedBankName();
    // Has to follow keepTypedBankName, which puts the typed text into the change submitted here;
    // the other way round the bank would be stored under its earlier name.
    storeHeldAdd();
    // A refusal still held is said by the next window that can.
    passOnHeldStoreError();
    // The base class goes last, because the steps above still read the lists and the edit box.
    CWinDrag::uninit();
}

void CPresetManager::keepTypedBankName()
{
    if (heldAdd_ == nullptr || bankList_ == nullptr || !bankList_->isEditing())
        return;
    const CString typed = bankList_->editBoxText();
    // An empty box leaves the name the change already has instead of blanking it.
    if (!typed.isEmpty())
        heldAdd_->name = typed;
}

void CPresetManager::registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                                     int32_t current)
{
    registryId_ = registryId;
    // Factory and session names come in separate updates and each replaces its own list. The
    // current program counts for a session update only; a factory update leaves it as it was.
    if (factory) {
        factoryNames_ = names;
    } else {
        sessionNames_ = names;
        currentProgram_ = current;
    }
    if (CError* err = onPresetUpdate())
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
}

CAppData* CPresetManager::sharedStore() const
{
    return link_.store();
}

CString CPresetManager::displayName(const CString& presetName)
{
    // Only the first colon splits: "abc:Lead: soft" shows as "Lead: soft", and "abc:" as an empty
    // text.
    const int32_t colon = presetName.findChar(':');
    return colon < 0 ? presetName : presetName.substring(colon + 1);
}

} // namespace zel
