#pragma once
// Main thread only.
//
// The user-interface scale the user chose, stored as the text record
// "ui-scale" of the product's own application-data store. Read by the
// wrapper for the editor's size and by the windows for their visual scale.

namespace zel {

inline constexpr char kUIScaleRecord[] = "ui-scale";

// 1.0 when the record is missing, not a number, not finite or not above 0.
double readStoredUIScale();

} // namespace zel
