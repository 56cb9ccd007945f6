/*
 * Places the editor's tree inside a window the host supplies and converts between the host's
 * pixels and the effect's unscaled window size. The attach takes the run loop, builds the tree and
 * hooks the effect's queue to its frames; detachAll undoes those steps and serves removal,
 * destruction and a failed attach alike. contentScale_ links the sizing calls: scaledRect
 * multiplies by it and onSize divides by it, so it must be set before the host is asked to resize.
 * Calls that work on the tree settle late work first.
 */
#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CVST3EditorWindowing.h"
#include "Audio/VST/VST3Boundary.h"
#include "Audio/VST/VST3Keys.h"
#include "Core/CError.h"
#include "Core/CLateWork.h"
#include "Core/CLog.h"
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel {

using namespace Steinberg;

namespace {

int32 roundedPixels(double value)
{
    return int32(std::lround(value));
}

bool isScreenScale(double factor)
{
    // Both comparisons are false for a NaN, so it is refused along with zero and infinity.
    return factor >= CAudioWrapperVST3Editor::kMinContentScale && factor <= CAudioWrapperVST3Editor::kMaxContentScale;
}

// One side of a host's rectangle, without overflow, bounded by the largest
// view (negative: empty).
int64_t boundedSide(int32 from, int32 to)
{
    // The subtraction is done in 64 bits because a rectangle from -2147483648 to 2147483647 is
    // 4294967295 wide, more than an int32 holds; here it becomes 16384. Only the upper end is
    // bounded, so callers deal with zero and negative sides themselves.
    return std::min(int64_t(to) - int64_t(from), int64_t(CAudioWrapperVST3Editor::kMaxViewPixels));
}

// The far edge at `size` from `near`; a near edge too close to the end of
// the range moves back so that the size fits.
void placeSide(int32& near, int32& far, int64_t size)
{
    const int64_t last = std::numeric_limits<int32>::max();
    // With near at 2147483547 and a size of 300, near moves back to 2147483347 and far lands
    // exactly on 2147483647. The size must not be negative.
    near = int32(std::min(int64_t(near), last - size));
    far = int32(int64_t(near) + size);
}

} // namespace

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3* effect)
    : EditorView(effect), effect_(effect), instanceRoot_(effect->getRoot()), uiScale_(effect->getUIScale())
{
    // Gives the base a size before any attach, since a host may ask for the view's size first.
    rect = scaledRect();
    CEditorAttach::prepare();
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor()
{
    vst3::guard("IPlugView::release", [&] {
        CLateWork::settleAll();
        // Covers a host that drops its last reference without calling removed. After a proper
        // removal both tests are false and only the preparation is ended.
        if (isAttached() || tree_.uiRoot != nullptr)
            detachAll();
        CEditorAttach::endPrepare();
    });
}

tresult PLUGIN_API CAudioWrapperVST3Editor::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        // The caller receives a counted reference. The cast matters because this interface is a
        // second base with its own address inside the object; a plain this stored through void*
        // would point at the wrong function table.
        addRef();
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    return EditorView::queryInterface(iid, obj);
}

ViewRect CAudioWrapperVST3Editor::scaledRect() const
{
    const auto side = [this](int32_t pixels) {
        // Clamping comes before rounding so that the result fits an int32. A side of 800 at a
        // factor of 1.5 gives 1200, and a side of 0 still gives 1 pixel.
        return roundedPixels(std::clamp(pixels * contentScale_, 1.0, double(kMaxViewPixels)));
    };
    return ViewRect(0, 0, side(effect_->getWindowWidth()), side(effect_->getWindowHeight()));
}

tresult PLUGIN_API CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
{
    return vst3::guard(
        "IPlugView::attached",
        [&] {
            CLateWork::settleAll();
            return attachTree(parent, type);
        },
        [this] { detachAll(); });
}

