#include "UI/Views/CViewBaseState.h"

namespace zel {

double CViewBaseState::getCurrentTime()
{
    return 0.0;
}

CError* CViewBaseState::onSetState(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseState::onTimer()
{
    return nullptr;
}

CError* CViewBaseState::onUnsetState(CAttrMap&)
{
    return nullptr;
}

} // namespace zel
