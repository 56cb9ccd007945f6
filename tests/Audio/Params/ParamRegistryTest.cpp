// The parameter registry's set-up: which names a hierarchy prefix claims, the
// "def-name-remap" pairs, an undo path of another class, which registries
// link their parameters (so that edits mark their preset name "User"), and
// the preset-name listener, whose rename of the master's current program
// waits until the instance's last parameter is released.
#include "Audio/RegistryInstance.h"

#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const CAudioParamRegistry* registry)
{
    Pairs out;
    for (const CAudioParamRemapRule* rule : registry->getRemapRules())
        out.emplace_back(rule->from.toStdString(), rule->to.toStdString());
    return out;
}

class ParamRegistry : public RegistryInstance {
protected:
    // An inactive instance of the master alone: nothing is offered yet.
    Instance& bareInstance()
    {
        RegistryInstanceOptions options;
        options.activate = false;
        options.otherRegistries = false;
        return makeInstance(options);
    }
};

TEST_F(ParamRegistry, HierarchyPrefixClaimsOnlyLongerNamesBelowIt)
{
    Instance& in = bareInstance();
    CAudioParamRegistry* loose = registry(in.plugin, "loose", {{"hierarchy", ""}, {"id", "LOOS"}});
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(in.master->getHierarchyPrefix(), CString("plugin.modMain."));
    EXPECT_EQ(loose->getHierarchyPrefix(), CString("."));

    struct Case {
        CAudioParamRegistry* registry;
        const char* name;
        bool claimed;
    };
    const Case cases[] = {
        {in.master, "plugin.modMain.bypass-enable", true},
        {in.master, "plugin.modMain", false},
        {in.master, "plugin.modMain.", false},
        {in.master, "plugin.modMainX.gain", false},
        {in.master, "plugin.modMaiN.gain", false},
        {in.master, "plugin.mod", false},
        {loose, ".x", true},
        {loose, ".", false},
        {loose, "x.y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* p = in.collector->getSharedParam(CString(c.name));
        EXPECT_EQ(c.registry->offerParam(CString(c.name), p), c.claimed);
    }
    CAudioParam* bypass = in.collector->getSharedParam(CString("plugin.modMain.bypass-enable"));
    EXPECT_EQ(in.master->findParam(CString("bypass-enable")), bypass);
    EXPECT_EQ(loose->findParam(CString("x")), in.collector->getSharedParam(CString(".x")));
}

TEST_F(ParamRegistry, RemapPairsAndTheirErrors)
{
    Instance& in = bareInstance();
    struct Case {
        const char* text;
        Pairs pairs;
        const char* error;
    };
    const Case cases[] = {
        {"plugin=audio", {{"plugin", "audio"}}, nullptr},
        {"a=b  c=d", {{"a", "b"}, {"c", "d"}}, nullptr},
        {"a==b", {{"a", "b"}}, nullptr},
        {"x=y a=b=c", {{"x", "y"}}, "Invalid remapping string 'x=y a=b=c' defined."},
        {"x=y q", {{"x", "y"}}, "Invalid remapping string 'x=y q' defined."},
        {"=b", {}, "Invalid remapping string '=b' defined."},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string name = "remap" + std::to_string(index++);
        CObject* made = nullptr;
        CError* error = create(in.plugin, "audio:param-registry", name.c_str(),
                               {{"hierarchy", "plugin.x"}, {"param-collector", "^param-collector"},
                                {"def-name-remap", c.text}},
                               &made);
        if (c.error != nullptr)
            EXPECT_ERROR(error, c.error);
        else
            EXPECT_OK(error);
        EXPECT_EQ(pairsOf(dynamic_cast<CAudioParamRegistry*>(made)), c.pairs);
    }
}

TEST_F(ParamRegistry, AnUndoPathOfAnotherClassGivesNoUndoRecords)
{
    RegistryInstanceOptions options;
    options.activate = false;
    Instance& in = makeInstance(options);
    CObject* made = nullptr;
    ASSERT_OK(create(in.plugin, "audio:param-registry", "io-without-undo",
                     {{"id", "ZLIO"}, {"hierarchy", "plugin.modMain.io-params"}, {"preset-naming", "Routing preset"},
                      {"def-name-remap", "plugin=audio"}, {"param-undo", "^audio-env"},
                      {"param-collector", "^param-collector"}},
                     &made));
    auto* io = dynamic_cast<CAudioParamRegistry*>(made);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->getUndo(), nullptr);
    EXPECT_EQ(in.io->getUndo(), in.undo);
    in.collector->activate();
    in.runChunk();

    // A routing preset applies, and the instance's history stays empty.
    CAudioPresetBankList routing;
    const CBuffer list = readBlock("AppDataGlobal_routing-presets-sys", blockId("alst"));
    CMemoryReader reader(list.data(), list.size());
    ASSERT_OK(routing.read(reader));
    const CAudioPreset& preset = *routing.bank(0)->preset(1);
    const std::vector<std::string> before = in.history();
    EXPECT_OK(activate(io, presetBytes(preset)));
    EXPECT_EQ(in.history(), before);
    CAudioPreset captured;
    io->capturePreset(captured, CAudioParam::kAllGroups);
    // Every value the product declares (the preset also holds keys it does
    // not, which are left out).
    int compared = 0;
    for (const CAudioPresetValues::CEntry entry : preset.values) {
        SCOPED_TRACE(entry.key().toStdString());
        if (const auto value = storedBytes(captured.values, entry.key())) {
            EXPECT_EQ(asString(*value), asString(CBuffer(entry.data(), entry.size())));
            ++compared;
        }
    }
    EXPECT_GE(compared, 4);
}

