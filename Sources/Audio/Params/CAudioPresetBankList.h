#pragma once
// A list of banks, the content of application-data records of type "alst"
// (user preset lists, shared banks, the built-in mode lists): [u32 bank
// count n][n banks in the bank form]. A count below 1 taken as a signed
// 32-bit value reads as an empty list.
//
// Main thread only.

#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>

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
    // Destroys bank i (0..count-1) and closes the gap.
    void removeBank(int32_t i);
    void clear();
    void swap(CAudioPresetBankList& other);

    int32_t count() const { return banks_.count(); }
    CAudioPresetBank* bank(int32_t i) const { return banks_[i]; }

private:
    CArray<CAudioPresetBank*, 4> banks_;
};

} // namespace zel
