// The visualisation collector against the product's shared tree: listening to
// a meter's slot sets the parameter that the main process's visualisation
// bypass state names, bound to the product's "audio.param-enable-viz".
//
// The process graph that reads the bypass states comes later; until then
// this checks the names on both sides: every visualisation bypass state of
// the main process names a meter of that process followed by "-enable", and
// the collector sets exactly that parameter below "plugin.modMain".

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Core/CObject.h"

#include "ProductSharedTree.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace zel;

namespace {

class VizEnable : public test::ProductSharedTree {
protected:
    void TearDown() override
    {
        CObject::destroy(root);
        ProductSharedTree::TearDown();
    }

    // "plugin" with the environment and the two collectors, made by the
    // product's creator tables.
    void makeInstance()
    {
        root = CObject::createPlain();
        root->makeRoot(nullptr);
        ASSERT_OK(root->addChild(&plugin, CString("core:object"), CString("plugin"), false));
        env = make<CAudioEnv>("audio:audio-env", "audio-env", {});
        params = make<CAudioParamCollector>("audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        viz = make<CAudioVizCollector>("audio:viz-collector", "viz-collector",
                                       {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
    }

    template<typename T>
    T* make(const char* tag, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CObject* child = nullptr;
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        EXPECT_OK(plugin->createChild(&child, CString(tag), CString(name), false, &pending, nullptr));
        return dynamic_cast<T*>(child);
    }

    void runBlock()
    {
        CAudioVizCollector::CListenList* listens = nullptr;
        {
            std::lock_guard<CSpinLock> hold(env->lock());
            env->beginVizChunkLocked(512);
            listens = viz->takePendingListensLocked();
        }
        viz->collect(listens, false);
        CAudioVizCollector::freeListenList(listens);
    }

    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;
};

TEST_F(VizEnable, AMetersListenSetsTheParameterItsBypassStateReads)
{
    ASSERT_OK(load());
    CObject* modMain = shared->findObject(CString("audio.modMain"));
    ASSERT_NE(modMain, nullptr);
    std::vector<std::string> stateParams;
    for (int32_t i = 0; i < modMain->getChildCount(); ++i) {
        CObject* child = modMain->getChild(i);
        // "process-bypass-state-viz", made unique in the name index
        if (child->getTag() == "audio:process-bypass-state" &&
            child->getName().startsWith(CString("process-bypass-state-viz")))
            stateParams.push_back(child->getAttrString(CString("param")).toStdString());
    }
    ASSERT_EQ(stateParams.size(), 2u);

    makeInstance();
    ASSERT_NE(viz, nullptr);
    EXPECT_FALSE(viz->hasJoinedExportTable()); // the product names no export slot parameter
    const CAudioParamDef* enableDef = definition(CString("audio.param-enable-viz"));
    ASSERT_NE(enableDef, nullptr);

    for (const std::string& stateParam : stateParams) {
        SCOPED_TRACE(stateParam);
        const std::string suffix = "-enable";
        ASSERT_TRUE(stateParam.ends_with(suffix));
        const std::string meter = stateParam.substr(0, stateParam.size() - suffix.size());
        CObject* meterDef = modMain->findChild(CString(meter.c_str()));
        ASSERT_NE(meterDef, nullptr);
        EXPECT_EQ(meterDef->getTag(), "audio:modMeter");

        // The meter publishes under its process's full name in the instance.
        const std::string slotName = "plugin.modMain." + meter;
        viz->queueSlotListen(viz->acquireSlot(CString(slotName.c_str())));
        runBlock();
        CAudioParam* read = params->getSharedParam(CString(("plugin.modMain." + stateParam).c_str()));
        EXPECT_EQ(read->getDefinition(), &enableDef->getInfo());
        EXPECT_EQ(read->currentValues().value(0, 0, 0), 1.0);
    }
}

} // namespace
