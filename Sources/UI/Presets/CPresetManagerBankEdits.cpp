// The preset manager's bank editing: add, rename, delete and sort shared
// banks. Each change is stored at once on the record as the folder holds it
// (commitBankEdit), which makes every preset view of the process reload the
// banks; a change that cannot be stored is shown and not made.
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

bool CPresetManager::takenBeforeRead(const CBankListEdit& edit) const
{
    // A bank added at the end lands after whatever the record holds then;
    // the name typed into it goes with it, as one change.
    if (edit.kind == CBankListEdit::Kind::AddBank)
        return edit.place == CBankListEdit::Place::End;
    return edit.kind == CBankListEdit::Kind::RenameBank && heldAdd_ != nullptr &&
           CBankListEdit::findBank(sharedBanks_.list(), edit.bank) == heldBank_;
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
    // banks while a fixed bank is selected; at the end while the record's
    // banks are on their way (where they are is not known here).
    const int32_t item =
            banksRead_ && args.readBool("is-insert") ? std::clamp(selectedBankItem(), kFixedBankItems, end) : end;
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::AddBank;
    edit.name = capStoredText(getAttrString(CString("defbankname")));
    if (item < end) {
        edit.place = CBankListEdit::Place::Before;
        edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), item - kFixedBankItems);
    }
    CBankListEdit::CResult added;
    if (!commitBankEdit(edit, added, StoreTime::WithItsName))
        return nullptr;
    movePendingBanks(added.bank, 1);
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    selectAndShow(bankList_, added.bank + kFixedBankItems);
    renameNewBank_ = true;
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankCanRename()
{
    const int32_t bank = selectedSharedBank();
    // While the record's banks are on their way, only the bank added to be
    // named is (the box its add opens); the others wait for the banks.
    if (bank < 0 || (!banksRead_ && (heldAdd_ == nullptr || bank != heldBank_)))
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
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::DeleteBank;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    CBankListEdit::CResult deleted;
    if (commitBankEdit(edit, deleted) && deleted.changed)
        movePendingBanks(deleted.bank, -1);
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
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::RenameBank;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    edit.name = name;
    CBankListEdit::CResult renamed;
    // Not made: the list shows the name the bank keeps.
    if (!commitBankEdit(edit, renamed))
        return refuseRename(bankList_);
    if (renamed.bank == bank)
        renamedRow(/*isBank=*/true, selectedBankItem());
    for (CPendingPreset& request : pendingPresets_)
        if (request.bank == bank)
            request.bankName = name;
    // The list shows the banks the record holds now.
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onBankSort()
{
    // Without a bank list the listed bank is the first shared one.
    const int32_t bank = bankList_ != nullptr ? selectedSharedBank() : 0;
    if (bank < 0 || bank >= sharedBanks_.count())
        return nullptr;
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::SortBank;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    CBankListEdit::CResult sorted;
    commitBankEdit(edit, sorted);
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
