#pragma once
// The automatic channel routing tests' instance and helpers: the routing
// parameters of "plugin.modMain.io-params" read and edited as the editor
// does, the host's labels set as the binding sets them, and an instance with
// a side-chain (the product has none: "use-sidechain" on and the two
// side-chain routing parameters declared in the shared tree for the test).
//
// The product's instance has 8 internal channels.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"

#include "WrapperFixture.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Texts = std::vector<std::string>;
using Numbers = std::vector<int>;

inline CAudioParam* ioParam(CAudioWrapper& w, const std::string& name)
{
    std::string path = "plugin.modMain.io-params.";
    path += name;
    return w.getParamCollector()->getSharedParam(CString(path.c_str()));
}

// The first `count` texts of group 0 (all of them for -1).
inline Texts texts(CAudioWrapper& w, const std::string& name, int count = -1)
{
    CAudioParam* param = ioParam(w, name);
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    if (count < 0)
        count = param->currentValues().elementCount(0);
    Texts out;
    for (int i = 0; i < count; ++i)
        out.push_back(param->getString(0, i).toStdString());
    return out;
}

// Every value of group 0.
inline Numbers numbers(CAudioWrapper& w, const std::string& name)
{
    CAudioParam* param = ioParam(w, name);
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    Numbers out;
    for (int i = 0; i < param->currentValues().elementCount(0); ++i)
        out.push_back(int(param->currentValues().value(0, i, 0)));
    return out;
}

// The user's edits, as the editor makes them.
inline void setNumbers(CAudioWrapper& w, const std::string& name, const Numbers& values)
{
    CAudioParam* param = ioParam(w, name);
    std::vector<double> doubles(values.begin(), values.end());
    CAudioParamChange change;
    change.elementCount = int32_t(doubles.size());
    change.setCount = true;
    change.layout = param->currentValues().layout();
    change.values = doubles.data();
    param->setValues(change, nullptr, {});
}

inline void setText(CAudioWrapper& w, const std::string& name, int element, const std::string& text)
{
    ioParam(w, name)->setString(0, element, CString(text.c_str()), nullptr, nullptr, {});
}

inline CStringArray stringArray(const Texts& texts)
{
    CStringArray out;
    for (const std::string& text : texts)
        out.add(text.c_str());
    return out;
}

// As the binding does when it learns the layout: new labels and the forced
// routing under the wrapper mutex.
inline EAutoRoutingResult routeHost(CAudioWrapper& w, const Texts& mainLabels, const Texts& sideLabels = {},
                             CAudioParamChangeList* changes = nullptr)
{
    std::lock_guard<std::recursive_mutex> hold(w.mutex());
    w.setHostLabels(stringArray(mainLabels), stringArray(sideLabels));
    return w.applyAutoRouting(true, nullptr, changes);
}

// New labels without the forced routing (as before a reset or a preset).
inline void setLabels(CAudioWrapper& w, const Texts& mainLabels, const Texts& sideLabels = {})
{
    w.setHostLabels(stringArray(mainLabels), stringArray(sideLabels));
}

inline void undoLastStep(CAudioWrapper& w)
{
    CAudioParamUndo* undo = w.getParamRegistry()->getUndo();
    CStringArray titles;
    uint32_t position = 0;
    undo->getHistory(titles, position);
    undo->setHistoryPos(int32_t(position) - 1, true);
}

// prefix + "1" up to prefix + `count`.
inline Texts numberedLabels(const char* prefix, int count)
{
    Texts out;
    for (int i = 1; i <= count; ++i)
        out.push_back(std::string(prefix).append(std::to_string(i)));
    return out;
}

inline const Numbers kIdentity = {0, 1, 2, 3, 4, 5, 6, 7};
inline const Numbers kNone = {0, 0, 0, 0, 0, 0, 0, 0};

class AutoRouting : public WrapperTest {
protected:
    void TearDown() override
    {
        WrapperTest::TearDown(); // the instances go first
        for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
            CObject::destroy(*it);
        definitions_.clear();
    }

    // An instance with "use-sidechain" on and the side-chain parameters
    // declared like the other routing parameters (sources: the channels
    // themselves; nothing muted).
    // With `sourcesAsText` the side-chain sources are declared as texts, a
    // kind the routing does not use.
    CTestWrapper* makeSideChainInstance(bool sourcesAsText = false)
    {
        setProjectAttr("use-sidechain", "true");
        declareRoutingParam("sidechain", "15", "0,1,2,3,4,5,6,7", sourcesAsText ? "string" : "");
        declareRoutingParam("sidechain-mute", "1", "0,0,0,0,0,0,0,0", "");
        return makeInstance();
    }

private:
    void declareRoutingParam(const char* name, const char* max, const char* defaults, const char* dataType)
    {
        CObject* io = CObject::getSharedObject()->findObject(CString("audio.modMain.io-params"));
        ASSERT_NE(io, nullptr);
        CObject* param = nullptr;
        ASSERT_OK(io->addChild(&param, CString("audio:param"), CString(name), false));
        definitions_.push_back(param);
        CAttrMap pending;
        const std::pair<const char*, const char*> attrs[] = {
            {"element-size", "1"},
            {"data-type", dataType},
            {"is-storable", "true"},
            {"min-values", "0"},
            {"max-values", max},
            {"def-values", defaults},
            {"is-single-group", "true"},
            {"is-single-element", "false"},
            {"converter", "shared::audio.paramcvt.enum"},
        };
        for (const auto& [key, text] : attrs)
            pending.get(CString(key)).setText(CString(text));
        param->setPendingAttributes(&pending);
        CError* e = param->init();
        param->setPendingAttributes(nullptr);
        e = e != nullptr ? e : param->postInit();
        e = e != nullptr ? e : param->initChilds();
        ASSERT_OK(e);
    }

    std::vector<CObject*> definitions_;
};

} // namespace zel::test
