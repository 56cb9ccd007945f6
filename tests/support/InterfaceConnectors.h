#pragma once
// The in-process connector pair of the parameter interface as the product
// builds it, for the interface and editor suites: the connector classes, the
// editor's event bridge and update timer (the client connectors drain on
// it), the editor root that hands the instance root over in
// "BaseConnectorRootPtr", and a reader of what the base connector queued
// for a client.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/CStdEventBridge.h"
#include "Core/CTimerQueued.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/ClassRegistration.h"
#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <vector>

namespace zel::test {

// Registered with registerMissingClasses: other suites register the event
// bridge on their own.
inline const CCreatorRecord kConnectorClasses[] = {
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::bindClass},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {"", nullptr, nullptr},
};

// What the update timers of an editor need in its tree: the window shared
// data "ui.window-shared-data", whose children are their timer groups.
inline const CCreatorRecord kTimerGroupClasses[] = {
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
};

// Adds the window shared data "window-shared-data" under `ui`, initialised.
inline CObject* addWindowSharedData(CObject* ui)
{
    registerMissingClasses(kTimerGroupClasses);
    CObject* shared = nullptr;
    EXPECT_OK(ui->createChild(&shared, CString(CWindowSharedData::kTag), CString("window-shared-data"), false,
                              nullptr, nullptr));
    return shared;
}

// Everything the base connector queued for a client, taken out as the
// client connector's drain takes it.
inline std::vector<LoggedMessage> takeQueued(CParamInterfaceBaseConnectorUni& connector, uint32_t clientId)
{
    std::vector<LoggedMessage> out;
    CBuffer m;
    while (connector.takeMessage(clientId, m))
        out.push_back(decodeMessage(m));
    return out;
}

// The editor root handing `instanceRoot` over in "BaseConnectorRootPtr".
inline CObject* makeEditorRoot(CObject* instanceRoot)
{
    CObject* editorRoot = CObject::createPlain();
    editorRoot->makeRoot(new CNotifyServer());
    EXPECT_OK(editorRoot->setAttributePtr("BaseConnectorRootPtr", instanceRoot));
    return editorRoot;
}

} // namespace zel::test
