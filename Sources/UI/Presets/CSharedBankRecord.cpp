#include "UI/Presets/CSharedBankRecord.h"

#include "Audio/Params/CAudioPresetStored.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CBankRecordCheck.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetKeys.h"

#include <array>
#include <mutex>
#include <utility>

namespace zel {

namespace {

// The banks of the records read last, kept with their bytes: decoding is a
// function of the bytes alone, and every manager or menu that opens reads
// the same records again, so a record is decoded once per change and its
// readers share the banks. The store's generation of the bytes spares even
// comparing them while the record holds them still. The bytes are the
// store's cached content itself (shared, never changed), not a copy of it,
// once a read or a write's claim found them there. Two entries: the shared
// and the user record.
using CSpans = CAudioPresetStored::CSpans;

struct CDecodedRecord {
    CAppData::CSharedContent bytes;
    CSharedBankList::CShared banks;
    // Where each bank lies in the bytes (null: not known yet).
    std::shared_ptr<const CSpans> spans;
    // Where the bytes were read last, and their generation there.
    const CAppData* store = nullptr;
    CString name;
    uint64_t generation = CAppData::kNoGeneration;
};
constexpr size_t kKeptRecords = 2;

struct CDecodedRecords {
    // A store's worker keeps what it wrote while the main thread reads.
    std::mutex mutex;
    std::array<CDecodedRecord, kKeptRecords> entries;
    size_t next = 0; // the entry the next new record replaces
};

CDecodedRecords& decodedRecords()
{
    // The entries' bytes and banks are pooled memory: they are given back by
    // the application's teardown while the pool is still there (a static
    // destructor would run after the pool is gone when the module unloads).
    static CNeverDestroyed<CDecodedRecords> records;
    return records.get();
}

// Every entry emptied, nothing kept.
void emptyDecodedRecords(CDecodedRecords& kept)
{
    for (CDecodedRecord& entry : kept.entries) {
        entry.bytes.reset();
        entry.banks.reset();
        entry.spans.reset();
        entry.store = nullptr;
        entry.name.releaseStorage();
        entry.generation = CAppData::kNoGeneration;
    }
    kept.next = 0;
}

// Marks `entry` as what the record `name` of `store` holds now, in its
// generation there; no other entry speaks for that record any more.
void claim(CDecodedRecords& kept, CDecodedRecord& entry, const CAppData* store, const CString& name,
           uint64_t generation)
{
    for (CDecodedRecord& other : kept.entries)
        if (&other != &entry && other.store == store && other.name == name)
            other.store = nullptr;
    entry.store = store;
    entry.name = name;
    entry.generation = generation;
}

// The record's own entry, else the one the next new record replaces.
CDecodedRecord& entryFor(CDecodedRecords& kept, const CAppData* store, const CString& name)
{
    for (CDecodedRecord& e : kept.entries)
        if (e.store == store && e.name == name)
            return e;
    CDecodedRecord& entry = kept.entries[kept.next];
    kept.next = (kept.next + 1) % kKeptRecords;
    return entry;
}

// What the record's banks read last offer a new read of it.
struct CEarlierRead {
    CAppData::CSharedContent bytes;
    CSharedBankList::CShared banks;
    std::shared_ptr<const CSpans> spans;
};

CEarlierRead earlierRead(CDecodedRecords& kept, const CAppData* store, const CString& name)
{
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (const CDecodedRecord& entry : kept.entries)
        if (entry.store == store && entry.name == name && entry.banks != nullptr && entry.bytes != nullptr)
            return {entry.bytes, entry.banks, entry.spans};
    return {};
}

// The banks `content` holds, all or none, and where they lie in it. A bank
// whose bytes did not change since the record's banks read last is theirs,
// shared; the others' presets keep their values as stored until used.
CError* decode(const CAppData::CSharedContent& content, const CEarlierRead& earlier,
               CSharedBankList::CShared& banks, std::shared_ptr<const CSpans>& spans)
{
    auto* read = new CAudioPresetBankList;
    CSharedBankList::CShared decoded(read);
    CSpans found;
    const CAudioPresetStored::CEarlier from{earlier.bytes.get(), earlier.spans.get(), earlier.banks.get()};
    if (CError* err = CAudioPresetStored::readList(content, from, *read, found))
        return err;
    banks = std::move(decoded);
    spans = std::make_shared<const CSpans>(std::move(found));
    return nullptr;
}

// Whether kept banks are the record's content of `generation` (or the
// store's bytes `content` themselves): nothing to decode.
bool isDecoded(CDecodedRecords& kept, const CAppData* store, const CString& name, uint64_t generation,
               const CAppData::CSharedContent& content)
{
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (const CDecodedRecord& entry : kept.entries)
        if (entry.store == store && entry.name == name && entry.banks != nullptr &&
            ((generation != CAppData::kNoGeneration && entry.generation == generation) ||
             (content != nullptr && entry.bytes == content)))
            return true;
    return false;
}

// Whether kept bytes and content the store holds are the same bytes.
bool sameBytes(const CAppData::CSharedContent& kept, const CAppData::CSharedContent& content)
{
    return kept != nullptr && content != nullptr && !content->isEmpty() && (kept == content || *kept == *content);
}

using Result = CSharedBankRecord::Result;

// Where a read may decode the record's content.
enum class Decode : uint8_t {
    Any,       // here, whatever its length
    ShortOnly, // here up to kDecodeHereBytes, a longer one on the worker
};

// The record's content of `generation` (kNoGeneration: the store holds
// none) read and decoded on the library's worker: Pending until its
// readers hear of it, or how the worker's read for them found it.
CError* onWorker(CAppData* store, const CString& name, uint64_t generation, Result& result)
{
    CString why;
    switch (CBankRecordCheck::reading(store, name, generation, why)) {
    case CBankRecordCheck::Reading::OnItsWay:
        result = Result::Pending;
        return nullptr;
    case CBankRecordCheck::Reading::EndedBare:
        if (generation == CAppData::kNoGeneration) {
            result = Result::Missing;
            return nullptr;
        }
        result = Result::Damaged;
        return CError::classify(CError::add(nullptr, ZEL_HERE, name,
                                            "@zelstr_CSharedBankRecord_onWorker_Damaged The banks of record '%1' "
                                            "cannot be read: %2",
                                            name, why),
                                CError::Kind::Damaged);
    case CBankRecordCheck::Reading::NotAsked:
        break;
    }
    CBankRecordCheck::read(store, name);
    result = Result::Pending;
    return nullptr;
}

// `read` without waiting: a long content not decoded yet is left to the
// worker (onWorker) unless `where` is Any.
CError* readHere(CAppData* store, const CString& name, bool reload, Decode where, CSharedBankList& banks,
                 Result& result)
{
    result = Result::Missing;
    CDecodedRecords& kept = decodedRecords();
    uint64_t generation = CAppData::kNoGeneration;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (const CDecodedRecord& entry : kept.entries)
            if (entry.store == store && entry.name == name)
                generation = entry.generation;
    }
    CAppData::CSharedContent content;
    const uint64_t last = generation;
    bool held = store->readSharedUnlessHeld(name, content, CAppData::kTypePresetList, reload, generation);
    // Bytes kept as a copy, let go of once the store's are kept instead.
    CAppData::CSharedContent copy;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (CDecodedRecord& entry : kept.entries) {
            // Still the content of the generation read last, or the same bytes.
            const bool same = held ? entry.store == store && entry.name == name && entry.generation == last
                                   : sameBytes(entry.bytes, content);
            if (same && entry.banks != nullptr) {
                if (!held) {
                    claim(kept, entry, store, name, generation);
                    copy = std::exchange(entry.bytes, std::move(content));
                }
                banks.share(entry.banks);
                result = Result::Read;
                break;
            }
        }
    }
    if (result == Result::Read) {
        // Freed on the worker: a long library's bytes are megabytes.
        CLibraryStoreQueue::releaseBehind(std::move(copy));
        return nullptr;
    }
    // The entry of that generation went meanwhile (a store's worker kept
    // newer bytes): the content itself then.
    if (held && last != CAppData::kNoGeneration) {
        generation = CAppData::kNoGeneration;
        held = store->readSharedUnlessHeld(name, content, CAppData::kTypePresetList, /*reload=*/false, generation);
    }
    if (held || content == nullptr || content->isEmpty())
        return nullptr;
    if (where == Decode::ShortOnly && content->size() > CSharedBankRecord::kDecodeHereBytes)
        return onWorker(store, name, generation, result);
    CSharedBankList::CShared decoded;
    std::shared_ptr<const CSpans> spans;
    if (CError* err = decode(content, earlierRead(kept, store, name), decoded, spans)) {
        result = Result::Damaged;
        return CError::add(err, ZEL_HERE, name);
    }
    CSharedBankList::CShared replaced;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        CDecodedRecord& entry = kept.entries[kept.next];
        kept.next = (kept.next + 1) % kKeptRecords;
        replaced = std::exchange(entry.banks, decoded);
        entry.bytes = std::move(content);
        entry.spans = std::move(spans);
        claim(kept, entry, store, name, generation);
    }
    // The banks it held may be held nowhere else: freed on the worker.
    CLibraryStoreQueue::releaseBehind(std::move(replaced));
    banks.share(std::move(decoded));
    result = Result::Read;
    return nullptr;
}

} // namespace

