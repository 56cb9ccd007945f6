// The wrapper's side of the audio interface base: it hands itself over as
// the data provider and sends the broadcasts of starting, stopping and
// format changes to every client. The only place that knows the base's
// senders.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Other/CParamInterfaceIds.h"

namespace zel {

void CAudioWrapper::attachDataProvider()
{
    interfaceBase_->setDataProvider(this);
}

void CAudioWrapper::notifyClients(EClientNotice notice)
{
    using interfaceid::kAllClients;
    switch (notice) {
    case EClientNotice::startViz:
        interfaceBase_->sendStartViz(kAllClients);
        break;
    case EClientNotice::stopViz:
        interfaceBase_->sendStopViz(kAllClients);
        break;
    case EClientNotice::clearClient:
        interfaceBase_->sendClearClient();
        break;
    case EClientNotice::sampleRate:
        interfaceBase_->sendSampleRate(kAllClients);
        break;
    case EClientNotice::ioChannelCounts:
        interfaceBase_->sendIOChannelCounts(kAllClients);
        break;
    }
}

CParamInterfaceBaseConnector* CAudioWrapper::getBaseConnector() const
{
    return interfaceBase_ != nullptr ? interfaceBase_->getBaseConnector() : nullptr;
}

} // namespace zel
