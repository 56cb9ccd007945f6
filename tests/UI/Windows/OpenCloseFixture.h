#pragma once
// Opening and closing windows: the fixture tree "OpenClose.xml" (the tree
// says what it holds) on the placement tests' headless desktop, with the
// real window closer and opener. Root views are scripted views that answer
// "pre-close-window" as their attribute "close-answer" says:
//   "" or "confirm"  at once, confirming (the views' own answer)
//   "deny"           at once, denying
//   "later"          not yet: the test answers with `answer`
//   "fail"           the handler fails
// Scripted views and the logging renderers write what they receive, in
// order, to one event log ("pre-close-window main-window", ...), named by
// the view's name or the window's root view's name.

#include "UI/Windows/CWindowCloser.h"
#include "UI/Windows/CWindowOpener.h"
#include "UI/Windows/PlacementFixture.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zel::test {

inline std::vector<std::string>& openCloseLog()
{
    static std::vector<std::string> events;
    return events;
}

inline std::string argText(CAttrMap& args, const char* name)
{
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->getString().toStdString() : std::string("-");
}
// A number argument in the shortest form ("50", "-1", "12.5").
inline std::string argNumber(CAttrMap& args, const char* name)
{
    CAttrValue* value = args.findValue(name);
    if (value == nullptr)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value->getDouble(0.0));
    return text;
}

class CScriptedView : public CView {
public:
    static CObject* create() { return new CScriptedView(); }

    CError* onPreCloseWindow(CAttrMap& args) override
    {
        note("pre-close-window");
        const std::string how = getAttrString(CString("close-answer")).toStdString();
        if (how == "fail")
            return CError::add(nullptr, ZEL_HERE, getFullName(), "not now");
        if (how == "later") {
            held = args;
            return nullptr;
        }
        return answerWindowCloser(args, how != "deny");
    }
    // Gives the held answer.
    CError* answer(bool confirm) { return answerWindowCloser(held, confirm); }

    CError* onPopupCreated(CAttrMap& args) override
    {
        note("popup-created is-local-popup=" + argText(args, "is-local-popup") + " window=" +
             argText(args, "window") + " window-tag=" + argText(args, "window-tag"));
        return CView::onPopupCreated(args);
    }
    CError* onPopupClosed() override
    {
        note("popup-closed");
        if (onPopupClosedCall)
            onPopupClosedCall();
        if (!popupClosedError.empty())
            return CError::add(nullptr, ZEL_HERE, getFullName(), popupClosedError.c_str());
        return CView::onPopupClosed();
    }
    CError* onDropFiles(CAttrMap& args) override
    {
        note("drop-files count=" + argText(args, "count") + " 0=" + argText(args, "0") + " x=" + argText(args, "x") +
             " y=" + argText(args, "y"));
        return CView::onDropFiles(args);
    }

    CAttrMap held;
    std::string popupClosedError;
    std::function<void()> onPopupClosedCall;

protected:
    void note(const std::string& what) { openCloseLog().push_back(what + " " + getName().toStdString()); }
};

// A view that takes auto-clicks, as a text view does.
class CAutoClickView : public CScriptedView {
public:
    static CObject* create() { return new CAutoClickView(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CAutoClickView, "auto-click", onAutoClick);
    }
    CError* onAutoClick(CAttrMap& args)
    {
        note("auto-click x=" + argNumber(args, "x") + " y=" + argNumber(args, "y"));
        return nullptr;
    }
};

class CLoggingRenderer : public CProbeRenderer {
public:
    static CObject* create() { return new CLoggingRenderer(); }