void CSharedBankRecord::forgetDecoded()
{
    CBankRecordCheck::forgetEnded();
    CDecodedRecords& kept = decodedRecords();
    std::lock_guard<std::mutex> lock(kept.mutex);
    emptyDecodedRecords(kept);
    CPresetKeys::forget();
}

void CSharedBankRecord::keepDecoded(const CAppData* store, const CString& name, const CBuffer& content,
                                    CSharedBankList::CShared banks)
{
    if (store == nullptr || name.isEmpty() || banks == nullptr)
        return;
    CDecodedRecords& kept = decodedRecords();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // Not claimed in any generation: the next read finds it by its bytes.
    // A copy until the write's claim finds the store holding them.
    CDecodedRecord& entry = entryFor(kept, store, name);
    entry.bytes = CAppData::shareContent(CBuffer(content));
    entry.banks = std::move(banks);
    entry.spans.reset();
    entry.store = store;
    entry.name = name;
    entry.generation = CAppData::kNoGeneration;
}

void CSharedBankRecord::keepWritten(const CAppData* store, const CString& name, const CAppData::CSharedContent& content,
                                    uint64_t generation, CSharedBankList::CShared banks)
{
    if (store == nullptr || name.isEmpty() || content == nullptr || banks == nullptr)
        return;
    CSharedBankList::CShared replaced;
    CAppData::CSharedContent bytes;
    std::shared_ptr<const CSpans> spans;
    CDecodedRecords& kept = decodedRecords();
    std::lock_guard<std::mutex> lock(kept.mutex);
    CDecodedRecord& entry = entryFor(kept, store, name);
    // What the entry held goes after the mutex. Where the written banks lie
    // in the new bytes is not known: the spans of the bytes before would
    // point past them.
    bytes = std::exchange(entry.bytes, content);
    replaced = std::exchange(entry.banks, std::move(banks));
    spans = std::exchange(entry.spans, nullptr);
    claim(kept, entry, store, name, generation);
}

