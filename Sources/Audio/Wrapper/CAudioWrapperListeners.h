#pragma once
// Main thread (the threads that switch programs and write the window size):
// the wrapper's two listeners, members of the wrapper with the wrapper as
// owner; each detaches itself when destroyed.

#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

// Attached to the master registry's notifier without a key: a program change
// made by anyone but the wrapper reaches the binding once started.
class CAudioWrapper::CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper> {
public:
    using COwnedUpdateListener<CAudioWrapper>::COwnedUpdateListener;
    ~CProgramChangeListener() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override
    {
        const void* sender = record != nullptr ? record->sender : nullptr;
        if (sender != static_cast<const void*>(owner_) && owner_->isStarted())
            owner_->onProgramChanged();
    }
};

// Attached to the collector under the window-size parameter: a change of the
// stored size resizes the editor.
class CAudioWrapper::CWindowSizeListener : public COwnedUpdateListener<CAudioWrapper> {
public:
    using COwnedUpdateListener<CAudioWrapper>::COwnedUpdateListener;
    ~CWindowSizeListener() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord*) override { owner_->updateWindowSize(); }
};

} // namespace zel
