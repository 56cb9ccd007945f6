#pragma once
// The process-wide table of exported visualisation slots, shared by every
// instance of the process. The visualisation collector creates it on first
// use; the library's teardown destroys it. Only the shell exists so far: the
// slot records come with the visualisation data.

#include <mutex>

namespace zel {

struct CVizExportTable;

// The mutex that guards creating the table and the pointer to it.
std::recursive_mutex& vizExportTableMutex();
CVizExportTable*& vizExportTablePointer();
// Destroys the table if it was created (library teardown).
void shutdownVizExportTable();

} // namespace zel
