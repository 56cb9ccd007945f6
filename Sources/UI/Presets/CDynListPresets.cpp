#include "UI/Presets/CDynListPresets.h"

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Presets/CBankRecordCheck.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankRecord.h"

namespace zel {

void CDynListPresets::bindClass(CClassInfo& info)
{
    CObject::bindClass(info);
    ZEL_BIND_EVENT_ARGS(info, CDynListPresets, kActivatePresetEvent, onActivatePreset);
    ZEL_BIND_EVENT(info, CDynListPresets, kSharedBanksUpdateEvent, onSharedBanksUpdate);
}

CDynListPresets::CDynListPresets() : link_(this) {}

CError* CDynListPresets::init()
{
    if (CError* err = CDynListObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    link_.init();
    alive_ = std::make_shared<CDynListPresets*>(this);
    checkRouting_ = getAttrBool(CString("is-check-routing-compatibility"));
    midSide_ = getAttrBool(CString("is-mid-side"));
    sidechain_ = getAttrBool(CString("is-sidechain"));
    showBanks_ = getAttrBool(CString("is-show-banks"));
    return nullptr;
}

CError* CDynListPresets::initChilds()
{
    if (CError* err = CDynListObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    link_.listenRegistry(this);
    // The bank lists show no user banks.
    link_.listenRecords(getAttrString(CString("store-name")),
                        showBanks_ ? CString() : getAttrString(CString("store-name-user")));
    readRecords();
    return nullptr;
}

void CDynListPresets::uninit()
{
    link_.unlisten();
    alive_.reset();
    CDynListObject::uninit();
}

void CDynListPresets::registryUpdated(bool factory, const CString&, const CStringArray& names, int32_t current)
{
    if (factory) {
        factoryNames_ = names;
    } else {
        sessionNames_ = names;
        currentProgram_ = current;
    }
    if (CError* err = notifyListUpdated())
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
}

CError* CDynListPresets::onSharedBanksUpdate()
{
    // A library change of this process on its way: read once it is stored,
    // when its writer has left the decoded banks to share, instead of
    // copying the whole record here to compare it. Then read whatever came
    // after (a store made meanwhile announces itself when it is done).
    if (CLibraryStoreQueue::pending() > 0) {
        if (!readWaiting_ && alive_ != nullptr) {
            readWaiting_ = true;
            CLibraryStoreQueue::afterStores([alive = std::weak_ptr<CDynListPresets*>(alive_)] {
                if (const std::shared_ptr<CDynListPresets*> self = alive.lock()) {
                    (*self)->readWaiting_ = false;
                    (*self)->readRecords();
                }
            });
        }
        return nullptr;
    }
    readRecords();
    return nullptr;
}

void CDynListPresets::readRecords()
{
    // One read per record and change, however many pop-ups show the lists.
    if (CError* err = readBankList(link_.sharedRecord(), sharedBanks_))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    if (CError* err = readBankList(link_.userRecord(), userBanks_))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
}

CError* CDynListPresets::readBankList(const CString& name, CSharedBankList& banks)
{
    // The list reader takes all banks or none: an unreadable record leaves
    // the banks listed before it. A long record is read and decoded on the
    // library's worker, which tells when it is ready ("shared-banks-update"):
    // the editor's first opening does not wait for it.
    CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
    if (CError* err = CSharedBankRecord::readReady(link_.store(), name, banks, result))
        return CError::add(err, ZEL_HERE, getFullName());
    if (result != CSharedBankRecord::Result::Read)
        return nullptr;
    if (CError* err = notifyListUpdated())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

int32_t CDynListPresets::getCurrentItem(int32_t list)
{
    return showBanks_ && list == kSessionList ? currentProgram_ : kNoItem;
}

int32_t CDynListPresets::getSubListId(int32_t list, int32_t item)
{
    if (list == kNoList)
        return kBanksList;
    if (showBanks_ && list == kBanksList && item >= 0)
        return item + 1;
    return kNoList;
}

void CDynListPresets::addBankPresetItems(int32_t list, int32_t first, const CAudioPresetBank& bank,
                                         CStringArray& texts)
{
    for (int32_t i = 0; i < bank.count(); ++i) {
        const CAudioPreset& preset = *bank.preset(i);
        const CString shown = CPresetManager::displayName(preset.name);
        if (checkRouting_ && !CAudioPreset::checkRouting(preset.values, midSide_, sidechain_)) {
            itemRecord(list, first + i).unavailable = true;
            texts.add(CString::concat(CPresetManager::kIncompatiblePrefix, shown));
        } else {
            texts.add(shown);
        }
    }
}

void CDynListPresets::checkRecords()
{
    // Another process may have changed a record since this process last
    // read it (nothing here reads it again while no preset manager is
    // open): a stat per record here. A changed record is read and decoded
    // on the library's worker; the store then tells every reader of the
    // process, this list among them, which shows it on a later tick.
    CAppData* store = link_.store();
    for (const CString* record : {&link_.sharedRecord(), &link_.userRecord()})
        CBankRecordCheck::check(store, *record);
}

void CDynListPresets::getItems(int32_t list, CStringArray& texts)
{
    // The root list is what a menu shows when it opens.
    if (list == kBanksList)
        checkRecords();
    if (!showBanks_) {
        if (list != kBanksList || sharedBanks_.count() == 0)
            return;
        const CAudioPresetBank& shared = *sharedBanks_.bank(0);
        addBankPresetItems(list, 0, shared, texts);
        if (!link_.userRecord().isEmpty() && userBanks_.count() > 0 && userBanks_.bank(0)->count() > 0) {
            texts.add(CString(kSeparatorItem));
            addBankPresetItems(list, shared.count() + 1, *userBanks_.bank(0), texts);
        }
        return;
    }
    // Negative list ids are no lists (never a bank before the first).
    if (list < 0)
        return;
    const auto addNames = [&texts](const CStringArray& names) {
        for (const CString& name : names)
            texts.add(CPresetManager::displayName(name));
    };
    switch (list) {
    case kBanksList:
        texts.add(CString(CPresetManager::kSessionBankItem));
        texts.add(CString(CPresetManager::kFactoryBankItem));
        for (int32_t k = 0; k < sharedBanks_.count(); ++k)
            texts.add(sharedBanks_.bank(k)->name);
        return;
    case kSessionList:
        if (link_.isListening())
            addNames(sessionNames_);
        return;
    case kFactoryList:
        if (link_.isListening())
            addNames(factoryNames_);
        return;
    default:
        break;
    }
    const int32_t bank = list - kFirstSharedList;
    if (bank < sharedBanks_.count()) {
        addBankPresetItems(list, 0, *sharedBanks_.bank(bank), texts);
        return;
    }
    texts.clear();
    texts.add(CString::concat(kInvalidListItem, CString::fromInt(list)));
    itemRecord(list, 0).unavailable = true;
}

const CAudioPreset* CDynListPresets::singleListPreset(int32_t index) const
{
    if (index < 0 || sharedBanks_.count() == 0)
        return nullptr;
    const CAudioPresetBank& shared = *sharedBanks_.bank(0);
    if (index < shared.count())
        return shared.preset(index);
    const int32_t user = index - shared.count() - 1;
    if (user < 0 || userBanks_.count() == 0 || user >= userBanks_.bank(0)->count())
        return nullptr;
    return userBanks_.bank(0)->preset(user);
}

CError* CDynListPresets::onActivatePreset(CAttrMap& args)
{
    if (!link_.isListening())
        return nullptr;
    const int32_t bank = showBanks_ ? args.readInt("list-id", 0) - 1 : -1;
    const int32_t index = args.readInt("index", 0);
    CParamInterfaceClient* client = link_.client();
    if (client == nullptr)
        return nullptr;
    if (bank == kSessionList - 1) {
        if (index >= 0)
            client->setCurrentProgram(link_.listenerId(), uint32_t(index));
        return nullptr;
    }
    if (bank == kFactoryList - 1) {
        if (index >= 0)
            client->activateFactoryPreset(link_.listenerId(), uint32_t(index));
        return nullptr;
    }
    const CAudioPreset* preset = nullptr;
    if (showBanks_) {
        const int32_t k = bank - (kFirstSharedList - 1);
        if (bank >= kFirstSharedList - 1 && k < sharedBanks_.count() && index >= 0 &&
            index < sharedBanks_.bank(k)->count())
            preset = sharedBanks_.bank(k)->preset(index);
    } else {
        preset = singleListPreset(index);
    }
    if (preset != nullptr)
        client->activatePreset(link_.listenerId(), *preset, kAllGroups);
    return nullptr;
}

} // namespace zel
