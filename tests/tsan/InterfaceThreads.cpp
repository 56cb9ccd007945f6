// The parameter interface under ThreadSanitizer: the audio thread changes
// two parameters as host automation does (each change reaches the interface
// base's listeners on that thread, which serialise "update-param" and queue
// it for the client) and runs chunks, while the main thread runs client
// messages (listens and unlistens, changes inside undo groups, history
// moves) and drains the client's queue. At the end every message taken is
// one the base sends, and the base holds no listener and no open group.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Audio/Params/CAudioParam.h"
#include "Core/CBuffer.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"
#include "TsanInstance.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace zel;

namespace {

constexpr int kAutomation = 20000;
constexpr int kRounds = 400;

const char* const kNames[] = {"plugin.a", "plugin.b"};

bool send(CParamInterfaceClientConnectorUni* client, CParamMessageWriter& message)
{
    CBuffer bytes;
    message.finish(bytes);
    return client->sendClientData(bytes);
}

// The name of a queued message, as the client's drain reads it.
std::string nameOf(const CBuffer& message)
{
    uint32_t n = 0;
    if (message.size() < 4)
        return std::string();
    std::memcpy(&n, message.data(), 4);
    if (n > message.size() - 4)
        return std::string();
    return std::string(reinterpret_cast<const char*>(message.data()) + 4, n);
}

struct DrainCounts {
    int messages = 0;
    int unknown = 0;
};

void drain(CParamInterfaceBaseConnectorUni* base, uint32_t client, DrainCounts& counts)
{
    CBuffer message;
    while (base->takeMessage(client, message)) {
        ++counts.messages;
        const std::string name = nameOf(message);
        if (name != clientmsg::kUpdateParam && name != clientmsg::kUpdateParamInfo &&
            name != clientmsg::kUpdateUndoHistory)
            ++counts.unknown;
    }
}

// One round of the editor: listen to both parameters, change one inside an
// undo group, submit, undo, and unlisten.
void editorRound(CParamInterfaceClientConnectorUni* client, int round)
{
    const uint32_t first = uint32_t(2 * round + 1);
    for (uint32_t k = 0; k < 2; ++k) {
        CParamMessageWriter listen(basemsg::kListenParam);
        listen.string(CString(kNames[k])).u32(first + k);
        send(client, listen);
    }
    const uint32_t undo = uint32_t(round + 1);
    CParamMessageWriter create(basemsg::kCreateUndoData);
    create.u32(undo).string(CString("Edit")).u32(0).u32(0xFFFFFFFFu);
    send(client, create);
    const double value = double(round % 10) / 10.0;
    CAudioParamChange change;
    change.group = round % 3;
    change.elementCount = 1;
    change.layout = {1, ParamDataType::kFloat, false, false};
    change.values = &value;
    CParamMessageWriter edit(basemsg::kChangeParam);
    edit.u32(first).u32(undo).change(change);
    send(client, edit);
    CParamMessageWriter submit(basemsg::kSubmitUndoData);
    submit.u32(undo).string(CString());
    send(client, submit);
    if (round % 4 == 0) {
        CParamMessageWriter back(basemsg::kSetUndoHistoryPos);
        back.u32(0);
        send(client, back);
    }
    for (uint32_t k = 0; k < 2; ++k) {
        CParamMessageWriter unlisten(basemsg::kUnlistenParam);
        unlisten.u32(first + k);
        send(client, unlisten);
    }
}

} // namespace

int main()
{
    static const CCreatorRecord kClasses[] = {
        {CParamInterfaceBaseConnectorUni::kTag, &CParamInterfaceBaseConnectorUni::create,
         &CParamInterfaceBaseConnectorUni::bindClass},
        {CParamInterfaceClientConnectorUni::kTag, &CParamInterfaceClientConnectorUni::create,
         &CParamInterfaceClientConnectorUni::bindClass},
        {"tsan:param-interface-base", [] { return static_cast<CObject*>(new CParamInterfaceBase()); },
         &CParamInterfaceBase::bindClass},
        {"", nullptr, nullptr},
    };
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CObject* plugin = tsan::makeInstance(env, collector, kClasses);

    CAttrMap none;
    auto* baseConnector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        tsan::makeChild(plugin, CParamInterfaceBaseConnectorUni::kTag, "interface-base-connector", none));
    CAttrMap baseAttrs;
    baseAttrs.get("base-connector").setText("^interface-base-connector");
    baseAttrs.get("param-collector").setText("^param-collector");
    auto* base = dynamic_cast<CParamInterfaceBase*>(
        tsan::makeChild(plugin, "tsan:param-interface-base", "interface-base", baseAttrs));
    CAttrMap clientAttrs;
    clientAttrs.get("base-connector").setText("interface-base-connector"); // from the root
    auto* client = dynamic_cast<CParamInterfaceClientConnectorUni*>(
        tsan::makeChild(plugin, CParamInterfaceClientConnectorUni::kTag, "interface-client-connector", clientAttrs));
    if (baseConnector == nullptr || base == nullptr || client == nullptr) {
        std::printf("FAIL: the interface objects were not made\n");
        return 1;
    }

    CAudioParamInfo infos[2];
    CAudioParam* params[2];
    for (int k = 0; k < 2; ++k) {
        tsan::fillFloatInfo(infos[k], kNames[k], 0.0, 1.0, {{0.0}, {0.0}, {0.0}});
        params[k] = collector->getSharedParam(CString(kNames[k]));
        params[k]->setDefinition(infos[k], nullptr, {});
    }

    std::atomic<bool> editorDone{false};
    std::thread audio([&] {
        for (int i = 0; i < kAutomation || !editorDone.load(); ++i) {
            params[i % 2]->setValue(i % 3, double(i % 100) / 100.0, nullptr, nullptr);
            if (i % 16 == 0) {
                if (CAudioParamChangeList* taken = collector->takeChanges()) {
                    collector->applyChanges(*taken);
                    CAudioParamCollector::freeChangeList(taken);
                }
            }
        }
    });
    DrainCounts counts;
    for (int round = 0; round < kRounds; ++round) {
        editorRound(client, round);
        drain(baseConnector, client->getClientId(), counts);
    }
    editorDone.store(true);
    audio.join();
    drain(baseConnector, client->getClientId(), counts);

    bool ok = true;
    if (counts.messages == 0 || counts.unknown != 0) {
        std::printf("FAIL: %d messages taken, %d of them not the base's\n", counts.messages, counts.unknown);
        ok = false;
    }
    if (base->paramListenerCount() != 0 || base->openUndoCount() != 0) {
        std::printf("FAIL: %u listeners and %u open groups left\n", base->paramListenerCount(),
                    base->openUndoCount());
        ok = false;
    }
    std::printf("%s: %d messages drained over %d editor rounds\n", ok ? "OK" : "FAIL", counts.messages, kRounds);
    CObject::destroy(plugin);
    return ok ? 0 : 1;
}
