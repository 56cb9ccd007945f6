/*
 * Adds the audio part to the parameter tests' tree. SetUp puts one global enable parameter under
 * the shared audio object, and buildInstance gives each instance a root of its own with an
 * environment, a parameter collector and a viz collector, created in that order because the later
 * ones name the earlier ones in their attributes.
 */
#include "support/AudioInstance.h"

namespace zel::test {

AudioInstance::AudioInstance() = default;

AudioInstance::~AudioInstance()
{
    CObject::destroy(root);
}

void AudioInstanceTree::SetUp()
{
    ParamTestTree::SetUp();
    registerAudioInstanceClasses();
    CObject* made = nullptr;
    EXPECT_OK(create(audio, "audio:param", "param-enable-viz",
                     {{"element-size", "1"},
                      {"is-storable", "false"},
                      {"is-global", "true"},
                      {"min-values", "0"},
                      {"max-values", "1"},
                      {"def-values", "0"},
                      {"is-single-group", "true"},
                      {"is-single-element", "true"},
                      {"converter", "shared::audio.paramcvt.enum-enable"}},
                     &made));
    enableDef = dynamic_cast<CAudioParamDef*>(made);
    // A failed create and an object of another type both end here as null.
    ASSERT_NE(enableDef, nullptr);
}

void AudioInstanceTree::TearDown()
{
    // Runs while the shared tree still stands; the base class destroys it next.
    shutdownVizExportTable();
    ParamTestTree::TearDown();
}

void AudioInstanceTree::buildInstance(AudioInstance& i, const Attrs& vizAttrs)
{
    i.root = CObject::createPlain();
    i.root->makeRoot(nullptr);
    CObject* object = nullptr;
    EXPECT_OK(create(i.root, "audio:audio-env", "audio-env", {}, &object));
    i.env = dynamic_cast<CAudioEnv*>(object);
    EXPECT_OK(create(i.root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, &object));
    i.params = dynamic_cast<CAudioParamCollector*>(object);
    Attrs attrs = {{"env", "^audio-env"}, {"param-collector", "^param-collector"}};
    // Appended last, so a caller's value for env or param-collector is set after the default one.
    attrs.insert(attrs.end(), vizAttrs.begin(), vizAttrs.end());
    EXPECT_OK(create(i.root, "audio:viz-collector", "viz-collector", attrs, &object));
    i.viz = dynamic_cast<CAudioVizCollector*>(object);
}

std::unique_ptr<AudioInstance> AudioInstanceTree::makeInstance(const Attrs& vizAttrs)
{
    auto made = std::make_unique<AudioInstance>();
    buildInstance(*made, vizAttrs);
    return made;
}

} // namespace zel::test
