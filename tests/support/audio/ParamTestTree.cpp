/*
 * Builds the tree that the parameter tests run against: a shared root, set as the global shared
 * object, with the converters under audio and paramcvt and a plain holder for parameters. Classes
 * are registered before the first child is added, since children are made by their tag. Objects
 * with attributes go through create, which adds them to a parent and runs their stages; plain
 * holders are only added.
 */
#include "support/ParamTestTree.h"

namespace zel::test {

ParamTestTree::ParamTestTree() = default;

ParamTestTree::~ParamTestTree() = default;

void ParamTestTree::SetUp()
{
    registerParamClasses();
    shared = CObject::createPlain();
    shared->makeRoot(nullptr);
    // Converter paths such as shared::audio.paramcvt.real follow the names of the objects built
    // below this root.
    CObject::setSharedObject(shared);
    audio = addPlain(shared, "audio");
    paramcvt = addPlain(audio, "paramcvt");
    // As the product declares them.
    product("audio:cvt-gain", "gain",
            {{"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"decimals", "1"}, {"label", "dB"}});
    product("audio:cvt-freq", "freq", {{"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"label", "Hz"}});
    product("audio:cvt-bw", "bw", {{"label", "Oct"}});
    product("audio:cvt-ratio", "ratio", {{"decimals", "2"}});
    product("audio:cvt-text", "text", {{"is-discrete", "true"}});
    product("audio:cvt-real", "real", {{"decimals", "2"}});
    product("audio:cvt-percent", "percent", {{"label", "%"}});
    product("audio:cvt-time", "time", {{"scale", "0.001"}, {"label", "ms"}});
    product("audio:cvt-enum", "enum", {{"is-discrete", "true"}});
    product("audio:cvt-enum", "enum-enable",
            {{"is-discrete", "true"}, {"is-boolean", "true"}, {"state-names", "Off;On"}});
    params = addPlain(shared, "params");
}

void ParamTestTree::TearDown()
{
    // Cleared before the destroy, so that the global never points at a destroyed root.
    CObject::setSharedObject(nullptr);
    CObject::destroy(shared);
}

CObject* ParamTestTree::addPlain(CObject* parent, const char* name)
{
    CObject* child = nullptr;
    EXPECT_OK(parent->addChild(&child, CString("core:object"), CString(name), false));
    return child;
}

CError* ParamTestTree::create(CObject* parent, const char* tag, const char* name, const Attrs& attrs, CObject** out)
{
    CObject* child = nullptr;
    if (CError* err = parent->addChild(&child, CString(tag), CString(name), false))
        return err;
    // Handed out before the stages run: the caller gets the object even when a stage fails, and
    // out keeps its old value when addChild fails.
    if (out != nullptr)
        *out = child;
    return runStages(child, attrs);
}

CError* ParamTestTree::runStages(CObject* child, const Attrs& attrs)
{
    CAttrMap pending;
    for (const auto& [key, text] : attrs)
        pending.get(key).setText(text);
    child->setPendingAttributes(&pending);
    CError* err = child->init();
    // The map lives only in this call, so the child must not keep its address. Only init runs with
    // the attributes set; postInit and initChilds run without them.
    child->setPendingAttributes(nullptr);
    // The first error wins: once err is set, the remaining stages are skipped.
    err = err ? err : child->postInit();
    err = err ? err : child->initChilds();
    return err;
}

void ParamTestTree::product(const char* tag, const char* name, const Attrs& attrs)
{
    EXPECT_OK(create(paramcvt, tag, name, attrs));
}

CAudioParamConverter* ParamTestTree::converter(const char* name)
{
    return dynamic_cast<CAudioParamConverter*>(paramcvt->findChild(CString(name)));
}

CAudioParamConverter* ParamTestTree::makeConverter(const char* tag, const char* name, const Attrs& attrs)
{
    CObject* made = nullptr;
    CError* err = create(paramcvt, tag, name, attrs, &made);
    // The text has to be read before the release below. The check does not stop the test, so after
    // a failed stage the object is still returned.
    EXPECT_EQ(err, nullptr) << errorText(err);
    CError::release(err);
    return dynamic_cast<CAudioParamConverter*>(made);
}

const CAudioParamInfo& ParamTestTree::defineFloatIn(CObject* parent, const char* name, const char* defValues,
                                                    const Attrs& more)
{
    Attrs attrs = {{"element-size", "1"},
                   {"converter", "shared::audio.paramcvt.real"},
                   {"min-values", "0"},
                   {"max-values", "100"},
                   {"def-values", defValues}};
    // Set after the defaults: a caller's max-values of 10 follows the 100 above.
    attrs.insert(attrs.end(), more.begin(), more.end());
    CObject* made = nullptr;
    EXPECT_OK(create(parent, "audio:param", name, attrs, &made));
    return dynamic_cast<CAudioParamDef*>(made)->getInfo();
}

// Fills a record by hand with one converter and one range for its single element; nothing is added
// to the tree.
std::unique_ptr<CAudioParamInfo> ParamTestTree::record(CAudioParamConverter* c, double min, double max)
{
    auto info = std::make_unique<CAudioParamInfo>();
    info->elementSize = 1;
    info->converters.add(c);
    info->minValues.add(min);
    info->maxValues.add(max);
    return info;
}

} // namespace zel::test
