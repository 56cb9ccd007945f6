/*
 * Collects the answers of the asked root views per request and closes the window when none is
 * outstanding or negative. Answers can arrive while startClose is still asking or long afterwards,
 * so each step finds its request again by id and treats a missing one as finished. Both answer
 * handlers record through setAnswer and then try performClose, which does nothing until the last
 * confirmation is in.
 */
#include "UI/Windows/CWindowCloser.h"

#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

struct CAnswer {
    int32_t id = 0;
    CString window;
};

// A missing "queue-id" leaves the id at 0, which matches no request because ids start at 1, so
// such an answer changes nothing.
CAnswer readAnswer(const CAttrMap& args)
{
    CAnswer answer;
    if (const CAttrValue* id = args.findValue("queue-id"))
        answer.id = const_cast<CAttrValue*>(id)->getInt(0);
    if (const CAttrValue* window = args.findValue("window"))
        answer.window = const_cast<CAttrValue*>(window)->getString();
    return answer;
}

} // namespace

int32_t CWindowCloser::newRequest(const CString& windowName)
{
    const auto id = int32_t(nextQueueId_++);
    CRequest& request = requests_.findOrInsert(id)->value;
    request.window = windowName;
    return id;
}

void CWindowCloser::addWindow(int32_t requestId, const CString& rootViewName)
{
    CRequest* request = requests_.lookup(requestId);
    if (request == nullptr)
        return;
    request->names.add(rootViewName);
    request->answered.add(0);
    request->verdicts.add(0);
}

CError* CWindowCloser::startClose(int32_t requestId)
{
    // The request is looked up anew on each pass because a view may answer inside its event, and
    // that answer can remove the request.
    for (int32_t i = 0;; ++i) {
        const CRequest* request = requests_.lookup(requestId);
        if (request == nullptr)
            return nullptr; // completed or cancelled by an answer
        if (i >= request->names.count())
            break;
        // Copied, since the request that owns the name may be gone before the event returns.
        const CString name = request->names[i];
        CView* view = nullptr;
        if (CError* err = findObjectChecked(view, name))
            return CError::add(err, ZEL_HERE, getFullName());
        CAttrMap args;
        args.get("queue-id").setInt(requestId);
        args.get("window-closer").setText(getFullName());
        if (CError* err = view->runEvent(CString("pre-close-window"), args)) {
            CError::release(err);
            requests_.remove(requestId);
            return nullptr;
        }
    }
    // Covers a request with no listed views, which closes at once; otherwise it closes only if the
    // views have already confirmed.
    if (CError* err = performClose(requestId))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowCloser::onConfirmCloseWindow(CAttrMap& args)
{
    const CAnswer answer = readAnswer(args);
    setAnswer(answer.id, answer.window, true);
    if (CError* err = performClose(answer.id))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowCloser::onDenyCloseWindow(CAttrMap& args)
{
    const CAnswer answer = readAnswer(args);
    setAnswer(answer.id, answer.window, false);
    if (isDenied(answer.id)) {
        requests_.remove(answer.id);
        return nullptr;
    }
    if (CError* err = performClose(answer.id))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowCloser::setAnswer(int32_t requestId, const CString& name, bool confirmed)
{
    CRequest* request = requests_.lookup(requestId);
    if (request == nullptr)
        return;
    const int32_t at = request->names.indexOf(name);
    if (at < 0)
        return;
    request->answered[at] = 1;
    request->verdicts[at] = confirmed ? 1 : 0;
}

// Walks in list order and stops at the first unanswered view. With answered 1, 1, 0 and verdicts
// 1, 0, 0 the second entry gives true; with answered 0, 1 the first gives false, whatever the
// second said.
bool CWindowCloser::isDenied(int32_t requestId) const
{
    const CRequest* request = requests_.lookup(requestId);
    if (request == nullptr)
        return false;
    for (int32_t i = 0; i < request->names.count(); ++i) {
        if (request->answered[i] == 0)
            return false;
        if (request->verdicts[i] == 0)
            return true;
    }
    return false;
}

CError* CWindowCloser::performClose(int32_t requestId)
{
    const CRequest* request = requests_.lookup(requestId);
    if (request == nullptr)
        return nullptr;
    for (int32_t i = 0; i < request->names.count(); ++i)
        if (request->answered[i] == 0 || request->verdicts[i] == 0)
            return nullptr;
    CWindowRenderer* window = nullptr;
    if (CError* err = findObjectChecked(window, request->window))
        return CError::add(err, ZEL_HERE, getFullName());
    // Removed before the event runs, so that anything the closing window triggers finds no request
    // to complete a second time.
    requests_.remove(requestId);
    if (CError* err = window->runEvent(CString("perform-close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowCloser::forgetWindow(const CString& windowName)
{
    // Ids are gathered first so that the map is not changed while it is being walked.
    CArray<int32_t, 8> gone;
    for (auto& entry : requests_)
        if (entry.value.window == windowName)
            gone.add(entry.key);
    for (int32_t id : gone)
        requests_.remove(id);
}

} // namespace zel
