/*
 * Keeps two lists of preset names, shared and user, in step with their bank records and turns a
 * choice among them into a preset sent to the interface client. Pop-up choices and wheel steps
 * both arrive as a list name and an index within that list, which onPopupResult resolves against
 * the first bank. The title and the marked item follow the title parameter and are refreshed when
 * that parameter or the names change. Files take two steps: a dialog is opened, and its result
 * event does the work; a save also waits for presetDataReceived.
 */
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CLog.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/CFileDialog.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CUIParam.h"
#include "UI/Presets/CPresetFileCheck.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"

namespace zel {

namespace {

constexpr char kOnLoadPreset[] = "on-load-preset";
// The view commands that show a refused file.
constexpr char kOnSavePreset[] = "on-save-preset";

} // namespace

void CQuickPresetSelector::bindClass(CClassInfo& info)
{
    CButton::bindClass(info);
    ZEL_BIND_ATTR(info, CQuickPresetSelector, "forced-title", attrForcedTitle);
    ZEL_BIND_ATTR(info, CQuickPresetSelector, "forced-title-filter", attrForcedTitleFilter);
    ZEL_BIND_EVENT(info, CQuickPresetSelector, "load-preset", onLoadPreset);
    ZEL_BIND_EVENT(info, CQuickPresetSelector, "save-preset", onSavePreset);
    // The two "perform" events take arguments because the file dialog's answer carries "filename"
    // and "path".
    ZEL_BIND_EVENT_ARGS(info, CQuickPresetSelector, "perform-load-preset", onPerformLoadPreset);
    ZEL_BIND_EVENT_ARGS(info, CQuickPresetSelector, "perform-save-preset", onPerformSavePreset);
    ZEL_BIND_EVENT(info, CQuickPresetSelector, kSharedBanksUpdateEvent, onSharedBanksUpdate);
}

CQuickPresetSelector::CQuickPresetSelector() : link_(this) {}

CError* CQuickPresetSelector::init()
{
    if (CError* err = CButton::init())
        return CError::add(err, ZEL_HERE, getFullName());
    link_.init();
    // The title parameter may be missing: the button stays usable.
    tolerateAbsent_ = true;
    titleParamId_ = registerUIParam(CString(kTitleParamPath), /*countsForActivity=*/true);
    // The view listens to itself: openFileDialog hands these names to the dialog as its result
    // event, and they are routed from here to the methods that read or write the file.
    listenObject(getFullName(), CString(kOnLoadPreset), CString("perform-load-preset"));
    listenObject(getFullName(), CString(kOnSavePreset), CString("perform-save-preset"));
    return nullptr;
}

CError* CQuickPresetSelector::initChilds()
{
    if (CError* err = CButton::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // Listening starts before the first reads, so a record written in between is still announced
    // by "shared-banks-update". A record that cannot be read is only logged: the button then works
    // without those names.
    link_.listenRegistry(this);
    link_.listenRecords(getAttrString(CString("store-name")), getAttrString(CString("store-name-user")));
    if (CError* err = readBankList(link_.sharedRecord(), /*user=*/false, /*reload=*/true))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    if (CError* err = readBankList(link_.userRecord(), /*user=*/true, /*reload=*/true))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    // The title from the start, also without a title parameter.
    if (CError* err = updateTitle())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CQuickPresetSelector::uninit()
{
    // The link stops listening before the base class takes the view down, so no registry or record
    // news reaches a half closed selector.
    link_.unlisten();
    CButton::uninit();
}

CUIParam* CQuickPresetSelector::getTitleParam() const
{
    return titleParamId_ < 0 ? nullptr : getRegisteredUIParam(titleParamId_);
}

// --- bank records and names

void CQuickPresetSelector::registryUpdated(bool /*factory*/, const CString& registryId, const CStringArray& /*names*/,
                                           int32_t /*current*/)
{
    registryId_ = registryId;
}

CError* CQuickPresetSelector::onSharedBanksUpdate()
{
    // The event does not say which record changed, so both are read. Errors are logged one by one,
    // so a bad shared record does not keep the user record from being read.
    if (CError* err = readBankList(link_.sharedRecord(), /*user=*/false, /*reload=*/false))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    if (CError* err = readBankList(link_.userRecord(), /*user=*/true, /*reload=*/false))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    return nullptr;
}

CError* CQuickPresetSelector::readBankList(const CString& name, bool user, bool reload)
{
    // A long record not decoded yet is decoded on the library's worker,
    // never waited for here: its names come with "shared-banks-update".
    CSharedBankRecord::CReadyOptions options;
    options.reload = reload;
    options.first = CSharedBankRecord::FirstRead::HereWhenShort;
    CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
    if (CError* err = CSharedBankRecord::readReady(link_.store(), name, user ? userBanks_ : sharedBanks_, result,
                                                   options))
        return CError::add(err, ZEL_HERE, getFullName());
    if (result != CSharedBankRecord::Result::Read)
        return nullptr;
    if (CError* err = rebuildNames(user))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CQuickPresetSelector::rebuildNames(bool user)
{
    const CAudioPresetBankList& banks = (user ? userBanks_ : sharedBanks_).list();
    if (banks.count() == 0)
        return nullptr;
    CStringArray& names = user ? userNames_ : sharedNames_;
    names.clear();
    // Only the first bank is listed, one name per preset in bank order. A name's index is
    // therefore also the preset's index, on which onPopupResult relies.
    const CAudioPresetBank& first = *banks.bank(0);
    for (int32_t i = 0; i < first.count(); ++i)
        names.add(CPresetManager::displayName(first.preset(i)->name));
    // New names can move the preset in use to another item although the parameter's text is the
    // same, so "selected-item" is worked out again before the pop-up is told to reread the list.
    if (CError* err = updateTitle())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = raiseEvent(CString(CDynListObject::kUpdatedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- the list

void CQuickPresetSelector::getItems(int32_t list, CStringArray& texts)
{
    if (list != 0)
        return;
    // This order fixes the item numbers that getItemAttributes and itemNamed compute, so the three
    // must change together. With 3 shared and 2 user names, items 0 to 2 are shared, 3 is the
    // separator, and 4 and 5 are the user's.
    for (const CString& name : sharedNames_)
        texts.add(name);
    if (userNames_.count() == 0)
        return;
    texts.add(CString(kSeparatorItem));
    for (const CString& name : userNames_)
        texts.add(name);
}

CError* CQuickPresetSelector::getItemAttributes(int32_t list, int32_t item, CNamedValues& values)
{
    values.clear();
    if (list != 0 || item < 0)
        return nullptr;
    const int32_t n = sharedNames_.count();
    // With 3 shared names, item 4 becomes user index 4 - 3 - 1 = 0. The separator, item 3, becomes
    // -1, which onPopupResult ignores.
    const bool shared = item < n;
    values[CString("selected-list")] = CString(shared ? kSharedListName : kUserListName);
    values[CString("selected-index")] = CString::fromInt(shared ? item : item - n - 1);
    return nullptr;
}

// --- choosing and stepping

CError* CQuickPresetSelector::onPopupResult(CAttrMap& args)
{
    if (CError* err = CButton::onPopupResult(args))
        return CError::add(err, ZEL_HERE, getFullName());
    CUIParam* title = getTitleParam();
    if (title == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    // Any list name other than the user list's, a missing one included, is taken as the shared
    // list.
    const bool user = args.readText("selected-list") == CString(kUserListName);
    const CAudioPresetBankList& banks = (user ? userBanks_ : sharedBanks_).list();
    const int32_t index = args.readInt("selected-index", -1);
    // The index is checked against the bank and not against the names, because rebuildNames leaves
    // the old names standing when a bank list comes back empty.
    if (!link_.isListening() || banks.count() == 0 || index < 0 || index >= banks.bank(0)->count())
        return nullptr;
    const CParamBridge* bridge = title->getBridge();
    // All groups are addressed only when the title parameter is active and its bridge reports a
    // single group; otherwise the preset goes to the parameter's current group alone.
    const bool allGroups = title->isActive() && bridge != nullptr && bridge->isSingleGroup();
    const uint32_t group = allGroups ? kAllGroups : uint32_t(title->getCurrentGroup());
    if (CParamInterfaceClient* client = link_.client())
        client->activatePreset(link_.listenerId(), *banks.bank(0)->preset(index), group);
    return nullptr;
}

CError* CQuickPresetSelector::selectNextItem(int32_t step, bool combineChanges)
{
    // Both lists are joined without the separator, so stepPosition_ is a position among names and
    // not a pop-up item number.
    CStringArray names = sharedNames_;
    for (const CString& name : userNames_)
        names.add(name);
    CUIParam* title = getTitleParam();
    if (title == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    const int32_t count = names.count();
    if (count == 0)
        return nullptr;
    const CString current = title->getValueText();
    // The remembered position is kept while its name is still the current text; a search runs only
    // when it is not. This matters for equal names: in A, B, B, C a step from position 1 reaches
    // 2, and the next one reaches 3, while a fresh search would find position 1 again and never
    // get past the second B.
    if (stepPosition_ < 0 || stepPosition_ >= count || names[stepPosition_] != current) {
        stepPosition_ = 0;
        for (int32_t i = 0; i < count; ++i)
            if (names[i] == current) {
                stepPosition_ = i;
                break;
            }
    }
    stepPosition_ += step;
    // A step past an end lands on the opposite end, however large the step is.
    if (stepPosition_ < 0)
        stepPosition_ = count - 1;
    else if (stepPosition_ >= count)
        stepPosition_ = 0;
    const int32_t shared = sharedNames_.count();
    CAttrMap args;
    args.get("index").setInt(stepPosition_);
    args.get("combine-changes").setInt(combineChanges ? 1 : 0);
    // No separator is counted here, so unlike in getItemAttributes nothing more is subtracted:
    // with 3 shared names, position 3 is user index 0.
    args.get("selected-list").setText(CString(stepPosition_ < shared ? kSharedListName : kUserListName));
    args.get("selected-index").setInt(stepPosition_ < shared ? stepPosition_ : stepPosition_ - shared);
    if (CError* err = runEvent(CString("popup-result"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- the title

CError* CQuickPresetSelector::updateActiveState(const CUIParamUpdate& update)
{
    if (CError* err = CButton::updateActiveState(update))
        return CError::add(err, ZEL_HERE, getFullName());
    // Updates of other parameters cannot change the title or the marked item, so they stop here.
    if (update.id == titleParamId_)
        if (CError* err = updateTitle())
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CQuickPresetSelector::attrForcedTitle(CAttrValue&)
{
    return updateTitle();
}

CError* CQuickPresetSelector::attrForcedTitleFilter(CAttrValue&)
{
    return updateTitle();
}

CError* CQuickPresetSelector::updateTitle()
{
    const CString& forced = getAttrString(CString("forced-title"));
    CUIParam* title = getTitleParam();
    CString shown = forced;
    // Without a parameter the forced title is shown as it is. With one, it only replaces a text
    // that matches the filter: with forced title "Presets" and filter "Init*", the text "Init 1"
    // shows as "Presets", but "Bass" stays "Bass".
    if (title != nullptr) {
        shown = title->getValueText();
        if (!forced.isEmpty() && shown.matchWildcard(getAttrString(CString("forced-title-filter"))))
            shown = forced;
    }
    if (CError* err = setAttribute(CString("title"), shown))
        return CError::add(err, ZEL_HERE, getFullName());
    // The list marks the preset in use where the pop-up does not choose
    // otherwise.
    const int32_t item = title != nullptr ? itemNamed(title->getValueText()) : -1;
    // The item was looked up by the parameter's own text, so the preset in use stays marked while
    // a forced title covers its name.
    if (CError* err = setAttributeInt(CString("selected-item"), item))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

int32_t CQuickPresetSelector::itemNamed(const CString& name) const
{
    const int32_t shared = sharedNames_.count();
    for (int32_t i = 0; i < shared; ++i)
        if (sharedNames_[i] == name)
            return i;
    // User names are searched only after all shared ones, so a name present in both lists marks
    // the shared item. With 3 shared names, the first user name is item 4.
    for (int32_t i = 0; i < userNames_.count(); ++i)
        if (userNames_[i] == name)
            return shared + 1 + i; // after the separator
    return -1;
}

// --- preset files

CError* CQuickPresetSelector::openFileDialog(uint32_t mode, const CString& fileName, const char* resultEvent)
{
    CFileDialog::CRequest request;
    request.mode = mode;
    request.fileName = fileName;
    request.fileTypes[getAttrString(CString("preset-file-ext"))] = getAttrString(CString("preset-file-descr"));
    request.resultEvent = CString(resultEvent);
    request.folderKey = getAttrString(CString("preset-file-defpath"));
    CFileDialog* dialogs = CFileDialog::instance();
    // Without a dialog service the request is dropped and is no error.
    if (dialogs == nullptr)
        return nullptr;
    if (CError* err = dialogs->openDialog(this, request))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CQuickPresetSelector::onLoadPreset()
{
    return openFileDialog(CFileDialog::kModeOpen, CString(), kOnLoadPreset);
}

CError* CQuickPresetSelector::onSavePreset()
{
    // The parameter's own text, never the forced title shown instead.
    CUIParam* title = getTitleParam();
    return openFileDialog(CFileDialog::kModeSave, title != nullptr ? title->getValueText() : CString(), kOnSavePreset);
}

CError* CQuickPresetSelector::onPerformLoadPreset(CAttrMap& args)
{
    const CString fileName = args.readText("filename");
    // An empty name means there is no file to read, so nothing is loaded and no error is shown.
    if (fileName.isEmpty())
        return nullptr;
    const CString path = CString::concat(args.readText("path"), fileName);
    CAudioPreset preset;
    if (CError* err = preset.readResource(path))
        return CPresetFileCheck::showFileError(*this, CPresetFileCheck::kPresetLoad, path, err);
    // Without a registry link nothing can take the preset, nor tell whose
    // it is.
    CParamInterfaceClient* client = link_.isListening() ? link_.client() : nullptr;
    // The preset must be accepted for this registry before it may be sent. The check needs the id
    // received in registryUpdated, so it is left out when there is no client; that case is
    // reported below.
    if (client != nullptr &&
        !CPresetFileCheck::adoptPresetId(preset, registryId_, getAttrString(CString("preset-id-compat"))))
        return CPresetFileCheck::showFileError(
            *this, CPresetFileCheck::kPresetLoad, path,
            CError::classify(CError::add(nullptr, ZEL_HERE, path,
                                         "@zelstr_CQuickPresetSelector_onPerformLoadPreset_ForeignPreset The preset "
                                         "'%1' belongs to another product.",
                                         path),
                             CError::Kind::WrongType));
    // A missing client ends here as well, since the || stops before the call. Unlike a choice from
    // the list, a preset from a file goes to all groups.
    if (client == nullptr || !client->activatePreset(link_.listenerId(), preset, kAllGroups))
        return CPresetFileCheck::showFileError(
            *this, CPresetFileCheck::kPresetType, path,
            CError::add(nullptr, ZEL_HERE, path,
                        "@zelstr_CQuickPresetSelector_onPerformLoadPreset_Refused The preset '%1' was refused.",
                        path));
    return nullptr;
}

CError* CQuickPresetSelector::onPerformSavePreset(CAttrMap& args)
{
    const CString fileName = args.readText("filename");
    if (fileName.isEmpty())
        return nullptr;
    // The preset arrives later through presetDataReceived, and the id ties it to its path, so
    // several saves can wait at once.
    const uint32_t requestId = nextRequestId_++;
    // The entry is complete before the request goes out, so an answer delivered during that very
    // call would already find it.
    PendingSave& save = pendingSaves_[requestId];
    save.path = CString::concat(args.readText("path"), fileName);
    save.armed = true;
    if (CParamInterfaceClient* client = link_.client())
        client->requestPreset(link_.listenerId(), requestId, /*fromFactory=*/false, uint32_t(-1), kAllGroups);
    return nullptr;
}

CError* CQuickPresetSelector::presetDataReceived(uint32_t requestId, const CAudioPreset& preset)
{
    PendingSave* save = pendingSaves_.lookup(requestId);
    // An id that is not waiting, such as one answered before, is ignored and writes no file.
    if (save == nullptr)
        return nullptr;
    // The path and the flag are copied first because save points into the map and is not valid
    // after the removal. Removing the entry before the write means that a failed write is not
    // repeated by a second answer.
    const CString path = save->path;
    const bool armed = save->armed;
    pendingSaves_.remove(requestId);
    if (!armed)
        return nullptr;
    // A file that cannot be written is said, as the file was asked for.
    if (CError* err = CPresetFileCheck::writePreset(path, preset))
        return CPresetFileCheck::showFileError(*this, CPresetFileCheck::kPresetSave, path, err);
    return nullptr;
}

} // namespace zel
