#include "UI/Presets/CSharedBankRecord.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

namespace zel {

CError* CSharedBankRecord::read(CAppData* store, const CString& name, bool reload, CAudioPresetBankList& banks,
                                Result& result)
{
    result = Result::Missing;
    if (name.isEmpty() || store == nullptr)
        return nullptr;
    CBuffer content;
    store->readData(name, content, CAppData::kTypePresetList, reload);
    if (content.isEmpty())
        return nullptr;
    CMemoryReader in(content.data(), content.size());
    CAudioPresetBankList read;
    if (CError* err = read.read(in)) {
        result = Result::Damaged;
        return CError::add(err, ZEL_HERE, name);
    }
    banks.swap(read);
    result = Result::Read;
    return nullptr;
}

} // namespace zel
