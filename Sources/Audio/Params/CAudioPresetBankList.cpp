#include "Audio/Params/CAudioPresetBankList.h"

#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <string>
#include <utility>

namespace zel {

namespace {

// The smallest stored bank: an empty name and no presets.
constexpr uint64_t kMinBankBytes = 8;

} // namespace

CError* CAudioPresetBankList::write(COutputStream& out) const
{
    CError* error = out.writeU32(uint32_t(banks_.count()));
    for (int32_t i = 0; error == nullptr && i < banks_.count(); ++i)
        error = banks_[i]->write(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CAudioPresetBankList::read(CInputStream& in)
{
    CAudioPresetBankList loaded;
    uint32_t count = 0;
    CError* error = in.readU32(count);
    // A count below 1 as a signed number stands for an empty list.
    const int32_t banks = int32_t(count);
    if (error == nullptr && banks > 0)
        error = CAudioRecordCount::check(in, banks, kMinBankBytes, kMaxStoredBanks);
    int32_t bank = 0;
    for (; error == nullptr && bank < banks; ++bank)
        error = loaded.addBank()->read(in);
    if (error != nullptr)
        return CError::add(
            error, ZEL_HERE,
            CString::fromUtf8("list of banks" + (bank > 0 ? ", bank " + std::to_string(bank) : std::string())));
    swap(loaded);
    return nullptr;
}

CAudioPresetBank* CAudioPresetBankList::addBank()
{
    auto* bank = new CAudioPresetBank();
    banks_.add(bank);
    return bank;
}

CAudioPresetBank* CAudioPresetBankList::insertBank(int32_t position)
{
    auto* bank = new CAudioPresetBank();
    banks_.insertAt(position, bank);
    return bank;
}

void CAudioPresetBankList::removeBank(int32_t i)
{
    delete banks_[i];
    banks_.removeAt(i);
}

void CAudioPresetBankList::clear()
{
    for (int32_t i = banks_.count() - 1; i >= 0; --i)
        delete banks_[i];
    banks_.clear();
}

void CAudioPresetBankList::swap(CAudioPresetBankList& other)
{
    std::swap(banks_, other.banks_);
}

} // namespace zel
