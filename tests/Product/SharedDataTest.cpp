// The product's audio definition "SharedData.xml" as the build compiles it,
// checked by its properties: every name one object uses for another resolves,
// every parameter and process declares the attributes its class reads, what
// the tree states twice agrees, and the loader builds it. Its content as a
// whole (order, values, texts) is compared with the golden dump
// tests/data/golden/SharedData.dump by ProductTreesTest.cpp; after an
// intended change to the data, regenerate that file with
//
//     cmake --build <build folder> --target update-golden
//
// and review the difference before committing it.

#include "Core/CClassRegistry.h"
#include "Core/CCompiledTree.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "ProductResources.h"

#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// "1.4" -> {1, 4}, ordered as versions are.
std::vector<int> versionNumbers(const std::string& version)
{
    std::vector<int> numbers;
    for (const auto& part : split(version, '.'))
        numbers.push_back(std::atoi(part.c_str()));
    return numbers;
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

// Start-up makes every instance from the template "plugin"; nothing else in
// the tree is a template.
TEST_F(SharedData, PluginIsTheOnlyTemplate)
{
    const Child* plugin = findChild(root(), "plugin");
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->element.isTemplate);
    EXPECT_EQ(plugin->element.classTag, "core:object");
    for (const auto& c : root().children)
        EXPECT_EQ(c.element.isTemplate, &c == plugin) << c.name;
}

