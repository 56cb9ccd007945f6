/*
 * Holds the process-wide table pointer and its mutex as function-local statics, built on first
 * use, and creates, numbers or deletes the table under that mutex.
 */
#include "Audio/Viz/CVizExportTable.h"

#include "Audio/Viz/CAudioVizSlotManager.h"

namespace zel {

std::recursive_mutex& vizExportTableMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CAudioVizSlotManager*& vizExportTablePointer()
{
    static CAudioVizSlotManager* table = nullptr;
    return table;
}

CAudioVizSlotManager* joinVizExportTable(uint32_t& instance)
{
    std::lock_guard<std::recursive_mutex> lock(vizExportTableMutex());
    CAudioVizSlotManager*& table = vizExportTablePointer();
    if (table == nullptr)
        table = new CAudioVizSlotManager();
    instance = table->takeInstanceNumber();
    return table;
}

void shutdownVizExportTable()
{
    std::lock_guard<std::recursive_mutex> lock(vizExportTableMutex());
    delete vizExportTablePointer();
    // Cleared so that a later join builds a new table, whose instance numbers start from 1 again.
    vizExportTablePointer() = nullptr;
}

} // namespace zel
