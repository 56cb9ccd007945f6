/*
 * Delivers change records to listeners registered under a key, and keeps the links between the two
 * sides consistent while either may go away on another thread. A link has two halves: the
 * listener's `notifier_` and `key_`, and its entry in the notifier's map from key to listener set.
 * `addListener` writes both halves, while `removeListener` undoes only the map half. A listener's
 * pointer to its notifier is followed only while the bucket mutex is held and the address is found
 * in that bucket, because a notifier's destructor must take the same mutex before it tears
 * anything down.
 */
#include "Core/CUpdateNotifier.h"

#include "Core/CNeverDestroyed.h"
#include "Core/CRandomSeed.h"

namespace zel {

namespace {

constexpr uint32_t kBucketCount = 64;

// `alive` serves as a set of addresses, so its mapped value carries nothing. Notifiers that hash
// to the same bucket share this mutex.
struct CLivenessBucket {
    std::recursive_mutex mutex;
    CTreeMap<const CUpdateNotifier*, uint32_t> alive;
};

struct CLivenessTable {
    CLivenessBucket buckets[kBucketCount];
};

// Never destroyed: a notifier destroyed by a late exit handler still finds its
// bucket, whatever order the process ends in. `shutdownLiveness` frees the
// entries (pooled nodes) before the pooled allocator goes.
CLivenessTable& livenessTable()
{
    static CNeverDestroyed<CLivenessTable> table;
    return table.get();
}

CLivenessBucket& bucketOf(const void* address)
{
    return livenessTable().buckets[CUpdateNotifier::livenessBucket(address)];
}

// The first node whose key is above `key`, or null.
template<typename Map, typename K> typename Map::Node* firstAbove(const Map& map, const K& key)
{
    // Each node above `key` is a candidate, and only its left subtree can hold a closer one. With
    // 20 at the root, 10 on its left and 30 on its right, key 10 notes 20, goes left to 10, finds
    // nothing on its right and returns 20. The key itself need not be in the map.
    typename Map::Node* best = nullptr;
    typename Map::Node* n = map.root();
    while (n != nullptr) {
        if (CTreeKeyOrder<K>::compare(n->key, key) > 0) {
            best = n;
            n = n->left;
        } else {
            n = n->right;
        }
    }
    return best;
}

} // namespace

// ---------------------------------------------------------------- liveness table

uint32_t CUpdateNotifier::livenessBucket(const void* address)
{
    // The one-word mixing of the random seeding with seed 0, low six bits.
    return uint32_t(mixSeedHash(uint64_t(reinterpret_cast<uintptr_t>(address)), 0) & (kBucketCount - 1));
}

// The answer can be out of date once the lock is released on return. Code that goes on to use the
// notifier has to hold the bucket mutex across both the check and the use, as `addListener` does.
bool CUpdateNotifier::isAlive(const CUpdateNotifier* notifier)
{
    CLivenessBucket& bucket = bucketOf(notifier);
    std::lock_guard<std::recursive_mutex> lock(bucket.mutex);
    return bucket.alive.contains(notifier);
}

void CUpdateNotifier::startupLiveness()
{
    livenessTable();
}

void CUpdateNotifier::shutdownLiveness()
{
    CLivenessTable& table = livenessTable();
    // The index is signed because the loop counts down past zero; an unsigned one would never fail
    // `i >= 0`.
    for (int32_t i = int32_t(kBucketCount) - 1; i >= 0; --i) {
        std::lock_guard<std::recursive_mutex> lock(table.buckets[i].mutex);
        table.buckets[i].alive.clear();
    }
}

// ---------------------------------------------------------------- notifier

CUpdateNotifier::CUpdateNotifier()
{
    CLivenessBucket& bucket = bucketOf(this);
    std::lock_guard<std::recursive_mutex> lock(bucket.mutex);
    bucket.alive.findOrInsert(this);
}

CUpdateNotifier::~CUpdateNotifier()
{
    {
        // The address leaves the table before `mutex_` is taken. From then on neither
        // `addListener` nor a listener's destructor goes for this notifier's mutex, which is what
        // allows the loop below to take listener mutexes under `mutex_`, the reverse of the usual
        // order.
        CLivenessBucket& bucket = bucketOf(this);
        std::lock_guard<std::recursive_mutex> lock(bucket.mutex);
        bucket.alive.remove(this);
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& keyNode : listeners_) {
        for (auto& node : keyNode.value) {
            CUpdateListener* listener = node.key;
            std::lock_guard<std::recursive_mutex> listenerLock(listener->mutex_);
            // A listener moved elsewhere meanwhile keeps its new notifier.
            if (listener->notifier_ == this)
                listener->notifier_ = nullptr;
        }
    }
    listeners_.clear();
}

int64_t CUpdateNotifier::getKey(intptr_t keyArgument)
{
    return int64_t(keyArgument);
}

void CUpdateNotifier::addListener(CUpdateListener* listener, CUpdateNotifier* notifier, intptr_t keyArgument)
{
    std::lock_guard<std::recursive_mutex> listenerLock(listener->mutex_);
    if (CUpdateNotifier* old = listener->notifier_) {
        CLivenessBucket& bucket = bucketOf(old);
        std::lock_guard<std::recursive_mutex> lock(bucket.mutex);
        // The bucket mutex stays held through `removeListener`, so the old notifier's destructor
        // cannot get past its first step meanwhile. The lock ends with this block, before the new
        // notifier's bucket is locked, so this function holds one bucket at a time.
        if (bucket.alive.contains(old))
            old->removeListener(listener, listener->key_);
    }
    listener->notifier_ = notifier;
    if (notifier == nullptr)
        return;
    CLivenessBucket& bucket = bucketOf(notifier);
    std::lock_guard<std::recursive_mutex> lock(bucket.mutex);
    if (!bucket.alive.contains(notifier))
        return;
    // The key is worked out before the notifier mutex is taken, so an override that locks its own
    // store keeps to the lock order. The result is stored in `key_` because a later detach looks
    // the listener up by that value and does not call `getKey` again.
    const int64_t key = notifier->getKey(keyArgument);
    listener->key_ = key;
    std::lock_guard<std::recursive_mutex> notifierLock(notifier->mutex_);
    notifier->listeners_[key].findOrInsert(listener);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, int64_t key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CListenerMap::Node* keyNode = listeners_.find(key);
    if (keyNode == nullptr)
        return;
    keyNode->value.remove(listener);
    // This frees the set itself, possibly while `notify` is walking it further up the same
    // thread's stack. That is why `notify` keeps no set or node pointer across a call-back.
    if (keyNode->value.isEmpty())
        listeners_.erase(keyNode);
}

void CUpdateNotifier::notify(const CUpdateRecord* record)
{
    const int64_t key = record != nullptr ? record->key : 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CListenerSet* set = listeners_.lookup(key);
    if (set == nullptr)
        return;
    CListenerSet::Node* node = set->first();
    while (node != nullptr) {
        // The address is copied out of the node because `update` may cause the node to be freed.
        CUpdateListener* listener = node->key;
        listener->update(record);
        // The call may have changed the set, or removed it with its last
        // listener: look again from the address just served.
        set = listeners_.lookup(key);
        // The address is only compared here, so it may belong to a listener that has since been
        // destroyed. With listeners at 10, 20 and 30, if the call to 20 removes 20 and adds 15 and
        // 25, the walk goes on with 25 and then 30, and 15 is not called for this record.
        node = set != nullptr ? firstAbove(*set, listener) : nullptr;
    }
}

uint32_t CUpdateNotifier::keyCount()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return listeners_.count();
}

uint32_t CUpdateNotifier::listenerCount(int64_t key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CListenerSet* set = listeners_.lookup(key);
    return set != nullptr ? set->count() : 0;
}

// ---------------------------------------------------------------- listener

CUpdateListener::~CUpdateListener()
{
    // The notifier's destructor clears `notifier_` under this same mutex, so the pointer cannot
    // change between the null test and the table lookup.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (notifier_ == nullptr)
        return;
    CLivenessBucket& bucket = bucketOf(notifier_);
    std::lock_guard<std::recursive_mutex> bucketLock(bucket.mutex);
    if (bucket.alive.contains(notifier_))
        notifier_->removeListener(this, key_);
}

CUpdateNotifier* CUpdateListener::getNotifier()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return notifier_;
}

int64_t CUpdateListener::getKey()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return key_;
}

} // namespace zel
