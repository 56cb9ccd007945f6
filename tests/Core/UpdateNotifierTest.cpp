#include "Core/CUpdateNotifier.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zel {
namespace {

// Records every update it hears; an optional action runs inside the call.
class Probe : public CUpdateListener {
public:
    void update(const CUpdateRecord* record) override
    {
        ++calls;
        lastRecord = record;
        callThread = std::this_thread::get_id();
        if (action)
            action(this);
    }
    int calls = 0;
    const CUpdateRecord* lastRecord = nullptr;
    std::thread::id callThread;
    std::function<void(Probe*)> action;
};

// Keys are the argument times ten, to show that getKey decides the key.
class TimesTenNotifier : public CUpdateNotifier {
public:
    int64_t getKey(intptr_t keyArgument) override { return int64_t(keyArgument) * 10; }
};

CUpdateRecord recordFor(int64_t key)
{
    CUpdateRecord r;
    r.key = key;
    return r;
}

TEST(UpdateNotifier, LivenessBucketIsTheSeedMixOfTheAddress)
{
    // Computed here from the constants of the mixing, independently of the
    // random-seed code the notifier shares.
    auto bucket = [](uint64_t p) {
        using u128 = unsigned __int128;
        u128 m = u128(0x01D2EE0AE40A48DCull ^ p) * 0x4EF2E8526FEA8BC8ull;
        uint64_t s5 = 0x4EF2E8526FEA8BC9ull + uint64_t(m >> 64);
        uint64_t s1 = uint64_t(m) ^ s5;
        u128 m2 = u128(s1) * s5;
        return uint32_t((uint64_t(m2) ^ (s5 + uint64_t(m2 >> 64))) & 63);
    };
    for (uint64_t p : {0x0ull, 0x10ull, 0x7f0012345670ull, 0x55aa55aa55aa55a0ull, ~0ull})
        EXPECT_EQ(CUpdateNotifier::livenessBucket(reinterpret_cast<const void*>(p)), bucket(p)) << p;
}

TEST(UpdateNotifier, NotifyReachesOnlyTheRecordsKey)
{
    CUpdateNotifier notifier;
    Probe a, b, zero;
    CUpdateNotifier::addListener(&a, &notifier, 5);
    CUpdateNotifier::addListener(&b, &notifier, 6);

    CUpdateRecord r5 = recordFor(5), r7 = recordFor(7);
    notifier.notify(&r5);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.lastRecord, &r5); // passed on unchanged
    EXPECT_EQ(b.calls, 0);

    notifier.notify(&r7);     // nobody listens under 7
    notifier.notify(nullptr); // nor under 0
    EXPECT_EQ(a.calls + b.calls, 1);

    CUpdateNotifier::addListener(&zero, &notifier, 0);
    notifier.notify(nullptr); // a null record stands for key 0
    EXPECT_EQ(zero.calls, 1);
    EXPECT_EQ(zero.lastRecord, nullptr);
}

TEST(UpdateNotifier, ReattachMovesDetachTwiceIsHarmlessEmptyKeyGoes)
{
    TimesTenNotifier notifier;
    Probe a, b;
    CUpdateNotifier::addListener(&a, &notifier, 1);
    CUpdateNotifier::addListener(&b, &notifier, 1);
    EXPECT_EQ(a.getKey(), 10);
    EXPECT_EQ(notifier.listenerCount(10), 2u);

    CUpdateNotifier::addListener(&a, &notifier, 2); // same notifier, other key: moved
    EXPECT_EQ(a.getKey(), 20);
    EXPECT_EQ(notifier.listenerCount(10), 1u);
    EXPECT_EQ(notifier.listenerCount(20), 1u);
    CUpdateRecord r10 = recordFor(10);
    notifier.notify(&r10);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);

    CUpdateNotifier::addListener(&b, nullptr, 0); // detach
    EXPECT_EQ(b.getNotifier(), nullptr);
    EXPECT_EQ(notifier.keyCount(), 1u);           // key 10 went with its last listener
    CUpdateNotifier::addListener(&b, nullptr, 0); // again: nothing changes
    EXPECT_EQ(notifier.keyCount(), 1u);
    notifier.removeListener(&b, 12345); // an unknown key changes nothing
    EXPECT_EQ(notifier.listenerCount(20), 1u);
}

