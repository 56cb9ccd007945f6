#pragma once
// Threads: `update` runs inside a change of the preset-name parameter (under
// its lock guard and the collector notifier's mutex, on the thread that made
// the change); `onQueuedNotification` runs on the thread that closes the
// collector's last update section, outside every parameter lock.
//
// A registry's listener on its preset-name parameter: when someone other than
// the registry changes group 0 of it (the editor's text field, an undo step),
// the master registry renames its current program to its id, ":" and the new
// text. The rename takes the registry mutex, which program switches hold
// while they lock parameters, so it never runs inside the change: the
// listener queues it with the collector and the registry performs it once no
// parameter of the instance is held (`CAudioParamRegistry::onQueuedRename`).

#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>

namespace zel {

class CAudioParamRegistry;

class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry>,
                                        public CAudioParamQueuedListener {
public:
    using COwnedUpdateListener<CAudioParamRegistry>::COwnedUpdateListener;
    // Detaches here, before the object is half destroyed.
    ~CAudioParamRegistryNameListener() override;

    // A change notice of the preset-name parameter.
    void update(const CUpdateRecord* record) override;
    // The queued rename.
    void onQueuedNotification(uint32_t id, double value) override;
};

} // namespace zel
