#include "UI/Views/CViewBaseCtlEvents.h"

namespace zel {

CError* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    clickThrough_ = value.getBool(false);
    return nullptr;
}

CError* CViewBaseCtlEvents::onBlur()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onFocus(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onKeyPress(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onKeyRelease(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseCancel()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseCancelR()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseEnter()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseEnterTop()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExit()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExitTop()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseTopExit()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseMove(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMousePress(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMousePressR(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseRelease(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseWheel(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&)
{
    return nullptr;
}

} // namespace zel
