#pragma once
// The placement tests: the fixture tree "Placement.xml" (a main window of
// 542 x 208 with two openers, and the window templates the tests place)
// on a headless desktop of two screens, the second at a backing factor of
// 2.0. The windows' renderers are probes ("test:probe-renderer") that let
// a test stand in for the paint count and the pointer, and record the
// synthetic pointer moves and the popup-position ticks.

#include "Core/CAppData.h"
#include "UI/Windows/WindowFixture.h"
#include "support/HeadlessDesktop.h"

#include <optional>

namespace zel::test {

class CProbeRenderer : public CWindowRenderer {
public:
    static CObject* create() { return new CProbeRenderer(); }

    void setPaintCount(int32_t count) { paintCount_ = count; }
    void setPointerSeen() { pointerSeen_ = 1; }
    bool isFramePending() const { return framePending_ != 0; }
    CPixelRect appliedFrame() const
    {
        return CPixelRect{appliedFrameX_, appliedFrameY_, appliedFrameWidth_, appliedFrameHeight_};
    }
    CUIPoint actualPosition() const { return CUIPoint{actualPosX_, actualPosY_}; }

    CError* onMouseMove(CAttrMap& args) override
    {
        mouseMoves.push_back(CUIPoint{args.get("x").getDouble(), args.get("y").getDouble()});
        return CWindowRenderer::onMouseMove(args);
    }
    CError* onPopupPositionTimer() override
    {
        ++popupPositionTicks;
        return CWindowRenderer::onPopupPositionTimer();
    }

    std::vector<CUIPoint> mouseMoves;
    int popupPositionTicks = 0;
};

inline const CCreatorRecord kPlacementClasses[] = {
    {"test:probe-renderer", &CProbeRenderer::create, &CWindowRenderer::bindClass},
};

// 1920 x 1080 with a menu bar at backing factor 1, and to its right a
// 1440 x 900 screen at 2.0 with a dock at the bottom.
inline const CScreenInfo kMainScreen{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1.0};
inline const CScreenInfo kSecondScreen{{1920, 0, 1440, 900}, {1920, 0, 1440, 875}, 2.0};

class PlacementTest : public WindowTest {
protected:
    const char* treeFile() const override { return "Placement.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kPlacementClasses);
        desktop.ui.setScreens({kMainScreen, kSecondScreen});
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        WindowTest::SetUp();
        main = probe(mainWindow);
    }

    static CProbeRenderer* probe(CWindowRenderer* window) { return dynamic_cast<CProbeRenderer*>(window); }
    CView* view(const char* path) const { return dynamic_cast<CView*>(root->findObject(CString(path))); }

    // Loads the tree again as a host does that hands its window at
    // `hostFrame` to the editor (and, when given, its visual scale): the
    // main window opens inside it during the load.
    void openMainInHost(const CUIRect& hostFrame, double visualScale = 0.0)
    {
        host = desktop.ui.addHostWindow(hostFrame);
        ASSERT_NO_FATAL_FAILURE(reloadTree([&](CObject* r) {
            EXPECT_OK(r->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
            if (visualScale != 0.0) {
                EXPECT_OK(r->setAttributeDouble(CString("VisualScale"), visualScale));
            }
        }));
        main = probe(mainWindow);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(main->isOpen());
        ASSERT_TRUE(main->isEmbedded());
    }
    // Loads the tree again with the ready-made content view `view`.
    void openMainInView(uint64_t view)
    {
        ASSERT_NO_FATAL_FAILURE(reloadTree([&](CObject* r) {
            EXPECT_OK(r->setAttributePtr(CString("ContentView"), reinterpret_cast<void*>(uintptr_t(view))));
        }));
        main = probe(mainWindow);
        ASSERT_NE(main, nullptr);
    }
    // A window of the template `tag` under `parent` ("ui" when null).
    CProbeRenderer* place(const char* tag, const char* name, const CAttrList& attrs, CObject* parent = nullptr)
    {
        return probe(openWindow(parent != nullptr ? parent : ui(), tag, name, attrs));
    }
    CUIPoint position(const CWindowRenderer* w) const { return CUIPoint{w->getPositionX(), w->getPositionY()}; }
    CUIRect nativeFrame(const CWindowRenderer* w) const { return desktop.ui.frame(w->getContentView()); }

    bool logged(const std::string& line) const
    {
        for (const std::string& text : log.texts)
            if (text.find(line) != std::string::npos)
                return true;
        return false;
    }
    static void writeRecord(const char* name, const char* text, CAppData* store = CAppData::local())
    {
        CAppData::writeString(store, CString(name), CString(text), nullptr);
    }
    static std::string readRecord(const char* name, CAppData* store = CAppData::local())
    {
        return CAppData::readString(store, CString(name), CString()).toStdString();
    }

    HeadlessDesktop desktop;
    CProbeRenderer* main = nullptr;
    uint64_t host = 0;
};

} // namespace zel::test
