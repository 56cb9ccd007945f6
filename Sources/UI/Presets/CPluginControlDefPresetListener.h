#pragma once
// Any thread (stores notify on the writing thread).
//
// The plug-in control's listener on the local "default-preset" record: every
// write of the record, by any editor or instance of the process, posts
// "default-preset-update" to the control through its event bridge, so the
// reload runs later on the control's own thread.

#include "Core/CUpdateNotifier.h"

namespace zel {

class CPluginControl;

class CPluginControlDefPresetListener : public CAppDataListener<CPluginControl> {
public:
    using CAppDataListener<CPluginControl>::CAppDataListener;
    // Detaches first: a store may notify from another thread while the
    // owner goes.
    ~CPluginControlDefPresetListener() override;

    void update(const CUpdateRecord* record) override;
};

} // namespace zel
