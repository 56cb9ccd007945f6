#pragma once
// The editor's parameters over the real audio side, for every editor suite
// that works with parameters (UI parameters and lists, value controls,
// preset and history views).
//
// Audio side (AudioInterfaceRig on AudioInstanceTree): one instance with
// the real interface base and the recording base connector, and these
// parameters, defined under the shared "audio.ui-test":
//   kGain        "Gain", float -3..9 dB (the product's gain converter),
//                eight groups of three elements, defaults 1, 2, 3 dB
//   kGroupNames  single-group string list naming the groups G0 .. G11
//                (beyond the eight groups, so that a name sorts as "G10")
//   kNames       "Names", single-group string list "a", "b", "c"
//   kBlob        "Blob", raw data
//   kPair        "Pair", two float components in 0..100, defaults 1 and 2
//   kWide        "Wide", five float components in 0..100, defaults 1 .. 5
//   kInverted    "Inverted", float whose minimum 10 exceeds its maximum 0
// The plain registry "param-registry" (id "UITS") gathers them all, with the
// interface base as its undo history, for preset and group views.
// Editor side: the real interface client "ui.interface-client" (following
// kGroupNames) on the in-process connector pair, and the compiled fixture
// tree "UIParams.xml" under "ui": a bridge per parameter ("ui.gain-bridge",
// "ui.names-bridge", ...) and the knob "ui.knob" (a recording update
// handler) with the UI parameter "ui.knob.ui-param" on the gain of group 1.
// The parameters are storable, so their changes enter the undo history.
// After set-up every bridge has its description and values, and the
// recorded client messages are cleared.

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Other/BaseMessageNames.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamGroupSource.h"
#include "support/AudioInstance.h"
#include "support/AudioInterfaceRig.h"
#include "support/AudioParamAccess.h"
#include "support/ClassRegistration.h"
#include "support/MessageLog.h"
#include "support/RecordingUpdateHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

inline constexpr char kGain[] = "plugin.eq.gain";
inline constexpr char kGroupNames[] = "plugin.io.group-names";
inline constexpr char kNames[] = "plugin.names";
inline constexpr char kBlob[] = "plugin.blob";
inline constexpr char kPair[] = "plugin.pair";
inline constexpr char kWide[] = "plugin.wide";
inline constexpr char kInverted[] = "plugin.inverted";

// A group source whose index the test sets ("test:group-source").
class CTestGroupSource : public CObject, public CUIParamGroupSource {
public:
    int32_t index = 0;

    int32_t getGroupIndex() override { return index; }
    // The new index, announced as the group selector does.
    CError* select(int32_t group)
    {
        index = group;
        CAttrMap args;
        args.get(kIndexArg).setInt(group);
        return raiseEvent(CString(kGroupChangeEvent), args);
    }

    static CObject* create() { return new CTestGroupSource(); }
};

inline const CCreatorRecord kEditorParamClasses[] = {
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {"test:group-source", &CTestGroupSource::create, &CObject::bindClass},
    {"ui:param-bridge", &CParamBridge::create, &CParamBridge::bindClass},
    {"ui:ui-param", &CUIParam::create, &CUIParam::bindClass},
    {"", nullptr, nullptr},
};

// A "change-param" as the client sent it.
struct SentChange {
    uint32_t listenId = 0;
    uint32_t undoId = 0;
    int32_t group = 0;
    int32_t first = 0;
    int32_t count = 0;
    bool replacing = false;
    std::vector<double> values; // float data only
};

inline SentChange decodeChange(const LoggedMessage& m)
{
    PayloadReader p(m);
    SentChange c;
    c.listenId = p.u32();
    c.undoId = p.u32();
    c.group = p.i32();
    c.first = p.i32();
    c.count = p.i32();
    c.replacing = p.u32() != 0;
    const int32_t size = p.i32();
    const int32_t type = p.i32();
    p.u32(); // single group
    p.u32(); // single element
    if (type == 0)
        for (int32_t i = 0; i < c.count * size; ++i)
            c.values.push_back(p.f64());
    return c;
}

