#pragma once
// Main thread only (the host's): the host calls every method there, and the
// editor's tree, its timers and its windows run there too.
//
// The editor view the effect hands to a Linux host for "editor". The host
// embeds it in an X window ("X11EmbedWindowID"): `attached` builds the
// editor's tree (CEditorAttach) whose main window opens inside the host's
// window, with the host's run loop (asked of the plug frame) driving the X
// connection, timers and dialogs (CVST3EditorWindowing); `removed` destroys
// the tree and gives the run loop back. The instance is never touched: the
// SDK base holds a counted reference to the effect, so the instance outlives
// the editor's tree whatever order the host tears things down in.
//
// Sizes: no size follows a host's number unchecked: content scale factors
// outside kMinContentScale .. kMaxContentScale are refused, and the sides
// of the host's rectangles are bounded by kMaxViewPixels before they are
// used. The view rectangle is in the host's pixels, the wrapper's editor
// size (its "main-window-size" times the UI scale) times the host's content
// scale factor, which is also the backing factor of the embedded window.
// While attached, the main window's render tick hands the effect's
// main-thread queue to the host every frame, so that a latency change or a
// parameter report made on the audio thread reaches the host within a frame
// even while it calls nothing, with no timer (no wake-up) beside the
// editor's own; the effect's run-loop timer rests meanwhile.
//
// Keys reach the editor through its X window, or from a host that hands
// them on through `onKeyDown` and `onKeyUp`: those answer kResultTrue only
// for a key the editor used (while one of its edit boxes has the keys, and
// the release of a key whose press it used), so that the host keeps its
// shortcuts. `onFocus` stays the SDK's.
//
// No exception leaves a host's call: each runs through vst3::guard
// (VST3Boundary.h); an attach cut short takes down what it made.

#include "Platform/PlatformUITypes.h"
#include "UI/Windows/CEditorAttach.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <vector>

namespace zel {

class CAudioWrapperVST3;
class CObject;
class CWindowRenderer;

class CAudioWrapperVST3Editor : public Steinberg::Vst::EditorView, public Steinberg::IPlugViewContentScaleSupport {
public:
    static constexpr char kPluginTech[] = "VST3 PlugIn Technology by Steinberg";
    // The host's content scale factors taken: those of real screens (1 to
    // 4 today) with room on both sides; others are refused and change
    // nothing.
    static constexpr double kMinContentScale = 0.5;
    static constexpr double kMaxContentScale = 8.0;
    // The largest side of the view in the host's pixels, whatever the host's
    // rectangles say (twice an 8K screen's width).
    static constexpr int32_t kMaxViewPixels = 16384;

    // Takes the effect's editor size and UI scale as they are now.
    explicit CAudioWrapperVST3Editor(CAudioWrapperVST3* effect);
    ~CAudioWrapperVST3Editor() override;

    // --- IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onWheel(float distance) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canResize() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // --- IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

    // --- FUnknown: answers IPlugViewContentScaleSupport, the rest is the
    // SDK base's (IPlugView; the run-time class name stays "CPluginView").
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    REFCOUNT_METHODS(Steinberg::Vst::EditorView)

    CObject* getUIRoot() const { return tree_.uiRoot; }
    CWindowRenderer* getWindowRenderer() const { return tree_.renderer(); }
    double getUIScale() const { return uiScale_; }
    double getContentScale() const { return contentScale_; }

private:
    // The editor size times the content scale factor, rounded.
    Steinberg::ViewRect scaledRect() const;
    // A host's key for the editor's windows; kResultTrue when they used it.
    Steinberg::tresult passKey(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers,
                               CKeyEvent::Action action);
    // The attach; an exception out of it is answered by `attached`, which
    // then takes down what was made.
    Steinberg::tresult attachTree(void* parent, Steinberg::FIDString type);
    // Destroys the tree, lets the SDK base forget the parent, then gives the
    // run loop back: the order that keeps every handler valid while the
    // tree goes.
    void detachAll();

    CAudioWrapperVST3* effect_;        // counted by the SDK base
    CObject* instanceRoot_ = nullptr;  // the effect's
    CEditorAttach::CTree tree_;        // while attached
    double uiScale_ = 1.0;             // the wrapper's, at creation
    double contentScale_ = 1.0;        // the host's factor, 1 until it sets one
    bool hostScaled_ = false;          // the host set a factor
    Steinberg::Linux::IRunLoop* runLoop_ = nullptr; // counted, from acquire to release
    bool drainsQueue_ = false;                      // the frames run the effect's queue
    // The keys (their codes, else their characters) whose press the editor
    // used, until their release.
    std::vector<int32_t> heldKeys_;
};

} // namespace zel
