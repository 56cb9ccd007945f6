/*
 * Sends each pointer event on to other views through forward, where notify and notifyWithData
 * meet. The event's enum value picks both strings used there: the fixed name run on the parent and
 * the configured name run on the target. init fills the configured names and the parent pointer,
 * so it has to run before the first event arrives.
 */
#include "UI/Controls/CMouseMoveNotifier.h"

namespace zel {

namespace {

struct CPointerNames {
    const char* event;
    const char* attribute;
};
// Indexed by the enum value, so the rows must follow the enum's order: kEnter is 2 and takes the
// third row. A missing row would still compile and leave null pointers.
constexpr CPointerNames kNames[CMouseMoveNotifier::kPointerCount] = {
    {"mouse-cancel", "mouse-cancel-event"},
    {"mouse-cancel-r", "mouse-cancel-r-event"},
    {"mouse-enter", "mouse-enter-event"},
    {"mouse-enter-top", "mouse-enter-top-event"},
    {"mouse-exit", "mouse-exit-event"},
    {"mouse-exit-top", "mouse-exit-top-event"},
    {"mouse-top-exit", "mouse-top-exit-event"},
    {"mouse-move", "mouse-move-event"},
    {"mouse-press", "mouse-press-event"},
    {"mouse-press-r", "mouse-press-r-event"},
    {"mouse-release", "mouse-release-event"},
    {"mouse-release-r", "mouse-release-r-event"},
    {"mouse-wheel", "mouse-wheel-event"},
    {"mouse-xbutton-press", "mouse-xbutton-press-event"},
    {"mouse-xbutton-release", "mouse-xbutton-release-event"},
};

} // namespace

const char* CMouseMoveNotifier::eventName(Pointer p)
{
    return kNames[size_t(p)].event;
}

CError* CMouseMoveNotifier::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    parent_ = getAttrBool(CString("is-send-to-parent")) ? getParentView() : nullptr;
    for (int32_t i = 0; i < kPointerCount; ++i)
        names_[size_t(i)] = getAttrString(CString(kNames[i].attribute));
    target_.set(this, CString(), CString(), nullptr, CString("target-view"));
    return nullptr;
}

CError* CMouseMoveNotifier::notify(Pointer p)
{
    return forward(p, nullptr);
}

CError* CMouseMoveNotifier::notifyWithData(Pointer p, CAttrMap& args)
{
    return forward(p, &args);
}

CError* CMouseMoveNotifier::forward(Pointer p, CAttrMap* args)
{
    const auto run = [args](CObject* on, const CString& event) {
        return args != nullptr ? on->runEvent(event, *args) : on->runEvent(event);
    };
    if (parent_ != nullptr)
        if (CError* err = run(parent_, CString(eventName(p))))
            return CError::add(err, ZEL_HERE, getFullName());
    const CString& configured = names_[size_t(p)];
    // An unconfigured event ends here, before the target is looked up; a target that does not
    // resolve is likewise no error.
    if (configured.isEmpty())
        return nullptr;
    if (CView* target = target_.resolve())
        if (CError* err = run(target, configured))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
