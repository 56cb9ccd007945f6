#pragma once
// The audio interface over the in-process connector pair
// (support/AudioInterfaceRig.h) on the visualisation tests' instances
// (VizInstance, so a test can run blocks and publish records), with the
// recording stand-in client of the connector tests beside the real one.

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/VizInstance.h"
#include "InterfaceFixture.h"
#include "Other/AudioInterfacePayloads.h"
#include "support/AudioInterfaceRig.h"
#include "support/FakeInterfaceDataProvider.h"
#include "support/MessageLog.h"
#include "support/RecordingVizProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// Counts the client's update events, by name.
class CUpdateEventCounter : public CObject {
public:
    std::vector<std::string> heard;

    CError* onInternal() { return hear(clientmsg::kUpdateInternalChannelCount); }
    CError* onGroups() { return hear(clientmsg::kUpdateGroupCount); }
    CError* onIO() { return hear(clientmsg::kUpdateIoChannelCounts); }
    CError* onRate() { return hear(clientmsg::kUpdateSampleRate); }

    // Listens to the four events of the client of that full name.
    void follow(const CString& client)
    {
        for (const char* event : {clientmsg::kUpdateInternalChannelCount, clientmsg::kUpdateGroupCount,
                                  clientmsg::kUpdateIoChannelCounts, clientmsg::kUpdateSampleRate})
            listenObject(client, CString(event), CString(event));
    }

    static CObject* create() { return new CUpdateEventCounter(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateInternalChannelCount, onInternal);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateGroupCount, onGroups);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateIoChannelCounts, onIO);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateSampleRate, onRate);
    }

private:
    CError* hear(const char* name)
    {
        heard.push_back(name);
        return nullptr;
    }
};

inline const CCreatorRecord kUpdateCounterClasses[] = {
    {"test:update-event-counter", &CUpdateEventCounter::create, &CUpdateEventCounter::bindClass},
    {"", nullptr, nullptr},
};

// A message cut after `bytes` bytes.
inline CBuffer truncated(const CBuffer& message, uint32_t bytes)
{
    CBuffer out;
    out.assign(message.data(), bytes < message.size() ? bytes : message.size());
    return out;
}

class AudioInterfaceTest : public AudioInterfaceRig<VizTree> {
protected:
    void SetUp() override
    {
        AudioInterfaceRig<VizTree>::SetUp();
        registerMissingClasses(kInterfaceClasses);
        registerMissingClasses(kUpdateCounterClasses);
    }

    // The stand-in, which only records; its client id.
    uint32_t addRecordingClient()
    {
        auto* client = dynamic_cast<CTestInterfaceClient*>(addClientOf("test:interface-client"));
        EXPECT_NE(client, nullptr);
        return client != nullptr ? client->clientId : 0xFFFFFFFFu;
    }

    // The description of a number parameter 0..100 (default 0) whose text is
    // the plain value, defined in the shared tree under "audio".
    const CAudioParamInfo& defineNumber(const char* name) { return defineFloatIn(audio, name, "0"); }
};

} // namespace zel::test
