#pragma once
// The observer pair for change notification across objects, instances and
// threads. A notifier is something that changes (an application-data store, a
// parameter registry, a collector); a listener is attached to one notifier
// under one key and hears of every change announced under that key. Listeners
// are small objects embedded in their owners; they detach themselves when
// destroyed, and a notifier that goes first detaches all of its listeners, so
// neither side has to outlive the other.
//
// Every notifier is entered in a process-wide liveness table while it lives
// (64 buckets, each a recursive mutex and a set of addresses): a listener
// checks there, under the bucket's mutex, that its notifier still exists
// before it touches it. The start-up builds the table before the first
// notifier and empties it after the last one (`startupLiveness` and
// `shutdownLiveness`); code that runs without the start-up gets it built on
// first use.
//
// Lock order: listener mutex, then a bucket mutex, then (inside `getKey` of a
// store) the store's mutex and the notifier mutex. `notify` holds the
// notifier mutex while the listeners run; it is recursive, so a listener may
// call back into the same notifier on the same thread. A notifier and one of
// its listeners must not be destroyed at the same moment on two threads.

#include "Core/CCheckedObject.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CUpdateListener;

// What a notifier hands to its listeners. The notifier itself reads only the
// key; notifiers that say more pass records that begin with these two words.
struct CUpdateRecord {
    const void* sender = nullptr; // who caused the change, or null
    int64_t key = 0;
};

class CUpdateNotifier : public CCheckedObject {
public:
    // Listener address -> 0, used as a set.
    using CListenerSet = CTreeMap<CUpdateListener*, uint32_t>;
    using CListenerMap = CTreeMap<int64_t, CListenerSet>;

    // Enters the notifier in the liveness table.
    CUpdateNotifier();
    // Leaves the table, then detaches every listener still attached.
    ~CUpdateNotifier() override;
    CUpdateNotifier(const CUpdateNotifier&) = delete;
    CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

    // The key that a key argument of `addListener` stands for; the argument
    // itself by default. Called with the listener's and a bucket mutex held.
    virtual int64_t getKey(intptr_t keyArgument);

    // Attaches the listener to `notifier` under getKey(keyArgument), after
    // detaching it from its previous notifier; a null notifier only
    // detaches. A notifier that is not alive keeps the listener registered
    // nowhere.
    static void addListener(CUpdateListener* listener, CUpdateNotifier* notifier, intptr_t keyArgument);
    // Takes the listener out of the key's set; the key goes when its set is
    // empty. A key that is not in the map changes nothing.
    void removeListener(CUpdateListener* listener, int64_t key);
    // Calls `update` of every listener of the record's key (key 0 for a null
    // record), in ascending address order, on the calling thread. A listener
    // may attach, detach or destroy listeners of this notifier, itself
    // included, from its `update`: the walk picks the next listener from the
    // set as it stands after each call.
    void notify(const CUpdateRecord* record);

    // Whether the notifier at this address is alive (between the end of its
    // constructor and the start of its destructor).
    static bool isAlive(const CUpdateNotifier* notifier);
    // The bucket of the liveness table that holds a notifier's address.
    static uint32_t livenessBucket(const void* address);
    static void startupLiveness();
    // Forgets every entry: afterwards no notifier counts as alive.
    static void shutdownLiveness();

    // Number of keys with at least one listener.
    uint32_t keyCount();
    // Number of listeners registered under `key`.
    uint32_t listenerCount(int64_t key);

private:
    std::recursive_mutex mutex_;
    CListenerMap listeners_;
};

class CUpdateListener : public CCheckedObject {
public:
    CUpdateListener() = default;
    // Detaches the listener when its notifier is alive. A listener that
    // another thread may notify must detach in its own destructor: by the
    // time this one runs, a concurrent `notify` could reach `update` of a
    // half-destroyed object.
    ~CUpdateListener() override;
    CUpdateListener(const CUpdateListener&) = delete;
    CUpdateListener& operator=(const CUpdateListener&) = delete;

    // The call-back, on the thread that called `notify`. A listener whose
    // owner lives on another thread hands the work over itself.
    virtual void update(const CUpdateRecord* record) = 0;

    // The notifier the listener was last attached to (possibly one that has
    // gone or was never alive), or null when detached.
    CUpdateNotifier* getNotifier();
    int64_t getKey();

private:
    friend class CUpdateNotifier;

    std::recursive_mutex mutex_;
    CUpdateNotifier* notifier_ = nullptr;
    int64_t key_ = 0;
};

// A listener that serves one owner object.
template<typename T> class COwnedUpdateListener : public CUpdateListener {
public:
    explicit COwnedUpdateListener(T* owner = nullptr) : owner_(owner) {}
    T* getOwner() const { return owner_; }
    void setOwner(T* owner) { owner_ = owner; }

protected:
    T* owner_;
};

// The listener kind attached to application-data stores.
template<typename T> class CAppDataListener : public COwnedUpdateListener<T> {
public:
    using COwnedUpdateListener<T>::COwnedUpdateListener;
};

} // namespace zel
