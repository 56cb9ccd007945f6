/*
 * Answers questions about list items from the records that getItems leaves in cache_ while it
 * produces the texts. A look-up on a number without an entry runs refreshList first; later ones
 * read the entry.
 */
#include "UI/Params/CDynList.h"

namespace zel {

int32_t CDynList::getCurrentItem(int32_t)
{
    return kNoItem;
}

CError* CDynList::getItemAttributes(int32_t, int32_t, CNamedValues& values)
{
    values.clear();
    return nullptr;
}

int32_t CDynList::getSubListId(int32_t list, int32_t)
{
    // With these defaults (-1, 5) gives 0 and (0, 2) gives -1, so nesting ends at the top list.
    return list == kNoList ? 0 : kNoList;
}

void CDynList::refreshList(int32_t list)
{
    // The texts are discarded; the call is made for the records getItems writes through
    // itemRecord.
    CStringArray texts;
    getItems(list, texts);
}

const CDynList::CItemRecord* CDynList::findRecord(int32_t list, int32_t item)
{
    if (!cache_.contains(list)) {
        refreshList(list);
        // A list that records nothing for this number is not asked again
        // until its records are emptied.
        cache_.findOrInsert(list);
    }
    const CItemRecords* records = cache_.lookup(list);
    return records != nullptr ? records->lookup(item) : nullptr;
}

bool CDynList::hasItem(int32_t list, int32_t item)
{
    const CItemRecord* record = findRecord(list, item);
    // An item without a record counts as available, so this gives false for it.
    return record != nullptr && record->unavailable;
}

int32_t CDynList::getItemId(int32_t list, int32_t item)
{
    const CItemRecord* record = findRecord(list, item);
    return record != nullptr ? record->id : -1;
}

CString CDynList::getItemField(int32_t list, int32_t item)
{
    CStringArray texts;
    getItems(list, texts);
    return item >= 0 && item < texts.count() ? texts[item] : CString();
}

void CDynList::clearList(int32_t list)
{
    // The index operator makes the entry when absent, which is what keeps findRecord from
    // refreshing.
    cache_[list].clear();
}

} // namespace zel
