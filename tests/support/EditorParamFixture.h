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
std::string describeSent(const LoggedMessage& m);

class EditorParamTest : public AudioInterfaceRig<AudioInstanceTree> {
protected:
    using Rig = AudioInterfaceRig<AudioInstanceTree>;

    EditorParamTest();
    ~EditorParamTest() override;

    void SetUp() override;

    // Loads a compiled tree of the tests under "ui".
    void loadEditorTree(const char* file);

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
    void define(CObject* defs, const char* fullName, const char* name, const Attrs& attrs);

    CAudioParamRegistry* registry = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CRecordingUpdateHandler* knob = nullptr;
    CUIParam* knobParam = nullptr;

private:
    void defineParams();

    std::vector<std::vector<uint8_t>> bytes_; // the loaded trees, kept while the objects live
};

} // namespace zel::test
