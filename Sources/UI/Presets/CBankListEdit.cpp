/*
 * Applies edits to a list of preset banks and commits them to the record that stores it. An edit
 * refers to its bank and preset by name and ordinal, and the index is looked up when the edit is
 * applied, so it can run on a list that changed since the edit was made. Work inside one bank goes
 * from apply to applyToPresets. commitTaken does the whole round inside the store's update: take
 * the edits, load the banks, apply in order, encode and write; commit is the same with one edit.
 * The banks reach the caller only once the update has succeeded.
 */
#include "UI/Presets/CBankListEdit.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CBankListBlock.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zel {

namespace {

// Tells items of one name apart by how many of that name stand before: in A, B, A index 2 becomes
// A with ordinal 1. An index out of range gives a reference left as constructed.
template<typename Items, typename NameOf>
CBankListEdit::CItemRef refAt(const Items& items, int32_t count, int32_t index, NameOf nameOf)
{
    CBankListEdit::CItemRef ref;
    if (index < 0 || index >= count)
        return ref;
    ref.name = nameOf(items, index);
    ref.ordinal = 0;
    for (int32_t i = 0; i < index; ++i)
        if (nameOf(items, i) == ref.name)
            ++ref.ordinal;
    return ref;
}

template<typename Items, typename NameOf>
int32_t findRef(const Items& items, int32_t count, const CBankListEdit::CItemRef& ref, NameOf nameOf)
{
    if (!ref.isSet())
        return -1;
    int32_t seen = 0;
    // The count rises only on a matching name, since && skips it otherwise: A with ordinal 1 in A,
    // B, A passes index 0 and returns 2. If just one A is left the result is -1, not that other A.
    for (int32_t i = 0; i < count; ++i)
        if (nameOf(items, i) == ref.name && seen++ == ref.ordinal)
            return i;
    return -1;
}

const CString& bankName(const CAudioPresetBankList& banks, int32_t i)
{
    return banks.bank(i)->name;
}

const CString& presetName(const CAudioPresetBank& bank, int32_t i)
{
    return bank.preset(i)->name;
}

// The index an added item takes among `count` items, next to the anchor
// at `anchor` (-1: gone, which puts it at the end).
int32_t placeAt(CBankListEdit::Place place, int32_t anchor, int32_t count)
{
    switch (place) {
    case CBankListEdit::Place::Start:
        return 0;
    case CBankListEdit::Place::Before:
        return anchor >= 0 ? anchor : count;
    case CBankListEdit::Place::After:
        return anchor >= 0 ? anchor + 1 : count;
    case CBankListEdit::Place::End:
        break;
    }
    return count;
}

} // namespace

CBankListEdit::CItemRef CBankListEdit::bankRef(const CAudioPresetBankList& banks, int32_t index)
{
    return refAt(banks, banks.count(), index, bankName);
}

CBankListEdit::CItemRef CBankListEdit::presetRef(const CAudioPresetBank& bank, int32_t index)
{
    return refAt(bank, bank.count(), index, presetName);
}

int32_t CBankListEdit::findBank(const CAudioPresetBankList& banks, const CItemRef& ref)
{
    return findRef(banks, banks.count(), ref, bankName);
}

int32_t CBankListEdit::findPreset(const CAudioPresetBank& bank, const CItemRef& ref)
{
    return findRef(bank, bank.count(), ref, presetName);
}

CBankListEdit::CResult CBankListEdit::apply(CAudioPresetBankList& banks) const
{
    CResult result;
    switch (kind) {
    case Kind::AddBank: {
        // Here the bank reference is the anchor to insert next to, not the target, so not finding
        // it is no failure.
        const int32_t at = placeAt(place, findBank(banks, bank), banks.count());
        if (added != nullptr)
            banks.insertShared(at, added);
        else
            banks.insertBank(at)->name = name;
        result = {true, at, -1};
        return result;
    }
    case Kind::EnsureBank:
        if (banks.count() == 0)
            banks.addBank()->name = name;
        result = {true, 0, -1};
        return result;
    case Kind::ReplaceAll:
        // Shared, not copied: a later change copies the bank it changes.
        if (all != nullptr)
            banks.shareBanks(*all);
        else
            banks.clear();
        result.changed = true;
        return result;
    default:
        break;
    }
    // The kinds left work on a bank that must exist. If it is gone, the edit returns with bank at
    // -1 and the list untouched.
    result.bank = findBank(banks, bank);
    if (result.bank < 0)
        return result;
    switch (kind) {
    case Kind::RenameBank:
        banks.editBank(result.bank)->name = name;
        result.changed = true;
        break;
    case Kind::DeleteBank:
        banks.removeBank(result.bank);
        result.changed = true;
        break;
    case Kind::SortBank: {
        CAudioPresetBank& sorted = *banks.editBank(result.bank);
        sorted.sortByName(sorted);
        result.changed = true;
        break;
    }
    default:
        return applyToPresets(banks);
    }
    return result;
}

