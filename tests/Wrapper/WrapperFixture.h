#pragma once
// The plug-in wrapper as the module runs it: the application started once
// per process from the product's definition (as loading the module does),
// then one or two instances built by `init` from the product data. A test
// may change attributes of "shared::project" first; they are restored after
// the test. A client registered on the instance's base connector receives
// what the wrapper broadcasts.

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDenormalGuard.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include "support/ClassRegistration.h"
#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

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

public:
    uint32_t lastMxcsr = 0;

private:
    bool pendingBegin_ = false;
};

class WrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CApplication::staticInit(productDefinition());
        // The interface base until the product's tables list it.
        static const CCreatorRecord interfaceBase[] = {
            {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::bindClass},
            {"", nullptr, nullptr},
        };
        if (CClassRegistry::instance().findCreator(CString("audio:interface-base")) == nullptr)
            registerClassesOnce(interfaceBase);
        // Fixtures elsewhere may have shut the directory down.
        CResourceDirectory::registerDirectory(zelProductResources);
    }

    void TearDown() override
    {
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
    // from now on.
    static uint32_t listenToBroadcasts(CAudioWrapper& w)
    {
        auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(w.getBaseConnector());
        return connector != nullptr ? connector->registerClient(nullptr) : 0;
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
};

} // namespace zel::test
