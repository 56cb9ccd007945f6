#pragma once
// Main thread: `submit`, `pending` and each job's `done`; a worker thread of
// its own: each job's `store`. `flush`: any thread but the worker.
//
// The preset library's stores, made off the host's GUI thread (on a worker
// below its priority): reading the record under its lock (which another
// process may hold for seconds), decoding, changing, encoding, compressing and writing it. The jobs' stores
// run one after another on one worker thread, in the order submitted, so
// quick changes reach the record in the order they were made; each job's
// `done` then runs on the main thread through the main loop, with the
// store's error (null when stored). `store` touches no editor object; `done`
// finds out for itself whether its view is still there.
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

    // Queues `job` behind the jobs submitted before it.
    static void submit(std::unique_ptr<CJob> job);
    // Waits until every job submitted so far has been stored (their answers
    // may still be on their way through the main loop).
    static void flush();
    // The teardown: every job stored, the worker ended, the answers not
    // delivered dropped; a later submit starts a worker again.
    static void finish();
    // Drops `held` on the worker when it may be the last holder of what it
    // holds (a long bank list's presets are freed there, not on the GUI
    // thread), in order behind the stores; here while no worker runs.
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
