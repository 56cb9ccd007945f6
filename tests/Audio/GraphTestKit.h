/*
 * Gives a test a loaded definition tree and the means to turn its definitions into running
 * processes. build() makes a process from a definition, feed() and sinkOf() attach a source and a
 * sink, and runBlock() moves one block through them in that order. Parameter values reach the
 * audio side through runChunk(), which build() and setParam() call themselves. The fixture owns
 * whatever these helpers create, and TearDown() cuts the connections before it frees the
 * processes.
 */
#pragma once
// An instance (ParamInstance) for graph tests that loads the compiled fixture
// tree "Graph.xml" under "shared::graphs" with the test processes of
// GraphTestProcesses.h registered, and builds processes from it.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Core/CClassRegistry.h"
#include "GraphTestProcesses.h"
#include "ParamInstance.h"
#include "ProcessTestKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

inline void registerGraphClasses()
{
    // The static's initialiser runs once per program, however many fixtures call this, so the
    // registration is not repeated for later tests.
    static const bool registered = [] {
        registerParamClasses();
        const CCreatorRecord kClasses[] = {
            {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::bindClass},
            {"audio:process-def", &CAudioProcessDef::create, &CObject::bindClass},
            {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::bindClass},
            {"audio:process-link-state", &CAudioProcessLinkStateDef::create, &CObject::bindClass},
            {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::bindClass},
            {"test:add", &TestAddDef::create, &CObject::bindClass},
            {"audio:modNode", &TestNodeDef::create, &CObject::bindClass},
        };
        // A tag registered already (by the product's tables) keeps its class.
        registerMissingClasses(kClasses);
        return true;
    }();
    (void)registered;
}

// An instance with the fixture tree "Graph.xml" loaded under shared::graphs.
class GraphInstance : public ParamInstance {
protected:
    void SetUp() override
    {
        ParamInstance::SetUp();
        registerGraphClasses();
        runLog().clear();
        graphs = addPlain(shared, "graphs");
        std::ifstream in(ZEL_TEST_TREES "/Graph.xml", std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        // A file that cannot be opened reads as no bytes and stops here, before the loader sees
        // it.
        ASSERT_FALSE(bytes.empty());
        ASSERT_OK(CObject::loadCompiledData(graphs, "Graph.xml", bytes.data(), bytes.size(), false, true));
        context.env = env;
        context.collector = collector;
        context.pool0 = &pool;
    }
    void TearDown() override
    {
        // All connections are cut before the first delete, so no process is freed while a
        // neighbour is still linked to it. The base goes last because the context points to its
        // env and collector.
        for (auto& source : sources)
            source->disconnect();
        for (CAudioProcessBase* p : made)
            if (p != nullptr)
                p->disconnect();
        for (CAudioProcessBase*& p : made)
            delete p;
        made.clear();
        ParamInstance::TearDown();
    }

    // Null when the lookup finds nothing or the object is not a process definition.
    const CAudioProcessDefBase* def(const char* name) const
    {
        return dynamic_cast<const CAudioProcessDefBase*>(shared->findObject(CString::concat(CString("graphs."), CString(name))));
    }
    // The process of definition `name` at `path` (kept by the fixture).
    CAudioProcessBase* build(const char* name, const char* path, uint32_t group = 0, uint32_t element = 0)
    {
        // Held through a pointer so that the string keeps its address when later builds grow the
        // vector.
        paths.push_back(std::make_unique<CString>(path));
        // The slot exists before creation starts, so TearDown() finds what createProcess() stored
        // there. After a failure it may still be null, which the check there allows for.
        made.push_back(nullptr);
        EXPECT_OK(def(name)->createProcess(made.back(), *paths.back(), &context, group, element, &pool, {}));
        runChunk(); // the defaults the definitions gave reach the audio side
        return made.back();
    }
    // A source of stereo group 0 feeding `process` at port 0.
    TestSource& feed(CAudioProcessBase* process, std::vector<CAudioProcessBase::CFormatEntry> channels = {{0, 0, 0}, {1, 0, 0}})
    {
        sources.push_back(std::make_unique<TestSource>(pool, std::move(channels)));
        sources.back()->connectOutput(process, 0, 0);
        return *sources.back();
    }
    TestSink& sinkOf(CAudioProcessBase* process)
    {
        sinks.push_back(std::make_unique<TestSink>(pool));
        process->connectOutput(sinks.back().get(), 0, 0);
        return *sinks.back();
    }
    // One block through source, process and sink.
    void runBlock(CAudioProcessBase* process)
    {
        // Sources deliver before the process gathers, and sinks read after it has delivered. All
        // sources and sinks of the fixture run, but just the one process given.
        for (auto& source : sources)
            source->process();
        process->process();
        for (auto& sink : sinks)
            sink->process();
    }
    void setParam(const char* name, double value, int32_t group = 0)
    {
        CAudioParam* p = collector->getSharedParam(CString(name));
        p->setValue(group, value, nullptr, nullptr);
        runChunk();
    }

    CObject* graphs = nullptr;
    // Declared before the sources and sinks, so it is destroyed after them; they are built on a
    // reference to it.
    CAudioBufferPool pool;
    CAudioProcessContext context;
    std::vector<std::unique_ptr<CString>> paths;
    std::vector<std::unique_ptr<TestSource>> sources;
    std::vector<std::unique_ptr<TestSink>> sinks;
    std::vector<CAudioProcessBase*> made;
};

} // namespace zel::test
