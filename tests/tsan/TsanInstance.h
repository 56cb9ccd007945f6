#pragma once
// What the ThreadSanitizer programs share: an instance root "plugin" holding
// "audio-env" and "param-collector" as the instance template makes them, and
// float description records filled by hand (no converters, no shared tree).

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"

#include <vector>

namespace zel::tsan {

// A float of one component in [minimum, maximum] whose groups default to the
// given element lists (group 0 first).
inline void fillFloatInfo(CAudioParamInfo& info, const char* name, double minimum, double maximum,
                          const std::vector<std::vector<double>>& groups)
{
    info.elementSize = 1;
    info.fullName = name;
    info.minValues.add(minimum);
    info.maxValues.add(maximum);
    CAudioParamChange change;
    change.setCount = true;
    for (size_t g = 0; g < groups.size(); ++g) {
        change.group = g == 0 ? CAudioParamChange::kEveryGroup : int32_t(g);
        change.elementCount = int32_t(groups[g].size());
        change.values = groups[g].data();
        info.getDefaultValues().applyChange(change);
    }
}

// A child of `parent` made by tag, its attributes applied before init.
inline CObject* makeChild(CObject* parent, const char* tag, const char* name, CAttrMap& attributes)
{
    CObject* made = nullptr;
    CError::logAndRelease(parent->createChild(&made, CString(tag), CString(name), false, nullptr, &attributes));
    return made;
}

// The instance root with its environment and collector; `classes` are
// registered besides them (ended by a record without a create function).
inline CObject* makeInstance(CAudioEnv*& env, CAudioParamCollector*& collector, const CCreatorRecord* classes = nullptr)
{
    static const CCreatorRecord kClasses[] = {
        {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
        {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
    if (classes != nullptr)
        CError::logAndRelease(CClassRegistry::instance().registerCreators(classes));
    CObject* plugin = CObject::createPlain();
    plugin->makeRoot(nullptr);
    CAttrMap noAttributes;
    CAttrMap envRef;
    envRef.get("env").setText("^audio-env");
    env = dynamic_cast<CAudioEnv*>(makeChild(plugin, "audio:audio-env", "audio-env", noAttributes));
    collector = dynamic_cast<CAudioParamCollector*>(makeChild(plugin, "audio:param-collector", "param-collector", envRef));
    return plugin;
}

} // namespace zel::tsan
