#pragma once
// Any thread (stores notify on the writing thread).
//
// A listener on a bank-list record for an editor object that reads it:
// every write of the record anywhere in the process posts
// "shared-banks-update" to the owner through its event bridge, so the
// reload runs later on the owner's thread and never inside the writer's
// call. The owner is a CObject.

#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

template<typename T> class CBankRecordListener : public CAppDataListener<T> {
public:
    static constexpr char kUpdateEvent[] = "shared-banks-update";

    using CAppDataListener<T>::CAppDataListener;
    // Detaches first: a store may notify from another thread while the
    // owner goes.
    ~CBankRecordListener() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    CBankRecordListener(const CBankRecordListener&) = delete;
    CBankRecordListener& operator=(const CBankRecordListener&) = delete;

    void update(const CUpdateRecord*) override
    {
        T* owner = this->owner_;
        if (owner == nullptr)
            return;
        CAttrMap none;
        owner->postBridgedEvent(owner->getFullName(), CString(kUpdateEvent), none);
    }
};

} // namespace zel
