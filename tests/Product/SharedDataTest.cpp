// The product's audio definition "SharedData.xml" as the build compiles it:
// the order of its objects, the values the plug-in and the host rely on, and
// the references between its objects (converters, filter generators,
// parameters, processes), which must all lead somewhere.

#include "Core/CCompiledTree.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "ProductResources.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Element = CCompiledTree::Element;
using Child = CCompiledTree::Child;
using Strings = std::vector<std::string>;

const char* const kParamAttributes[] = {
    "element-size", "data-type",    "is-storable", "is-persistent", "converter2",      "converter3", "converter4",
    "state-names",  "visual-name",  "param-registry", "switch-values", "switch-names", "is-global",  "min-values",
    "max-values",   "def-values",   "is-single-group", "is-single-element", "converter",
};

const char* const kProcessAttributes[] = {
    "is-smooth-update", "is-multiband",      "multiband-pt-ports", "multiband-freq-param", "multiband-count-param",
    "multiband-pre",    "multiband-lp",      "multiband-hp",       "is-stacked",           "stack-param",
    "stack-index-shift", "is-channel-stack", "is-terminal-whole",  "is-prototype",         "is-outoforder",
    "bypass-state-id",  "is-comp-input",     "input-combo-mode",
};

bool isProcessTag(const std::string& tag)
{
    return tag == "audio:process-def" || tag.rfind("audio:mod", 0) == 0;
}

// The value of an attribute, or "<absent>".
std::string attr(const Element& e, const std::string& name)
{
    for (const auto& a : e.attributes)
        if (a.name == name)
            return a.value;
    return "<absent>";
}

Strings attributeNames(const Element& e)
{
    Strings names;
    for (const auto& a : e.attributes)
        names.push_back(a.name);
    return names;
}

// "tag name" of each child, in order.
Strings childList(const Element& e)
{
    Strings list;
    for (const auto& c : e.children)
        list.push_back(c.tag + " " + c.name);
    return list;
}

const Child* findChild(const Element& e, const std::string& name)
{
    for (const auto& c : e.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

Strings split(const std::string& text, char sep)
{
    Strings parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The tree with parent links, for walking and for resolving the paths the
// objects use to name each other.
struct Node {
    const Child* child = nullptr; // null on the root
    const Element* element = nullptr;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
    std::string path; // dotted names from the root

    const std::string& tag() const
    {
        static const std::string none;
        return child != nullptr ? child->tag : none;
    }
    Node* kid(const std::string& name) const
    {
        for (const auto& k : kids)
            if (k->child->name == name)
                return k.get();
        return nullptr;
    }
};

std::unique_ptr<Node> buildNodes(const Element& e, const Child* child, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->child = child;
    node->element = &e;
    node->parent = parent;
    if (parent != nullptr)
        node->path = parent->path.empty() ? child->name : parent->path + "." + child->name;
    for (const auto& c : e.children)
        node->kids.push_back(buildNodes(c.element, &c, node.get()));
    return node;
}

template <typename F>
void walk(const Node& node, F&& f)
{
    f(node);
    for (const auto& k : node.kids)
        walk(*k, f);
}

class SharedData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new CCompiledTree;
        std::ifstream in(ZEL_PRODUCT_TREES "/SharedData.xml", std::ios::binary);
        bytes_ = new std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        loadError_ = new std::string;
        if (bytes_->empty()) {
            *loadError_ = "the compiled SharedData.xml is missing or empty";
        } else if (CError* e = tree_->read(bytes_->data(), bytes_->size(), "SharedData.xml")) {
            *loadError_ = CError::getText(e).toStdString();
            CError::release(e);
        }
        root_ = buildNodes(tree_->root, nullptr, nullptr).release();
    }
    static void TearDownTestSuite()
    {
        delete root_;
        delete loadError_;
        delete bytes_;
        delete tree_;
    }
    void SetUp() override { ASSERT_EQ(*loadError_, ""); }

    static const Element& root() { return tree_->root; }
    static const std::vector<uint8_t>& bytes() { return *bytes_; }
    static Node& rootNode() { return *root_; }

    // The element at a dotted path from the root ("audio.modMain"); fails
    // the test when there is none.
    static const Element& at(const std::string& path)
    {
        const Node* n = find(path);
        if (n == nullptr) {
            ADD_FAILURE() << "no object at " << path;
            static const Element empty;
            return empty;
        }
        return *n->element;
    }
    static const Node* find(const std::string& path)
    {
        const Node* n = root_;
        for (const auto& name : split(path, '.'))
            if (n == nullptr || (n = n->kid(name)) == nullptr)
                return nullptr;
        return n;
    }

    // Resolves a path as the objects of this tree use them: "shared::a.b"
    // and "/a.b" from the root; "plugin.x" and "/plugin.x" in an instance,
    // where "plugin" is the template and its "modMain" and "modOutput" are
    // made from the shared ones; "^" steps up from `base` once per caret;
    // anything else is relative to `base`. A process switch also finds names
    // in its alternatives.
    static const Node* resolve(const Node* base, std::string path)
    {
        const Node* n = base;
        if (path.rfind("shared::", 0) == 0) {
            path.erase(0, 8);
            n = root_;
        } else if (path.rfind("/", 0) == 0) {
            path.erase(0, 1);
            n = root_;
        }
        if (path.rfind("plugin.", 0) == 0) {
            path.erase(0, 7);
            n = root_->kid("plugin");
        }
        while (!path.empty() && path[0] == '^') {
            path.erase(0, 1);
            n = n != nullptr ? n->parent : nullptr;
        }
        for (const auto& name : split(path, '.')) {
            if (n == nullptr)
                return nullptr;
            const Node* next = n->kid(name);
            if (next == nullptr && n->tag() == "template" && (name == "modMain" || name == "modOutput"))
                next = root_->kid("audio")->kid(name);
            if (next == nullptr && n->tag() == "audio:modProcessSwitch")
                for (const auto& entry : split(attr(*n->element, "process-list"), ';')) {
                    const size_t dot = entry.find(':');
                    const Node* alt = dot == std::string::npos ? nullptr : n->kid(entry.substr(dot + 2));
                    if (alt != nullptr && (next = alt->kid(name)) != nullptr)
                        break;
                }
            n = next;
        }
        return n;
    }

private:
    static std::vector<uint8_t>* bytes_;
    static CCompiledTree* tree_;
    static std::string* loadError_;
    static Node* root_;
};

std::vector<uint8_t>* SharedData::bytes_ = nullptr;
CCompiledTree* SharedData::tree_ = nullptr;
std::string* SharedData::loadError_ = nullptr;
Node* SharedData::root_ = nullptr;

TEST_F(SharedData, RootHoldsChangeLogFontsImageSetsIdentityTemplateAndAudio)
{
    EXPECT_TRUE(root().attributes.empty());
    EXPECT_EQ(childList(root()),
              (Strings{"core:object whatsnew", "core:object whatsnew", "core:object whatsnew", "core:object whatsnew",
                       "core:object whatsnew", "core:object font", "core:object is", "core:object project",
                       "template plugin", "core:object audio"}));
    const Child* plugin = findChild(root(), "plugin");
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->element.isTemplate);
    EXPECT_EQ(plugin->element.classTag, "core:object");
    for (const auto& c : root().children)
        EXPECT_EQ(c.element.isTemplate, &c == plugin) << c.name;
}