TEST_F(ParamRegistry, OnlyPlainRegistriesWithAPresetNameLinkTheirParametersOnce)
{
    Instance& in = makeInstance();
    CAudioParam* modeName = in.uicolor->presetNameParam();
    ASSERT_NE(modeName, nullptr);
    EXPECT_EQ(in.text("uicolor-params.mode-name"), "Default");

    // A global parameter of the global-storable colour registry: linked on
    // its first offer, marks the preset name "User".
    CAudioParam* palette = in.param("uicolor-params.palette");
    palette->setPresetNameUser(nullptr, 0, nullptr);
    EXPECT_EQ(in.text("uicolor-params.mode-name"), "User");

    // Offered again: still one link, which one removal undoes.
    modeName->setString(0, 0, CString("Default"), nullptr, nullptr, {});
    EXPECT_TRUE(in.uicolor->offerParam(palette->getName(), palette));
    palette->removeRegistry(in.uicolor);
    palette->setPresetNameUser(nullptr, 0, nullptr);
    EXPECT_EQ(in.text("uicolor-params.mode-name"), "Default");

    // The preset-name parameter itself is never linked.
    modeName->setPresetNameUser(nullptr, 0, nullptr);
    EXPECT_EQ(in.text("uicolor-params.mode-name"), "Default");

    // Master and enumerated registries link nothing.
    in.param("modZDR33.outgain")->setPresetNameUser(nullptr, 0, nullptr);
    EXPECT_EQ(in.text("preset-name"), "Default");
    in.param("modZDR33.verevuro-params.ratio-a")->setPresetNameUser(nullptr, 0, nullptr);
    EXPECT_NE(in.text("modZDR33.verevuro-params.mode-name"), "User");
}

TEST_F(ParamRegistry, AnEditorChangeOfTheMastersPresetNameRenamesTheCurrentProgram)
{
    Instance& in = makeInstance();
    RegistryWatcher watcher(in.master);
    CAudioParam* presetName = in.master->presetNameParam();
    int editor = 0;

    presetName->setString(0, 0, CString("Bright"), &editor, nullptr, {});
    EXPECT_EQ(in.programNames()[0], "v03a:Bright");
    ASSERT_EQ(watcher.sources.size(), 1u);
    EXPECT_EQ(watcher.sources[0], static_cast<const CObject*>(in.master));
    // A rename makes no undo record.
    EXPECT_EQ(in.history(), (std::vector<std::string>{"Undo history start", "@0"}));
}

TEST_F(ParamRegistry, TheNameListenerIgnoresItsRegistryAndOtherGroups)
{
    Instance& in = makeInstance();
    RegistryWatcher watcher(in.master);
    CAudioParam* presetName = in.master->presetNameParam();

    presetName->setString(0, 0, CString("Own"), static_cast<const CObject*>(in.master), nullptr, {});
    presetName->setString(1, 0, CString("Group one"), nullptr, nullptr, {});
    EXPECT_EQ(in.programNames()[0], "v03a:Default");
    EXPECT_TRUE(watcher.sources.empty());
}

TEST_F(ParamRegistry, TheRenameWaitsUntilTheLastSectionCloses)
{
    Instance& in = makeInstance();
    CAudioParam* presetName = in.master->presetNameParam();
    int editor = 0;

    // While a section is open (a preset being applied, or another thread's
    // parameter access) the rename is queued with the collector.
    in.collector->enterHold();
    presetName->setString(0, 0, CString("Later"), &editor, nullptr, {});
    EXPECT_EQ(in.programNames()[0], "v03a:Default");
    in.collector->leaveUpdate(CAudioUpdateKind::hold);
    EXPECT_EQ(in.programNames()[0], "v03a:Later");

    // A rename queued while the registry is busy on this thread runs when it
    // lets go, with the text as it is then.
    in.collector->enterHold();
    presetName->setString(0, 0, CString("First"), &editor, nullptr, {});
    presetName->setString(0, 0, CString("Second"), &editor, nullptr, {});
    in.collector->leaveUpdate(CAudioUpdateKind::hold);
    EXPECT_EQ(in.programNames()[0], "v03a:Second");
}

TEST_F(ParamRegistry, ARegistryThatGoesCancelsItsQueuedRename)
{
    Instance& in = makeInstance();
    int editor = 0;
    in.collector->enterHold();
    in.master->presetNameParam()->setString(0, 0, CString("Gone"), &editor, nullptr, {});
    CObject::destroy(in.master);
    in.master = nullptr;
    // Leaving the section delivers nothing to the destroyed registry (the
    // sanitizers would see it).
    in.collector->leaveUpdate(CAudioUpdateKind::hold);
    EXPECT_EQ(in.collector->updateGate().holdCount(), 0);
}

} // namespace
