/*
 * Keeps a short list of preset key rows, newest first and found by bank stamp, in one store shared
 * by all threads behind a mutex. Whole banks are keyed by keyBanks, while beforeEdit and afterEdit
 * carry one bank's rows over a single preset change: fetched under the stamp before the edit,
 * patched in a copy, and kept under the stamp the bank has afterwards. The rows are shared and
 * const, so a reader can go on using them after they have left the list.
 */
#include "UI/Presets/CPresetKeys.h"

#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CNeverDestroyed.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace zel {

namespace {

// A few banks: the banks of the record's last versions that a manager shows
// (the record's banks after a store or a reload, the bank changed here).
constexpr size_t kKeptBanks = 16;

struct CKeptRows {
    uint64_t stamp = 0;
    CPresetKeys::CShared rows;
};

struct CKept {
    std::mutex mutex;
    // The latest first. Its keys' names are pooled memory: emptied by the
    // library's teardown while the pool is there.
    std::list<CKeptRows> banks;
};

CKept& kept()
{
    static CNeverDestroyed<CKept> k;
    return k.get();
}

bool isPresetEdit(CBankListEdit::Kind kind)
{
    return kind == CBankListEdit::Kind::AddPreset || kind == CBankListEdit::Kind::ReplacePreset ||
           kind == CBankListEdit::Kind::RenamePreset;
}

} // namespace

CPresetKeys::CShared CPresetKeys::find(uint64_t stamp)
{
    CKept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    // A hit does not move the entry to the front: the order follows keep alone, so a bank looked
    // up often still drops out after 16 newer ones.
    for (const CKeptRows& entry : k.banks)
        if (entry.stamp == stamp)
            return entry.rows;
    return nullptr;
}

void CPresetKeys::keep(uint64_t stamp, CShared rows)
{
    if (rows == nullptr)
        return;
    CKept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    const auto same = std::find_if(k.banks.begin(), k.banks.end(),
                                   [stamp](const CKeptRows& entry) { return entry.stamp == stamp; });
    // A stamp has one entry at most; keeping it again replaces its rows and makes it the latest.
    if (same != k.banks.end())
        k.banks.erase(same);
    k.banks.push_front({stamp, std::move(rows)});
    while (k.banks.size() > kKeptBanks)
        k.banks.pop_back();
}

CListIdentity::CRows CPresetKeys::keyBank(const CAudioPresetBank& bank)
{
    CListIdentity::CRows rows;
    rows.reserve(size_t(bank.count()));
    for (int32_t i = 0; i < bank.count(); ++i)
        rows.push_back(CListIdentity::presetKey(*bank.preset(i)));
    return rows;
}

void CPresetKeys::keyBanks(const CAudioPresetBankList& banks, const CAudioPresetBankList* unchanged)
{
    std::unordered_set<uint64_t> left;
    for (int32_t i = 0; unchanged != nullptr && i < unchanged->count(); ++i)
        left.insert(unchanged->bankStamp(i));
    // The lock is taken inside find and keep, not across them, so keying a long bank holds up no
    // other thread. If two threads key the same bank, the later rows replace the earlier. With 20
    // new banks the first four drop out again.
    for (int32_t i = 0; i < banks.count(); ++i)
        if (left.count(banks.bankStamp(i)) == 0 && find(banks.bankStamp(i)) == nullptr)
            keep(banks.bankStamp(i), std::make_shared<const CListIdentity::CRows>(keyBank(*banks.bank(i))));
}

CPresetKeys::CShared CPresetKeys::beforeEdit(const CAudioPresetBankList& banks, const CBankListEdit& edit)
{
    if (!isPresetEdit(edit.kind))
        return nullptr;
    const int32_t bank = CBankListEdit::findBank(banks, edit.bank);
    return bank >= 0 ? find(banks.bankStamp(bank)) : nullptr;
}

void CPresetKeys::afterEdit(const CShared& before, const CAudioPresetBankList& banks, CBankListEdit::Kind kind,
                            const CBankListEdit::CResult& result)
{
    if (before == nullptr || !result.changed || !isPresetEdit(kind) || result.bank < 0 ||
        result.bank >= banks.count())
        return;
    const CAudioPresetBank& bank = *banks.bank(result.bank);
    const int32_t p = result.preset;
    const size_t grown = kind == CBankListEdit::Kind::AddPreset ? 1 : 0;
    // Rows of 12 keys fit a bank of 13 after an add and one of 12 after a replace or rename. On a
    // mismatch the old rows do not describe this bank, and nothing is kept.
    if (p < 0 || p >= bank.count() || size_t(bank.count()) != before->size() + grown)
        return;
    // The edit touched one preset: every other row keeps its key.
    auto rows = std::make_shared<CListIdentity::CRows>(*before);
    const CListIdentity::CKey key = CListIdentity::presetKey(*bank.preset(p));
    // With p = 1 an add turns the keys a, b, c into a, x, b, c. At the end, p equals the old size,
    // which insert still accepts.
    if (grown != 0)
        rows->insert(rows->begin() + p, key);
    else
        (*rows)[size_t(p)] = key;
    keep(banks.bankStamp(result.bank), std::move(rows));
}

void CPresetKeys::forget()
{
    CKept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.banks.clear();
}

} // namespace zel