tresult CAudioWrapperVST3Editor::attachTree(void* parent, FIDString type)
{
    // Without the host's window the main window would open one of its own.
    if (tree_.uiRoot != nullptr || isAttached() || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // The smart pointer's reference ends with this function, which is why runLoop_ takes one of
    // its own below. Refusing here, ahead of the base's attach, leaves nothing to undo.
    FUnknownPtr<Linux::IRunLoop> runLoop(plugFrame);
    if (!runLoop) {
        logMessage("Host provides no IRunLoop.");
        return kResultFalse;
    }
    if (const tresult result = EditorView::attached(parent, type); result != kResultOk)
        return result;
    // Held only once acquired: an attach cut short inside gives back
    // nothing it did not take (another editor's count, the X11 backend).
    CVST3EditorWindowing::acquire(runLoop);
    runLoop_ = runLoop;
    runLoop_->addRef();
    // Set before the tree is built, so that the factor is already known for this parent when the
    // main window opens in it.
    if (hostScaled_)
        CVST3EditorWindowing::setContentScale(uint64_t(reinterpret_cast<uintptr_t>(parent)), contentScale_);

    CEditorAttach::CArgs args;
    args.instanceRoot = instanceRoot_;
    args.parentWindow = uint64_t(reinterpret_cast<uintptr_t>(parent));
    args.visualScale = uiScale_;
    args.pluginTech = CString(kPluginTech);
    if (CError* err = CEditorAttach::attach(args, tree_)) {
        // No alert on Linux: nothing may block the host's main thread.
        logMessage("CAudioWrapperVST3Editor: the editor could not be opened:");
        CError::logAndRelease(CError::add(err, ZEL_HERE));
    }
    // The renderer decides whether the attach succeeded. Without one, detachAll gives back the run
    // loop and the base's parent, so the view is unattached again when the host gets its refusal.
    CWindowRenderer* renderer = tree_.renderer();
    if (renderer == nullptr) {
        detachAll();
        return kResultFalse;
    }
    // The editor's own frames hand the effect's queue to the host.
    CAudioWrapperVST3* effect = effect_;
    // Captures the effect and not this view, so a frame needs nothing from the view itself.
    renderer->setFrameHook([effect] { effect->runMainThreadQueue(); });
    effect_->setEditorAttached(true);
    // Remembers that the effect was told, so that detachAll sends the matching false once, and not
    // at all after an attach that ended earlier.
    drainsQueue_ = true;
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::removed()
{
    return vst3::guard("IPlugView::removed", [&]() -> tresult {
        // A render worker of a paint may still draw the views this ends.
        CLateWork::settleAll();
        if (!isAttached() && tree_.uiRoot == nullptr)
            return kResultFalse; // never attached, or removed already
        detachAll();
        return kResultOk;
    });
}

void CAudioWrapperVST3Editor::detachAll()
{
    // Each step tests its own state, so this works after an attach cut short at any point and does
    // nothing the second time. The hook goes first, so that no frame runs the effect's queue while
    // the tree is being destroyed.
    if (CWindowRenderer* renderer = tree_.renderer())
        renderer->setFrameHook({});
    CEditorAttach::detach(tree_);
    if (drainsQueue_) {
        drainsQueue_ = false;
        effect_->setEditorAttached(false);
    }
    if (isAttached())
        EditorView::removed();
    if (runLoop_ != nullptr) {
        // The windowing side lets go of the run loop while our reference still keeps it alive;
        // only then is that reference dropped.
        CVST3EditorWindowing::release(runLoop_);
        runLoop_->release();
        runLoop_ = nullptr;
    }
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onWheel(float distance)
{
    return vst3::guard("IPlugView::onWheel", [&]() -> tresult {
        CLateWork::settleAll();
        // Only the direction is passed on; the distance is dropped, and zero counts as not
        // negative.
        if (CWindowRenderer* renderer = tree_.renderer())
            renderer->onHostMouseWheel(distance < 0.0f);
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return vst3::guard("IPlugView::onKeyDown",
                       [&]() -> tresult { return passKey(key, keyCode, modifiers, CKeyEvent::Action::Down); });
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return vst3::guard("IPlugView::onKeyUp",
                       [&]() -> tresult { return passKey(key, keyCode, modifiers, CKeyEvent::Action::Up); });
}

tresult CAudioWrapperVST3Editor::passKey(char16 key, int16 keyCode, int16 modifiers, CKeyEvent::Action action)
{
    CLateWork::settleAll();
    CKeyEvent event;
    CWindowRenderer* renderer = tree_.renderer();
    CWindowContentView* view = renderer != nullptr ? renderer->getContentViewEvents() : nullptr;
    if (view == nullptr || !VST3Keys::toKeyEvent(char16_t(key), keyCode, modifiers, action, event))
        return kResultFalse;
    // Key codes are negated to keep them apart from characters in one list: code 5 is stored as
    // -5, the character 'a' as 97.
    const int32_t id = keyCode != 0 ? -int32_t(keyCode) : int32_t(key);
    // Looked up before the key is handled and before the erase below, because the answer to a
    // release depends on whether its press was used.
    const bool held = std::find(heldKeys_.begin(), heldKeys_.end(), id) != heldKeys_.end();
    const bool used = view->handleKey(event);
    if (action == CKeyEvent::Action::Up) {
        // The release of a press that closed the box is the editor's too.
        std::erase(heldKeys_, id);
        return used || held ? kResultTrue : kResultFalse;
    }
    // A repeating key sends several presses for one release, so its id is stored once.
    if (used && !held)
        heldKeys_.push_back(id);
    return used ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
{
    return vst3::guard("IPlugView::onSize", [&]() -> tresult {
        CLateWork::settleAll();
        if (newSize == nullptr)
            return EditorView::onSize(newSize);
        const int64_t width = boundedSide(newSize->left, newSize->right);
        const int64_t height = boundedSide(newSize->top, newSize->bottom);
        if (width <= 0 || height <= 0)
            return kResultFalse;
        // The host's own rectangle stays as it was; the base gets the bounded copy.
        ViewRect bounded = *newSize;
        placeSide(bounded.left, bounded.right, width);
        placeSide(bounded.top, bounded.bottom, height);
        // The reverse of scaledRect: 1200 host pixels at a factor of 1.5 are 800 for the effect.
        // The factor is at least 0.5, so the quotient is at most 32768.
        effect_->setWindowSize(roundedPixels(double(width) / contentScale_),
                               roundedPixels(double(height) / contentScale_));
        return EditorView::onSize(&bounded);
    });
}

tresult PLUGIN_API CAudioWrapperVST3Editor::canResize()
{
    return effect_->usesWindowResizing() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* r)
{
    return vst3::guard("IPlugView::checkSizeConstraint", [&]() -> tresult {
        int32_t minWidth = 0;
        int32_t minHeight = 0;
        if (r == nullptr || !effect_->getMinWindowSize(minWidth, minHeight))
            return kResultFalse;
        const int64_t width = std::min<int64_t>(roundedPixels(minWidth * contentScale_), kMaxViewPixels);
        const int64_t height = std::min<int64_t>(roundedPixels(minHeight * contentScale_), kMaxViewPixels);
        // Sides only grow, apart from the upper bound, and the near edge normally stays put. With
        // a minimum of 400 at factor 2, a side from 100 to 700 becomes 100 to 900. An empty or
        // reversed side gets the minimum too.
        placeSide(r->left, r->right, std::max(boundedSide(r->left, r->right), width));
        placeSide(r->top, r->bottom, std::max(boundedSide(r->top, r->bottom), height));
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor factor)
{
    return vst3::guard("IPlugViewContentScaleSupport::setContentScaleFactor", [&]() -> tresult {
        CLateWork::settleAll();
        // A number no screen uses (a DPI given for a factor, zero, a
        // non-number) would size everything after it.
        const double scale = double(factor);
        if (!isScreenScale(scale))
            return kResultFalse;
        // A first factor of 1 equals the default but must not stop here: hostScaled_ has to be set
        // for the attach to pass the factor on.
        if (hostScaled_ && scale == contentScale_)
            return kResultTrue;
        hostScaled_ = true;
        contentScale_ = scale;
        ViewRect wanted = scaledRect();
        // With no tree there is nothing to resize, so the new size just waits for the host to ask.
        if (tree_.uiRoot == nullptr) {
            rect = wanted;
            return kResultTrue;
        }
        CVST3EditorWindowing::setContentScale(uint64_t(reinterpret_cast<uintptr_t>(systemWindow)), scale);
        if (wanted.getWidth() != rect.getWidth() || wanted.getHeight() != rect.getHeight()) {
            // The host answers with onSize in the same call when it resizes.
            if (plugFrame != nullptr)
                plugFrame->resizeView(this, &wanted);
            rect = wanted;
        }
        return kResultTrue;
    });
}

} // namespace zel