// One line per undo and parameter message: "create-undo-data <title>",
// "submit-undo-data '<title>'", "remove-undo-data", "change-param
// g<group> <first>+<count>", "reset-param g<group> e<element>"; other
// messages by name.
inline std::string describeSent(const LoggedMessage& m)
{
    PayloadReader p(m);
    if (m.name == basemsg::kCreateUndoData) {
        p.u32();
        return m.name + " " + p.str();
    }
    if (m.name == basemsg::kSubmitUndoData) {
        p.u32();
        return m.name + " '" + p.str() + "'";
    }
    if (m.name == basemsg::kChangeParam) {
        const SentChange c = decodeChange(m);
        return m.name + " g" + std::to_string(c.group) + " " + std::to_string(c.first) + "+" + std::to_string(c.count);
    }
    if (m.name == basemsg::kResetParam) {
        p.u32();
        const int32_t group = p.i32();
        const int32_t element = p.i32();
        return m.name + " g" + std::to_string(group) + " e" + std::to_string(element);
    }
    return m.name;
}

class EditorParamTest : public AudioInterfaceRig<AudioInstanceTree> {
protected:
    using Rig = AudioInterfaceRig<AudioInstanceTree>;

    void SetUp() override
    {
        Rig::SetUp();
        registerClassesOnce(kEditorParamClasses);
        registerClassesOnce(kRecordingHandlerClasses);
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        defineParams();
        CObject* made = nullptr;
        ASSERT_OK(create(instance->root, "audio:param-registry", "param-registry",
                         {{"id", "UITS"},
                          {"hierarchy", "plugin"},
                          {"preset-naming", "Test preset"},
                          {"group-names-param", kGroupNames},
                          {"param-undo", "^interface-base"},
                          {"param-collector", "^param-collector"}},
                         &made));
        registry = dynamic_cast<CAudioParamRegistry*>(made);
        ASSERT_NE(registry, nullptr);
        instance->params->activate();
        client = addAudioClient(kGroupNames, "interface-client");
        ASSERT_NE(client, nullptr);
        loadEditorTree("UIParams.xml");
        drain();
        knob = dynamic_cast<CRecordingUpdateHandler*>(ui->findChild(CString("knob")));
        ASSERT_NE(knob, nullptr);
        knobParam = dynamic_cast<CUIParam*>(knob->findChild(CString("ui-param")));
        ASSERT_NE(knobParam, nullptr);
        for (const char* name :
             {"gain-bridge", "names-bridge", "blob-bridge", "pair-bridge", "wide-bridge", "inverted-bridge"})
            ASSERT_TRUE(bridge(name)->hasDescription())
                << name << "\n"
                << ::testing::PrintToString(log.texts) << ::testing::PrintToString(baseConnector->clientMessageNames());
        baseConnector->clientMessages.clear();
    }

    // Loads a compiled tree of the tests under "ui".
    void loadEditorTree(const char* file)
    {
        std::ifstream in(std::string(ZEL_TEST_TREES) + "/" + file, std::ios::binary);
        const std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes_.emplace_back(text.begin(), text.end());
        ASSERT_FALSE(bytes_.back().empty()) << file;
        ASSERT_OK(
            CObject::loadCompiledData(ui, CString(file), bytes_.back().data(), bytes_.back().size(), false, false));
    }

    CParamBridge* bridge(const char* name) { return dynamic_cast<CParamBridge*>(ui->findChild(CString(name))); }

