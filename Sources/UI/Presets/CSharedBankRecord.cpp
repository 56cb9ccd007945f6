#include "UI/Presets/CSharedBankRecord.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

#include <array>

namespace zel {

namespace {

// The banks of the records read last, kept with their bytes: decoding is a
// function of the bytes alone, and every manager or menu that opens reads
// the same records again, so a record is decoded once per change and its
// readers share the banks. Two entries: the shared and the user record.
struct CDecodedRecord {
    CBuffer bytes;
    CSharedBankList::CShared banks;
};
constexpr size_t kKeptRecords = 2;

struct CDecodedRecords {
    std::array<CDecodedRecord, kKeptRecords> entries;
    size_t next = 0; // the entry the next new record replaces
};

CDecodedRecords& decodedRecords()
{
    // Never destroyed: readers may run while statics go at exit.
    static CDecodedRecords* records = new CDecodedRecords;
    return *records;
}

} // namespace

CError* CSharedBankRecord::read(CAppData* store, const CString& name, bool reload, CSharedBankList& banks,
                                Result& result)
{
    result = Result::Missing;
    if (name.isEmpty() || store == nullptr)
        return nullptr;
    CBuffer content;
    store->readData(name, content, CAppData::kTypePresetList, reload);
    if (content.isEmpty())
        return nullptr;
    CDecodedRecords& kept = decodedRecords();
    for (const CDecodedRecord& entry : kept.entries)
        if (!entry.bytes.isEmpty() && entry.bytes == content) {
            banks.share(entry.banks);
            result = Result::Read;
            return nullptr;
        }
    CMemoryReader in(content.data(), content.size());
    auto* read = new CAudioPresetBankList;
    CSharedBankList::CShared decoded(read);
    if (CError* err = read->read(in)) {
        result = Result::Damaged;
        return CError::add(err, ZEL_HERE, name);
    }
    CDecodedRecord& entry = kept.entries[kept.next];
    kept.next = (kept.next + 1) % kKeptRecords;
    entry.banks = decoded;
    entry.bytes = std::move(content);
    banks.share(std::move(decoded));
    result = Result::Read;
    return nullptr;
}

} // namespace zel
