#pragma once
// Main thread: `submit`, `pending` and each job's `done`; a worker thread of
// each lane: each job's `store`. `flush`: any thread but the workers.
//
// The preset library's work, made off the host's GUI thread on two workers
// (lanes). The user's own changes (the Store lane) run at the GUI thread's
// priority: reading the record under its lock (which another process may
// hold for seconds), decoding, changing, encoding, compressing and writing
// it. Background work (the Background lane: reads of the record for its
// readers, freeing long libraries) runs below it, so that a frame never
// waits for it on a busy core, and a user's change never waits behind it.
// A lane's jobs run one after another, in the order submitted, so quick
// changes reach the record in the order they were made; each job's `done`
// then runs on the main thread through the main loop, with the job's error
// (null when stored). `store` touches no editor object; `done` finds out for
// itself whether its view is still there.
//
// The library's teardown (`finish`, a step of the product's start-up that
// runs before the stores go) waits for every job submitted, so that no
// change is lost, and drops the answers not delivered yet (their errors
// logged).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zel {

class CError;

class CLibraryStoreQueue {
public:
    class CJob {
    public:
        virtual ~CJob() = default;
        // The worker: stores the change; the error says why not.
        virtual CError* store() = 0;
        // The main thread: the store's answer; `err` is the job's to free.
        virtual void done(CError* err) = 0;
    };

    enum class Lane : uint8_t {
        Store,      // the user's changes, at the GUI thread's priority
        Background, // below it
    };
    static constexpr size_t kLanes = 2;

    // Queues `job` behind the jobs submitted to its lane before it.
    static void submit(std::unique_ptr<CJob> job, Lane lane = Lane::Store);
    // Waits until every job submitted so far, in both lanes, has been
    // stored (their answers may still be on their way through the main
    // loop).
    static void flush();
    // Waits until every user's change submitted so far (the Store lane) has
    // been stored: a plug-in instance that ends leaves them on disk.
    static void flushStores();
    // The teardown: every job stored, the workers ended, the answers not
    // delivered dropped; a later submit starts a worker again.
    static void finish();
    // Drops `held` on the background worker when it may be the last holder
    // of what it holds (a long bank list's presets are freed there, not on
    // the GUI thread); here while no worker runs.
    static void releaseBehind(std::shared_ptr<const void> held);
    // Main thread: runs `then` here once every job submitted so far has
    // answered (at once when none is on its way); dropped by `finish`.
    static void afterStores(std::function<void()> then);
    // Jobs submitted whose answer has not run yet.
    static size_t pending();
    // Jobs handed to the worker since the process started (each answer
    // wakes the host's loop once).
    static uint64_t submittedTotal();
};

} // namespace zel
