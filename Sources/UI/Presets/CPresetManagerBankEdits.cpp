// The preset manager's bank editing: add, rename, delete and sort shared
// banks. Each change is stored at once, which makes every preset view of the
// process reload the banks; a failed store is logged and the banks in memory
// keep the change.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAttrValue.h"
#include "Core/CInputStream.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <algorithm>
#include <string>

namespace zel {

CString CPresetManager::capStoredText(const CString& text)
{
    const std::string utf8 = text.toStdString();
    if (utf8.size() <= CInputStream::kMaxStringBytes)
        return text;
    // Cut before the sequence that would cross the limit.
    size_t cut = CInputStream::kMaxStringBytes;
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0u) == 0x80u)
        --cut;
    return CString::fromUtf8(std::string_view(utf8).substr(0, cut));
}

bool CPresetManager::isVisibleName(const CString& name)
{
    const auto blank = [](uint32_t c) {
        return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
               c == 0x2060 || c == 0x3000 || c == 0xFEFF;
    };
    for (uint32_t i = 0; i < name.length(); ++i)
        if (!blank(name[i]))
            return true;
    return false;
}

CError* CPresetManager::refuseRename(CTextView* list)
{
    // The refresh gives the list its items again, the old name among them.
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = list->updateTextSource())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CString CPresetManager::selectedText(const CTextView* list)
{
    const CTextWrapper* wrapper = list != nullptr ? list->getWrapper() : nullptr;
    if (wrapper == nullptr || list->isSourceEmpty())
        return CString();
    const int32_t item = wrapper->selectedParagraph;
    if (item < 0 || item >= wrapper->getParagraphCount())
        return CString();
    return wrapper->getParagraph(item).text;
}

int32_t CPresetManager::selectedSharedBank() const
{
    if (bankList_ == nullptr)
        return -1;
    const int32_t bank = selectedBankItem() - kFixedBankItems;
    return bank >= 0 && bank < sharedBanks_.count() ? bank : -1;
}

CError* CPresetManager::onBankAdd(CAttrMap& args)
{
    if (bankList_ == nullptr)
        return nullptr;
    const int32_t end = sharedBanks_.count() + kFixedBankItems;
    // Inserted before the selected shared bank, or first among the shared
    // banks while a fixed bank is selected.
    const int32_t item = args.readBool("is-insert") ? std::clamp(selectedBankItem(), kFixedBankItems, end) : end;
    sharedBanks_.edit().insertBank(item - kFixedBankItems)->name = capStoredText(getAttrString(CString("defbankname")));
    movePendingBanks(item - kFixedBankItems, 1);
    storeSharedBanks();
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    selectAndShow(bankList_, item);
    renameNewBank_ = true;
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankCanRename()
{
    if (selectedSharedBank() < 0)
        return nullptr;
    if (CError* err = bankList_->startParagraphEdit(selectedBankItem(), /*checkRename=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankDelete()
{
    const int32_t bank = selectedSharedBank();
    if (bank < 0)
        return nullptr;
    sharedBanks_.edit().removeBank(bank);
    movePendingBanks(bank, -1);
    storeSharedBanks();
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankRename()
{
    const int32_t bank = selectedSharedBank();
    if (bank < 0)
        return nullptr;
    const CString name = capStoredText(selectedText(bankList_));
    if (!isVisibleName(name))
        return refuseRename(bankList_);
    sharedBanks_.edit().bank(bank)->name = name;
    renamedRow(/*isBank=*/true, selectedBankItem());
    for (CPendingPreset& request : pendingPresets_)
        if (request.bank == bank)
            request.bankName = name;
    storeSharedBanks();
    return nullptr;
}

CError* CPresetManager::onBankSort()
{
    // Without a bank list the listed bank is the first shared one.
    const int32_t bank = bankList_ != nullptr ? selectedSharedBank() : 0;
    if (bank < 0 || bank >= sharedBanks_.count())
        return nullptr;
    CAudioPresetBank& sorted = *sharedBanks_.edit().bank(bank);
    sorted.sortByName(sorted);
    storeSharedBanks();
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