TEST_F(SharedData, ChangeLogListsVersionsNewestFirstWithOneTextPerParagraph)
{
    struct Entry {
        const char* version;
        const char* date;
        size_t paragraphs;
    };
    const Entry expected[] = {{"1.4", "05-oct-2025", 3},
                              {"1.3", "21-sep-2024", 5},
                              {"1.2", "21-apr-2023", 4},
                              {"1.1", "09-nov-2022", 3},
                              {"1.0", "19-sep-2022", 1}};
    std::set<std::string> texts;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Element& entry = root().children[i].element;
        EXPECT_EQ(attributeNames(entry), (Strings{"version", "date"}));
        EXPECT_EQ(attr(entry, "version"), expected[i].version);
        EXPECT_EQ(attr(entry, "date"), expected[i].date);
        ASSERT_EQ(entry.children.size(), expected[i].paragraphs) << expected[i].version;
        for (const auto& p : entry.children) {
            EXPECT_EQ(p.tag + " " + p.name, "core:object p");
            EXPECT_TRUE(p.element.attributes.empty());
            ASSERT_EQ(childList(p.element), Strings{"content content"});
            const Element& content = p.element.children[0].element;
            EXPECT_EQ(attributeNames(content), Strings{"value"});
            const std::string text = attr(content, "value");
            EXPECT_GT(text.size(), 10u);
            EXPECT_EQ(text.back(), '.') << text;
            EXPECT_TRUE(texts.insert(text).second) << "repeated paragraph: " << text;
        }
    }
}

TEST_F(SharedData, FontTableAndImageSetsNameTheirResources)
{
    const std::string F = "../../../Gfx/Fonts/";
    const std::vector<std::pair<std::string, Strings>> fonts = {
        {"base", {"regular=base.fnt", "bold=base_b.fnt", "superscript=small.fnt"}},
        {"micro", {"regular=micro.fnt"}},
        {"micro-sm", {"regular=micro-sm.fnt"}},
        {"micro-sm2", {"regular=micro-sm2.fnt"}},
        {"small", {"regular=small.fnt"}},
        {"compact", {"regular=compact.fnt", "superscript=compact-small.fnt"}},
        {"title", {"regular=title.fnt"}},
    };
    const Element& font = at("font");
    EXPECT_TRUE(font.attributes.empty());
    ASSERT_EQ(font.children.size(), fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        const Child& family = font.children[i];
        EXPECT_EQ(family.tag + " " + family.name, "font " + fonts[i].first);
        Strings styles;
        for (const auto& s : family.element.children) {
            EXPECT_EQ(s.tag, "core:object");
            EXPECT_EQ(attributeNames(s.element), (Strings{"is-font-style", "file"}));
            EXPECT_EQ(attr(s.element, "is-font-style"), "true");
            const std::string file = attr(s.element, "file");
            EXPECT_EQ(file.rfind(F, 0), 0u) << file;
            styles.push_back(s.name + "=" + file.substr(std::min(file.size(), F.size())));
        }
        EXPECT_EQ(styles, fonts[i].second) << family.name;
    }

    const Strings sets = {"button",       "buttonab",     "checkbox",   "colorpicker", "csurface",  "editbox",
                          "frame",        "framedecor",   "framex1",    "framex2",     "framesimple3",
                          "groupcaption", "knoblabels",   "levelmetersimple", "multichange", "popup", "popup2",
                          "scroller",     "shadow",       "shadowhard", "statusbar",   "texture",   "texturealt",
                          "kestrelin"};
    std::map<std::string, std::string> files;
    for (const auto& c : at("is").children) {
        EXPECT_EQ(c.tag, "imageset") << c.name;
        EXPECT_EQ(attributeNames(c.element), Strings{"file"}) << c.name;
        EXPECT_TRUE(files.emplace(c.name, attr(c.element, "file")).second) << "twice: " << c.name;
    }
    EXPECT_EQ(files.size(), sets.size() + 1);
    for (const auto& name : sets)
        EXPECT_EQ(files[name], "../../../Gfx/Imagesets/" + name + ".is");
    EXPECT_EQ(files["knob2"], "../../../Gfx/Imagesets/knob3.is");
}

