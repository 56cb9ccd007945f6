/*
 * Turns a store's update call into an event posted under the owner's own full name, with no
 * arguments: the record passed in is not looked at.
 */
#include "UI/Presets/CPluginControlDefPresetListener.h"

#include "Core/CAttrValue.h"
#include "UI/Presets/CPluginControl.h"

namespace zel {

CPluginControlDefPresetListener::~CPluginControlDefPresetListener()
{
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CPluginControlDefPresetListener::update(const CUpdateRecord*)
{
    if (owner_ == nullptr)
        return;
    CAttrMap none;
    owner_->postBridgedEvent(owner_->getFullName(), CString(CPluginControl::kDefaultPresetUpdateEvent), none);
}

} // namespace zel