CError* CSharedBankRecord::decodeReloaded(const CAppData* store, const CString& name,
                                          const CAppData::CSharedContent& content, uint64_t generation)
{
    if (store == nullptr || name.isEmpty() || content == nullptr || content->isEmpty())
        return nullptr;
    CDecodedRecords& kept = decodedRecords();
    CSharedBankList::CShared banks;
    std::shared_ptr<const CSpans> spans;
    const CEarlierRead earlier = earlierRead(kept, store, name);
    // Damaged: its readers find out for themselves.
    if (CError* err = decode(content, earlier, banks, spans))
        return CError::add(err, ZEL_HERE, name);
    // A change of banks read before is keyed here, before the readers show
    // it: the banks read anew, from their stored bytes (a bank shared from
    // the last read keeps its stamp, and its rows where a list keyed it). A
    // first read keys nothing: a list that shows a bank keys it then.
    if (earlier.banks != nullptr)
        CPresetKeys::keyBanks(*banks, earlier.banks.get());
    std::lock_guard<std::mutex> lock(kept.mutex);
    CDecodedRecord& entry = entryFor(kept, store, name);
    entry.bytes = content;
    entry.banks = std::move(banks);
    entry.spans = std::move(spans);
    claim(kept, entry, store, name, generation);
    return nullptr;
}

