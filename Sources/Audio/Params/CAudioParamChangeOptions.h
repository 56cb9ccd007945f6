#pragma once
// How one parameter change travels, passed to every value operation of a
// runtime parameter: whether it is noted for undo, whether its copy for the
// audio thread is gathered in a list of the caller's (handed over whole
// later) instead of going to the collector at once, and whether it is written
// into the audio-side values immediately.
//
// A plain record on the caller's stack; used on the thread that makes the
// change.

namespace zel {

class CAudioParamChangeList;
class CAudioParamUndoNotes;

struct CAudioParamChangeOptions {
    // Notes the values of each changed group before and after the change
    // (storable and persistent parameters only); may be null.
    CAudioParamUndoNotes* undo = nullptr;
    // Gathers the changes for the audio thread; null: each goes to the
    // collector's pending list at once.
    CAudioParamChangeList* changeList = nullptr;
    // Writes the audio-side values at once instead of queueing (used when a
    // filter is attached).
    bool immediate = false;
};

} // namespace zel
