#pragma once
// The editor's end of the audio interface beside the product's main process
// (ModMainViz): the instance's real interface base on the in-process base
// connector, and an editor tree as the view builds it, with the event
// bridge "ui", its client connector (drained by an update timer at 40 fps)
// and the interface client "ui.interface-client". The test main loop at
// 48 kHz provides the clock and the ticks.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Core/CNotifyServer.h"
#include "ModMainFixture.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "support/CTestMainLoop.h"
#include "support/InterfaceConnectors.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zel::test {

class InterfaceVizRig : public ModMainViz {
protected:
    static constexpr double kRate = 48000.0;

    void SetUp() override
    {
        ModMainViz::SetUp();
        previousLoop = CMainLoop::setInstance(&loop);
        sampleRate = kRate;
        env->setSampleRate(kRate);
        make<CObject>("other:param-interface-base-connector-uni", "interface-base-connector", {});
        base = make<CAudioInterfaceBase>("audio:interface-base", "interface-base",
                                         {{"base-connector", "^interface-base-connector"},
                                          {"undo-count-max", "32"},
                                          {"param-collector", "^param-collector"},
                                          {"viz-collector", "^viz-collector"}});
        ASSERT_NE(base, nullptr);

        // The editor's tree as the view builds it: the instance root handed
        // over, the event bridge, the client connector and the client.
        uiRoot = CObject::createPlain();
        uiRoot->makeRoot(new CNotifyServer());
        ASSERT_OK(uiRoot->setAttributePtr("BaseConnectorRootPtr", root));
        ui = makeIn(uiRoot, "ui:ui-event-bridge", "ui", {});
        addWindowSharedData(ui);
        makeIn(
            ui, "other:param-interface-client-connector-uni", "interface-client-connector",
            {{"timer-tag", "ui:update-timer"}, {"base-connector", "plugin.interface-base-connector"}, {"fps", "40"}});
        client =
            dynamic_cast<CAudioInterfaceClient*>(makeIn(ui, "audio:interface-client", "interface-client",
                                                        {{"group-names-param", "plugin.modMain.io-params.group-names"},
                                                         {"client-connector", "^interface-client-connector"}}));
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        CObject::destroy(uiRoot);
        ModMainViz::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }

    // The editor's visualisation exchange "ui.viz-exchange" on the client, on
    // its own 40 fps update timer (the classes registered by the caller).
    CObject* makeVizExchange()
    {
        return makeIn(ui, "ui:viz-exchange", "viz-exchange",
                      {{"timer-tag", "ui:update-timer"},
                       {"fps", "40"},
                       {"inactive-timeout", "1.0"},
                       {"interface-client", "^interface-client"}});
    }
    static CObject* makeIn(CObject* parent, const char* tag, const char* name,
                           const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CObject* child = nullptr;
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        EXPECT_OK(parent->createChild(&child, CString(tag), CString(name), false, &pending, nullptr));
        return child;
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CObject* uiRoot = nullptr;
    CObject* ui = nullptr;
    CAudioInterfaceClient* client = nullptr;
};

} // namespace zel::test