TEST(UpdateNotifier, EitherSideMayGoFirst)
{
    Probe outliving;
    {
        auto notifier = std::make_unique<CUpdateNotifier>();
        CUpdateNotifier* address = notifier.get();
        {
            Probe shortLived;
            CUpdateNotifier::addListener(&shortLived, address, 3);
            CUpdateNotifier::addListener(&outliving, address, 3);
            EXPECT_EQ(address->listenerCount(3), 2u);
        } // the listener's destructor takes it out
        EXPECT_EQ(address->listenerCount(3), 1u);
        EXPECT_TRUE(CUpdateNotifier::isAlive(address));
        notifier.reset();
        EXPECT_FALSE(CUpdateNotifier::isAlive(address));
        EXPECT_EQ(outliving.getNotifier(), nullptr); // the notifier detached it
        // Attaching to a notifier that is gone keeps the pointer, registers
        // nowhere, and destroying or re-attaching stays safe.
        CUpdateNotifier::addListener(&outliving, address, 3);
        EXPECT_EQ(outliving.getNotifier(), address);
    }
    CUpdateNotifier other;
    CUpdateNotifier::addListener(&outliving, &other, 4);
    CUpdateRecord r4 = recordFor(4);
    other.notify(&r4);
    EXPECT_EQ(outliving.calls, 1);
}

TEST(UpdateNotifier, ListenersMayDetachAndDestroyEachOtherDuringTheWalk)
{
    CUpdateNotifier notifier;
    // Three listeners in ascending address order.
    auto storage = std::make_unique<Probe[]>(3);
    Probe* first = &storage[0];
    auto* second = &storage[1];
    auto* third = &storage[2];
    for (Probe* p : {first, second, third})
        CUpdateNotifier::addListener(p, &notifier, 1);

    // The first detaches itself and the one after it; the walk goes on with
    // the third.
    first->action = [&](Probe* self) {
        CUpdateNotifier::addListener(self, nullptr, 0);
        CUpdateNotifier::addListener(second, nullptr, 0);
    };
    CUpdateRecord r = recordFor(1);
    notifier.notify(&r);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(third->calls, 1);

    // The last listener of the key detaches: the key's set goes during the
    // walk.
    third->action = [](Probe* self) { CUpdateNotifier::addListener(self, nullptr, 0); };
    notifier.notify(&r);
    EXPECT_EQ(third->calls, 2);
    EXPECT_EQ(notifier.keyCount(), 0u);

    // A listener destroyed by another's call.
    auto doomed = std::make_unique<Probe>();
    Probe killer;
    CUpdateNotifier::addListener(&killer, &notifier, 2);
    CUpdateNotifier::addListener(doomed.get(), &notifier, 2);
    killer.action = [&](Probe*) { doomed.reset(); };
    CUpdateRecord r2 = recordFor(2);
    notifier.notify(&r2); // whichever runs first, nothing is called after its end
    EXPECT_EQ(notifier.listenerCount(2), 1u);
}

TEST(UpdateNotifier, UpdateRunsOnTheNotifyingThread)
{
    CUpdateNotifier notifier;
    Probe probe;
    CUpdateNotifier::addListener(&probe, &notifier, 9);
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        CUpdateRecord r = recordFor(9);
        notifier.notify(&r);
    });
    t.join();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.callThread, writer);
}

TEST(UpdateNotifier, ConcurrentAttachDetachAndNotify)
{
    CUpdateNotifier a, b;
    std::atomic<bool> stop{false};
    std::atomic<int> heard{0};
    class Counter : public CUpdateListener {
    public:
        explicit Counter(std::atomic<int>& n) : n_(n) {}
        // A listener that other threads notify detaches before its own part
        // is destroyed: the base destructor runs too late to keep a
        // concurrent notify from reaching a half-destroyed object.
        ~Counter() override { CUpdateNotifier::addListener(this, nullptr, 0); }
        void update(const CUpdateRecord*) override { ++n_; }

    private:
        std::atomic<int>& n_;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            Counter listener(heard);
            for (int round = 0; round < 2000; ++round)
                CUpdateNotifier::addListener(&listener, (round + i) % 3 == 0 ? nullptr : (round & 1 ? &a : &b),
                                             round % 4);
        });
    }
    threads.emplace_back([&] {
        while (!stop) {
            for (int64_t k = 0; k < 4; ++k) {
                CUpdateRecord r = recordFor(k);
                a.notify(&r);
                b.notify(&r);
            }
        }
    });
    for (int i = 0; i < 3; ++i)
        threads[i].join();
    stop = true;
    threads.back().join();
    // Every listener took itself out when its thread ended.
    EXPECT_EQ(a.keyCount(), 0u);
    EXPECT_EQ(b.keyCount(), 0u);
}

} // namespace
} // namespace zel
