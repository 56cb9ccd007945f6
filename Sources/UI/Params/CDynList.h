#pragma once
// Main thread only (the editor's); nothing is locked.
//
// A dynamic list: the items of a list-showing view (text view paragraphs,
// popup and drop-down entries, control array children), produced on
// demand as texts in the editor's item markup. Lists are numbered: 0 is
// the top list, and an item may open a sub-list of its own number
// (`getSubListId`), which is how nested menus are built.
//
// Besides the texts a list may record, per list number and item, an id
// (-1 when none) and an unavailable mark (false when none) in its item
// cache, while `getItems` runs. Users:
//   1. compute the list number: getSubListId(parent list, parent item)
//      (-1 for the top gives 0);
//   2. clearList(list), getItems(list, texts), show the texts;
//   3. mark an item unavailable when hasItem is true, map a choice to its
//      value with getItemId;
//   4. highlight getCurrentItem when it is not negative, pass the named
//      values of getItemAttributes with a choice;
//   5. on "dynamic-list-updated" of a list object, start again at 2.

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CError;

class CDynList : public CCheckedObject {
public:
    // What a list recorded for one item.
    struct CItemRecord {
        int32_t id = -1;
        bool unavailable = false;
    };
    using CItemRecords = CTreeMap<int32_t, CItemRecord>;
    using CNamedValues = CTreeMap<CString, CString>;
    static constexpr int32_t kNoItem = -1;
    static constexpr int32_t kNoList = -1;

    CDynList() = default;
    ~CDynList() override = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;

    // --- virtual operations, in this order
    // The item to highlight, or kNoItem.
    virtual int32_t getCurrentItem(int32_t list);
    // The named values that describe a chosen item; by default none.
    virtual CError* getItemAttributes(int32_t list, int32_t item, CNamedValues& values);
    // The list an item opens, or kNoList; by default the parent kNoList
    // opens the top list 0 and nothing else opens a list.
    virtual int32_t getSubListId(int32_t list, int32_t item);
    // Appends the texts of a list's items and records their items.
    virtual void getItems(int32_t list, CStringArray& texts) = 0;
    // Fills the item cache of a list; by default through `getItems`.
    virtual void refreshList(int32_t list);

    // --- answers from the item cache; a list number not cached yet is
    // refreshed first, and then counts as cached even when the list
    // recorded nothing for it
    bool hasItem(int32_t list, int32_t item);
    int32_t getItemId(int32_t list, int32_t item);
    // The text of an item, asked for anew; empty outside the list.
    CString getItemField(int32_t list, int32_t item);

    // Empties the records of one list number, which counts as cached from
    // then on: its user asks for the items next (getItems records them),
    // and the look-ups answer from that without asking for them again.
    void clearList(int32_t list);
    // Forgets the records of every list number.
    void clearAllLists() { cache_.clear(); }
    bool isListCached(int32_t list) const { return cache_.contains(list); }

protected:
    // The record of an item, made when absent; for `getItems`.
    CItemRecord& itemRecord(int32_t list, int32_t item) { return cache_[list][item]; }

private:
    // The item's record after a refresh when needed, or null.
    const CItemRecord* findRecord(int32_t list, int32_t item);

    CTreeMap<int32_t, CItemRecords> cache_;
};

} // namespace zel
