#pragma once
// Any thread: creating, joining and destroying the table run under the
// process-wide mutex below.
//
// The process-wide export-slot table (CAudioVizSlotManager), shared by every
// instance of the process. The first visualisation collector that joins
// creates it; the library's teardown destroys it.
//
//   uint32_t instance = 0;
//   CAudioVizSlotManager* table = joinVizExportTable(instance);

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioVizSlotManager;

// The mutex that guards creating the table and the pointer to it.
std::recursive_mutex& vizExportTableMutex();
CAudioVizSlotManager*& vizExportTablePointer();
// Under the mutex: the table (created when there is none) and the next
// instance number (from 1) for the joining collector.
CAudioVizSlotManager* joinVizExportTable(uint32_t& instance);
// Destroys the table if it was created (library teardown; every collector
// that joined is gone by then).
void shutdownVizExportTable();

} // namespace zel