// Called from apply once the bank is known to exist: the index found here is used without a check.
CBankListEdit::CResult CBankListEdit::applyToPresets(CAudioPresetBankList& banks) const
{
    CResult result;
    result.bank = findBank(banks, bank);
    // For AddPreset this is the anchor, and -1 puts a preset placed Before or After it at the end;
    // for the other kinds it is the target, and -1 stops the edit below.
    const int32_t at = findPreset(*banks.bank(result.bank), preset);
    if (kind == Kind::AddPreset) {
        CAudioPresetBank& presets = *banks.editBank(result.bank);
        result.preset = placeAt(place, at, presets.count());
        CAudioPreset* made = presets.insertPreset(result.preset);
        if (values != nullptr)
            *made = *values;
        // Set after the copy, which brings the name of values along.
        made->name = name;
        result.changed = true;
        return result;
    }
    result.preset = at;
    if (at < 0)
        return result;
    // Asked for only now that the preset is found: editing copies a shared bank, and an edit
    // without a target needs no copy.
    CAudioPresetBank& presets = *banks.editBank(result.bank);
    switch (kind) {
    case Kind::ReplacePreset:
        if (values != nullptr)
            presets.editPreset(at)->values = values->values;
        if (!name.isEmpty())
            presets.editPreset(at)->name = name;
        break;
    case Kind::RenamePreset:
        presets.editPreset(at)->name = name;
        break;
    case Kind::DeletePreset:
        presets.removePreset(at);
        break;
    default:
        return result;
    }
    result.changed = true;
    return result;
}

CError* CBankListEdit::commit(CAppData* store, const CString& record, const void* sender,
                              CSharedBankList::CShared& after, CResult& result) const
{
    // This edit alone, not owned by the update.
    const std::shared_ptr<const CBankListEdit> self(std::shared_ptr<const CBankListEdit>(), this);
    CEdits taken;
    std::vector<CResult> results;
    CError* err =
            commitTaken(store, record, sender, [&self] { return CEdits{self}; }, after, taken, &results, encoding);
    // Empty if the update failed before the edit ran, and result then keeps what the caller had. A
    // write that fails later still fills it, so the returned error decides whether the edit was
    // stored.
    if (!results.empty())
        result = results.front();
    return err;
}

CError* CBankListEdit::commitTaken(CAppData* store, const CString& record, const void* sender, const CTakeEdits& take,
                                   CSharedBankList::CShared& after, CEdits& taken, std::vector<CResult>* results,
                                   Encoding encoding)
{
    auto banks = std::make_shared<CAudioPresetBankList>();
    bool tookEdits = false;
    bool anyChanged = false;
    const bool whole = encoding == Encoding::Whole;
    // Filled by encode in the change and read by the writer's functions later in the same update,
    // so it lives outside both.
    CBankListBlock block;
    const CAppData::CRecordChange change = [&](const CAppData::CSharedContent& current, CBuffer& content,
                                               bool& changed) -> CError* {
        // Taken once the lock is held (the edit runs again on no banks when
        // the record's turned out damaged).
        if (!std::exchange(tookEdits, true))
            taken = take();
        // Each run starts over from the record, while the taken edits stay, so a second run
        // applies them once and not on top of the first.
        banks->clear();
        const CBuffer& now = current != nullptr ? *current : CBuffer::empty();
        // The banks the record's readers share, when they are this content:
        // the change copies the bank it changes alone, and the library is
        // not decoded again (nor held twice) for it.
        if (const CSharedBankList::CShared known = CSharedBankRecord::decodedFor(store, record, now)) {
            banks->shareBanks(*known);
        } else if (!now.isEmpty()) {
            // Banks that cannot be read: the store keeps their file aside
            // and the change starts from no banks.
            CMemoryReader in(now.data(), now.size());
            if (CError* err = banks->read(in)) {
                err->kind = CError::Kind::Damaged; // whatever the reader found
                return CError::add(err, ZEL_HERE, record);
            }
        }
        if (results != nullptr)
            results->clear();
        uint64_t maxBytes = kMaxZlibBlockSize;
        changed = false;
        // Each edit sees the list as the ones before it left it, so the order counts. The smallest
        // limit holds for the whole batch, also when its edit changed nothing.
        for (const std::shared_ptr<const CBankListEdit>& edit : taken) {
            const CResult result = edit->apply(*banks);
            changed = changed || result.changed;
            maxBytes = std::min(maxBytes, edit->maxRecordBytes);
            if (results != nullptr)
                results->push_back(result);
        }
        anyChanged = changed;
        if (!changed)
            return nullptr;
        if (!whole) {
            CError* err = block.encode(store, record, current, *banks, maxBytes, content);
            return err != nullptr ? CError::add(err, ZEL_HERE, record) : nullptr;
        }
        CWriteSeqBuffer out;
        if (CError* err = banks->write(out))
            return CError::add(err, ZEL_HERE, record);
        if (out.getSize64() > maxBytes)
            return CError::add(CBankListBlock::tooLarge(out.getSize64(), maxBytes, ZEL_HERE), ZEL_HERE, record);
        out.detachData(content);
        // The record's readers share these banks instead of decoding the
        // bytes again (before the write tells them).
        CSharedBankRecord::keepDecoded(store, record, content, banks);
        return nullptr;
    };
    CAppData::CRecordWriter writer;
    if (!whole) {
        writer.writeBlock = [&block](const CBuffer& content, COutputStream& out) {
            return block.writeBlock(content, out);
        };
        // The record's readers share these banks and the store's bytes.
        writer.written = [&](const CAppData::CSharedContent& content, uint64_t generation) {
            block.keep(content);
            CSharedBankRecord::keepWritten(store, record, content, generation, banks);
        };
    }
    if (CError* err = store->updateData(record, CAppData::kTypePresetList, sender, change, writer))
        return CError::add(err, ZEL_HERE, record);
    // The piecewise way has handed its banks over in written. Here keepDecoded did so before the
    // write, so the claim waits until the update has succeeded, and without a change there is
    // nothing to claim.
    if (anyChanged && whole)
        CSharedBankRecord::claimWritten(store, record);
    // Set also when no edit changed anything, and left alone on an error. Moved last, since the
    // functions above use banks by reference.
    after = std::move(banks);
    return nullptr;
}

} // namespace zel
