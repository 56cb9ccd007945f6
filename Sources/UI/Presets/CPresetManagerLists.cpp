// The preset manager's lists: the refresh of both lists, the button states
// and the stored selection.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CListItemText.h"
#include "UI/Params/CValueList.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Text/CTextView.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zel {

namespace {

constexpr char kSortHiddenAttr[] = "is-sort-button-hidden";
constexpr int32_t kNoItem = -1;
// The selection record holds exactly the bank and the preset item.
constexpr int32_t kSelectionPieces = 2;

// Whether a list holds these items already. A refresh that would set them
// again (a registry update while a shared bank is listed) leaves the list:
// it costs no new reading, measuring and painting of every row.
bool holdsItems(const CValueList& list, const CStringArray& items)
{
    // Items set from outside are one array for both forms: compared once.
    const CStringArray& full = list.getFullItems();
    return full == items && (&full == &list.getShownItems() || list.getShownItems() == items);
}

// The selection last sent to the record, until the worker has stored it: a
// manager opened meanwhile shows it. Any thread, under its mutex.
struct CSelectionOnItsWay {
    std::mutex mutex;
    CString text;
    uint64_t round = 0;
    bool waiting = false;
};

CSelectionOnItsWay& selectionOnItsWay()
{
    static CSelectionOnItsWay onItsWay;
    return onItsWay;
}

// The selection written on the library's worker: another process may hold
// the record's lock for seconds, and a closing window waits for none of it.
class CSelectionStoreJob : public CLibraryStoreQueue::CJob {
public:
    CSelectionStoreJob(CAppData* store, CBuffer content, uint64_t round)
        : store_(store), content_(std::move(content)), round_(round)
    {
    }
    CError* store() override
    {
        CError* err = store_->updateData(CString(CPresetManager::kSelectionRecord), CAppData::kTypeString, nullptr,
                                         [this](CBuffer& content, bool& changed) -> CError* {
                                             content = content_;
                                             changed = true;
                                             return nullptr;
                                         });
        CSelectionOnItsWay& onItsWay = selectionOnItsWay();
        const std::lock_guard<std::mutex> lock(onItsWay.mutex);
        if (onItsWay.round == round_)
            onItsWay.waiting = false;
        return err;
    }
    void done(CError* err) override
    {
        if (err != nullptr)
            CError::logAndRelease(CError::add(err, ZEL_HERE, CString(CPresetManager::kSelectionRecord)));
    }

private:
    CAppData* store_;
    CBuffer content_;
    uint64_t round_;
};

} // namespace

CString CPresetManager::libraryReadingRow()
{
    return CString::concat(notAvailableMarker(), CString::fromUtf8(kLibraryReadingItem));
}

CValueList* CPresetManager::valueListOf(CTextView* view)
{
    if (view == nullptr)
        return nullptr;
    return dynamic_cast<CValueList*>(view->findObject(view->getAttrString(CString("text-source"))));
}

int32_t CPresetManager::selectedBankItem() const
{
    return bankList_ != nullptr && bankList_->getWrapper() != nullptr ? bankList_->getWrapper()->selectedParagraph
                                                                       : kSessionItem;
}

int32_t CPresetManager::selectedPresetItem() const
{
    // An empty list still holds one empty paragraph, which is no preset.
    if (presetList_ == nullptr || presetList_->getWrapper() == nullptr || presetList_->isSourceEmpty())
        return kNoItem;
    return presetList_->getWrapper()->selectedParagraph;
}

void CPresetManager::buildPresetItems(int32_t bankItem, CStringArray& items, int32_t& highlight) const
{
    highlight = kNoItem;
    const auto addNames = [&items](const CStringArray& names) {
        for (const CString& name : names)
            items.add(displayName(name));
    };
    if (bankList_ != nullptr && bankItem == kSessionItem) {
        if (link_.isListening()) {
            addNames(sessionNames_);
            highlight = currentProgram_;
        }
        return;
    }
    if (bankList_ != nullptr && bankItem == kFactoryItem) {
        if (link_.isListening())
            addNames(factoryNames_);
        return;
    }
    const int32_t bank = bankList_ != nullptr ? bankItem - kFixedBankItems : 0;
    if (bank < 0 || bank >= sharedBanks_.count())
        return;
    const CAudioPresetBank& presets = *sharedBanks_.bank(bank);
    for (int32_t i = 0; i < presets.count(); ++i) {
        const CAudioPreset& preset = *presets.preset(i);
        if (checkRouting_ && !CAudioPreset::checkRouting(preset.values, midSide_, sidechain_))
            items.add(CString::concat(notAvailableMarker(),
                                      CString::concat(kIncompatiblePrefix, displayName(preset.name))));
        else
            items.add(displayName(preset.name));
    }
}