TEST_F(SharedData, ProjectCarriesTheIdentityAndSwitchesTheLibraryReads)
{
    const Element& project = at("project");
    const std::pair<const char*, const char*> fixed[] = {
        {"app-name", "ZDR-330"},
        {"app-vendor", "Kestrelin"},
        {"app-version", "1.4"},
        {"plugin-code", "v03a"},
        {"plugin-category-vst3", "Fx|EQ"},
        {"plugin-intchannel-count", "8"},
        {"plugin-group-count", "8"},
        {"plugin-tail", "0.4"},
        {"auto-oversampling-rtmode", "1"},
        {"is-viz-always-active", "true"},
        {"is-symmetric-io", "true"},
        {"use-routing", "true"},
        {"use-denorm", "true"},
        {"use-host-bpm", "false"},
        {"use-host-recording", "false"},
        {"use-window-resizing", "false"},
        {"use-sidechain", "false"},
        {"use-mid-side", "false"},
        {"app-name-title", "ZDR-330"},
        {"app-full-name", "Kestrelin ZDR-330"},
        {"app-name-concat", "ZDR330"},
        {"window-width", "542"},
        {"window-height", "208"},
        {"release-year", "2025"},
        {"default-fps", "40"},
        {"uniform-latencies", "768000=584"},
        {"is-minimal-ui", "true"},
        {"app-vendor-code", "Kstr"},
        {"plugin-names-aax", "ZDR-330;ZDR330;DR330;R330;330"},
    };
    for (const auto& [name, value] : fixed)
        EXPECT_EQ(attr(project, name), value) << name;

    // The values that are ours to choose still have to be usable.
    EXPECT_TRUE(std::regex_match(attr(project, "plugin-uuid"),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << attr(project, "plugin-uuid");
    for (const char* url : {"app-vendor-url", "app-product-url"})
        EXPECT_TRUE(std::regex_match(attr(project, url), std::regex("https://[a-z0-9.-]+\\.example/.*"))) << url;
    EXPECT_TRUE(std::regex_match(attr(project, "app-vendor-email"), std::regex("[a-z]+@[a-z0-9.-]+\\.example")));
    for (const char* text : {"app-desc", "app-copyright"})
        EXPECT_NE(attr(project, text).find_first_not_of(' '), std::string::npos) << text;
}

TEST_F(SharedData, InstanceTemplateDeclaresCollectorsRegistriesAndHostParameters)
{
    const Element& plugin = at("plugin");
    EXPECT_EQ(attributeNames(plugin), (Strings{"mod-name", "eq"}));
    EXPECT_EQ(attr(plugin, "mod-name"), "plugin.modMain.modZDR33");
    EXPECT_EQ(attr(plugin, "eq"), "VST*");
    EXPECT_EQ(childList(plugin),
              (Strings{"core:object appdata", "core:object appdata", "core:object appdata", "core:object appdata",
                       "core:object appdata", "audio:audio-env audio-env", "audio:param-collector param-collector",
                       "audio:viz-collector viz-collector", "audio:cctable cctable",
                       "other:param-interface-base-connector-uni interface-base-connector",
                       "audio:interface-base interface-base", "audio:param-registry param-registry-io",
                       "audio:param-registry param-registry", "audio:param-registry param-registry-uicolor",
                       "core:object appdata", "core:object appdata", "audio:param-registry param-registry-verevuro",
                       "audio:param-registry param-registry-satfn", "audio:ext-param-list ext-param-list"}));
    Strings appdata;
    for (const auto& c : plugin.children)
        if (c.name == "appdata")
            appdata.push_back(attr(c.element, "file"));
    EXPECT_EQ(appdata, (Strings{"../routing-presets|AppDataGlobal_routing-presets-sys",
                                "../uicolor-presets|AppDataGlobal_uicolor-presets",
                                "../ui-palette-cache|AppDataLocal_ui-palette-cache",
                                "../uicolor-name|AppDataLocal_uicolor-name",
                                "../uicolor-palette|AppDataLocal_uicolor-palette",
                                "../Sorvik/AppDataLocal_verevuro-presets|AppDataLocal_verevuro-presets",
                                "../Sorvik/AppDataLocal_satfn-presets|AppDataLocal_satfn-presets"}));
    EXPECT_EQ(attr(at("plugin.interface-base"), "undo-count-max"), "32");
    EXPECT_EQ(attr(at("plugin.viz-collector"), "export-slot-param"), "{/^ export-slot-param}");

    // The host sees exactly these six parameters, in this order.
    Strings ext;
    for (const auto& c : at("plugin.ext-param-list").children) {
        EXPECT_EQ(c.tag + " " + c.name, "audio:ext-param ext-param");
        EXPECT_EQ(attr(c.element, "param-collector"), "plugin.param-collector");
        EXPECT_EQ(attr(c.element, "group"), "0");
        ext.push_back(attr(c.element, "ext-name") + "=" + attr(c.element, "param-name") + "[" +
                      attr(c.element, "element-index") + "]");
    }
    EXPECT_EQ(ext, (Strings{"Bypass=plugin.modMain.bypass-enable[0]", "Oversmp=plugin.modMain.oversampling[0]",
                            "Lo=plugin.modMain.modZDR33.eq-params.gain[0]",
                            "Mid=plugin.modMain.modZDR33.eq-params.gain[1]",
                            "Hi=plugin.modMain.modZDR33.eq-params.gain[2]",
                            "OutGain=plugin.modMain.modZDR33.outgain[0]"}));

    struct Registry {
        const char* name;
        const char* id;
        const char* hierarchy;
        const char* naming;
        const char* presetName;
        const char* store;
    };
    const Registry registries[] = {
        {"param-registry-io", "ZLIO", "plugin.modMain.io-params", "Routing preset", "<absent>", "<absent>"},
        {"param-registry", "v03a", "plugin.modMain", "Master preset", "plugin.modMain.preset-name", "<absent>"},
        {"param-registry-uicolor", "ZLUS", "plugin.modMain.uicolor-params", "UI color preset",
         "plugin.modMain.uicolor-params.mode-name", "<absent>"},
        {"param-registry-verevuro", "ZLMT", "plugin.modMain.modZDR33.verevuro-params", "VereVuro mode preset",
         "plugin.modMain.modZDR33.verevuro-params.mode-name", "verevuro-presets"},
        {"param-registry-satfn", "ZLFN", "plugin.modMain.modZDR33.satfn-params", "Fennix mode preset",
         "plugin.modMain.modZDR33.satfn-params.mode-name", "satfn-presets"},
    };
    for (const auto& r : registries) {
        const Element& e = at(std::string("plugin.") + r.name);
        EXPECT_EQ(attr(e, "id"), r.id) << r.name;
        EXPECT_EQ(attr(e, "hierarchy"), r.hierarchy) << r.name;
        EXPECT_EQ(attr(e, "preset-naming"), r.naming) << r.name;
        EXPECT_EQ(attr(e, "preset-name-param"), r.presetName) << r.name;
        EXPECT_EQ(attr(e, "store-name"), r.store) << r.name;
        EXPECT_EQ(attr(e, "is-enumerated"), *r.store == '<' ? "<absent>" : "true") << r.name;
        EXPECT_EQ(attr(e, "group-names-param"), "plugin.modMain.io-params.group-names") << r.name;
        EXPECT_EQ(attr(e, "def-name-remap"), "plugin=audio") << r.name;
        EXPECT_EQ(attr(e, "param-undo"), "^interface-base") << r.name;
        EXPECT_EQ(attr(e, "param-collector"), "^param-collector") << r.name;
    }
    // The master registry's identifier is the plug-in code, and it holds the factory bank.
    EXPECT_EQ(attr(at("plugin.param-registry"), "id"), attr(at("project"), "plugin-code"));
    EXPECT_EQ(attr(at("plugin.param-registry"), "is-master"), "true");
    EXPECT_EQ(attr(at("plugin.param-registry"), "file"), "FactoryROM.cbf");
    EXPECT_EQ(attr(at("plugin.param-registry-uicolor"), "is-global-param-storable"), "true");
}

TEST_F(SharedData, AudioHoldsConvertersFilterGeneratorsAndSharedProcesses)
{
    const Element& audio = at("audio");
    EXPECT_EQ(attributeNames(audio), Strings{"plugin-tag"});
    EXPECT_EQ(attr(audio, "plugin-tag"), "plugin");
    EXPECT_EQ(childList(audio),
              (Strings{"core:object paramcvt", "core:object flt", "core:object fltarray", "audio:param param-enable-viz",
                       "audio:modInterpolator modUpsamplerInterpolator", "audio:modDecimator modDownsamplerDecimator",
                       "audio:modProcessSwitch modUpsamplerFilterSteep",
                       "audio:modProcessSwitch modDownsamplerFilterSteep",
                       "audio:modProcessSwitch modResamplerFilterSoft", "audio:modOutput modOutput",
                       "audio:fltgen-array zdrfilters", "audio:process-def modMain"}));

    // Converters: tag and every setting, in order.
    Strings converters;
    for (const auto& c : at("audio.paramcvt").children) {
        std::string line = c.tag + " " + c.name;
        for (const auto& a : c.element.attributes)
            line += " " + a.name + "=" + a.value;
        converters.push_back(line);
    }
    EXPECT_EQ(converters,
              (Strings{"audio:cvt-gain gain scale-power=1.0 scale-threshold=-1.0 decimals=1 label=dB",
                       "audio:cvt-freq freq scale-power=1.0 scale-threshold=-1.0 label=Hz",
                       "audio:cvt-bw bw label=Oct", "audio:cvt-ratio ratio decimals=2",
                       "audio:cvt-text text is-discrete=true", "audio:cvt-real real decimals=2",
                       "audio:cvt-percent percent label=%", "audio:cvt-time time scale=0.001 label=ms",
                       "audio:cvt-enum enum is-discrete=true",
                       "audio:cvt-enum enum-enable is-discrete=true is-boolean=true state-names=Off;On"}));

    EXPECT_EQ(childList(at("audio.flt")),
              (Strings{"audio:fltgen-bypass bypass", "audio:fltgen-lphp1 hp1", "audio:fltgen-serial hp1b",
                       "audio:fltgen-rbj ls_rbj2", "audio:fltgen-rbj hs_rbj2", "audio:fltgen-magnus peak_magnusB",
                       "audio:fltgen-serial peak_magnusB_fixed", "audio:fltgen-firlp firlp",
                       "audio:fltgen-hbf hbf159t12", "audio:fltgen-hbf hbf151t8"}));
    EXPECT_EQ(attr(at("audio.flt.hp1"), "type"), "1");
    EXPECT_EQ(attr(at("audio.flt.ls_rbj2"), "type"), "7");
    EXPECT_EQ(attr(at("audio.flt.hs_rbj2"), "type"), "8");
    EXPECT_EQ(attr(at("audio.flt.hs_rbj2"), "is-type2"), "true");
    EXPECT_EQ(attr(at("audio.flt.peak_magnusB"), "type"), "1");
    const Element& hp1b = at("audio.flt.hp1b");
    ASSERT_EQ(hp1b.children.size(), 2u);
    for (const auto& item : hp1b.children)
        EXPECT_EQ(item.tag + " " + attr(item.element, "fltgen") + " " + attr(item.element, "adjust"),
                  "audio:fltgen-serial-item ^^hp1 0.6435815012");
    EXPECT_EQ(attr(at("audio.flt.peak_magnusB_fixed.item"), "adjust"), "1.0,1.0,0.924825");

    // The half-band coefficients exactly as stored: the texts, not just their values.
    EXPECT_EQ(attr(at("audio.flt.hbf159t12"), "a"),
              "0.017201989192148732,0.143436416471937580,0.347900769631093840,0.577350269189625730,"
              "0.810517970072601620");
    EXPECT_EQ(attr(at("audio.flt.hbf159t12"), "b"),
              "0.066817741883400714,0.239667767835860080,0.461816363311925440,0.693116558427877340,"
              "0.933859775291256300");
    EXPECT_EQ(attr(at("audio.flt.hbf151t8"), "a"),
              "0.019747343511862459,0.165764431496057320,0.410524501083486150,0.716052980533127600");
    EXPECT_EQ(attr(at("audio.flt.hbf151t8"), "b"),
              "0.076874187035829891,0.279173852149949330,0.555973057893185520,0.897254635373222920");

    // Filter arrays: item index = position, generator named in order.
    const std::pair<const char*, Strings> arrays[] = {
        {"audio.fltarray.firlp", {"firlp"}},
        {"audio.fltarray.hp1", {"bypass", "hp1", "hp1b"}},
        {"audio.fltarray.hbf-oversample", {"hbf159t12", "hbf151t8"}},
        {"audio.zdrfilters", {"bypass", "peak_magnusB_fixed", "ls_rbj2", "hs_rbj2"}},
    };
    for (const auto& [path, gens] : arrays) {
        const Element& array = at(path);
        Strings items;
        for (size_t i = 0; i < array.children.size(); ++i) {
            const Child& item = array.children[i];
            EXPECT_EQ(item.tag + " " + item.name, "audio:fltgen-array-item item");
            EXPECT_EQ(attr(item.element, "index"), std::to_string(i)) << path;
            items.push_back(attr(item.element, "fltgen"));
        }
        Strings expected;
        for (const auto& g : gens)
            expected.push_back("shared::audio.flt." + g);
        EXPECT_EQ(items, expected) << path;
    }
}

TEST_F(SharedData, ResamplerFilterSwitchesChooseHalfBandOrLinearPhaseFilters)
{
    struct Fir {
        const char* name;
        const char* iirIndex;
        const char* latency;
        const char* length;
        const char* freq;
        const char* beta;
    };
    const Fir switches[] = {{"modUpsamplerFilterSteep", "0", "6", "15", "11025", "18"},
                            {"modDownsamplerFilterSteep", "0", "7", "24", "10980", "18"},
                            {"modResamplerFilterSoft", "1", "5", "1.6", "12000", "18.4"}};
    for (const auto& s : switches) {
        const std::string path = std::string("audio.") + s.name;
        const Element& sw = at(path);
        EXPECT_EQ(attr(sw, "def-index"), "0");
        EXPECT_EQ(attr(sw, "def-child-name"), "mod");
        EXPECT_EQ(attr(sw, "process-list"), "0:.flt1;1:.flt2");
        EXPECT_EQ(childList(sw), (Strings{"audio:param-alloc param-alloc", "audio:param-alloc param-alloc",
                                          "audio:param index", "audio:param count", "audio:param-remap param-remap",
                                          "audio:modFilterIIR flt1", "audio:modFilterFIR flt2"}));
        // The instance's linear-phase switch selects the alternative.
        const Element& remap = at(path + ".param-remap");
        EXPECT_EQ(attr(remap, "orig"), "index");
        EXPECT_EQ(attr(remap, "new"), "/plugin.modMain.lp-oversampling-enable");

        const Element& iir = at(path + ".flt1");
        EXPECT_EQ(attr(iir, "gen-array"), "shared::audio.fltarray.hbf-oversample");
        EXPECT_EQ(attr(iir, "xfade-length"), "0.015");
        EXPECT_EQ(attr(at(path + ".flt1.index"), "def-values"), s.iirIndex) << s.name;
        EXPECT_EQ(attr(at(path + ".flt1.index"), "state-names"), "-159/0.083;-151/0.125");

        const Element& fir = at(path + ".flt2");
        EXPECT_EQ(attr(fir, "gen-array"), "shared::audio.fltarray.firlp");
        EXPECT_EQ(attr(fir, "is-smooth-update"), "true");
        EXPECT_EQ(attr(fir, "is-terminal-whole"), "true");
        const std::pair<std::string, std::string> values[] = {
            {"latency", std::string("0-14:") + s.latency}, {"fixsr", "0-1:1"},
            {"length", std::string("0.1-500.0:") + s.length}, {"freq", std::string("20.0-22050.0:") + s.freq},
            {"beta", std::string("1-100:") + s.beta}};
        for (const auto& [name, expected] : values) {
            const Element& p = at(path + ".flt2." + name);
            EXPECT_EQ(attr(p, "min-values") + "-" + attr(p, "max-values") + ":" + attr(p, "def-values"), expected)
                << s.name << "." << name;
        }
    }
}

// The audio classes read parameters and processes by one fixed attribute set
// each; a missing or misspelt attribute would silently fall back to a default.
TEST_F(SharedData, EveryParameterAndProcessDeclaresTheCommonAttributeSet)
{
    size_t params = 0;
    size_t processes = 0;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() == "audio:param") {
            ++params;
            EXPECT_EQ(attributeNames(*n.element), Strings(std::begin(kParamAttributes), std::end(kParamAttributes)))
                << n.path;
            EXPECT_EQ(attr(*n.element, "element-size"), "1") << n.path;
            const std::string type = attr(*n.element, "data-type");
            EXPECT_TRUE(type.empty() || type == "string" || type == "raw") << n.path;
            const std::string cvt = attr(*n.element, "converter");
            EXPECT_EQ(cvt.rfind("shared::audio.paramcvt.", 0), 0u) << n.path << ": " << cvt;
        } else if (isProcessTag(n.tag())) {
            ++processes;
            // The process set, in order, after the element's own settings.
            const Strings names = attributeNames(*n.element);
            const Strings common(std::begin(kProcessAttributes), std::end(kProcessAttributes));
            ASSERT_GE(names.size(), common.size()) << n.path;
            EXPECT_EQ(Strings(names.end() - long(common.size()), names.end()), common) << n.path;
            EXPECT_EQ(attr(*n.element, "stack-index-shift"), "0") << n.path;
            EXPECT_NE(attr(*n.element, "bypass-state-id"), "") << n.path;
        }
    });
    EXPECT_GT(params, 150u);
    EXPECT_GT(processes, 25u);
}

