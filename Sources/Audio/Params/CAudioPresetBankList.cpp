#include "Audio/Params/CAudioPresetBankList.h"

#include "Audio/Params/CAudioRecordCount.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CRecordLock.h"

#include <atomic>
#include <string>
#include <utility>

namespace zel {

namespace {

// The smallest stored bank: an empty name and no presets.
constexpr uint64_t kMinBankBytes = 8;

} // namespace

CError* CAudioPresetBankList::write(COutputStream& out) const
{
    CError* error = out.writeU32(uint32_t(count()));
    for (int32_t i = 0; error == nullptr && i < count(); ++i) {
        // A long library under a record's lock: the writers waiting see it go on.
        CRecordLock::workGoesOn();
        error = bank(i)->write(out);
    }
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
    for (; error == nullptr && bank < banks; ++bank) {
        CRecordLock::workGoesOn();
        error = loaded.addBank()->read(in);
    }
    if (error != nullptr)
        return CError::add(
            error, ZEL_HERE,
            CString::fromUtf8("list of banks" + (bank > 0 ? ", bank " + std::to_string(bank) : std::string())));
    swap(loaded);
    return nullptr;
}

CAudioPresetBank* CAudioPresetBankList::addBank()
{
    return insertBank(count());
}

CAudioPresetBank* CAudioPresetBankList::insertBank(int32_t position)
{
    // The bank from the pool (its class's allocator), its count beside.
    std::shared_ptr<CAudioPresetBank> bank(new CAudioPresetBank());
    banks_.insert(banks_.begin() + position, CHeld{bank, newStamp()});
    return bank.get();
}

void CAudioPresetBankList::insertShared(int32_t position, std::shared_ptr<CAudioPresetBank> bank)
{
    banks_.insert(banks_.begin() + position, CHeld{std::move(bank), newStamp()});
}

void CAudioPresetBankList::removeBank(int32_t i)
{
    banks_.erase(banks_.begin() + i);
}

void CAudioPresetBankList::clear()
{
    // The last bank first, as the list was read.
    while (!banks_.empty())
        banks_.pop_back();
}

void CAudioPresetBankList::swap(CAudioPresetBankList& other)
{
    std::swap(banks_, other.banks_);
}

void CAudioPresetBankList::shareBanks(const CAudioPresetBankList& other)
{
    if (&other != this)
        banks_ = other.banks_;
}

CAudioPresetBank* CAudioPresetBankList::editBank(int32_t i)
{
    CHeld& held = banks_[size_t(i)];
    held.stamp = newStamp();
    // One holder: no other list reaches the bank, and none can start to
    // while this list is in use. The fence orders this thread's changes
    // after the reads of a list that let go of the bank on another thread.
    if (held.bank.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return held.bank.get();
    }
    std::shared_ptr<CAudioPresetBank> own(new CAudioPresetBank());
    own->name = held.bank->name;
    own->copyPresets(*held.bank);
    held.bank = std::move(own);
    return held.bank.get();
}

uint64_t CAudioPresetBankList::newStamp()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace zel
