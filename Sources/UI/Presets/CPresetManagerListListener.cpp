/*
 * Passes a change of the shared-bank record on to the owning manager as a posted event without
 * arguments; with no owner set, the change is dropped.
 */
#include "UI/Presets/CPresetManagerListListener.h"

#include "Core/CAttrValue.h"
#include "UI/Presets/CPresetManager.h"

namespace zel {

CPresetManagerListListener::~CPresetManagerListListener()
{
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CPresetManagerListListener::update(const CUpdateRecord*)
{
    if (owner_ == nullptr)
        return;
    CAttrMap none;
    owner_->postBridgedEvent(owner_->getFullName(), CString(CPresetManager::kSharedBanksUpdateEvent), none);
}

} // namespace zel
