#pragma once
// The classes of the editor's window trees as the tests and the X11 check
// load them: objects and timers, the event bridge, the window shared data
// with the real and the recording closer and opener, the palette, value
// lists, views and window renderers. Register with
// registerMissingClasses(kWindowClasses) (support/ClassRegistration.h).

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CTimerQueued.h"
#include "UI/CIntervalTimer.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowCloser.h"
#include "UI/Windows/CWindowOpener.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/RecordingWindowCloser.h"
#include "support/RecordingWindowOpener.h"

namespace zel::test {

inline const CCreatorRecord kWindowClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CWindowCloser::kTag, &CWindowCloser::create, &CWindowCloser::bindClass},
    {CWindowOpener::kTag, &CWindowOpener::create, &CWindowOpener::bindClass},
    {CRecordingWindowCloser::kTag, &CRecordingWindowCloser::create, &CWindowCloser::bindClass},
    {CRecordingWindowOpener::kTag, &CRecordingWindowOpener::create, &CWindowOpener::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CWindowRenderer::kTag, &CWindowRenderer::create, &CWindowRenderer::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {CIntervalTimer::kTag, &CIntervalTimer::create, &CIntervalTimer::bindClass},
};

} // namespace zel::test
