/*
 * Queues requests for new windows and creates them under a parent view once the object they wait
 * for can no longer be found by name. openWindow files a request and polls straight away, and the
 * timer's tick polls again through onUpdateTimer. A request moves from pending_ to retired_ when
 * it is opened or dropped, and is deleted when the outermost poll ends. Creating a window can lead
 * back into openWindow, so pollDepth_ and the opening flag keep a nested poll from freeing or
 * reopening what an outer one still uses.
 */
#include "UI/Windows/CWindowOpener.h"

#include "Core/CLoadTime.h"
#include "UI/CIntervalTimer.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

CWindowOpener::CWindowOpener() = default;

namespace {

void freeRequests(CArray<CWindowOpener::CRequest*, 8>& requests)
{
    for (CWindowOpener::CRequest* request : requests)
        delete request;
    requests.clear();
}

} // namespace

CWindowOpener::~CWindowOpener()
{
    freeRequests(pending_);
    freeRequests(retired_);
}

CError* CWindowOpener::openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                                  const CString& waitFor, bool showError)
{
    CRequest* request = nullptr;
    // A request whose window is being created is not reused: pollPending retires it when the
    // creation returns, and a new request written into it would be lost.
    for (CRequest* held : pending_)
        if (!held->opening && held->parentPath == parent && held->tag == tag) {
            request = held;
            break;
        }
    if (request == nullptr) {
        request = new CRequest();
        pending_.add(request);
    }
    request->parentPath = parent;
    request->tag = tag;
    request->name = name;
    request->args = args;
    request->showErrors = showError;
    request->waitPath = waitFor;
    request->requestTime = secondsSinceLoad();
    request->waitTimeout = getAttrDouble(CString("wait-timeout"));
    // The poll goes through the whole list, so an error returned here may belong to another held
    // request.
    if (CError* err = poll())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowOpener::onUpdateTimer()
{
    ticking_ = true;
    CError* err = poll();
    ticking_ = false;
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CWindowOpener::poll()
{
    // A handler that calls openWindow during an opening takes the depth to 2; its poll ends at 1
    // and frees nothing, and the outer one frees at 0.
    ++pollDepth_;
    CError* err = pollPending();
    // Opening runs handlers that may ask for windows again, and so poll
    // inside a poll: requests are freed only once the outermost one ends.
    if (--pollDepth_ == 0)
        freeRequests(retired_);
    return err;
}

CError* CWindowOpener::pollPending()
{
    // Walks a copy, as nested polls add to and remove from pending_. The copied pointers stay
    // valid because retired requests are not deleted before the outermost poll ends.
    const CArray<CRequest*, 8> polled = pending_;
    for (CRequest* held : polled) {
        // Done by a poll inside this one, or being opened further out.
        if (pending_.indexOf(held) < 0 || held->opening)
            continue;
        const CRequest request = *held;
        const bool waiting = !request.waitPath.isEmpty() && findObject(request.waitPath) != nullptr;
        if (!waiting) {
            held->opening = true;
            CError* err = performOpen(request);
            held->opening = false;
            // Opened or failed, it goes: a failed request kept would fail
            // every later poll, one opened twice would open twice.
            retire(held);
            if (err != nullptr) {
                // Requests further down the list stay pending, so the timer is brought up to date
                // before leaving; its own error is logged, as only one can be returned.
                CError::logAndRelease(updatePollTimer());
                return CError::add(err, ZEL_HERE, getFullName());
            }
            continue;
        }
        // The limit counts only while the object is still found. Asked at 10.0 with a timeout of
        // 2.0, a poll at 12.0 keeps the request and one at 12.5 drops it, but if the object is
        // gone by 12.5 the window opens.
        const double elapsed = secondsSinceLoad() - request.requestTime;
        if (elapsed > request.waitTimeout)
            retire(held);
    }
    if (CError* err = updatePollTimer())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Call it once per request: a second entry in retired_ would be deleted twice.
void CWindowOpener::retire(CRequest* request)
{
    const int32_t at = pending_.indexOf(request);
    if (at >= 0)
        pending_.removeAt(at);
    retired_.add(request);
}

CError* CWindowOpener::performOpen(const CRequest& request)
{
    auto* parent = dynamic_cast<CView*>(findObject(request.parentPath));
    if (parent == nullptr)
        return nullptr;
    CAttrMap args = request.args;
    CObject* made = nullptr;
    // With showErrors set the caller gets success even when the creation fails; the error is
    // released here when showErrorMessage returns false.
    if (CError* err = parent->createChild(&made, request.tag, request.name, true, &args, nullptr)) {
        if (!request.showErrors)
            return CError::add(err, ZEL_HERE, getFullName());
        if (!parent->showErrorMessage(err, CString(), false))
            CError::release(err);
        return nullptr;
    }
    bool local = made->getAttrBool(CString("is-local-popup"));
    if (made->getAttrBool(CString("is-popup-window"))) {
        if (CWindowRenderer* window = CWindowRenderer::findWindowOf(parent)) {
            CAttrMap changed;
            changed.get("opener").setText(parent->getFullName());
            changed.get("popup").setText(made->getFullName());
            if (CError* err = window->runEvent(CString("popup-changed"), changed))
                return CError::add(err, ZEL_HERE, getFullName());
        }
        // A popup is reported as local whatever its own "is-local-popup" says.
        local = true;
    }
    CAttrMap created;
    created.get("is-local-popup").setInt(local ? 1 : 0);
    // CWindowRenderer::initWindow writes the window object's full name to this attribute of its
    // root view.
    created.get("window").setText(made->getAttrString(CString("window")));
    created.get("window-tag").setText(request.tag);
    if (CError* err = parent->runEvent(CString("popup-created"), created))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowOpener::updatePollTimer()
{
    if (!pending_.isEmpty() && pollTimer_ == nullptr) {
        CAttrMap args;
        args.get("interval").setDouble(getAttrDouble(CString("update-interval")));
        CObject* timer = nullptr;
        if (CError* err = createChild(&timer, getAttrString(CString("interval-timer-tag")), CString(kPollTimerName),
                                      false, &args, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        pollTimer_ = timer;
        listenObject(timer->getFullName(), CString(CIntervalTimer::kTickEvent), CString(kPollEvent));
    } else if (pending_.isEmpty() && pollTimer_ != nullptr) {
        unlistenObject(pollTimer_->getFullName(), CString(CIntervalTimer::kTickEvent));
        CObject* timer = pollTimer_;
        // Cleared before the timer goes, so that a call made meanwhile does not pick up a dying
        // timer.
        pollTimer_ = nullptr;
        // Inside the timer's own tick it goes once the tick has returned.
        if (ticking_)
            timer->releaseBridged();
        else
            destroy(timer);
    }
    return nullptr;
}

} // namespace zel