// The change log: entries newest first, the newest the version the product
// states; each paragraph one finished text, none twice.
TEST_F(SharedData, ChangeLogListsVersionsNewestFirstWithOneTextPerParagraph)
{
    const std::regex date("[0-3][0-9]-(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)-20[0-9][0-9]");
    std::vector<std::vector<int>> versions;
    std::set<std::string> texts;
    for (const auto& c : root().children) {
        if (c.name != "whatsnew")
            continue;
        const Element& entry = c.element;
        const std::string version = attr(entry, "version");
        EXPECT_EQ(attributeNames(entry), (Strings{"version", "date"})) << version;
        EXPECT_TRUE(std::regex_match(attr(entry, "date"), date)) << version << ": " << attr(entry, "date");
        ASSERT_TRUE(std::regex_match(version, std::regex("[0-9]+(\\.[0-9]+)*"))) << version;
        if (versions.empty()) {
            EXPECT_EQ(version, attr(at("project"), "app-version"));
        }
        versions.push_back(versionNumbers(version));
        EXPECT_FALSE(entry.children.empty()) << version;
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
    EXPECT_FALSE(versions.empty());
    for (size_t i = 1; i < versions.size(); ++i)
        EXPECT_GT(versions[i - 1], versions[i]) << "entry " << i;
}

// Each font style and image set names one file of the product's graphics.
TEST_F(SharedData, FontTableAndImageSetsNameTheirResources)
{
    const std::regex fontFile("\\.\\./\\.\\./\\.\\./Gfx/Fonts/[a-z0-9_-]+\\.fnt");
    const Element& font = at("font");
    EXPECT_TRUE(font.attributes.empty());
    EXPECT_FALSE(font.children.empty());
    for (const Child& family : font.children) {
        EXPECT_EQ(family.tag, "font") << family.name;
        EXPECT_NE(findChild(family.element, "regular"), nullptr) << family.name;
        for (const auto& s : family.element.children) {
            EXPECT_EQ(s.tag, "core:object");
            EXPECT_EQ(attributeNames(s.element), (Strings{"is-font-style", "file"}));
            EXPECT_EQ(attr(s.element, "is-font-style"), "true");
            EXPECT_TRUE(std::regex_match(attr(s.element, "file"), fontFile))
                << family.name << "." << s.name << ": " << attr(s.element, "file");
        }
    }

    const std::regex imageSetFile("\\.\\./\\.\\./\\.\\./Gfx/Imagesets/[a-z0-9_-]+\\.is");
    std::set<std::string> names;
    EXPECT_FALSE(at("is").children.empty());
    for (const auto& c : at("is").children) {
        EXPECT_EQ(c.tag, "imageset") << c.name;
        EXPECT_EQ(attributeNames(c.element), Strings{"file"}) << c.name;
        EXPECT_TRUE(std::regex_match(attr(c.element, "file"), imageSetFile)) << c.name << ": " << attr(c.element, "file");
        EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    }
}

TEST_F(SharedData, ProjectCarriesTheIdentityAndSwitchesTheLibraryReads)
{
    const Element& project = at("project");
    // The switches are booleans, the counts and sizes numbers.
    for (const auto& a : project.attributes)
        if (a.name.rfind("is-", 0) == 0 || a.name.rfind("use-", 0) == 0) {
            EXPECT_TRUE(a.value == "true" || a.value == "false") << a.name << "=" << a.value;
        }
    for (const char* count : {"plugin-intchannel-count", "plugin-group-count", "window-width", "window-height",
                              "release-year", "default-fps"})
        EXPECT_TRUE(std::regex_match(attr(project, count), std::regex("[1-9][0-9]*"))) << count;
    EXPECT_TRUE(std::regex_match(attr(project, "plugin-tail"), std::regex("[0-9]+(\\.[0-9]+)?")));

    // What the tree states twice agrees.
    EXPECT_EQ(attr(project, "app-full-name"), attr(project, "app-vendor") + " " + attr(project, "app-name"));
    EXPECT_EQ(split(attr(project, "plugin-names-aax"), ';')[0], attr(project, "app-name"));
    EXPECT_EQ(attr(project, "window-width") + "," + attr(project, "window-height"),
              attr(at("audio.modMain.main-window-size"), "def-values"));
    EXPECT_EQ(attr(project, "uniform-latencies"), attr(at("audio.modMain.modLatencyUniformer"), "latencies"));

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

// The instance template: application-data records as the stores name them,
// host parameters under distinct names, and preset registries with their
// own ids, the one master registry identified by the plug-in code.
TEST_F(SharedData, InstanceTemplateDeclaresCollectorsRegistriesAndHostParameters)
{
    const Element& plugin = at("plugin");
    const std::regex appData("\\.\\./[^|]+\\|AppData(Global|Local)_([a-z-]+)");
    std::set<std::string> records;
    for (const auto& c : plugin.children)
        if (c.name == "appdata") {
            const std::string file = attr(c.element, "file");
            std::smatch m;
            EXPECT_TRUE(std::regex_match(file, m, appData)) << file;
            if (!m.empty())
                records.insert(m[2]);
        }
    EXPECT_FALSE(records.empty());

    std::set<std::string> hostNames;
    for (const auto& c : at("plugin.ext-param-list").children) {
        const std::string name = attr(c.element, "ext-name");
        EXPECT_EQ(c.tag + " " + c.name, "audio:ext-param ext-param");
        EXPECT_EQ(attr(c.element, "param-collector"), "plugin.param-collector") << name;
        EXPECT_TRUE(std::regex_match(attr(c.element, "element-index"), std::regex("[0-9]+"))) << name;
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(hostNames.insert(name).second) << "twice: " << name;
    }
    EXPECT_FALSE(hostNames.empty());

    std::set<std::string> ids;
    std::string masterId;
    for (const auto& c : plugin.children) {
        if (c.tag != "audio:param-registry")
            continue;
        const Element& r = c.element;
        const std::string id = attr(r, "id");
        EXPECT_EQ(id.size(), 4u) << c.name << ": " << id;
        EXPECT_TRUE(ids.insert(id).second) << "id twice: " << id;
        if (attr(r, "is-master") == "true") {
            EXPECT_EQ(masterId, "") << "a second master registry: " << c.name;
            masterId = id;
        }
        // A registry that keeps its presets in a store lists them; the store
        // is one of the template's records.
        const std::string store = attr(r, "store-name");
        EXPECT_EQ(attr(r, "is-enumerated"), store == "<absent>" ? "<absent>" : "true") << c.name;
        if (store != "<absent>") {
            EXPECT_EQ(records.count(store), 1u) << c.name << ": " << store;
        }
        // The preset name is a parameter of the registry's own hierarchy.
        const std::string presetName = attr(r, "preset-name-param");
        if (presetName != "<absent>") {
            EXPECT_EQ(presetName.rfind(attr(r, "hierarchy") + ".", 0), 0u) << c.name << ": " << presetName;
        }
    }
    EXPECT_GT(ids.size(), 1u);
    EXPECT_EQ(masterId, attr(at("project"), "plugin-code"));
}

// Converters and filter generators by their kind; the items of each filter
// array indexed by position; the half-band allpass coefficients of each
// branch rising strictly inside (0, 1).
TEST_F(SharedData, AudioHoldsConvertersFilterGeneratorsAndSharedProcesses)
{
    EXPECT_FALSE(at("audio.paramcvt").children.empty());
    for (const auto& c : at("audio.paramcvt").children)
        EXPECT_EQ(c.tag.rfind("audio:cvt-", 0), 0u) << c.tag << " " << c.name;
    EXPECT_FALSE(at("audio.flt").children.empty());
    size_t halfBands = 0;
    for (const auto& c : at("audio.flt").children) {
        EXPECT_EQ(c.tag.rfind("audio:fltgen-", 0), 0u) << c.tag << " " << c.name;
        if (c.tag != "audio:fltgen-hbf")
            continue;
        ++halfBands;
        const Strings a = split(attr(c.element, "a"), ',');
        const Strings b = split(attr(c.element, "b"), ',');
        EXPECT_EQ(a.size(), b.size()) << c.name;
        for (const Strings* branch : {&a, &b}) {
            double previous = 0.0;
            for (const auto& text : *branch) {
                const double v = std::strtod(text.c_str(), nullptr);
                EXPECT_TRUE(v > previous && v < 1.0) << c.name << ": " << text;
                previous = v;
            }
        }
    }
    EXPECT_GT(halfBands, 0u);

    size_t arrays = 0;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() != "audio:fltgen-array")
            return;
        ++arrays;
        EXPECT_FALSE(n.element->children.empty()) << n.path;
        for (size_t i = 0; i < n.element->children.size(); ++i) {
            const Child& item = n.element->children[i];
            EXPECT_EQ(item.tag + " " + item.name, "audio:fltgen-array-item item") << n.path;
            EXPECT_EQ(attr(item.element, "index"), std::to_string(i)) << n.path;
        }
    });
    EXPECT_GT(arrays, 1u);
}

