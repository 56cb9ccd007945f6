#pragma once
// Main thread only.
//
// Opens web addresses with the desktop's opener ("xdg-open", found on the
// search path as the file chooser's programs are) and tells how that went, never waiting for it: a shell starts
// the opener in the background and exits at once (it is reaped at once; the
// opener is nobody's child of ours), and the background part writes the
// opener's exit status into a pipe watched through the loop host. So a
// browser that keeps the opener running as long as it runs costs nothing,
// and an opener that ends at once with a failure (xdg-open with no browser
// set up) is heard of. The address is an argument, never part of the
// command.
//
// `done` runs from the main loop, never inside `open`: NoOpener when no
// opener is on the search path or the shell could not be started, Failed
// when the opener ended with a status other than 0 (soon: see COptions),
// Opened when it ended with 0. Completions not run when this object goes are dropped (a browser
// still running then was started).

#include "Platform/CLoopHost.h"
#include "Platform/PlatformUITypes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zel {

class CLinkOpener {
public:
    static constexpr const char* kProgram = "xdg-open";
    struct COptions {
        // A failure told later than this after the opening counts as
        // opened: xdg-open that runs the browser itself ends only with it,
        // and the browser's own end says nothing of the opening.
        int failureWithinMs = 15000;
    };

    explicit CLinkOpener(CLoopHost& host);
    CLinkOpener(CLoopHost& host, COptions options);
    ~CLinkOpener();
    CLinkOpener(const CLinkOpener&) = delete;
    CLinkOpener& operator=(const CLinkOpener&) = delete;

    void open(const std::string& url, UrlOpenDone done);
    // Openers whose status has not come yet.
    size_t pending() const { return runs_.size(); }

    // The outcome that an opener's status text (what the shell's "echo $?"
    // wrote; empty when it ended before writing) stands for.
    static UrlOpenOutcome outcomeOfStatus(const std::string& text);

private:
    struct CRun {
        int fd = -1;
        CLoopHost::WatchId watch = CLoopHost::kNoWatch;
        std::string status;
        UrlOpenDone done;
        std::chrono::steady_clock::time_point started;
    };

    void onReadable(uint64_t key);
    void post(UrlOpenDone done, UrlOpenOutcome outcome);

    CLoopHost& host_;
    COptions options_;
    std::map<uint64_t, CRun> runs_;
    uint64_t nextKey_ = 1;
    // Completions posted by an opener that has gone since find this gone.
    std::shared_ptr<bool> alive_;
};

} // namespace zel
