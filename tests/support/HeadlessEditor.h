#pragma once
// The editor attached on the headless desktop exactly as the plug-in's
// editor view attaches it inside a host (CEditorAttach): a host window
// stands for the host's view, the instance root is handed over, the tree
// is loaded and the main window opens inside the host window.
//
//   HeadlessDesktop desktop;
//   HeadlessEditor editor(desktop, instanceRoot);
//   ASSERT_OK(editor.attach());          // "UserInterface.xml"
//   desktop.pumpTicks(2);                // the first paint
//   auto pixels = editor.framebuffer();
//
// The harness links no SDK; the program supplies the classes of the tree.

#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Windows/CEditorAttach.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/HeadlessDesktop.h"

namespace zel::test {

class HeadlessEditor {
public:
    static constexpr CUIRect kHostFrame{100, 100, 542, 208};

    HeadlessEditor(HeadlessDesktop& desktop, CObject* instanceRoot, const CUIRect& hostFrame = kHostFrame)
        : desktop_(desktop), instanceRoot_(instanceRoot), hostWindow(desktop.ui.addHostWindow(hostFrame))
    {
    }
    ~HeadlessEditor() { detach(); }
    HeadlessEditor(const HeadlessEditor&) = delete;
    HeadlessEditor& operator=(const HeadlessEditor&) = delete;

    // Attaches the tree `treeName` (a built-in resource or a file) at the
    // UI scale `visualScale`; false in `attached` when the tree has no main
    // window renderer.
    CError* attach(const char* treeName = CEditorAttach::kTreeName, double visualScale = 1.0)
    {
        CEditorAttach::CArgs args;
        args.instanceRoot = instanceRoot_;
        args.parentWindow = hostWindow;
        args.visualScale = visualScale;
        args.pluginTech = CString("headless");
        args.treeName = CString(treeName);
        return CEditorAttach::attach(args, tree_);
    }
    void detach() { CEditorAttach::detach(tree_); }

    bool attached() const { return tree_.uiRoot != nullptr; }
    CObject* uiRoot() const { return tree_.uiRoot; }
    CWindowRenderer* renderer() const { return tree_.renderer(); }
    // The pixels of the main window's view inside the host window.
    CHeadlessPlatformUI::CFramebuffer framebuffer() const
    {
        return renderer() != nullptr ? desktop_.ui.framebuffer(renderer()->getContentView())
                                         : CHeadlessPlatformUI::CFramebuffer{};
    }

private:
    HeadlessDesktop& desktop_;
    CObject* instanceRoot_;
    CEditorAttach::CTree tree_;

public:
    const uint64_t hostWindow; // the host's view the main window opens in
};

} // namespace zel::test
