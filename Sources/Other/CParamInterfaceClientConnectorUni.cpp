/*
 * Connects an editor-side connector to a base connector by direct calls. Registering in init
 * yields the client id under which the base queues messages; each timer tick goes through onTimer
 * to pollBaseData, which moves the queued messages into the inherited pending path. Sending needs
 * no queue: the base processes the message inside the call. Both directions depend on
 * baseConnector_, which is null before init succeeds and after detaching, and then sends return
 * false and polls do nothing.
 */
#include "Other/CParamInterfaceClientConnectorUni.h"

#include "Core/CBuffer.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamMessageReader.h"

namespace zel {

namespace {

const CString& baseConnectorRootAttr()
{
    static const CString name("BaseConnectorRootPtr");
    return name;
}

} // namespace

CError* CParamInterfaceClientConnectorUni::init()
{
    if (CError* error = CParamInterfaceClientConnector::init())
        return CError::add(error, ZEL_HERE, getFullName());
    // An object without a root searches from itself; an instance root found in the attribute
    // replaces either choice.
    CObject* root = getRoot() != nullptr ? getRoot() : this;
    if (CObject* instanceRoot = static_cast<CObject*>(root->getAttrPtr(baseConnectorRootAttr())))
        root = instanceRoot;
    CParamInterfaceBaseConnectorUni* base = nullptr;
    if (CError* error = root->findObjectChecked(base, getAttrString("base-connector")))
        return CError::add(error, ZEL_HERE, getFullName());
    // This id is what takeMessage and unregisterClient are called with later, and what setClient
    // passes on, so a client must attach after this.
    clientId_ = base->registerClient(this);
    baseConnector_ = base;
    return nullptr;
}

void CParamInterfaceClientConnectorUni::detachFromParent()
{
    if (baseConnector_ != nullptr) {
        baseConnector_->unregisterClient(clientId_);
        baseConnector_ = nullptr;
    }
    CParamInterfaceClientConnector::detachFromParent();
}

bool CParamInterfaceClientConnectorUni::sendClientData(const CBuffer& message)
{
    if (baseConnector_ == nullptr)
        return false;
    const CParamMessageReader reader(message.data(), message.size());
    CError* error = baseConnector_->processClientData(reader);
    const bool handled = error == nullptr;
    CError::release(error); // the sender does not look further
    return handled;
}

CError* CParamInterfaceClientConnectorUni::pollBaseData()
{
    CBuffer message;
    // The pointer is tested again each round because a posted message can run its handler at once,
    // and that handler may detach this connector.
    while (baseConnector_ != nullptr && baseConnector_->takeMessage(clientId_, message))
        postBaseData(message);
    return nullptr;
}

CError* CParamInterfaceClientConnectorUni::attrFps(CAttrValue& value)
{
    const double fps = value.getDouble(0.0);
    if (timer_ != nullptr) {
        if (CError* error = timer_->setAttributeDouble("fps", fps))
            return CError::add(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    // The rate goes in with the creation attributes, so the timer has it from the start. timer_ is
    // set only after creation succeeds, so after a failure the next value tries again.
    CAttrMap attributes;
    attributes.get("fps").setDouble(fps);
    CObject* timer = nullptr;
    if (CError* error = createChild(&timer, getAttrString("timer-tag"), kTimerName, false, &attributes, nullptr))
        return CError::add(error, ZEL_HERE, getFullName());
    timer_ = timer;
    listenObject(timer->getFullName(), kTickEvent, kTimerEvent);
    return nullptr;
}

CError* CParamInterfaceClientConnectorUni::onTimer()
{
    return pollBaseData();
}

} // namespace zel
