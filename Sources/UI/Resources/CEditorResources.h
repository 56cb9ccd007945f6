#pragma once
// Main thread: the switch and `loadAll`. The resource objects' getters that
// finish a deferred load may run on render workers, and `loadAll` decodes on
// workers of its own: each object decodes under its own mutex (but on the
// thread that started the decoding ahead, which decodes beside a worker
// rather than wait for it), and the first decode to finish is published
// without a lock (CDeferredSlots).
//
// The product's fonts and image sets are only needed by an editor, yet they
// are declared in the shared tree that every process loading the module
// builds (a host's plug-in scan, a render farm, a session with the editor
// closed). While deferring is on, their "file" setters record the resource
// instead of decoding it; the first editor that opens decodes them all
// (`loadAll`), once per process, and a getter called before that decodes its
// own object on first use. Without deferring (tools and tests that build
// resource objects themselves) the setters decode at once.
//
//   {CEditorResources::startDeferring, CEditorResources::stopDeferring}   // a process service
//   CEditorResources::loadAll(CObject::getSharedObject());                // at the editor's attach

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Core/CString.h"

namespace zel {

class CObject;

class CEditorResources {
public:
    static void startDeferring();
    static void stopDeferring();
    static bool isDeferring();

    // Decodes every deferred font and image set under `root`, side by side on
    // workers and this thread, and returns when all are decoded; returns at
    // once when nothing is deferred anywhere. A resource that fails to decode is
    // logged with its object's name and stays absent.
    static void loadAll(CObject* root);
    // Starts that decoding on workers and returns at once (nothing when
    // nothing is deferred, or a decoding is on its way): a getter meeting a
    // resource on its way waits for that one alone, and on the thread that
    // started the decoding decodes it beside the worker instead of sleeping
    // (see `lockForDecoding`). `finishAhead` takes part in what is left and
    // returns when it is done; every start is finished by `finishAhead` or
    // `loadAll` on the same thread.
    static void decodeAhead(CObject* root);
    static void finishAhead();
    // True on the thread that started the decoding ahead, until it finished
    // it.
    static bool startedDecodingAhead();

    // Deferred loads recorded and not decoded yet, process-wide.
    static int32_t pendingCount();

    // For the resource objects: recording and finishing a deferred load.
    static void notePending();
    static void noteLoaded();
    // Locks a resource's decoding mutex, waiting while another thread's
    // decode holds it; but on the thread that started the decoding ahead,
    // held by another (a worker that may be off the processor), it returns
    // without it: that thread then decodes the resource itself beside the
    // other decode, and the first to finish gives the object its resource.
    static std::unique_lock<std::mutex> lockForDecoding(std::mutex& decoding);
    // The bytes of the resource `name` (0 where it cannot be opened): the
    // larger decode first, so that the longest is not the last to start.
    static int64_t resourceBytes(const CString& name);
};

} // namespace zel
