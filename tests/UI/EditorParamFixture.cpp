/*
 * Builds the world the editor parameter tests run in and turns sent messages into short strings
 * that are easy to compare. SetUp registers the classes, defines the parameters, creates the
 * registry and a client, then loads the UI tree and drains before it looks anything up in that
 * tree. Each parameter passes through define, which creates a definition object from text
 * attributes and attaches its info to the instance's parameter. The recorded client messages are
 * cleared last, so a test starts with an empty list.
 */
#include "support/EditorParamFixture.h"

namespace zel::test {

// Payload fields are read strictly in order, so the leading u32 has to be consumed even though it
// is left out of the result. Messages of other kinds come back as the bare name.
std::string describeSent(const LoggedMessage& m)
{
    PayloadReader p(m);
    if (m.name == basemsg::kCreateUndoData) {
        p.u32();
        return m.name + " " + p.str();
    }
    if (m.name == basemsg::kSubmitUndoData) {
        p.u32();
        // The quotes keep an empty string visible, as '' after the name.
        return m.name + " '" + p.str() + "'";
    }
    if (m.name == basemsg::kChangeParam) {
        // decodeChange starts from the message itself, so nothing is read from p here. Group 2,
        // first element 0, count 3 gives " g2 0+3" after the name.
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

EditorParamTest::EditorParamTest() = default;

EditorParamTest::~EditorParamTest() = default;

void EditorParamTest::SetUp()
{
    Rig::SetUp();
    registerMissingClasses(kEditorParamClasses);
    registerMissingClasses(kRecordingHandlerClasses);
    // The application data outlives a single test, so it is started only when no earlier test in
    // the process has done so.
    if (CAppData::local() == nullptr)
        CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
    // Has to come before the registry and the client, since both are given kGroupNames, one of the
    // parameters defined here.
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
    // A bridge without its description fails here, with the log and the client message names
    // printed, rather than later inside a test.
    for (const char* name :
         {"gain-bridge", "names-bridge", "blob-bridge", "pair-bridge", "wide-bridge", "inverted-bridge"})
        ASSERT_TRUE(bridge(name)->hasDescription())
            << name << "\n"
            << ::testing::PrintToString(log.texts) << ::testing::PrintToString(baseConnector->clientMessageNames());
    baseConnector->clientMessages.clear();
}

// The file's bytes stay in bytes_, so the buffer handed to the loader outlives this call. A file
// that can't be opened reads as empty and is reported by name.
void EditorParamTest::loadEditorTree(const char* file)
{
    std::ifstream in(std::string(ZEL_TEST_TREES) + "/" + file, std::ios::binary);
    const std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes_.emplace_back(text.begin(), text.end());
    ASSERT_FALSE(bytes_.back().empty()) << file;
    ASSERT_OK(CObject::loadCompiledData(ui, CString(file), bytes_.back().data(), bytes_.back().size(), false, false));
}

// A failed creation leaves made null, and the assertion then returns from this function only;
// defineParams carries on with the next parameter.
void EditorParamTest::define(CObject* defs, const char* fullName, const char* name, const Attrs& attrs)
{
    CObject* made = nullptr;
    EXPECT_OK(create(defs, "audio:param", name, attrs, &made));
    auto* def = dynamic_cast<CAudioParamDef*>(made);
    ASSERT_NE(def, nullptr) << name;
    instance->param(fullName)->setDefinition(def->getInfo(), nullptr, {});
}

void EditorParamTest::defineParams()
{
    CObject* defs = addPlain(audio, "ui-test");
    // Eight groups of three elements: commas part the elements, semicolons the groups. The
    // separator goes in front of every group but the first, giving "1,2,3;1,2,3" without a
    // trailing one.
    const std::string gainDefaults = [] {
        std::string groups;
        for (int g = 0; g < 8; ++g) {
            if (g > 0)
                groups += ';';
            groups += "1,2,3";
        }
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
    // Spaces part the components of one element, so "1 2" is a single element of size 2, with one
    // converter for each component.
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
    // The minimum, 10, lies above the maximum, 0, with the default halfway between, so code that
    // assumes min <= max shows up.
    define(defs, kInverted, "inverted",
           {{"element-size", "1"},
            {"converter", "shared::audio.paramcvt.real"},
            {"min-values", "10"},
            {"max-values", "0"},
            {"def-values", "5"},
            {"visual-name", "Inverted"},
            {"is-storable", "true"}});
}

} // namespace zel::test
