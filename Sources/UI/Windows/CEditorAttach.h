#pragma once
// Main thread only: the thread that attaches becomes the editor's thread (the
// "ui" event bridge binds the tree to it).
//
// Building the editor's tree for a host view: a new UI root made from the
// shared object, the attributes a host hands over ("IsVST3",
// "BaseConnectorRootPtr", "ParentWindow", "VisualScale", "plugin-tech", in
// this order), the compiled tree loaded into it and the main window's
// renderer found. The plug-in's editor view and the headless test harness
// both attach through here, so a test attaches the editor exactly as a host
// does; the arguments are plain values, so the harness needs no SDK.

#include "Core/CError.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CObject;
class CWindowRenderer;

class CEditorAttach {
public:
    static constexpr char kTreeName[] = "UserInterface.xml";
    static constexpr char kRendererPath[] = "ui.main-window.window-renderer";

    struct CArgs {
        // The instance's root; its base connector serves the editor's
        // client ("BaseConnectorRootPtr" holds this object itself).
        CObject* instanceRoot = nullptr;
        // The host's view the main window opens in (an X window id).
        uint64_t parentWindow = 0;
        double visualScale = 1.0;
        // "plugin-tech": the plug-in technology as the editor shows it.
        CString pluginTech;
        // The compiled tree: a built-in resource or a file.
        CString treeName = CString(kTreeName);
    };

    // The tree that `attach` built.
    struct CTree {
        CObject* uiRoot = nullptr; // owned by the caller: destroy with detach
        // The main window's renderer, or null: none attached, or it closed
        // and released itself when its native window was lost (the display
        // connection broke) while the root stays until detach. Looked up
        // each time, so nobody keeps a pointer to a released renderer.
        CWindowRenderer* renderer() const;
    };

    // Builds the tree. On an error (root creation, loading) nothing is left
    // and the error is returned. A tree without a main window renderer is
    // destroyed too, without an error: `tree` stays empty then. A setter's
    // error is logged and the attachment goes on.
    static CError* attach(const CArgs& args, CTree& tree);
    // A view made ahead of its attach (the host's createView): starts on
    // workers what the first attach needs: the deferred fonts and image sets
    // decoded, and until the process has built a tree, present memory for
    // its allocations and the palette's stored record read. The attach
    // finds them done or on their way and waits for none of it: a view
    // waits for the font or set it uses alone. `endPrepare` (the view's
    // end) and `detach` wait for what is left of that work and collect the
    // workers' ends.
    static void prepare();
    static void endPrepare();
    // Destroys the tree's UI root (the windows close with it); the instance
    // is not touched. Collects the ends of the workers that prepared the
    // tree.
    static void detach(CTree& tree);
};

} // namespace zel
