/*
 * Ticks by comparing clock readings whenever the window renders. `initChilds` walks up to the
 * nearest view and listens to its window; each render then reaches `onUpdateTimer`, which measures
 * against `lastTick_` and raises the tick event.
 */
#include "UI/CIntervalTimer.h"

#include "Core/CLoadTime.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

CIntervalTimer::CIntervalTimer() : lastTick_(clockNanos())
{
}

CIntervalTimer::~CIntervalTimer() = default;

uint64_t CIntervalTimer::clockNanos()
{
    return monotonicNanos() - loadTime();
}

CError* CIntervalTimer::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    CView* view = nullptr;
    for (CObject* up = getParent(); up != nullptr && view == nullptr; up = up->getParent())
        view = dynamic_cast<CView*>(up);
    if (view == nullptr)
        return nullptr; // nothing on screen to ride on
    CWindowRenderer* window = CWindowRenderer::findWindowOf(view);
    if (window == nullptr) {
        logWithName(kNoWindowMessage);
        return nullptr;
    }
    // "update-timer" must match the name bound in `bindClass`, which leads the event to
    // `onUpdateTimer`.
    listenObject(window->getFullName(), CString(CWindowRenderer::kRenderEvent), CString("update-timer"));
    return nullptr;
}

CError* CIntervalTimer::attrInterval(CAttrValue& value)
{
    // `lastTick_` stays as it is, so time already passed counts: 3 s after a tick, a change from
    // 10 to 2 ticks at the next render.
    interval_ = value.getDouble(0.0);
    return nullptr;
}

CError* CIntervalTimer::onUpdateTimer()
{
    const uint64_t now = clockNanos();
    // The signed cast turns a clock that moved back into a negative time, which waits, instead of
    // a huge one.
    const double elapsed = double(int64_t(now - lastTick_)) * 1e-9;
    if (elapsed < interval_)
        return nullptr;
    // Set to now, before the event is raised: missed ticks are not made up, and a failing listener
    // is not called again until the interval has passed.
    lastTick_ = now;
    static const CString tick(kTickEvent);
    if (CError* err = raiseEvent(tick))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