// A process switch starts on an alternative it lists, and each alternative
// it lists is one of its children.
TEST_F(SharedData, ProcessSwitchesStartOnAnAlternativeTheyList)
{
    size_t switches = 0;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() != "audio:modProcessSwitch")
            return;
        ++switches;
        std::set<std::string> indices;
        for (const auto& entry : split(attr(*n.element, "process-list"), ';')) {
            const size_t colon = entry.find(":.");
            ASSERT_NE(colon, std::string::npos) << n.path << ": " << entry;
            indices.insert(entry.substr(0, colon));
            EXPECT_NE(n.kid(entry.substr(colon + 2)), nullptr) << n.path << ": " << entry;
        }
        EXPECT_EQ(indices.count(attr(*n.element, "def-index")), 1u) << n.path;
    });
    EXPECT_GT(switches, 1u);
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

// A process or link that a bypass state gates names a state that a process
// around it declares, once; the meters allocate one parameter set in one
// order; shared storages use one of the application-data stores.
TEST_F(SharedData, BypassStatesMetersAndStoragesAgreeAcrossTheProcesses)
{
    size_t gated = 0;
    walk(rootNode(), [&](const Node& n) {
        std::map<std::string, int> declared;
        for (const auto& k : n.kids)
            if (k->tag() == "audio:process-bypass-state") {
                EXPECT_EQ(++declared[attr(*k->element, "id")], 1) << n.path << ": " << attr(*k->element, "id");
            }

        const std::string id = attr(*n.element, "bypass-state-id");
        if (id == "<absent>" || id == "-1" || n.tag() == "audio:process-bypass-state")
            return;
        ++gated;
        bool found = false;
        for (const Node* p = n.parent; p != nullptr && !found; p = p->parent)
            for (const auto& k : p->kids)
                found = found || (k->tag() == "audio:process-bypass-state" && attr(*k->element, "id") == id);
        EXPECT_TRUE(found) << n.path << ": bypass-state-id=" << id;
    });
    EXPECT_GT(gated, 2u);

    std::vector<Strings> meters;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() != "audio:modMeter")
            return;
        Strings allocs;
        for (const auto& c : n.element->children)
            if (c.tag == "audio:param-alloc") {
                EXPECT_EQ(attr(c.element, "index"), std::to_string(allocs.size())) << n.path;
                allocs.push_back(attr(c.element, "param-name"));
            }
        EXPECT_FALSE(allocs.empty()) << n.path;
        if (!meters.empty()) {
            EXPECT_EQ(allocs, meters.front()) << n.path;
        }
        meters.push_back(allocs);
    });
    EXPECT_GT(meters.size(), 1u);

    size_t storages = 0;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() != "audio:param-shared-storage")
            return;
        ++storages;
        const std::string type = attr(*n.element, "storage-type");
        EXPECT_TRUE(type == "global" || type == "group" || type == "local") << n.path << ": " << type;
        EXPECT_FALSE(attr(*n.element, "data-name").empty()) << n.path;
    });
    EXPECT_GT(storages, 0u);
}