// Every name one object uses for another (converter, generator, parameter,
// process, allocation, link end, remap and filter operands) leads to an
// object of the tree or of an instance made from it, except the few the
// product leaves open on purpose.
TEST_F(SharedData, ReferencesBetweenObjectsResolve)
{
    std::set<std::string> open;
    size_t checked = 0;
    auto check = [&](const Node& base, const Node& owner, const std::string& what, const std::string& ref) {
        ++checked;
        if (resolve(&base, ref) == nullptr)
            open.insert(owner.path + " " + what + "=" + ref);
    };
    walk(rootNode(), [&](const Node& n) {
        const Element& e = *n.element;
        const std::string& tag = n.tag();
        const Node& parent = n.parent != nullptr ? *n.parent : n;
        for (const char* a : {"converter", "gen-array", "fltgen", "env", "param-collector", "viz-collector",
                              "base-connector", "param-undo", "hierarchy", "preset-name-param", "group-names-param",
                              "param-registry", "stack-param", "mod-name"}) {
            const std::string v = attr(e, a);
            if (v != "<absent>" && !v.empty())
                check(n, n, a, v);
        }
        if (tag == "audio:ext-param")
            check(n, n, "param-name", attr(e, "param-name"));
        if (tag == "audio:modProcessSwitch")
            for (const auto& entry : split(attr(e, "process-list"), ';'))
                check(n, n, "process-list", entry.substr(entry.find(':') + 2));
        if (tag == "audio:process-bypass-state" || tag == "audio:param-shared-storage")
            check(parent, n, "param", attr(e, "param"));
        if (tag.rfind("audio:param-filter-", 0) == 0) {
            for (const auto& s : split(attr(e, "src"), ','))
                check(parent, n, "src", s);
            check(parent, n, "dst", attr(e, "dst"));
        }
        if (tag == "audio:process-link")
            for (const char* end : {"src", "dst"}) {
                const std::string v = attr(e, end);
                if (v != "*")
                    check(parent, n, end, v.substr(0, v.find('/')));
            }
        // An allocation names a parameter of its module, or one that a
        // remap of the module takes over from elsewhere.
        if (tag == "audio:param-alloc") {
            const std::string name = attr(e, "param-name");
            bool remapped = false;
            for (const auto& k : parent.kids)
                remapped = remapped || (k->tag() == "audio:param-remap" && attr(*k->element, "orig") == name);
            if (!remapped)
                check(parent, n, "param-name", name);
        }
        if (tag == "audio:param-remap") {
            if (const Node* content = n.kid("content")) {
                for (const auto& stmt : split(attr(*content->element, "value"), ';')) {
                    if (trim(stmt).empty())
                        continue;
                    const size_t eq = stmt.find(" = ");
                    ASSERT_NE(eq, std::string::npos) << n.path << ": " << stmt;
                    check(parent, n, "target", trim(stmt.substr(0, eq)));
                    check(parent, n, "source", trim(stmt.substr(eq + 3)));
                }
            } else {
                const std::string orig = attr(e, "orig");
                bool allocated = false;
                for (const auto& k : parent.kids)
                    allocated = allocated || (k->tag() == "audio:param-alloc" && attr(*k->element, "param-name") == orig);
                if (!allocated)
                    check(parent, n, "orig", orig);
                check(parent, n, "new", attr(e, "new"));
            }
        }
    });
    EXPECT_GT(checked, 400u);
    EXPECT_EQ(open, (std::set<std::string>{
                        // made by the output meters themselves, not declared here
                        "audio.modMain.process-bypass-state-viz param=modMeterOut-enable",
                        "audio.modMain.process-bypass-state-viz param=modMeterIODiff-enable",
                        // bound to its setting although no parameter of that name exists
                        "audio.modMain.param-shared-storage param=force-auto-oversampling",
                        // the band switch hands its values to the alternative that runs
                        "audio.modMain.modZDR33.modFilter.flt1.param-remap source=index",
                        "audio.modMain.modZDR33.modFilter.flt1.param-remap source=freq",
                        "audio.modMain.modZDR33.modFilter.flt1.param-remap source=bw",
                        "audio.modMain.modZDR33.modFilter.flt1.param-remap source=gain",
                    }));
}