    // A recording owner under "ui" ("test:recording-handler" or
    // "test:recording-view").
    CRecordingUpdateHandler* addHandler(const char* name, const Attrs& attrs = {},
                                        const char* tag = "test:recording-handler")
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, tag, name, attrs, &made));
        return dynamic_cast<CRecordingUpdateHandler*>(made);
    }
    // A UI parameter under `owner`; null when its init failed (the error
    // is the test's to check through `makeUIParam`).
    CUIParam* addUIParam(CObject* owner, const char* name, const Attrs& attrs)
    {
        CUIParam* param = nullptr;
        EXPECT_OK(makeUIParam(owner, name, attrs, param));
        return param;
    }
    CError* makeUIParam(CObject* owner, const char* name, const Attrs& attrs, CUIParam*& out)
    {
        CObject* made = nullptr;
        CError* error = create(owner, "ui:ui-param", name, attrs, &made);
        out = dynamic_cast<CUIParam*>(made);
        return error;
    }

    // What the client sent since the last `clearSent`, one line each
    // (describeSent), and as recorded.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const LoggedMessage& m : baseConnector->clientMessages)
            out.push_back(describeSent(m));
        return out;
    }
    const std::vector<LoggedMessage>& sentMessages() const { return baseConnector->clientMessages; }
    void clearSent() { baseConnector->clientMessages.clear(); }

    CAudioParam* audioParam(const char* name) { return instance->param(name); }
    // Defines the instance's parameter `fullName` by a new definition
    // `name` under `defs`.
    void define(CObject* defs, const char* fullName, const char* name, const Attrs& attrs)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(defs, "audio:param", name, attrs, &made));
        auto* def = dynamic_cast<CAudioParamDef*>(made);
        ASSERT_NE(def, nullptr) << name;
        instance->param(fullName)->setDefinition(def->getInfo(), nullptr, {});
    }

    CAudioParamRegistry* registry = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CRecordingUpdateHandler* knob = nullptr;
    CUIParam* knobParam = nullptr;

private:
    void defineParams()
    {
        CObject* defs = addPlain(audio, "ui-test");
        const std::string gainDefaults = [] {
            std::string groups;
            for (int g = 0; g < 8; ++g)
                groups += (g > 0 ? ";" : "") + std::string("1,2,3");
            return groups;
        }();
        define(defs, kGain, "gain",
               {{"element-size", "1"},
                {"converter", "shared::audio.paramcvt.gain"},
                {"min-values", "-3"},
                {"max-values", "9"},
                {"def-values", gainDefaults.c_str()},
                {"visual-name", "Gain"},
                {"is-storable", "true"}});
        define(defs, kGroupNames, "group-names",
               {{"element-size", "1"},
                {"data-type", "string"},
                {"converter", "shared::audio.paramcvt.text"},
                {"def-values", "G0,G1,G2,G3,G4,G5,G6,G7,G8,G9,G10,G11"},
                {"is-single-group", "true"},
                {"visual-name", "Group names"}});
        define(defs, kNames, "names",
               {{"element-size", "1"},
                {"data-type", "string"},
                {"converter", "shared::audio.paramcvt.text"},
                {"def-values", "a,b,c"},
                {"is-single-group", "true"},
                {"visual-name", "Names"},
                {"is-storable", "true"}});
        define(defs, kBlob, "blob",
               {{"element-size", "1"},
                {"data-type", "raw"},
                {"converter", "shared::audio.paramcvt.text"},
                {"def-values", "x"},
                {"visual-name", "Blob"},
                {"is-storable", "true"}});
        define(defs, kPair, "pair",
               {{"element-size", "2"},
                {"converter", "shared::audio.paramcvt.real"},
                {"converter2", "shared::audio.paramcvt.real"},
                {"min-values", "0 0"},
                {"max-values", "100 100"},
                {"def-values", "1 2"},
                {"visual-name", "Pair"},
                {"is-storable", "true"}});
        define(defs, kWide, "wide",
               {{"element-size", "5"},
                {"converter", "shared::audio.paramcvt.real"},
                {"converter2", "shared::audio.paramcvt.real"},
                {"converter3", "shared::audio.paramcvt.real"},
                {"converter4", "shared::audio.paramcvt.real"},
                {"converter5", "shared::audio.paramcvt.real"},
                {"min-values", "0 0 0 0 0"},
                {"max-values", "100 100 100 100 100"},
                {"def-values", "1 2 3 4 5"},
                {"visual-name", "Wide"},
                {"is-storable", "true"}});
        define(defs, kInverted, "inverted",
               {{"element-size", "1"},
                {"converter", "shared::audio.paramcvt.real"},
                {"min-values", "10"},
                {"max-values", "0"},
                {"def-values", "5"},
                {"visual-name", "Inverted"},
                {"is-storable", "true"}});
    }

    std::vector<std::vector<uint8_t>> bytes_; // the loaded trees, kept while the objects live
};

} // namespace zel::test
