#include "Audio/CVizExportTable.h"

#include "Core/CMemPool.h"

namespace zel {

// Filled in by the visualisation data: a recursive mutex and 47 slot records.
struct CVizExportTable : public CZelMemAllocator {
    std::recursive_mutex mutex;
};

std::recursive_mutex& vizExportTableMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CVizExportTable*& vizExportTablePointer()
{
    static CVizExportTable* table = nullptr;
    return table;
}

void shutdownVizExportTable()
{
    std::lock_guard<std::recursive_mutex> lock(vizExportTableMutex());
    delete vizExportTablePointer();
    vizExportTablePointer() = nullptr;
}

} // namespace zel
