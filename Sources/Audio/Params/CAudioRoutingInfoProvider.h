#pragma once
// What the master parameter registry tells the plug-in wrapper: the changes
// of every preset it applied (unless into default values) and of the master
// reset, after which the wrapper matches the channel routing to the host's
// channel layout again (CAudioWrapper::updateRouting). The wrapper implements
// it and hands itself to the master registry
// (`CAudioParamRegistry::setRoutingInfoProvider`) once the instance is built.
//
// Called on the thread that applied the preset (the host's main thread, or
// the thread that switched the program), inside the registry's operation; the
// implementation takes its own mutex.

namespace zel {

class CAudioParamChangeList;
class CAudioParamUndoNotes;

class CAudioRoutingInfoProvider {
public:
    // `undo`: the record the changes were noted in, or null; `changes`: the
    // list that carries them to the audio thread, or null when they were
    // written at once. Changes the provider makes in reply join both.
    virtual void onRoutingChange(CAudioParamUndoNotes* undo, CAudioParamChangeList* changes) = 0;

protected:
    ~CAudioRoutingInfoProvider() = default;
};

} // namespace zel
