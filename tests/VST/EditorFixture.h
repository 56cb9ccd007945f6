#pragma once
// The editor view as a Linux host holds it, on the headless desktop standing
// in for X11: the effect of VST3Test, the fixture tree "EditorMain.xml"
// built in as "UserInterface.xml" (a test may register another variant),
// a host window on the desktop for the view's parent, and the host's plug
// frame with its run loop. The editors use the installed windowing
// interface (the desktop) instead of the X11 backend.

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CVST3EditorWindowing.h"
#include "Audio/VST/CVST3LoopHost.h"
#include "Core/CResourceDirectory.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "UI/Windows/CWindowRenderer.h"
#include "VST/VST3Fixture.h"
#include "support/ClassRegistration.h"
#include "support/EventLogView.h"
#include "support/FillView.h"
#include "support/HeadlessDesktop.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern const zel::CResourceEntry zelVstEditorTree[];
extern const zel::CResourceEntry zelVstEditorTreeNoRenderer[];
extern const zel::CResourceEntry zelVstEditorTreeBroken[];

namespace zel::test {

inline const CCreatorRecord kEditorFixtureClasses[] = {
    {"test:fill-view", &CFillView::create, &CView::bindClass},
    {CEventLogView::kTag, &CEventLogView::create, &CEventLogView::bindClass},
};

struct CRgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const CRgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CRgb& c)
{
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

} // namespace zel::test

namespace Steinberg {
// For the tests' comparisons and messages.
inline bool operator==(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const ViewRect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace Steinberg

namespace zel::test {

class EditorTest : public VST3Test {
protected:
    static constexpr CUIRect kHostFrame{100, 100, 542, 208};

    static void SetUpTestSuite()
    {
        VST3Test::SetUpTestSuite();
        registerMissingClasses(kEditorFixtureClasses);
    }

    void SetUp() override
    {
        CResourceDirectory::registerDirectory(zelVstEditorTree);
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::Installed);
        CViewEventLog::current() = &events;
        VST3Test::SetUp();
        hostWindow = desktop.ui.addHostWindow(kHostFrame);
        view = makeView();
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
    }
    void TearDown() override
    {
        if (view != nullptr)
            view->release();
        view = nullptr;
        if (effect != nullptr)
            VST3Test::TearDown();
        desktop.pump();
        CViewEventLog::current() = nullptr;
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
        CResourceDirectory::registerDirectory(zelVstEditorTree);
    }

    CAudioWrapperVST3Editor* makeView()
    {
        return dynamic_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
    }
    Steinberg::tresult attach() { return view->attached(parent(), Steinberg::kPlatformTypeX11EmbedWindowID); }
    void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(hostWindow)); }

    CParamInterfaceBaseConnectorUni* baseConnector() const
    {
        return dynamic_cast<CParamInterfaceBaseConnectorUni*>(effect->getBaseConnector());
    }
    CHeadlessPlatformUI::CFramebuffer framebuffer() const
    {
        CWindowRenderer* renderer = view->getWindowRenderer();
        return renderer != nullptr ? desktop.ui.framebuffer(renderer->getContentView())
                                   : CHeadlessPlatformUI::CFramebuffer{};
    }
    // A pixel of the editor's view (device pixels).
    CRgb pixel(int32_t x, int32_t y) const
    {
        const CHeadlessPlatformUI::CFramebuffer fb = framebuffer();
        if (fb.pixels == nullptr || x < 0 || y < 0 || x >= fb.width || y >= fb.height)
            return CRgb{};
        const uint8_t* p = fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4;
        return CRgb{p[0], p[1], p[2]};
    }
    // The lines of the event log that begin with `prefix`.
    std::vector<std::string> takeEvents(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (std::string& line : events.take())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    HeadlessDesktop desktop;
    CViewEventLog events;
    CTestPlugFrame frame;
    uint64_t hostWindow = 0;
    CAudioWrapperVST3Editor* view = nullptr;
};

} // namespace zel::test
