#pragma once
// The per-instance execution context of the filter operations: workspaces by
// id (the filter workspace, id 65535, holds the op sets that generators
// register) and a free list of call records for the operation runners.
//
// Audio thread: generators register op sets and runners take and return call
// records on the thread that runs the instance's graph; a new map node or call
// record comes from the pooled allocator, which takes no lock. The instance
// creates the context on the main thread and destroys it after processing
// has stopped.

#include "Audio/VORUD/CDCDAWOp.h"
#include "Core/CMemPool.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CDCDAWContext;

// Base of the context's workspaces; the context owns them and destroys them
// through this destructor.
class CDCDAWContextWorkspace : public CZelMemAllocator {
public:
    CDCDAWContextWorkspace() = default;
    CDCDAWContextWorkspace(const CDCDAWContextWorkspace&) = delete;
    CDCDAWContextWorkspace& operator=(const CDCDAWContextWorkspace&) = delete;
    virtual ~CDCDAWContextWorkspace();
};

// Filter kinds: the keys of the filter workspace's op sets.
struct CDCDAWFilterKey {
    static constexpr uint32_t kHalfBandFirst = 1; // key K: half band of order 2K
    static constexpr uint32_t kHalfBandLast = 8;
    static constexpr uint32_t kLowPass1 = 9;
    static constexpr uint32_t kHighPass1 = 10;
    static constexpr uint32_t kBiquadGeneral = 11;
    static constexpr uint32_t kBiquadLowPass = 12;
    static constexpr uint32_t kBiquadHighPass = 13;
    static constexpr uint32_t kBiquadBandPass = 14;
    static constexpr uint32_t kBiquadNotch = 15;
    static constexpr uint32_t kHighPass1Gain = 16;
};

// The op sets of the IIR filter kinds by key. The op sets point to constant
// records and own nothing.
class CDCDAWFilterWorkspace : public CDCDAWContextWorkspace {
public:
    static constexpr uint32_t kId = 65535;

    explicit CDCDAWFilterWorkspace(CDCDAWContext* context) : context_(context) {}
    ~CDCDAWFilterWorkspace() override;

    // The op set registered under the key; when there is none yet, `set` is
    // registered under it (the first registration of a key decides).
    const CDCDAWOpSet* registerOpSet(uint32_t key, const CDCDAWOpSet& set);
    const CDCDAWOpSet* findOpSet(uint32_t key) const { return opSets_.lookup(key); }
    uint32_t opSetCount() const { return opSets_.count(); }
    CDCDAWContext* context() const { return context_; }

private:
    CTreeMap<uint32_t, CDCDAWOpSet> opSets_;
    CDCDAWContext* context_;
};

class CDCDAWContext : public CZelMemAllocator {
public:
    CDCDAWContext() = default;
    CDCDAWContext(const CDCDAWContext&) = delete;
    CDCDAWContext& operator=(const CDCDAWContext&) = delete;
    // Destroys the workspaces and the call records on the free list.
    ~CDCDAWContext();

    // The filter workspace, created on first use.
    CDCDAWFilterWorkspace* getFilterWorkspace();
    CDCDAWContextWorkspace* findWorkspace(uint32_t id) const;

    // A call record from the free list, else a new one; its notify slot is
    // empty. Every taken record goes back with `returnCall`.
    CDCDAWOpCall* takeCall();
    void returnCall(CDCDAWOpCall* call);

private:
    CTreeMap<uint32_t, CDCDAWContextWorkspace*, CTreeValueOwned<CDCDAWContextWorkspace*>> workspaces_;
    CDCDAWOpCall* freeCalls_ = nullptr;
};

} // namespace zel
