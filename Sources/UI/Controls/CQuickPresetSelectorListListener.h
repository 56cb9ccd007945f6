#pragma once
// Any thread (stores notify on the writing thread).
//
// The quick preset selector's listener on one of its bank records
// (CBankRecordListener: posts "shared-banks-update" to the selector).

#include "UI/Presets/CBankRecordListener.h"

namespace zel {

class CQuickPresetSelector;

class CQuickPresetSelectorListListener : public CBankRecordListener<CQuickPresetSelector> {
public:
    using CBankRecordListener<CQuickPresetSelector>::CBankRecordListener;
};

} // namespace zel
