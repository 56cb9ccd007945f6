#pragma once
// Both ends of the audio interface as the editor benchmarks build them: an
// instance root with its base connector and the audio side
// (BenchAudioSide.h), and an editor root that hands the instance root over,
// with the event bridge "ui", a client connector and the interface client
// "ui.interface-client". A shared object must exist while the ends are
// built: objects are writable only then.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/CStdEventBridge.h"

#include "BenchAudioSide.h"

#include <memory>

namespace zel::bench {

inline const CCreatorRecord kBenchInterfaceClasses[] = {
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::bindClass},
    {CParamInterfaceBaseConnectorUni::kTag, &CParamInterfaceBaseConnectorUni::create,
     &CParamInterfaceBaseConnectorUni::bindClass},
    {CParamInterfaceClientConnectorUni::kTag, &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnectorUni::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"", nullptr, nullptr},
};

class CBenchInterfaceEnds {
public:
    CBenchInterfaceEnds()
    {
        registerBenchClasses(kBenchInterfaceClasses);
        instance_ = CObject::createPlain();
        instance_->makeRoot(nullptr);
        makeChild(instance_, CParamInterfaceBaseConnectorUni::kTag, "interface-base-connector", {});
        audio = std::make_unique<CBenchAudioSide>(instance_, "^interface-base-connector");

        editor_ = CObject::createPlain();
        editor_->makeRoot(new CNotifyServer());
        CError::logAndRelease(editor_->setAttributePtr("BaseConnectorRootPtr", instance_));
        ui = makeChild(editor_, "ui:ui-event-bridge", "ui", {});
        makeChild(ui, CParamInterfaceClientConnectorUni::kTag, "connector",
                  {{"base-connector", "interface-base-connector"}});
        client = dynamic_cast<CAudioInterfaceClient*>(
            makeChild(ui, "audio:interface-client", "interface-client", {{"client-connector", "^connector"}}));
    }
    ~CBenchInterfaceEnds()
    {
        CObject::destroy(editor_);
        audio.reset();
        CObject::destroy(instance_);
    }
    CBenchInterfaceEnds(const CBenchInterfaceEnds&) = delete;
    CBenchInterfaceEnds& operator=(const CBenchInterfaceEnds&) = delete;

    std::unique_ptr<CBenchAudioSide> audio;
    CObject* ui = nullptr;
    CAudioInterfaceClient* client = nullptr;

private:
    CObject* instance_ = nullptr;
    CObject* editor_ = nullptr;
};

} // namespace zel::bench
