#pragma once
// A list of banks, the content of application-data records of type "alst"
// (user preset lists, shared banks, the built-in mode lists): [u32 bank
// count n][n banks in the bank form]. A count below 1 taken as a signed
// 32-bit value reads as an empty list.
//
// The banks are held by shared ownership: a list made with `shareBanks`
// holds the same banks as its source, and a bank held by more than one list
// is read-only; `editBank` first gives the list its own copy of the bank it
// changes, so a change copies that bank alone, and that copy shares the
// bank's presets (CAudioPresetBank), one count each.
//
// A list is used by one thread at a time; lists on different threads may
// share banks.

#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CMemPool.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioPresetBankList : public CZelMemAllocator {
public:
    // Bank count accepted from a stream that cannot tell its length.
    static constexpr uint32_t kMaxStoredBanks = 1u << 12;

    CAudioPresetBankList() = default;
    CAudioPresetBankList(const CAudioPresetBankList&) = delete;
    CAudioPresetBankList& operator=(const CAudioPresetBankList&) = delete;
    ~CAudioPresetBankList() { clear(); }

    CError* write(COutputStream& out) const;
    // Replaces the banks with what the stream holds; unchanged on failure.
    CError* read(CInputStream& in);

    // Appends a new empty bank and returns it.
    CAudioPresetBank* addBank();
    // Inserts a new empty bank before bank `position` (0..count) and
    // returns it.
    CAudioPresetBank* insertBank(int32_t position);
    // Inserts `bank` before bank `position` (0..count), shared: read-only
    // from then on, as every bank held by more than one holder.
    void insertShared(int32_t position, std::shared_ptr<CAudioPresetBank> bank);
    // Appends bank i of `other`, shared, with its stamp: the same bank,
    // unchanged (a list read again whose bytes for it did not change).
    void appendShared(const CAudioPresetBankList& other, int32_t i) { banks_.push_back(other.banks_[size_t(i)]); }
    // Drops bank i (0..count-1) and closes the gap; the bank is destroyed
    // unless another list holds it.
    void removeBank(int32_t i);
    void clear();
    void swap(CAudioPresetBankList& other);
    // Replaces the banks by those of `other`, shared, not copied.
    void shareBanks(const CAudioPresetBankList& other);

    int32_t count() const { return int32_t(banks_.size()); }
    const CAudioPresetBank* bank(int32_t i) const { return banks_[size_t(i)].bank.get(); }
    // Bank i to change: copied (name and presets, shared) first while
    // another list holds it.
    CAudioPresetBank* editBank(int32_t i);
    // What bank i holds, as a number never given twice in the process: it
    // stays while the bank is the same and unchanged (in every list that
    // shares it); a bank inserted, read or handed out by `editBank` takes a
    // new one.
    uint64_t bankStamp(int32_t i) const { return banks_[size_t(i)].stamp; }

private:
    struct CHeld {
        std::shared_ptr<CAudioPresetBank> bank;
        uint64_t stamp = 0;
    };
    static uint64_t newStamp();

    std::vector<CHeld> banks_;
};

} // namespace zel