// The coloration modules take each of their settings from the parameter of
// the same name in the mode parameters (the tube curve from "verevuro-params",
// saturation from "satfn-params"), and the band switch's tube-curve
// alternative holds the plain alternative's filter again.
TEST_F(SharedData, EqualizerTakesItsColorationSettingsFromTheModeParameters)
{
    const Element& eq = at("audio.modMain.modZDR33");
    size_t remaps = 0;
    for (const auto& c : eq.children)
        if (c.tag == "audio:param-remap" && attr(c.element, "orig") != "<absent>") {
            ++remaps;
            const std::string orig = attr(c.element, "orig");
            const std::string name = orig.substr(orig.rfind('.') + 1);
            EXPECT_EQ(attr(c.element, "new"), orig.rfind("modFilter.", 0) == 0 ? "verevuro-params." + name
                                                                                : "satfn-params." + name);
        }
    EXPECT_GT(remaps, 0u);
    EXPECT_EQ(at("audio.modMain.modZDR33.modFilter.flt1.modFilter"), at("audio.modMain.modZDR33.modFilter.flt0"));
}

// A parameter starts inside its range: each numeric default between the
// minimum and maximum of its element (the last one repeats for the rest).
TEST_F(SharedData, NumericDefaultsLieWithinTheirRange)
{
    const auto numbers = [](const std::string& text, std::vector<double>& out) {
        out.clear();
        for (const auto& part : split(text, ',')) {
            char* end = nullptr;
            out.push_back(std::strtod(part.c_str(), &end));
            if (part.empty() || *end != '\0')
                return false;
        }
        return true;
    };
    size_t checked = 0;
    walk(rootNode(), [&](const Node& n) {
        if (n.tag() != "audio:param")
            return;
        std::vector<double> lo;
        std::vector<double> hi;
        std::vector<double> def;
        if (!numbers(attr(*n.element, "min-values"), lo) || !numbers(attr(*n.element, "max-values"), hi) ||
            !numbers(attr(*n.element, "def-values"), def))
            return; // texts, names and ratios
        ++checked;
        for (size_t i = 0; i < def.size(); ++i)
            EXPECT_TRUE(def[i] >= lo[std::min(i, lo.size() - 1)] && def[i] <= hi[std::min(i, hi.size() - 1)])
                << n.path << ": " << attr(*n.element, "def-values") << " outside " << attr(*n.element, "min-values")
                << " .. " << attr(*n.element, "max-values");
    });
    EXPECT_GT(checked, 100u);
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
    EXPECT_OK(CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true));

    // One object per element, repeated names told apart by "#n".
    ASSERT_EQ(shared->getChildCount(), int32_t(root().children.size()));
    Strings names;
    Strings expectedNames;
    std::map<std::string, int> seen;
    for (int32_t i = 0; i < shared->getChildCount(); ++i) {
        names.push_back(shared->getChild(i)->getName().toStdString());
        const std::string& name = root().children[size_t(i)].name;
        const int repeat = seen[name]++;
        expectedNames.push_back(repeat == 0 ? name : name + "#" + std::to_string(repeat));
    }
    EXPECT_EQ(names, expectedNames);
    EXPECT_NE(shared->findTemplateHolder("plugin"), nullptr);

    // The objects carry the tree's attributes; "false" and "" stay out, so
    // the class defaults hold.
    const auto expectAttributesOf = [&](const std::string& path) {
        const CObject* o = shared->findObject(CString(("shared::" + path).c_str()));
        ASSERT_NE(o, nullptr) << path;
        for (const auto& a : at(path).attributes)
            EXPECT_EQ(objectAttr(o, a.name.c_str()), a.value == "false" || a.value.empty() ? "<absent>" : a.value)
                << path << " " << a.name;
    };
    for (const char* path : {"project", "is.knob2", "audio.modMain.modZDR33.eq-params.gain"})
        expectAttributesOf(path);
    EXPECT_EQ(objectAttr(shared->findObject("shared::whatsnew#4"), "version"),
              attr(root().children[4].element, "version"));
    const CObject* gain = shared->findObject("shared::audio.modMain.modZDR33.eq-params.gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getStage(), CObject::kStageLoaded);

    const auto logged = [&](const std::string& text) {
        return std::any_of(log.texts.begin(), log.texts.end(),
                           [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    // A tag without a registered class makes a plain object and says so; in a
    // process where earlier tests registered the audio classes, it does not.
    const bool processDefRegistered = CClassRegistry::instance().findCreator(CString("audio:process-def")) != nullptr;
    EXPECT_EQ(logged("Creating CObject 'modMain' (tag 'audio:process-def')"), !processDefRegistered);
    EXPECT_TRUE(logged("loadXMLData \"SharedData.xml\" init time:"));

    CObject* plugin = nullptr;
    EXPECT_OK(instance->createChild(&plugin, "plugin", "plugin", true, nullptr, nullptr));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(objectAttr(plugin, "mod-name"), attr(at("plugin"), "mod-name"));
    EXPECT_EQ(objectAttr(plugin, "eq"), attr(at("plugin"), "eq"));
    const CObject* ext = instance->findObject("plugin.ext-param-list");
    ASSERT_NE(ext, nullptr);
    Strings hostNames;
    for (int32_t i = 0; i < ext->getChildCount(); ++i)
        hostNames.push_back(objectAttr(ext->getChild(i), "ext-name"));
    Strings treeHostNames;
    for (const auto& c : at("plugin.ext-param-list").children)
        treeHostNames.push_back(attr(c.element, "ext-name"));
    EXPECT_EQ(hostNames, treeHostNames);
    EXPECT_EQ(objectAttr(instance->findObject("plugin.param-registry"), "id"), attr(at("project"), "plugin-code"));
    // Paths inside the instance resolve against it.
    const CObject* collector = instance->findObject("plugin.param-collector");
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->findObject("^audio-env"), instance->findObject("plugin.audio-env"));
}

} // namespace