    CError* onCloseWindow() override
    {
        note("close-window");
        return CProbeRenderer::onCloseWindow();
    }
    CError* onPerformCloseWindow() override
    {
        note(std::string("perform-close-window") + (isOpen() ? " (open)" : ""));
        return CProbeRenderer::onPerformCloseWindow();
    }
    CError* onFocusLost() override
    {
        note("focus-lost");
        return CProbeRenderer::onFocusLost();
    }
    CError* onPopupChanged(CAttrMap& args) override
    {
        note("popup-changed opener=" + argText(args, "opener") + " popup=" + argText(args, "popup"));
        return CProbeRenderer::onPopupChanged(args);
    }
    CError* onMouseWheel(CAttrMap& args) override
    {
        std::string line = "mouse-wheel";
        for (const char* name : {"delta", "x", "y", "is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            line += std::string(" ") + name + "=" + argNumber(args, name);
        note(line);
        if (!wheelError.empty())
            return CError::add(nullptr, ZEL_HERE, getFullName(), wheelError.c_str());
        return CProbeRenderer::onMouseWheel(args);
    }
    // Closes the native side now (what a detach does).
    void closeNative() { closeNativeWindow(true); }

    std::string wheelError;

private:
    void note(const std::string& what)
    {
        const CView* root = getRootView();
        openCloseLog().push_back(what + " " + (root != nullptr ? root->getName().toStdString() : "?"));
    }
};

inline const CCreatorRecord kOpenCloseClasses[] = {
    {"test:scripted-view", &CScriptedView::create, &CView::bindClass},
    {"test:auto-click-view", &CAutoClickView::create, &CAutoClickView::bindClass},
    {"test:logging-renderer", &CLoggingRenderer::create, &CWindowRenderer::bindClass},
};

class OpenCloseTest : public PlacementTest {
protected:
    const char* treeFile() const override { return "OpenClose.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kOpenCloseClasses);
        openCloseLog().clear();
        PlacementTest::SetUp();
        openCloseLog().clear();
    }

    // The main window inside a host window at (100, 100).
    void embedMain()
    {
        openMainInHost({100, 100, 800, 600});
        openCloseLog().clear();
    }

    CWindowCloser* realCloser() const
    {
        return dynamic_cast<CWindowCloser*>(root->findObject(CString("ui.window-shared-data.window-closer")));
    }
    CWindowOpener* realOpener() const
    {
        return dynamic_cast<CWindowOpener*>(root->findObject(CString("ui.window-shared-data.window-opener")));
    }
    CScriptedView* scripted(const std::string& path) const
    {
        return dynamic_cast<CScriptedView*>(root->findObject(CString(path.c_str())));
    }
    static CLoggingRenderer* logging(CWindowRenderer* window) { return dynamic_cast<CLoggingRenderer*>(window); }
    CLoggingRenderer* mainLogging() const { return dynamic_cast<CLoggingRenderer*>(mainWindow); }

    // A request through the window shared data (the way views ask).
    CError* request(const std::string& parent, const char* tag, const char* name, const CAttrList& attrs = {},
                    const std::string& waitFor = "", bool showErrors = false)
    {
        CAttrMap args;
        for (const auto& [key, text] : attrs)
            args.get(CString(key.c_str())).setText(CString(text.c_str()));
        return shared->openWindow(CString(parent.c_str()), CString(tag), CString(name), args,
                                  CString(waitFor.c_str()), showErrors);
    }
    // The window whose root view is at `rootPath`, or null.
    CLoggingRenderer* windowAt(const std::string& rootPath) const { return logging(window(rootPath)); }
    // A popup of the main window's opener, opened through the opener.
    CLoggingRenderer* openPopup(const char* name = "popup-1")
    {
        EXPECT_OK(request("ui.main-window.opener", "test:popup", name, {{"opener", "ui.main-window.opener"}}));
        return windowAt(std::string("ui.main-window.opener.") + name);
    }
    // Runs what the event bridge posted (the destruction of closed windows).
    void pumpBridge()
    {
        for (int i = 0; i < 4; ++i)
            loop.runPending();
    }
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> events;
        events.swap(openCloseLog());
        return events;
    }
};

} // namespace zel::test
