// A read of a record the cache cannot answer for: its files are read and
// inflated without the store's mutex (a long library's megabytes), so that
// no other caller of the store, a user's change among them, waits for it.

#include "Core/CAppData.h"

namespace zel {

bool CAppData::readSharedUnlessHeld(const CString& name, CSharedContent& out, uint32_t type, bool reload,
                                    uint64_t& generation)
{
    const auto answer = [&](const CCachedRecord* record) {
        if (record != nullptr && generation != kNoGeneration && record->generation == generation) {
            out.reset();
            return true;
        }
        out = record != nullptr ? record->content : nullptr;
        generation = record != nullptr ? record->generation : kNoGeneration;
        return false;
    };
    int64_t id = 0;
    CCachedRecord known;
    bool hasKnown = false;
    uint64_t startGeneration = kNoGeneration;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        resolveOnce();
        if (!isValidRecordName(name))
            return answer(nullptr);
        id = int64_t(recordIdLocked(name));
        const CCachedRecord* cached = cache_.lookup(id);
        const CCachedRecord* record = nullptr;
        if (cacheAnswersLocked(name, type, reload, cached, record))
            return answer(record);
        if (cached != nullptr) {
            startGeneration = cached->generation;
            hasKnown = record != nullptr;
            known = knownForRead(*cached);
        }
    }
    CSourcesRead read;
    readSources(name, type, hasKnown ? &known : nullptr, read);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Written or read again meanwhile, or a change on its way: the cache
    // decides as it would have (mostly without reading again).
    if (cacheMovedLocked(id, startGeneration))
        return answer(readLocked(name, type, reload));
    const CCachedRecord* cached = cache_.lookup(id);
    // Nothing readable: the cached record of the type, if any.
    if (read.read == SourceRead::Nothing)
        return answer(cached != nullptr && cached->type == type ? cached : nullptr);
    bool changed = false;
    return answer(&cacheReread(id, type, read, changed));
}

} // namespace zel
