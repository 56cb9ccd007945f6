#pragma once
// Main thread or a store's worker: the thread that makes the change.
//
// The files an update meets unreadable as it reads the record are listed
// for the user when the update ends, together with the copy its write keeps
// aside: a render tick between the read and the write would say the damaged
// file alone, and the copy in a second message.

namespace zel {

class CAppDataHeldNotices {
public:
    CAppDataHeldNotices();
    ~CAppDataHeldNotices();
    CAppDataHeldNotices(const CAppDataHeldNotices&) = delete;
    CAppDataHeldNotices& operator=(const CAppDataHeldNotices&) = delete;

    // Whether the thread's notices wait for the end of such a scope.
    static bool holds();
    // One notice listed while held: counted as pending at the scope's end.
    static void holdOne();
};

} // namespace zel
