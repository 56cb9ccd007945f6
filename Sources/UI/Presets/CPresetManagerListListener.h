#pragma once
// Any thread (stores notify on the writing thread).
//
// The preset manager's listener on its shared-bank record: every write of
// the record, by this manager or any other view or instance of the process,
// posts "shared-banks-update" to the manager through its event bridge, so
// the reload runs later on the manager's own thread and never inside the
// writer's call.

#include "Core/CUpdateNotifier.h"

namespace zel {

class CPresetManager;

class CPresetManagerListListener : public CAppDataListener<CPresetManager> {
public:
    using CAppDataListener<CPresetManager>::CAppDataListener;
    // Detaches first: a store may notify from another thread while the
    // owner goes.
    ~CPresetManagerListListener() override;

    void update(const CUpdateRecord* record) override;
};

} // namespace zel