TEST_F(SharedData, MainProcessRunsOversamplingMeteringSoloBypassAndLatency)
{
    const Element& main = at("audio.modMain");
    EXPECT_EQ(attr(main, "is-auto-links"), "true");
    EXPECT_EQ(childList(main),
              (Strings{"core:object io-params",
                       "audio:modNode modInputNode",
                       "audio:modNode modPreUpsampler",
                       "audio:param oversampling",
                       "audio:modResampler modUpsampler",
                       "audio:param oversampling-bypass",
                       "audio:param-filter-bypass-os paramFilterBypassOS",
                       "audio:process-bypass-state process-bypass-state",
                       "audio:process-bypass-state process-bypass-state",
                       "audio:modNode modMainPre",
                       "audio:process-def modZDR33",
                       "audio:modResampler modDownsampler",
                       "audio:modNode modPostDownsampler",
                       "audio:process-bypass-state process-bypass-state-viz",
                       "audio:process-bypass-state process-bypass-state-viz",
                       "audio:modMeter modMeterOut",
                       "audio:param-remap param-remap",
                       "audio:param-remap param-remap",
                       "audio:param-remap param-remap",
                       "audio:process-link process-link",
                       "audio:modMeter modMeterIODiff",
                       "audio:process-link process-link",
                       "audio:process-link process-link",
                       "audio:modBypass modGroupSolo",
                       "audio:param group-solo-bypass",
                       "audio:param-filter-bypass-group-solo paramFilterBypassGroupSolo",
                       "audio:process-bypass-state process-bypass-state",
                       "audio:param bypass-enable",
                       "audio:modBypass modBypass",
                       "audio:process-link process-link",
                       "audio:modLatencyUniformer modLatencyUniformer",
                       "audio:param channel-counts",
                       "audio:param instance-name",
                       "audio:param ab-state",
                       "audio:param preset-name",
                       "audio:param host-track-name",
                       "audio:param host-oversampling-mode",
                       "audio:param host-offline",
                       "audio:param host-latency-change",
                       "audio:param meter-rmstime",
                       "audio:param meter-releasetime",
                       "audio:param meter-peaktime",
                       "audio:param groupsel",
                       "audio:param main-window-size",
                       "audio:param lp-oversampling-enable",
                       "audio:process-bypass-state process-bypass-state",
                       "core:object uicolor-params",
                       "audio:param-shared-storage param-shared-storage",
                       "audio:param-shared-storage param-shared-storage",
                       "audio:param-shared-storage param-shared-storage",
                       "audio:param-shared-storage param-shared-storage",
                       "audio:param-shared-storage param-shared-storage"}));

    EXPECT_EQ(attr(at("audio.modMain.modUpsampler"), "bypass-state-id"), "33");
    EXPECT_EQ(attr(at("audio.modMain.modUpsampler"), "is-upsampler"), "true");
    EXPECT_EQ(attr(at("audio.modMain.modDownsampler"), "bypass-state-id"), "33");
    EXPECT_EQ(attr(at("audio.modMain.modDownsampler"), "is-upsampler"), "<absent>");
    EXPECT_EQ(attr(at("audio.modMain.modLatencyUniformer"), "bypass-state-id"), "12");
    EXPECT_EQ(attr(at("audio.modMain.modLatencyUniformer"), "latencies"), "768000=584");
    EXPECT_EQ(attr(at("audio.modMain.modGroupSolo"), "bypass-state-id"), "35");
    EXPECT_EQ(attr(at("audio.modMain.modMeterIODiff"), "is-diff"), "true");
    EXPECT_EQ(attr(at("audio.modMain.modMeterIODiff"), "fps"), "6");

    // Bypass states: id, parameter, inverted; and which links they gate.
    Strings states;
    Strings links;
    for (const auto& c : main.children) {
        if (c.tag == "audio:process-bypass-state")
            states.push_back(attr(c.element, "id") + ":" + attr(c.element, "param") +
                             (attr(c.element, "is-inverted") == "true" ? ":inverted" : ""));
        if (c.tag == "audio:process-link")
            links.push_back(attr(c.element, "src") + ">" + attr(c.element, "dst") + "@" +
                            attr(c.element, "bypass-state-id"));
    }
    EXPECT_EQ(states, (Strings{"33:oversampling-bypass", "34:oversampling-bypass:inverted",
                               "0:modMeterOut-enable:inverted", "1:modMeterIODiff-enable:inverted",
                               "35:group-solo-bypass", "12:lp-oversampling-enable:inverted"}));
    EXPECT_EQ(links, (Strings{"modPostDownsampler>modMeterOut@0", "modPostDownsampler>modMeterIODiff@1",
                              "modPreUpsampler>modMeterIODiff/1@1", "modInputNode>modBypass/1@-1"}));

    // What a fresh instance starts with.
    const std::pair<const char*, const char*> defaults[] = {
        {"oversampling", "1"},
        {"io-params.in-routing", "1,2,0,0,0,0,0,0"},
        {"io-params.out-routing", "1,2,0,0,0,0,0,0"},
        {"io-params.grouping", "0,0,1,1,2,2,3,3"},
        {"io-params.in-channel-names", "L,R,IN3,IN4,IN5,IN6,IN7,IN8,IN9,IN10,IN11,IN12,IN13,IN14,IN15,IN16"},
        {"io-params.group-names", "1,2,3,4,5,6,7,8"},
        {"meter-rmstime", "2"},
        {"meter-releasetime", "750"},
        {"meter-peaktime", "1000"},
        {"main-window-size", "542,208"},
        {"preset-name", "Default"},
        {"modMeterOut.rms-time", "100"},
        {"modMeterIODiff.rms-time", "3000"},
        {"modMeterOut.use-bias", "1"},
        {"modMeterIODiff.use-bias", "0"},
    };
    for (const auto& [path, value] : defaults)
        EXPECT_EQ(attr(at(std::string("audio.modMain.") + path), "def-values"), value) << path;
    EXPECT_EQ(attr(at("audio.modMain.oversampling"), "state-names"), "Auto;1X;2X;4X;8X");
    EXPECT_EQ(attr(at("audio.modMain.modUpsampler.mode"), "state-names"), "Auto;1X;2X;4X;8X");
    EXPECT_EQ(attr(at("audio.modMain.bypass-enable"), "is-persistent"), "true");
    EXPECT_EQ(attr(at("audio.modMain.uicolor-params.palette"), "data-type"), "raw");

    // The meters allocate their eleven parameters in one order.
    for (const char* meter : {"audio.modMain.modMeterOut", "audio.modMain.modMeterIODiff"}) {
        Strings allocs;
        for (const auto& c : at(meter).children)
            if (c.tag == "audio:param-alloc")
                allocs.push_back(attr(c.element, "index") + ":" + attr(c.element, "param-name"));
        EXPECT_EQ(allocs, (Strings{"0:peak-time", "1:rms-time", "2:gain", "3:bias-time", "4:use-bias", "5:release",
                                   "6:peak-gain", "7:rms-time2", "8:release2", "9:use-time2", "10:use-ebu128"}))
            << meter;
    }

    Strings storages;
    walk(*find("audio.modMain"), [&](const Node& n) {
        if (n.tag() == "audio:param-shared-storage")
            storages.push_back(attr(*n.element, "param") + ">" + attr(*n.element, "data-name") + ":" +
                               attr(*n.element, "storage-type"));
    });
    EXPECT_EQ(storages, (Strings{"mode-name>uicolor-name:local", "palette>uicolor-palette:local",
                                 "lp-oversampling-enable>lp-oversampling-enable:local",
                                 "force-auto-oversampling>force-auto-oversampling:local",
                                 "meter-rmstime>integration-time:local", "meter-releasetime>release-time:local",
                                 "meter-peaktime>peak-level-hold-time:local"}));
}

