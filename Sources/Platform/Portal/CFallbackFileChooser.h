#pragma once
// Main thread only.
//
// The file chooser when no desktop portal answers: "zenity", else "kdialog",
// found on the search path and run as a child process whose standard output
// (one chosen path a line) is read through the loop host. Exit status 0 with
// at least one path confirms; anything else counts as cancelled.
//
// A program is given a parent window (made transient for it) and made modal
// only with the options it knows: what its help lists (zenity's
// "--help-general", kdialog's "--help"), asked once per program file (a
// bounded wait) and kept while the file stays the same.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CLoopHost.h"
#include "Platform/PlatformUITypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zel {

class CFallbackFileChooser {
public:
    enum class Program : uint8_t { Zenity, Kdialog };

    explicit CFallbackFileChooser(CLoopHost& host);
    ~CFallbackFileChooser();
    CFallbackFileChooser(const CFallbackFileChooser&) = delete;
    CFallbackFileChooser& operator=(const CFallbackFileChooser&) = delete;

    // What a program's help says it takes besides the dialog's own options.
    struct CProgramOptions {
        bool attach = false; // a parent window: zenity's --attach=ID, kdialog's --attach ID
        bool modal = false;  // zenity's --modal
    };
    // The options named in a program's help text.
    static CProgramOptions optionsInHelp(Program program, const std::string& help);

    enum class Start : uint8_t { Started, NoProgram };
    // Runs the first program found; `done` runs later from the main loop.
    // With NoProgram (neither found, or it could not be started) `done` is
    // dropped. `key` receives the child's key (for processOf).
    Start open(const CFileDialogRequest& request, FileDialogDone done, uint64_t* key = nullptr);
    // The process of the child `key` while it runs; -1 when it ended.
    pid_t processOf(uint64_t key) const;
    // Ends the child `key`; its completion follows as cancelled.
    void close(uint64_t key);
    // Ends every child still running; their completions are dropped.
    void closeAll();
    size_t openCount() const { return children_.size(); }

    // The executable of that name in $PATH, empty when there is none.
    static std::string findOnPath(const std::string& name);
    // The program's arguments for a request (without the program itself).
    static std::vector<std::string> arguments(Program program, const CFileDialogRequest& request,
                                              const CProgramOptions& options);

private:
    struct CChild {
        pid_t pid = -1;
        int fd = -1;
        CLoopHost::WatchId watch = CLoopHost::kNoWatch;
        std::string output;
        FileDialogDone done;
    };

    bool spawn(const std::string& executable, const std::vector<std::string>& args, CChild& child);
    // The options of the program file, from its help (asked on first use).
    CProgramOptions optionsOf(Program program, const std::string& executable);
    struct CKnownProgram {
        int64_t modified = 0; // the file's change time and size when asked
        int64_t size = 0;
        CProgramOptions options;
    };
    std::map<std::string, CKnownProgram> known_;
    void onReadable(uint64_t key);
    void finish(uint64_t key);
    // Stops watching the child and ends its process.
    void end(CChild& child);

    CLoopHost& host_;
    CFileDialogCompletion completion_;
    std::map<uint64_t, CChild> children_;
    uint64_t nextKey_ = 1;
};

} // namespace zel