CSharedBankList::CShared CSharedBankRecord::decodedFor(const CAppData* store, const CString& name,
                                                      const CBuffer& content)
{
    if (store == nullptr || name.isEmpty() || content.isEmpty())
        return nullptr;
    CAppData::CSharedContent bytes;
    CSharedBankList::CShared banks;
    {
        CDecodedRecords& kept = decodedRecords();
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (const CDecodedRecord& entry : kept.entries)
            if (entry.store == store && entry.name == name && entry.banks != nullptr) {
                bytes = entry.bytes;
                banks = entry.banks;
                break;
            }
    }
    // Compared without the mutex: the kept bytes are never changed.
    if (bytes == nullptr || !(*bytes == content))
        return nullptr;
    return banks;
}

CError* CSharedBankRecord::decodeCached(CAppData* store, const CString& name, bool& decoded, uint64_t& generation)
{
    decoded = false;
    generation = CAppData::kNoGeneration;
    if (store == nullptr || name.isEmpty())
        return nullptr;
    CAppData::CSharedContent content;
    store->readSharedUnlessHeld(name, content, CAppData::kTypePresetList, /*reload=*/false, generation);
    if (content == nullptr || content->isEmpty()) {
        generation = CAppData::kNoGeneration;
        return nullptr;
    }
    if (isDecoded(decodedRecords(), store, name, generation, content))
        return nullptr;
    if (CError* err = decodeReloaded(store, name, content, generation))
        return err;
    decoded = true;
    return nullptr;
}

CError* CSharedBankRecord::readReady(CAppData* store, const CString& name, CSharedBankList& banks, Result& result,
                                     const CReadyOptions& options)
{
    result = Result::Missing;
    if (name.isEmpty() || store == nullptr)
        return nullptr;
    // What the store holds, without reading a file.
    uint64_t generation = CAppData::kNoGeneration;
    CAppData::CSharedContent content;
    const bool cached = store->peekShared(name, CAppData::kTypePresetList, content, generation);
    // A long content is shared here once decoded for this record, else
    // decoded on the worker.
    const bool longContent = content != nullptr && content->size() > kDecodeHereBytes &&
                             !isDecoded(decodedRecords(), store, name, generation, content);
    content.reset();
    const bool files = options.reload || (!cached && options.first == FirstRead::HereWhenShort);
    if (files) {
        // The files of a short record are read here, as they are.
        if (store->statedContentBytes(name, CAppData::kTypePresetList) <= kDecodeHereBytes)
            return readHere(store, name, /*reload=*/true, Decode::ShortOnly, banks, result);
        // A long one's on the worker: from what the store holds now, and
        // its readers hear of a change its files hold.
        if (!cached) {
            CBankRecordCheck::read(store, name);
            result = Result::Pending;
            return nullptr;
        }
        CBankRecordCheck::check(store, name);
    }
    // Nothing of it read in the process yet: its files are read on the
    // worker.
    if (!cached || longContent)
        return onWorker(store, name, generation, result);
    return readHere(store, name, /*reload=*/false, Decode::ShortOnly, banks, result);
}

CError* CSharedBankRecord::readReady(CAppData* store, const CString& name, CSharedBankList& banks, Result& result)
{
    return readReady(store, name, banks, result, CReadyOptions());
}

void CSharedBankRecord::claimWritten(CAppData* store, const CString& name)
{
    if (store == nullptr || name.isEmpty())
        return;
    uint64_t generation = CAppData::kNoGeneration;
    CAppData::CSharedContent content;
    if (store->readSharedUnlessHeld(name, content, CAppData::kTypePresetList, /*reload=*/false, generation))
        return;
    CAppData::CSharedContent copy;
    {
        CDecodedRecords& kept = decodedRecords();
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (CDecodedRecord& entry : kept.entries)
            if (entry.store == store && entry.name == name && entry.generation == CAppData::kNoGeneration &&
                sameBytes(entry.bytes, content)) {
                // The store's bytes from here on; the copy is let go of
                // after the mutex.
                copy = std::exchange(entry.bytes, std::move(content));
                entry.generation = generation;
                break;
            }
    }
}

CError* CSharedBankRecord::read(CAppData* store, const CString& name, bool reload, CSharedBankList& banks,
                                Result& result)
{
    result = Result::Missing;
    if (name.isEmpty() || store == nullptr)
        return nullptr;
    // The record decoded on the library's worker for a reader (readReady):
    // its banks shared once they are there, not decoded a second time here
    // (nor held twice).
    CBankRecordCheck::awaitDecoding(store, name, kAwaitDecodingMs);
    return readHere(store, name, reload, Decode::Any, banks, result);
}

} // namespace zel
