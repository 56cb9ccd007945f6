#pragma once
// Any thread (stores notify on the writing thread).
//
// The preset manager's listener on its shared-bank record: every write of
// the record, by this manager or any other view or instance of the process,
// posts "shared-banks-update" to the manager through its event bridge
// (CBankRecordListener), so the reload runs later on the manager's own
// thread and never inside the writer's call.

#include "UI/Presets/CBankRecordListener.h"

namespace zel {

class CPresetManager;

class CPresetManagerListListener : public CBankRecordListener<CPresetManager> {
public:
    using CBankRecordListener<CPresetManager>::CBankRecordListener;
};

} // namespace zel
