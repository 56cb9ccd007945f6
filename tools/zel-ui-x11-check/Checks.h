#pragma once
// The checks of zel-ui-x11-check; each adds its failures to the run.

#include <string>
#include <vector>

namespace zel::x11check {

struct CRun {
    std::string display; // empty: DISPLAY
    std::string outDir;  // where the grabbed and expected pictures go
    std::vector<std::string> failures;
    void fail(const std::string& what);
};

// The translation of X input, without a server.
void checkTranslation(CRun& run);
// allowShm false: through PutImage even when the server offers MIT-SHM.
void checkPictures(CRun& run, double scale, bool allowShm);
void checkInput(CRun& run);
void checkClipboard(CRun& run);
void checkWindows(CRun& run);
void checkFileDrops(CRun& run);
void checkAttachCycles(CRun& run);
void checkLostConnection(CRun& run);
// The editor's main window inside the host's window: its picture against
// the headless backend's, clicks and typing.
void checkEditorPicture(CRun& run, double scale);
void checkEditor(CRun& run);
void runBench(CRun& run);

} // namespace zel::x11check