CError* CPresetManager::onPresetUpdate()
{
    CValueList* presetValues = valueListOf(presetList_);
    if (presetValues == nullptr || presetList_->getWrapper() == nullptr)
        return nullptr;
    CTextWrapper& presetWrapper = *presetList_->getWrapper();
    const int32_t shownHighlight = presetWrapper.activeParagraph;
    presetWrapper.setActiveParagraph(kNoItem);
    // The preset chosen, as the rows shown before this refresh place it.
    const int32_t chosenPreset = selectedPresetItem();

    // Without a bank list the one listed bank is always the same.
    bool sameBank = true;
    if (CValueList* bankValues = valueListOf(bankList_)) {
        CStringArray banks;
        banks.add(kSessionBankItem);
        banks.add(kFactoryBankItem);
        for (int32_t i = 0; i < sharedBanks_.count(); ++i)
            banks.add(sharedBanks_.bank(i)->name);
        if (!banksRead_)
            banks.add(libraryReadingRow());
        if (!holdsItems(*bankValues, banks))
            if (CError* err = bankValues->setValues(std::move(banks)))
                return CError::add(err, ZEL_HERE, getFullName());
        int32_t listed = kNoItem;
        const int32_t showBank = bankList_->getWrapper() != nullptr ? followBank(bankRowKeys(), listed) : kNoItem;
        if (CError* err = bankList_->validateSelection(false))
            return CError::add(err, ZEL_HERE, getFullName());
        if (showBank >= 0)
            selectAndShow(bankList_, selectedBankItem());
        sameBank = listed >= 0 && listed == selectedBankItem();
    }
    const int32_t bankItem = selectedBankItem();
    listedBankRow_ = bankItem;
    CStringArray presets;
    int32_t highlight = kNoItem;
    buildPresetItems(bankItem, presets, highlight);
    const int32_t presetCount = presets.count();
    const bool presetsKept = holdsItems(*presetValues, presets);
    if (!presetsKept)
        if (CError* err = presetValues->setValues(std::move(presets)))
            return CError::add(err, ZEL_HERE, getFullName());
    const int32_t showPreset = followPreset(sameBank, chosenPreset, presetRowKeys(bankItem, presetCount));
    if (showPreset >= 0)
        presetWrapper.setSelectedParagraph(showPreset);
    if (CError* err = presetList_->validateSelection(false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (highlight >= 0 && highlight < presetCount)
        presetWrapper.setActiveParagraph(highlight);
    else
        highlight = kNoItem;
    // A list whose items were kept is not drawn again whole: the rows the
    // highlight left and reached are.
    if (presetsKept && highlight != shownHighlight)
        for (const int32_t row : {shownHighlight, highlight})
            if (row >= 0)
                presetWrapper.invalidateParagraph(row);
    if (showPreset >= 0)
        selectAndShow(presetList_, showPreset);
    updateButtons(bankItem, presetCount, highlight);

    if (renameNewBank_) {
        renameNewBank_ = false;
        if (bankList_ != nullptr)
            if (CError* err = bankList_->startParagraphEdit(kNoItem, true))
                return CError::add(err, ZEL_HERE, getFullName());
    }
    if (renameNewPreset_) {
        renameNewPreset_ = false;
        if (CError* err = presetList_->startParagraphEdit(kNoItem, true))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CPresetManager::updateButtons(int32_t bankItem, int32_t presetCount, int32_t highlight)
{
    const bool hasBankList = bankList_ != nullptr;
    // The library's changes but a bank added or loaded wait for its banks (a
    // long record decoded on the library's worker).
    const bool library = banksRead_;
    const bool shared = (!hasBankList || bankItem >= kFixedBankItems) && library;
    const bool factory = hasBankList && bankItem == kFactoryItem;
    const int32_t selected = selectedPresetItem();
    const bool valid = presetCount > 0 && selected >= 0 && selected < presetCount;
    // The session rule holds whenever the selected bank item is 0, so
    // without a bank list (nothing highlighted) load stays off.
    bool load = shared;
    if (bankItem == kSessionItem)
        load = valid && selected == highlight;
    if (factory)
        load = false;

    std::array<bool, kButtonCount> enabled{};
    enabled[size_t(Button::BankAdd)] = true;
    enabled[size_t(Button::BankLoad)] = true;
    enabled[size_t(Button::BankSave)] = true;
    enabled[size_t(Button::BankDelete)] = shared;
    enabled[size_t(Button::PresetAdd)] = shared;
    enabled[size_t(Button::PresetDelete)] = shared && valid;
    enabled[size_t(Button::PresetReplace)] = shared && valid;
    enabled[size_t(Button::PresetLoad)] = load;
    enabled[size_t(Button::PresetSave)] = valid;
    enabled[size_t(Button::PresetActivate)] = valid;
    enabled[size_t(Button::PresetSetDefault)] = valid;
    for (int32_t i = 0; i < kButtonCount; ++i)
        if (CView* button = buttons_[size_t(i)])
            if (CError* err = button->setDisabled(!enabled[size_t(i)]))
                CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));

    const bool hideSort = presetCount < 2 || (hasBankList && bankItem < kFixedBankItems);
    if (CError* err = setAttributeInt(CString(kSortHiddenAttr), hideSort ? 1 : 0))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
}

void CPresetManager::selectAndShow(CTextView* view, int32_t item)
{
    if (view->getWrapper() == nullptr)
        return;
    view->getWrapper()->setSelectedParagraph(item);
    view->setScrollToParagraph(item);
    if (CError* err = view->scrollToParagraph(0.0))
        CError::logAndRelease(CError::add(err, ZEL_HERE, view->getFullName()));
}

void CPresetManager::storeSelection()
{
    // Closed before the banks arrived, on the bank it opened on: the stored
    // selection stays as it was.
    if (heldSelection_.bank >= 0 && selectedBankItem() == heldSelection_.openedOn)
        return;
    // The list's own selection: an empty bank keeps item 0, so that its
    // bank is selected again when the window reopens.
    const CTextWrapper* presets = presetList_->getWrapper();
    const int32_t presetItem = presets != nullptr ? presets->selectedParagraph : kNoItem;
    const CString text = CString::concat(CString::concat(CString::fromInt(selectedBankItem()), " "),
                                         CString::fromInt(presetItem));
    CAppData* store = CAppData::local();
    if (store == nullptr)
        return;
    CWriteSeqBuffer buffer;
    if (CError* err = buffer.writeString(text)) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
        return;
    }
    CBuffer content;
    buffer.detachData(content);
    CSelectionOnItsWay& onItsWay = selectionOnItsWay();
    uint64_t round = 0;
    {
        const std::lock_guard<std::mutex> lock(onItsWay.mutex);
        onItsWay.text = text;
        onItsWay.waiting = true;
        round = ++onItsWay.round;
    }
    CLibraryStoreQueue::submit(std::make_unique<CSelectionStoreJob>(store, std::move(content), round));
}

bool CPresetManager::storedSelection(int32_t& bank, int32_t& preset) const
{
    bank = kNoItem;
    preset = kNoItem;
    CAppData* store = CAppData::local();
    if (store == nullptr)
        return false;
    CStringArray pieces;
    CString stored;
    {
        CSelectionOnItsWay& onItsWay = selectionOnItsWay();
        const std::lock_guard<std::mutex> lock(onItsWay.mutex);
        if (onItsWay.waiting)
            stored = onItsWay.text;
    }
    if (stored.isEmpty())
        stored = CAppData::readString(store, CString(kSelectionRecord), CString());
    stored.split(' ', pieces, true, true);
    if (pieces.count() != kSelectionPieces)
        return false;
    bank = pieces[0].toInt(kNoItem);
    preset = pieces[1].toInt(kNoItem);
    return bank >= 0 && preset >= 0;
}

CError* CPresetManager::applySelection(int32_t bank, int32_t preset)
{
    const CValueList* bankValues = valueListOf(bankList_);
    const int32_t bankCount = bankValues != nullptr ? bankValues->getCount() : 0;
    if (bank < 0 || bank >= bankCount || preset < 0)
        return nullptr;
    selectAndShow(bankList_, bank);
    pendingSelection_ = preset;
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::restoreSelection()
{
    if (bankList_ == nullptr || bankList_->getWrapper() == nullptr)
        return nullptr;
    int32_t bank = kNoItem;
    int32_t preset = kNoItem;
    if (!storedSelection(bank, preset))
        return nullptr;
    return applySelection(bank, preset);
}

void CPresetManager::holdSelection()
{
    heldSelection_ = CHeldSelection();
    if (bankList_ == nullptr || bankList_->getWrapper() == nullptr)
        return;
    if (storedSelection(heldSelection_.bank, heldSelection_.preset))
        heldSelection_.openedOn = selectedBankItem();
    else
        heldSelection_ = CHeldSelection();
}

CError* CPresetManager::chooseHeldSelection()
{
    const CHeldSelection held = std::exchange(heldSelection_, CHeldSelection());
    // Another bank the user chose while the banks were on their way stays.
    if (held.bank < 0 || selectedBankItem() != held.openedOn)
        return nullptr;
    return applySelection(held.bank, held.preset);
}

} // namespace zel
