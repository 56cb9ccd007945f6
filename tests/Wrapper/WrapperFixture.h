#pragma once
// The plug-in wrapper as the module runs it: the application started once
// per process from the product's definition (as loading the module does),
// then one or two instances built by `init` from the product data. A test
// may change attributes of "shared::project" first; they are restored after
// the test. A client registered on the instance's base connector receives
// what the wrapper broadcasts.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Processes/CAudioProcessPorts.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// Records what the wrapper tells the host and how it cuts blocks.
class CTestWrapper : public CAudioWrapper {
public:
    struct Chunk {
        int32_t frames;
        int32_t position;
        bool began;        // `beginChunk` ran for it
        uint32_t mxcsr;    // the control register while it ran
    };

    void setHostParam(uint32_t index, double normalized) override { hostParams.emplace_back(index, normalized); }
    void onProgramChanged() override { ++programChanges; }
    void beginHostEdit(uint32_t index) override { edits.push_back("begin " + std::to_string(index)); }
    void endHostEdit(uint32_t index) override { edits.push_back("end " + std::to_string(index)); }
    void onLatencyChanged() override
    {
        ++latencyReports;
        CAudioWrapper::onLatencyChanged();
    }
    void onParamChangeEvent(const CEvent& event) override
    {
        applied.push_back(event);
        CAudioWrapper::onParamChangeEvent(event);
    }

    using CAudioWrapper::processSilentFrame;

    std::vector<std::pair<uint32_t, double>> hostParams;
    std::vector<std::string> edits;
    std::vector<CEvent> applied;
    std::vector<Chunk> chunks;
    int32_t programChanges = 0;
    int32_t latencyReports = 0;
    int32_t beginChunks = 0;
    int32_t silentFrames = 0;
    bool recordChunks = false;
    // Per graph run, the blocks of the main process's input channels.
    bool recordInputs = false;
    std::vector<std::vector<std::vector<double>>> inputs;
    std::function<void(CTestWrapper&)> beforeGraph;

protected:
    void beginChunk(bool first, int32_t frames) override
    {
        ++beginChunks;
        pendingBegin_ = true;
        lastMxcsr = CDenormalGuard::currentState();
        CAudioWrapper::beginChunk(first, frames);
    }
    void runChunk(const void* const* inputs, void* const* outputs, int32_t frames, int32_t position) override
    {
        if (recordChunks)
            chunks.push_back({frames, position, pendingBegin_, CDenormalGuard::currentState()});
        pendingBegin_ = false;
        CAudioWrapper::runChunk(inputs, outputs, frames, position);
    }
    void runGraph() override
    {
        if (recordInputs) {
            const CAudioProcessConnection* input = inputConnection();
            std::vector<std::vector<double>> blocks;
            for (int32_t c = 0; c < input->channelCount; ++c) {
                const double* block = input->channels[c].block;
                blocks.emplace_back(block, block + (block != nullptr ? input->blockLength : 0));
            }
            inputs.push_back(std::move(blocks));
        }
        if (beforeGraph)
            beforeGraph(*this);
        CAudioWrapper::runGraph();
    }

public:
    uint32_t lastMxcsr = 0;

private:
    bool pendingBegin_ = false;
};

// The master registry's undo history as "position|title|title...", the
// first title being the history start.
inline std::string undoHistory(CAudioWrapper& w)
{
    CStringArray titles;
    uint32_t position = 0;
    w.getParamRegistry()->getUndo()->getHistory(titles, position);
    std::string text = std::to_string(position);
    for (const CString& title : titles) {
        text += '|';
        text += title.toStdString();
    }
    return text;
}

class WrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CApplication::staticInit(productDefinition());
        // Fixtures elsewhere may have shut the directory down.
        CResourceDirectory::registerDirectory(zelProductResources);
    }

    void TearDown() override
    {
        for (const auto& [connector, client] : clients_)
            connector->unregisterClient(client);
        clients_.clear();
        wrappers_.clear();
        CObject* project = projectObject();
        for (const auto& [name, text] : savedAttrs_)
            EXPECT_OK(project->setAttribute(CString(name.c_str()), CString(text.c_str()), false));
    }

    static CObject* projectObject() { return CObject::getSharedObject()->findObject(CString("project")); }

    // Changes an attribute of "shared::project" for this test.
    void setProjectAttr(const std::string& name, const std::string& text)
    {
        CObject* project = projectObject();
        if (savedAttrs_.find(name) == savedAttrs_.end())
            savedAttrs_[name] = project->getAttrString(CString(name.c_str())).toStdString();
        ASSERT_OK(project->setAttribute(CString(name.c_str()), CString(text.c_str()), false));
    }

    // A wrapper that is destroyed with the test; not initialised.
    CTestWrapper& newWrapper()
    {
        wrappers_.push_back(std::make_unique<CTestWrapper>());
        return *wrappers_.back();
    }

    // An initialised (and, with `start`, started) wrapper; null on failure.
    CTestWrapper* makeInstance(bool start = true)
    {
        CTestWrapper& w = newWrapper();
        CError* e = w.init();
        EXPECT_OK(e);
        if (e != nullptr)
            return nullptr;
        if (start)
            w.start();
        return &w;
    }

    // A client of the instance's base connector that sees every broadcast
    // from now on (a queue without a connector, taken by the test).
    uint32_t listenToBroadcasts(CAudioWrapper& w)
    {
        auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(w.getBaseConnector());
        if (connector == nullptr)
            return 0;
        clients_.emplace_back(connector, connector->registerClient(nullptr));
        return clients_.back().second;
    }

    // The names of the messages queued for the client, taken.
    static std::vector<std::string> takeMessageNames(CAudioWrapper& w, uint32_t client)
    {
        std::vector<std::string> names;
        CBuffer message;
        while (w.getBaseConnector()->takeMessage(client, message))
            names.push_back(decodeMessage(message).name);
        return names;
    }

private:
    std::vector<std::unique_ptr<CTestWrapper>> wrappers_;
    std::map<std::string, std::string> savedAttrs_;
    std::vector<std::pair<CParamInterfaceBaseConnectorUni*, uint32_t>> clients_;
};

} // namespace zel::test
