#pragma once
// Any thread (stores notify on the writing thread).
//
// The preset lists' listener on one of their bank records
// (CBankRecordListener: posts "shared-banks-update" to the lists).

#include "UI/Presets/CBankRecordListener.h"

namespace zel {

class CDynListPresets;

class CDynListPresetsListListener : public CBankRecordListener<CDynListPresets> {
public:
    using CBankRecordListener<CDynListPresets>::CBankRecordListener;
};

} // namespace zel
