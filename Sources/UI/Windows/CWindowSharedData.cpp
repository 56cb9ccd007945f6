#include "UI/Windows/CWindowSharedData.h"

#include "Core/CLoadTime.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CLayerTakeover.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

// The editor of the process the user acted in last (main thread only).
const CWindowSharedData* gActedIn = nullptr;

} // namespace

CWindowSharedData::CWindowSharedData() = default;

CWindowSharedData::~CWindowSharedData()
{
    if (gActedIn == this)
        gActedIn = nullptr;
    // A prepare worker still running reads the layers and its jobs.
    layerTakeover_.reset();
    // The groups are children and go with the tree.
    releaseBlitRecords();
    releaseScaleEntries();
}

CError* CWindowSharedData::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    closer_.set(this, CString(".window-closer"), CString(), nullptr, CString());
    closer_.required = true;
    opener_.set(this, CString(".window-opener"), CString(), nullptr, CString());
    opener_.required = true;
    updateCurrentTime();
    return nullptr;
}

void CWindowSharedData::noteUserAction()
{
    gActedIn = this;
}

bool CWindowSharedData::isWhereUserActs() const
{
    return gActedIn == nullptr || gActedIn == this;
}

bool CWindowSharedData::isActedIn() const
{
    return gActedIn == this;
}

void CWindowSharedData::updateCurrentTime()
{
    currentTime_ = secondsSinceLoad();
}

// --- update-timer groups

CUpdateTimerGroup* CWindowSharedData::findTimerGroup(int32_t milliseconds) const
{
    CUpdateTimerGroup* const* group = timerGroups_.lookup(milliseconds);
    return group != nullptr ? *group : nullptr;
}

CError* CWindowSharedData::getTimerGroup(CUpdateTimer* timer)
{
    const int32_t key = timer->getInterval();
    CUpdateTimerGroup* group = findTimerGroup(key);
    if (group == nullptr) {
        // Strongest attributes: the template leaves "interval" empty.
        CAttrMap args;
        args.get(CString("interval")).setInt(key);
        if (CError* err =
                createChild(&group, CString(kGroupTemplate), CString(CUpdateTimerGroup::kName), false, &args, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        timerGroups_[key] = group;
        group->setSlowed(timersSlowed_);
    }
    if (CError* err = group->addTimer(timer))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowSharedData::slowTimerGroups(bool slowed)
{
    timersSlowed_ = slowed;
    for (auto& entry : timerGroups_)
        entry.value->setSlowed(slowed);
}

void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer)
{
    auto* node = timerGroups_.find(timer->getInterval());
    if (node == nullptr)
        return;
    CUpdateTimerGroup* group = node->value;
    group->removeTimer(timer);
    if (!group->isEmpty())
        return;
    timerGroups_.erase(node);
    // A group emptied by one of its own members' ticks still runs that tick:
    // its parent destroys it once the tick is over.
    if (group->isTicking())
        group->releaseBridged();
    else
        CObject::destroy(group);
}

// --- window registry

CError* CWindowSharedData::resolveWindow(int32_t index, CWindowRenderer*& window) const
{
    window = nullptr;
    // The lookup's messages name the entry and this object.
    auto* self = const_cast<CWindowSharedData*>(this);
    return self->findObjectChecked(window, windowList_[index]);
}

CWindowRenderer* CWindowSharedData::windowOrNull(const CString& name) const
{
    return name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(name));
}

CView* CWindowSharedData::viewOrNull(const CString& name) const
{
    return name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(name));
}

CError* CWindowSharedData::registerWindow(CWindowRenderer* window)
{
    windowList_.add(window->getFullName());
    if (CError* err = updateModalState())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowSharedData::unregisterWindow(CWindowRenderer* window)
{
    windowList_.remove(window->getFullName());
    // Close requests of a window that goes can never complete.
    if (CWindowCloser* closer = closer_.resolve())
        closer->forgetWindow(window->getFullName());
    if (CError* err = updateModalState())
        return CError::add(err, ZEL_HERE, getFullName());
    // The host owns the process: losing the main window only forgets its
    // name.
    if (getMainWindow() == window)
        mainWindow_ = CString();
    return nullptr;
}

void CWindowSharedData::setMainWindow(CWindowRenderer* window)
{
    mainWindow_ = window != nullptr ? window->getFullName() : CString();
}

CWindowRenderer* CWindowSharedData::getMainWindow() const
{
    return windowOrNull(mainWindow_);
}

void CWindowSharedData::setPopupWindow(CObject* opener, CWindowRenderer* window)
{
    popupOpener_ = opener != nullptr ? opener->getFullName() : CString();
    popupWindow_ = window != nullptr ? window->getFullName() : CString();
}

CWindowRenderer* CWindowSharedData::getPopupWindow() const
{
    return windowOrNull(popupWindow_);
}

CView* CWindowSharedData::getPopupRootView() const
{
    CWindowRenderer* popup = getPopupWindow();
    return popup != nullptr ? popup->getRootView() : nullptr;
}

void CWindowSharedData::setLastPressedWindow(CWindowRenderer* window)
{
    // A press in a menu or a helper is one in the window it belongs to,
    // which stays when the menu goes.
    CWindowRenderer* acted = window != nullptr ? window->getTopLevelWindow() : nullptr;
    lastPressedWindow_ = acted != nullptr ? acted->getFullName() : CString();
}

CWindowRenderer* CWindowSharedData::getLastPressedWindow() const
{
    return windowOrNull(lastPressedWindow_);
}

void CWindowSharedData::notePress(CWindowRenderer* window, double x, double y)
{
    latestPress_ = {window != nullptr ? window->getFullName() : CString(), x, y};
}

CWindowRenderer* CWindowSharedData::getLatestPressWindow() const
{
    return windowOrNull(latestPress_.window);
}

CWindowRenderer* CWindowSharedData::findWindowByUniqueName(const CString& uniqueName) const
{
    for (const CString& name : windowList_) {
        CWindowRenderer* window = windowOrNull(name);
        if (window != nullptr && window->getUniqueName() == uniqueName)
            return window;
    }
    return nullptr;
}

CError* CWindowSharedData::updateModalState()
{
    // Every entry must resolve before anything changes.
    const int32_t count = windowList_.count();
    CArray<CWindowRenderer*, 8> windows;
    int32_t modal = -1;
    for (int32_t i = 0; i < count; ++i) {
        CWindowRenderer* window = nullptr;
        if (CError* err = resolveWindow(i, window))
            return CError::add(err, ZEL_HERE, getFullName());
        windows.add(window);
        if (window->isModalWindow())
            modal = i;
    }
    const CView* modalRoot = modal >= 0 ? windows[modal]->getRootView() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        CView* root = windows[i]->getRootView();
        if (root == nullptr)
            continue;
        int32_t blocked = 0;
        if (modalRoot != nullptr && i != modal && !root->isBelow(modalRoot->getFullName()))
            blocked = 1;
        if (CError* err = root->setAttributeInt(CString("is-blocked"), blocked))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (modalRoot == nullptr)
        return nullptr;
    // The windows shut out lose the hint and the hover.
    if (CError* err = setHintSource(nullptr, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateTopHover(nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