TEST_F(SharedData, EqualizerProcessChainsGainSaturationBandsAndHighPass)
{
    const Element& eq = at("audio.modMain.modZDR33");
    EXPECT_EQ(attr(eq, "is-stacked"), "true");
    Strings order;
    size_t plainRemaps = 0;
    for (const auto& c : eq.children) {
        if (c.tag == "audio:param-remap" && attr(c.element, "orig") != "<absent>") {
            ++plainRemaps;
            continue;
        }
        order.push_back(c.tag + " " + c.name);
    }
    EXPECT_EQ(order, (Strings{"core:object eq-params", "audio:param verevuro", "core:object verevuro-params",
                              "audio:param satfn-mode", "audio:param satfn-drive", "core:object satfn-params",
                              "audio:param outgain", "audio:param ingain",
                              "audio:param-filter-fixedag paramFilterFixedAG", "audio:modGain modPreGain",
                              "audio:process-link process-link", "audio:modSatFN modSatFN",
                              "audio:process-link process-link", "audio:modProcessSwitch modFilter",
                              "audio:process-link process-link", "audio:modSatFN modSatFNOut",
                              "audio:process-link process-link", "audio:process-link process-link",
                              "audio:modFilterIIR modFilterHP1", "audio:process-link process-link",
                              "audio:process-link process-link", "audio:param-remap param-remap"}));
    EXPECT_EQ(plainRemaps, 30u);

    Strings links;
    for (const auto& c : eq.children)
        if (c.tag == "audio:process-link") {
            EXPECT_EQ(attr(c.element, "state-id"), "-1");
            links.push_back(attr(c.element, "src") + ">" + attr(c.element, "dst"));
        }
    EXPECT_EQ(links, (Strings{"*>modPreGain", "modPreGain>modSatFN", "modSatFN>modFilter", "modFilter>modSatFNOut",
                              "modSatFN/1>modSatFNOut/1", "modSatFNOut>modFilterHP1", "modFilterHP1>*"}));

    const Element& ag = at("audio.modMain.modZDR33.paramFilterFixedAG");
    EXPECT_EQ(attr(ag, "src"), "eq-params.gain,outgain");
    EXPECT_EQ(attr(ag, "dst"), "ingain");
    EXPECT_EQ(attr(ag, "coeffs"), "-0.35,-0.35,-0.2");

    // One band switch per band, each a filter or a filter plus tube curve.
    const Element& bands = at("audio.modMain.modZDR33.modFilter");
    EXPECT_EQ(attr(bands, "is-stacked"), "true");
    EXPECT_EQ(attr(bands, "stack-param"), "^eq-params.band-count");
    EXPECT_EQ(attr(bands, "def-index"), "1");
    EXPECT_EQ(attr(bands, "process-list"), "0:.flt0;1:.flt1;9:.flt0");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.modFilter.flt0"), "gen-array"), "/audio.zdrfilters");
    EXPECT_EQ(childList(at("audio.modMain.modZDR33.modFilter.flt1")),
              (Strings{"audio:modFilterIIR modFilter", "audio:modVereVuro modVereVuro",
                       "audio:process-link process-link", "audio:param-remap param-remap"}));
    // The filter inside the tube-curve alternative is the plain alternative again.
    EXPECT_EQ(at("audio.modMain.modZDR33.modFilter.flt1.modFilter"), at("audio.modMain.modZDR33.modFilter.flt0"));
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.modFilter.flt1.param-remap.content"), "value"),
              "modFilter.index = index; modFilter.freq = freq; modFilter.bw = bw; modFilter.gain = gain;");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.param-remap.content"), "value"),
              "modPreGain.gain = ingain; modFilter.index = eq-params.mode; modFilter.freq = eq-params.freq; "
              "modFilter.bw = eq-params.bw; modFilter.gain = eq-params.gain; modSatFN.drive = satfn-drive; "
              "modSatFNOut.drive = satfn-drive;");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.modSatFNOut"), "is-output"), "true");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.modSatFN"), "is-output"), "<absent>");

    // What a fresh instance starts with.
    const std::pair<const char*, const char*> defaults[] = {
        {"eq-params.mode", "2,1,3"},
        {"eq-params.freq", "126,700,4900"},
        {"eq-params.bw", "1.15,2.75,1.15"},
        {"eq-params.gain", "0"},
        {"eq-params.band-count", "3"},
        {"outgain", "0"},
        {"verevuro", "3"},
        {"satfn-mode", "7"},
        {"satfn-drive", "6"},
        {"modFilterHP1.index", "1"},
        {"modFilterHP1.freq", "1.0"},
        {"verevuro-params.ratio-a", "1.05:1"},
        {"satfn-params.curvature", "112201.84375"},
        {"modSatFN.drive", "18"},
        {"modFilter.flt1.modVereVuro.type", "1"},
    };
    for (const auto& [path, value] : defaults)
        EXPECT_EQ(attr(at(std::string("audio.modMain.modZDR33.") + path), "def-values"), value) << path;
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.eq-params.mode"), "state-names"),
              "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.verevuro"), "state-names"), "@verevuro-presets");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.verevuro"), "param-registry"), "plugin.param-registry-verevuro");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.satfn-mode"), "state-names"), "@satfn-presets");
    EXPECT_EQ(attr(at("audio.modMain.modZDR33.satfn-mode"), "param-registry"), "plugin.param-registry-satfn");

    // The modules take every coloration setting from the mode parameters.
    Strings remaps;
    for (const auto& c : eq.children)
        if (c.tag == "audio:param-remap" && attr(c.element, "orig") != "<absent>") {
            const std::string orig = attr(c.element, "orig");
            const std::string name = orig.substr(orig.rfind('.') + 1);
            EXPECT_EQ(attr(c.element, "new"), orig.rfind("modFilter.", 0) == 0 ? "verevuro-params." + name
                                                                                : "satfn-params." + name);
            remaps.push_back(orig);
        }
    const Strings tube = {"ratio-a", "ratio-b", "knee-a", "knee-b", "bias-I", "bias-V", "gain-I", "gain-V",
                          "auto-gain-point", "feed-freq", "feed-freq-inv", "makeup-gain"};
    const Strings sat = {"bias-gain", "bias-gain2", "makeup-gain", "makeup-corr", "curve-gain",
                         "curvature", "shift", "const-bias", "rms-time"};
    Strings expected;
    for (const auto& n : tube)
        expected.push_back("modFilter.modVereVuro." + n);
    for (const char* module : {"modSatFN.", "modSatFNOut."})
        for (const auto& n : sat)
            expected.push_back(module + n);
    EXPECT_EQ(remaps, expected);
}

