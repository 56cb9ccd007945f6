// The preset manager's selection kept on the items the user chose: the rows
// each list showed are remembered by what they hold (CListIdentity), so that
// after any change of the banks, made here or by another instance, the
// refresh selects the same bank and preset again, or a deleted one's
// neighbour.
#include "UI/Presets/CPresetManager.h"

#include "UI/Presets/CPresetKeys.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace zel {

namespace {

// The key of the bank list's row saying the banks are on their way: a
// place no fixed bank has.
constexpr int32_t kReadingRowKey = INT32_MAX;

} // namespace

CListIdentity::CRows CPresetManager::bankRowKeys() const
{
    CListIdentity::CRows rows;
    rows.reserve(size_t(sharedBanks_.count() + kFixedBankItems));
    rows.push_back(CListIdentity::placeKey(kSessionItem));
    rows.push_back(CListIdentity::placeKey(kFactoryItem));
    for (int32_t i = 0; i < sharedBanks_.count(); ++i)
        rows.push_back(CListIdentity::nameKey(sharedBanks_.bank(i)->name));
    // No bank takes the place of the row saying the banks are on their way.
    if (!banksRead_)
        rows.push_back(CListIdentity::placeKey(kReadingRowKey));
    return rows;
}

std::shared_ptr<const CListIdentity::CRows> CPresetManager::presetRowKeys(int32_t bankItem, int32_t count)
{
    const int32_t bank = bankList_ != nullptr ? bankItem - kFixedBankItems : 0;
    // The session's programs and the factory presets keep their places.
    if (bank < 0 || bank >= sharedBanks_.count() || sharedBanks_.bank(bank)->count() != count) {
        keyedStamp_ = 0;
        auto rows = std::make_shared<CListIdentity::CRows>();
        rows->reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            rows->push_back(CListIdentity::placeKey(i));
        return rows;
    }
    const CAudioPresetBank* presets = sharedBanks_.bank(bank);
    const uint64_t stamp = sharedBanks_.list().bankStamp(bank);
    if (stamp == keyedStamp_ && shownPresets_->size() == size_t(count))
        return shownPresets_;
    keyedStamp_ = stamp;
    // Keyed on the library's worker, or by the change made here.
    if (CPresetKeys::CShared kept = CPresetKeys::find(stamp); kept != nullptr && kept->size() == size_t(count))
        return kept;
    auto rows = std::make_shared<const CListIdentity::CRows>(CPresetKeys::keyBank(*presets));
    CPresetKeys::keep(stamp, rows);
    return rows;
}

int32_t CPresetManager::followBank(CListIdentity::CRows now, int32_t& listed)
{
    CTextWrapper& banks = *bankList_->getWrapper();
    const int32_t chosen = banks.selectedParagraph;
    const int32_t row = CListIdentity::follow(shownBanks_, chosen, now);
    listed = CListIdentity::follow(shownBanks_, listedBankRow_, now, CListIdentity::Gone::Nothing);
    shownBanks_ = std::move(now);
    if (row < 0 || row == chosen)
        return -1;
    banks.setSelectedParagraph(row);
    return row;
}

int32_t CPresetManager::followPreset(bool sameBank, int32_t chosen, std::shared_ptr<const CListIdentity::CRows> now)
{
    const auto count = int32_t(now->size());
    int32_t row = -1;
    if (pendingSelection_ >= 0 && count > 0) {
        if (pendingSelection_ < count)
            row = pendingSelection_;
        pendingSelection_ = -1;
    } else if (!sameBank) {
        row = count > 0 ? 0 : -1;
    } else {
        const int32_t followed = CListIdentity::follow(*shownPresets_, chosen, *now);
        if (followed != chosen)
            row = followed;
    }
    shownPresets_ = std::move(now);
    return row;
}

void CPresetManager::renamedRow(bool isBank, int32_t row)
{
    if (isBank) {
        const int32_t bank = row - kFixedBankItems;
        if (bank >= 0 && bank < sharedBanks_.count() && size_t(row) < shownBanks_.size())
            shownBanks_[size_t(row)] = CListIdentity::nameKey(sharedBanks_.bank(bank)->name);
        return;
    }
    const int32_t bank = selectedBankIndex();
    if (bank >= 0 && bank < sharedBanks_.count() && row < sharedBanks_.bank(bank)->count() &&
        size_t(row) < shownPresets_->size()) {
        // The rows may be shared with the bank's kept keys: changed in a copy.
        auto rows = std::make_shared<CListIdentity::CRows>(*shownPresets_);
        (*rows)[size_t(row)] = CListIdentity::presetKey(*sharedBanks_.bank(bank)->preset(row));
        shownPresets_ = std::move(rows);
    }
}

} // namespace zel
