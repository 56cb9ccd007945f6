#pragma once
// Any thread.
//
// The preset rows of banks (CListIdentity keys), kept by bank stamp
// (CAudioPresetBankList::bankStamp) for the banks keyed last: the library's
// worker keys the banks it decodes or stores before the GUI thread shows
// them, and a change made on the GUI thread keys the one preset it touches,
// so that a long bank is not keyed whole on the GUI thread after each
// change.

#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CListIdentity.h"

#include <cstdint>
#include <memory>

namespace zel {

class CAudioPresetBank;
class CAudioPresetBankList;

class CPresetKeys {
public:
    using CShared = std::shared_ptr<const CListIdentity::CRows>;

    // The rows of the bank of `stamp`, or null when they are not kept.
    static CShared find(uint64_t stamp);
    static void keep(uint64_t stamp, CShared rows);
    // Every preset of `bank`, keyed.
    static CListIdentity::CRows keyBank(const CAudioPresetBank& bank);
    // Keeps the rows of every bank of `banks` not kept yet, but for the
    // banks `unchanged` holds too (null: none), left as they are.
    static void keyBanks(const CAudioPresetBankList& banks, const CAudioPresetBankList* unchanged = nullptr);
    // The rows of the bank a preset edit changes, before it is applied to
    // `banks` (null when it changes no preset or they are not kept).
    static CShared beforeEdit(const CAudioPresetBankList& banks, const CBankListEdit& edit);
    // After the edit of `kind` gave `result` on `banks`: keeps the rows of
    // the bank it changed, made from `before` and the preset it touched.
    static void afterEdit(const CShared& before, const CAudioPresetBankList& banks, CBankListEdit::Kind kind,
                          const CBankListEdit::CResult& result);
    // Forgets every row kept (the library's teardown).
    static void forget();
};

} // namespace zel
