#pragma once
// The product's editor attached to a real effect on the headless desktop,
// with the product's own "UserInterface.xml", for the tests of its windows:
// open a window template from the main window as the editor's views do
// (the window opener), find its root view and renderer, close it.
//
// Fixed conditions: a fresh effect at its defaults, the default palette,
// the test loop's virtual clock, the pointer parked off every window (in the
// screen's far corner), no input.

#include "Core/CAttrValue.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "VST/VST3Fixture.h"
#include "support/HeadlessDesktop.h"
#include "support/HeadlessEditor.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// What the log got beyond the notes of a normal run: the windows' timing
// ("Open window on: ...", "... time: ...") and the trace of image slots
// placed by a view ("getAlignedImageCoords CLIP 0 // <view>").
inline std::vector<std::string> errorLevelLines(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log.texts)
        if (line.rfind("Open window on: ", 0) != 0 && line.find(" time: ") == std::string::npos &&
            line.rfind("getAlignedImageCoords CLIP 0", 0) != 0)
            out.push_back(line);
    return out;
}

class EditorWindowsTest : public VST3Test {
protected:
    static constexpr char kMainWindow[] = "ui.main-window";

    // Attaches at the given device pixels per point of the one screen.
    void attachEditor(double backingScale = 1.0)
    {
        desktop.ui.setScreens({{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, backingScale}});
        desktop.ui.movePointer(CUIPoint{1919, 1079});
        editor = std::make_unique<HeadlessEditor>(desktop, effect->getRoot());
        ASSERT_OK(editor->attach());
        ASSERT_TRUE(editor->attached());
        desktop.pumpTicks(2);
    }

    void SetUp() override
    {
        // Another suite of this program may have put its fixture tree
        // under the same resource name.
        CResourceDirectory::registerDirectory(zelProductResources);
        VST3Test::SetUp();
    }
    void TearDown() override
    {
        editor.reset();
        desktop.pump();
        VST3Test::TearDown();
    }

    CWindowSharedData* sharedData() const
    {
        return dynamic_cast<CWindowSharedData*>(editor->uiRoot()->findObject(CString("ui.window-shared-data")));
    }
    // Opens the template under the main window as "<name>" and lets it
    // open and paint; its root view, or null. The main window's root view
    // is the opener, with the arguments a popup toggle gives (its
    // bottom-left corner on the screen as the anchor).
    CView* openWindow(const char* tag, const char* name, CAttrMap args = {})
    {
        CWindowSharedData* shared = sharedData();
        if (shared == nullptr)
            return nullptr;
        CWindowRenderer* main = editor->renderer();
        args.get("opener").setText(CString(kMainWindow));
        args.get("window-x").setDouble(main->getAttrDouble(CString("actual-x")));
        args.get("window-y").setDouble(main->getAttrDouble(CString("actual-y")) + main->getPointSize().height);
        CError* err = shared->openWindow(CString(kMainWindow), CString(tag), CString(name), args, CString(), false);
        EXPECT_OK(err);
        desktop.pumpTicks(3);
        return windowRoot(name);
    }
    CView* windowRoot(const char* name) const
    {
        return dynamic_cast<CView*>(
            editor->uiRoot()->findObject(CString((std::string(kMainWindow) + "." + name).c_str())));
    }
    static CWindowRenderer* rendererOf(CView* root)
    {
        return root != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")))
                               : nullptr;
    }

    HeadlessDesktop desktop;
    std::unique_ptr<HeadlessEditor> editor;
};

} // namespace zel::test
