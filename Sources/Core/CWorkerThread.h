#pragma once
// A task for a worker-thread pool: `run` does the work on a worker thread;
// its error record is kept in `result` until the pool takes it.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"

namespace zel {

class CPersistentThread;

class CWorkerThread : public CCheckedObject, public CZelMemAllocator {
public:
    ~CWorkerThread() override { CError::release(result); }

    virtual CError* run() = 0;

    CError* result = nullptr;            // owned until the pool takes it
    CPersistentThread* thread = nullptr; // the worker that runs this task
};

} // namespace zel
