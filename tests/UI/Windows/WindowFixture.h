#pragma once
// The window tests: the fixture tree "Windows.xml" (the editor's "ui" with
// the window shared data and its recording closer and opener, registered as
// "test:recording-window-closer" and "test:recording-window-opener" beside
// the real ones, the global
// frame rate, a palette, the main window "ui.main-window" and the window
// templates; the tree says what each holds) loaded under a plain root, on
// the test main loop, with the debug log captured.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerQueued.h"
#include "UI/CIntervalTimer.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/CTestMainLoop.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/RecordingWindowCloser.h"
#include "support/RecordingWindowOpener.h"
#include "support/WindowClasses.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using CAttrList = std::vector<std::pair<std::string, std::string>>;

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    void SetUp() override;
    void TearDown() override;

    // Loads the fixture tree under a new root. The windows open as their
    // root views' children are ready, during the load: `beforeLoad` gives
    // the root the inputs a host sets first ("ParentWindow", "ContentView",
    // "VisualScale").
    void loadTree(const std::function<void(CObject*)>& beforeLoad = {});
    // Drops the loaded tree and loads it again after `beforeLoad`.
    void reloadTree(const std::function<void(CObject*)>& beforeLoad);

    // The compiled fixture tree and the root view of its main window.
    virtual const char* treeFile() const { return "Windows.xml"; }
    virtual const char* mainWindowRoot() const { return "ui.main-window"; }

    CObject* ui() const { return root->findObject(CString("ui")); }
    CView* rootOfMain() const { return mainWindow->getRootView(); }
    // The renderer of the root view at `rootPath`.
    CWindowRenderer* window(const std::string& rootPath) const
    {
        return dynamic_cast<CWindowRenderer*>(root->findObject(CString((rootPath + ".window-renderer").c_str())));
    }
    CRecordingWindowCloser* closer() const
    {
        return dynamic_cast<CRecordingWindowCloser*>(root->findObject(CString("ui.window-shared-data.window-closer")));
    }
    CRecordingWindowOpener* opener() const
    {
        return dynamic_cast<CRecordingWindowOpener*>(root->findObject(CString("ui.window-shared-data.window-opener")));
    }
    // A window from the template `tag` under `parent` (attributes over the
    // template's); its creation error, when `error` is given.
    CWindowRenderer* openWindow(CObject* parent, const char* tag, const char* name, const CAttrList& attrs = {},
                                CError** error = nullptr);
    std::vector<std::string> windowList() const;

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    LogCapture log;
    CObject* sharedObject = nullptr;
    CObject* root = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowRenderer* mainWindow = nullptr;
    std::vector<char> bytes;
};

} // namespace zel::test