std::string objectAttr(const CObject* o, const char* name)
{
    if (o == nullptr)
        return "<no object>";
    return o->hasAttr(name) ? const_cast<CObject*>(o)->getAttrString(name).toStdString() : "<absent>";
}

// What start-up and every instance do with the tree: load the built-in
// resource into the shared object, then instantiate the template "plugin"
// under an instance root. Tags whose classes are not registered become plain
// objects, with a log line.
TEST_F(SharedData, LoadsIntoTheSharedObjectAndInstantiatesThePluginTemplate)
{
    // The directory, both roots and the shared object are put back however
    // the test ends.
    struct Roots {
        CObject* previous = CObject::getSharedObject();
        CObject* shared = CObject::createPlain();
        CObject* instance = CObject::createPlain();
        Roots()
        {
            CResourceDirectory::registerDirectory(zelProductResources);
            shared->makeRoot(nullptr);
            CObject::setSharedObject(shared);
            instance->makeRoot(new CNotifyServer());
        }
        ~Roots()
        {
            CObject::destroy(instance);
            CObject::setSharedObject(previous);
            CObject::destroy(shared);
            CResourceDirectory::shutdown();
        }
    } roots;
    CObject* shared = roots.shared;
    CObject* instance = roots.instance;

    const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(std::vector<uint8_t>(blob->data, blob->data + blob->size), bytes());

    test::LogCapture log;
    CError* err = CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true);
    EXPECT_EQ(test::errorLines(err), std::vector<std::string>());
    CError::release(err);

    ASSERT_EQ(shared->getChildCount(), 10);
    Strings names;
    for (int32_t i = 0; i < shared->getChildCount(); ++i)
        names.push_back(shared->getChild(i)->getName().toStdString());
    EXPECT_EQ(names, (Strings{"whatsnew", "whatsnew#1", "whatsnew#2", "whatsnew#3", "whatsnew#4", "font", "is",
                              "project", "plugin", "audio"}));
    EXPECT_NE(shared->findTemplateHolder("plugin"), nullptr);

    EXPECT_EQ(objectAttr(shared->findObject("shared::project"), "plugin-code"), "v03a");
    EXPECT_EQ(objectAttr(shared->findObject("shared::is.knob2"), "file"), "../../../Gfx/Imagesets/knob3.is");
    EXPECT_EQ(objectAttr(shared->findObject("shared::whatsnew#4"), "version"), "1.0");
    // "false" and "" stay out of the objects: the class defaults hold.
    EXPECT_EQ(objectAttr(shared->findObject("shared::project"), "use-host-bpm"), "<absent>");
    EXPECT_EQ(objectAttr(shared->findObject("shared::project"), "bin-name"), "<absent>");
    const CObject* gain = shared->findObject("shared::audio.modMain.modZDR33.eq-params.gain");
    EXPECT_EQ(objectAttr(gain, "min-values"), "-3");
    EXPECT_EQ(objectAttr(gain, "max-values"), "9");
    EXPECT_EQ(objectAttr(gain, "is-global"), "true");
    EXPECT_EQ(objectAttr(gain, "is-single-group"), "<absent>");
    EXPECT_EQ(objectAttr(gain, "data-type"), "<absent>");
    EXPECT_EQ(objectAttr(gain, "converter"), "shared::audio.paramcvt.gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getStage(), 4u);

    const auto logged = [&](const std::string& text) {
        return std::any_of(log.texts.begin(), log.texts.end(),
                           [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Creating CObject 'modMain' (tag 'audio:process-def')"));
    EXPECT_TRUE(logged("loadXMLData \"SharedData.xml\" init time:"));

    CObject* plugin = nullptr;
    err = instance->createChild(&plugin, "plugin", "plugin", true, nullptr, nullptr);
    EXPECT_EQ(test::errorLines(err), std::vector<std::string>());
    CError::release(err);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(objectAttr(plugin, "mod-name"), "plugin.modMain.modZDR33");
    EXPECT_EQ(objectAttr(plugin, "eq"), "VST*");
    const CObject* ext = instance->findObject("plugin.ext-param-list");
    ASSERT_NE(ext, nullptr);
    Strings hostNames;
    for (int32_t i = 0; i < ext->getChildCount(); ++i)
        hostNames.push_back(objectAttr(ext->getChild(i), "ext-name"));
    EXPECT_EQ(hostNames, (Strings{"Bypass", "Oversmp", "Lo", "Mid", "Hi", "OutGain"}));
    EXPECT_EQ(objectAttr(instance->findObject("plugin.param-registry"), "id"), "v03a");
    // Paths inside the instance resolve against it.
    const CObject* collector = instance->findObject("plugin.param-collector");
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->findObject("^audio-env"), instance->findObject("plugin.audio-env"));
}

} // namespace
