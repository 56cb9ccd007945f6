/*
 * Relays preset-name changes, and later the queued renames, to the owning registry.
 */
#include "Audio/Params/CAudioParamRegistryNameListener.h"

#include "Audio/Params/CAudioParamRegistry.h"

namespace zel {

CAudioParamRegistryNameListener::~CAudioParamRegistryNameListener()
{
    // Passing a null notifier is what detaches the listener.
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CAudioParamRegistryNameListener::update(const CUpdateRecord* record)
{
    if (owner_ != nullptr)
        owner_->onPresetNameChange(record);
}

void CAudioParamRegistryNameListener::onQueuedNotification(uint32_t id, double value)
{
    (void)id;
    (void)value;
    // A rename delivered when no owner is set is dropped.
    if (owner_ != nullptr)
        owner_->onQueuedRename();
}

} // namespace zel
