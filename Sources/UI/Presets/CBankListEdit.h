#pragma once
// Any thread: a store's worker thread stores the changes the editor makes.
//
// One user change of a bank-list record ("alst"), made on the record as it
// is in the folder when the change is stored, never on a copy read earlier:
// another process on the same settings folder may have changed the record
// since, and its changes stay. Banks and presets are named by what the user
// saw: the name and, among equal names, which of them (the ordinal), never
// by a position alone. A change whose bank or preset is gone by then
// changes nothing.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CCompressedBlock.h"
#include "Core/CString.h"
#include "UI/Presets/CSharedBankList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zel {

class CAppData;
class CError;

class CBankListEdit {
public:
    enum class Kind : uint8_t {
        AddBank,       // `added` (name and presets), else an empty bank `name`, at `place` next to `bank`
        EnsureBank,    // a bank named `name` when there is none at all
        RenameBank,    // `bank` takes `name`
        DeleteBank,    // `bank` goes
        SortBank,      // `bank`'s presets ordered by name
        AddPreset,     // a copy of `values` named `name`, at `place` next to `preset` in `bank`
        ReplacePreset, // `preset` of `bank` takes the values of `values` (and `name` unless empty)
        RenamePreset,  // `preset` of `bank` takes `name`
        DeletePreset,  // `preset` of `bank` goes
        ReplaceAll,    // the banks become `all`
    };
    // Where an added bank or preset goes, relative to its anchor.
    enum class Place : uint8_t { End, Start, Before, After };

    // A bank or a preset as the user saw it: its name and which of the
    // items of that name it is (0 the first); no ordinal names nothing.
    struct CItemRef {
        CString name;
        int32_t ordinal = -1;
        bool isSet() const { return ordinal >= 0; }
    };
    static CItemRef bankRef(const CAudioPresetBankList& banks, int32_t index);
    static CItemRef presetRef(const CAudioPresetBank& bank, int32_t index);
    // The index of the item now, -1 when it is gone.
    static int32_t findBank(const CAudioPresetBankList& banks, const CItemRef& ref);
    static int32_t findPreset(const CAudioPresetBank& bank, const CItemRef& ref);

    // What applying did: whether the banks changed, and the bank and
    // preset acted on in the banks after it (-1: none).
    struct CResult {
        bool changed = false;
        int32_t bank = -1;
        int32_t preset = -1;
    };

    Kind kind = Kind::AddBank;
    CItemRef bank;
    CItemRef preset;
    Place place = Place::End;
    CString name;
    // Shared by the banks it goes into (never changed from then on).
    std::shared_ptr<CAudioPresetBank> added;
    // Kept by the caller while the edit is stored.
    const CAudioPreset* values = nullptr;
    const CAudioPresetBankList* all = nullptr;
    // The most bytes the record may hold after the change: a library of
    // more is full, and the change is refused (CError::Kind::TooLarge),
    // the record left as it was. What a record's block holds, unless a
    // caller asks for less.
    uint64_t maxRecordBytes = kMaxZlibBlockSize;
    // How the record is encoded and compressed.
    enum class Encoding : uint8_t {
        Changed, // what changed since this process's last write alone (CBankListBlock)
        Whole,   // every bank encoded and the whole content compressed as one, as a first write would
    };
    Encoding encoding = Encoding::Changed;

    // Makes the change on `banks`.
    CResult apply(CAudioPresetBankList& banks) const;

    // Makes the change on the record `name` of `store` as it is in the
    // folder now and stores the result, both under the record's lock
    // (CAppData::updateData); `after` receives the banks the record holds
    // then, which its readers in the process share (CSharedBankRecord). A
    // record whose banks cannot be read is first kept aside by the store
    // (CAppData::kDamagedInfix), and the change starts from no banks. On an
    // error nothing was stored and `after` is unchanged.
    CError* commit(CAppData* store, const CString& record, const void* sender, CSharedBankList::CShared& after,
                   CResult& result) const;

    // The edits of one update, taken once the record's lock is held: the
    // changes made while the update waited for another writer go with it.
    using CEdits = std::vector<std::shared_ptr<const CBankListEdit>>;
    using CTakeEdits = std::function<CEdits()>;
    // As `commit`, for the edits `take` hands out (called once, under the
    // lock), applied in turn and stored in one write; `taken` receives them,
    // and `results` (when given) what each did. The most bytes the record
    // may hold are the least of their `maxRecordBytes`.
    static CError* commitTaken(CAppData* store, const CString& record, const void* sender, const CTakeEdits& take,
                               CSharedBankList::CShared& after, CEdits& taken,
                               std::vector<CResult>* results = nullptr, Encoding encoding = Encoding::Changed);

private:
    CResult applyToPresets(CAudioPresetBankList& banks) const;
};

} // namespace zel
