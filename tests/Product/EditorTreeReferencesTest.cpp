// Every reference of the product's editor tree resolves: the "{...}" groups
// with a path, the object paths of bridges, parameters, group selectors and
// clients, the colours, image sets, ranges and fonts, the template tags and
// the windows' status paths. The loaded tree is walked where the objects
// exist; the template bodies, built only on demand, are walked in the
// compiled tree (EditorTreeReferences.h says how).
#include "EditorTreeReferences.h"

#include "Audio/Params/CAudioParamRegistry.h"
#include "Core/CClassRegistry.h"
#include "Core/CSharedAttribute.h"
#include "Graphics/CImageSet.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParamGroupSource.h"
#include "UI/Params/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Views/CViewColors.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

using namespace zel;
using namespace zel::test;

namespace {

TEST_F(EditorTreeTest, EveryReferenceGroupWithAPathResolves)
{
    References refs(uiRoot());
    std::vector<std::string> faults;
    int groups = 0;
    walk(rootNode(), [&](const CTreeNode& node) {
        if (&node == &rootNode())
            return;
        for (const CCompiledTree::Attribute& a : node.element->attributes)
            if (a.value.find('{') != std::string::npos) {
                ++groups;
                refs.checkGroups(node, a.name, a.value, faults);
            }
    });
    EXPECT_GT(groups, 40) << "the tree refers to its settings, style and identity";
    expectNoFaults(faults,
                   {{"ui.palette.", "{*/^ tone2} names an attribute the object does not have",
                     "a derived colour follows its parent's second tone, which only a stored palette sets"}});
}

// Attributes that name an object of a class, from the object that holds
// them; some name objects of the instance (from its root), and a bridge's
// parameter is one the instance describes.
TEST_F(EditorTreeTest, ObjectPathsNameObjectsOfTheExpectedClass)
{
    using Check = std::function<bool(CObject*)>;
    const struct {
        const char* attr;
        const char* tag; // only on elements of this tag ("" any)
        bool onInstance;
        const char* expected;
        Check isClass;
    } checks[] = {
        {"bridge", "", false, "a parameter bridge", &CObject::isOfClass<CParamBridge>},
        {"group-selector", "", false, "a group source", &CObject::isOfClass<CUIParamGroupSource>},
        {"interface-client", "", false, "an interface client", &CObject::isOfClass<CAudioInterfaceClient>},
        {"client-connector", "", false, "a client connector", &CObject::isOfClass<CParamInterfaceClientConnectorUni>},
        {"value-list", "", false, "a value list", &CObject::isOfClass<CValueList>},
        {"color-list", "", false, "a value list", &CObject::isOfClass<CValueList>},
        {"shared-attribute", "", false, "a setting", &CObject::isOfClass<CSharedAttribute>},
        {"base-connector", "", true, "a base connector", &CObject::isOfClass<CParamInterfaceBaseConnectorUni>},
        {"param-registry", "", true, "a parameter registry", &CObject::isOfClass<CAudioParamRegistry>},
    };
    References refs(uiRoot());
    std::vector<std::string> faults;
    int named = 0;
    walk(rootNode(), [&](const CTreeNode& node) {
        // A bridge's parameter lives in the instance's collector, not in its
        // tree: the audio side's description of it is the proof.
        if (auto* bridge = dynamic_cast<CParamBridge*>(node.object); bridge != nullptr && !bridge->hasDescription())
            faults.push_back(node.where() + " param=\"" + bridge->getAttrString(CString("param")).toStdString() +
                             "\" names no parameter of the instance");
        for (const auto& c : checks) {
            if (*c.tag != '\0' && node.tag != c.tag)
                continue;
            const std::optional<std::string> path = refs.value(node, c.attr);
            if (!path || path->empty())
                continue;
            ++named;
            // a number is a fixed group, no object
            bool isNumber = false;
            CString::fromUtf8(*path).toInt(0, &isNumber);
            if (std::string(c.attr) == "group-selector" && isNumber)
                continue;
            CPathTarget target = c.onInstance ? CPathTarget{instanceRoot()->findObject(CString::fromUtf8(*path))}
                                          : refs.resolve(node, *path);
            if (target.callerDependent)
                continue;
            // inside a template body the class of an element is its tag
            const bool ok = target.object != nullptr ? c.isClass(target.object) : target.node != nullptr;
            if (!ok)
                faults.push_back(node.where() + " " + c.attr + "=\"" + *path + "\" names " +
                                 (target.found() ? "an object of another class" : "nothing") + ", not " +
                                 c.expected);
        }
    });
    EXPECT_GT(named, 31 + 3 + 3) << "the bridges' client, the controllers' selector and client at least";
    expectNoFaults(faults);
}

// Every element names a registered class (an unknown tag makes a plain
// object and a log line) or a run-time template of the tree that builds a
// registered class; an element of a template's tag in the loaded tree is
// of the template's class and holds the template's children before its own.
TEST_F(EditorTreeTest, EveryElementNamesARegisteredClassOrATemplate)
{
    std::map<std::string, const CTreeNode*> templates;
    for (const auto& child : rootNode().children)
        if (child->element->isTemplate)
            templates[child->name] = child.get();
    auto registered = [](const std::string& tag) {
        return CClassRegistry::instance().findCreator(CString::fromUtf8(tag)) != nullptr;
    };
    std::vector<std::string> faults;
    int built = 0;
    walk(rootNode(), [&](const CTreeNode& node) {
        if (&node == &rootNode() || registered(node.tag))
            return;
        const auto found = templates.find(node.tag);
        if (found == templates.end() || !registered(found->second->tag)) {
            faults.push_back(node.where() + " is of no registered class");
            return;
        }
        if (node.object == nullptr)
            return; // inside a template body
        ++built;
        const CTreeNode& templ = *found->second;
        if (node.object->getTag().toStdString() != templ.tag)
            faults.push_back(node.where() + " is not of its template's class " + templ.tag);
        const std::vector<std::string> names = childNames(node.object);
        for (size_t i = 0; i < templ.children.size(); ++i)
            if (i >= names.size() || names[i] != templ.children[i]->name)
                faults.push_back(node.where() + " lacks its template's child " + templ.children[i]->name);
    });
    EXPECT_GT(built, 0) << "the main window's hints switch at least";
    expectNoFaults(faults, {{"whatsnew", "<content> is of no registered class",
                             "a line of the change log is plain data, read by the change list"}});
}

// A view command's targets are paths from its view (the command's parent);
// the holder of its event parameters a path from the command.
TEST_F(EditorTreeTest, ViewCommandsNameTheirTargets)
{
    References refs(uiRoot());
    std::vector<std::string> faults;
    int commands = 0;
    walk(rootNode(), [&](const CTreeNode& node) {
        if (node.tag != "ui:view-command" || node.parent == nullptr || node.element->isTemplate)
            return;
        ++commands;
        auto check = [&](const CTreeNode& from, const char* attr, const std::string& path, bool isState) {
            const CPathTarget target = refs.resolve(from, path);
            if (target.callerDependent)
                return;
            if (!target.found())
                faults.push_back(node.where() + " " + attr + "=\"" + path + "\" names nothing");
            else if (isState && target.object != nullptr && dynamic_cast<CViewBaseState*>(target.object) == nullptr)
                faults.push_back(node.where() + " " + attr + "=\"" + path + "\" names no view with states");
        };
        if (const std::optional<std::string> targets = refs.value(node, "run-event-target"); targets) {
            std::istringstream words(*targets);
            for (std::string path; words >> path;)
                check(*node.parent, "run-event-target", path, false);
        }
        for (const char* attr : {"state-target", "set-attr-target", "toggle-attr-target"})
            if (const std::optional<std::string> path = refs.value(node, attr); path && !path->empty())
                check(*node.parent, attr, *path, std::string(attr) == "state-target");
        if (const std::optional<std::string> path = refs.value(node, "run-event-params"); path && !path->empty())
            check(node, "run-event-params", *path, false);
    });
    EXPECT_GT(commands, 10) << "the buttons of the main window at least";
    expectNoFaults(faults);
}

// The colour attributes of the views, the "[IMG=...]" pictures of any text,
// the image sets with their ranges and the fonts.
TEST_F(EditorTreeTest, ColoursImageSetsRangesAndFontsAreBuiltIn)
{
    auto* palette = dynamic_cast<CDynamicPalette*>(find("ui.palette"));
    ASSERT_NE(palette, nullptr);
    References refs(uiRoot());
    auto isColour = [palette](std::string name) {
        if (!name.empty() && name[0] == '/')
            name = name.substr(1);
        const CString n = CString::fromUtf8(name);
        return palette->findRegisteredColor(n) != nullptr || palette->getColorsByHoverName().lookup(n) != nullptr;
    };
    auto imageSet = [](const std::string& path, CObject* from) -> const CImageSet* {
        CObject* start = from != nullptr ? from : CObject::getSharedObject();
        auto* object = dynamic_cast<CImageSetObject*>(start->findObject(CString::fromUtf8(path)));
        return object != nullptr ? object->getImageSet() : nullptr;
    };
    // Names that are colours by themselves, and names a view adds to its
    // colour prefix (its "color", else "Panel") unless they start with "/".
    const char* const absoluteAttrs[] = {"color", "button-color", "second-layer-color", "disabled-color",
                                         "panel-color", "panel-gradient-color"};
    const char* const relativeAttrs[] = {"text-color", "text-color1", "text-color2", "shadow-color",
                                         "paragraph-hover-color", "paragraph-select-color",
                                         "paragraph-select-text-color"};
    std::map<std::string, const CTreeNode*> templates;
    walk(rootNode(), [&](const CTreeNode& node) {
        if (node.element->isTemplate)
            templates.emplace(node.name, &node);
    });
    std::vector<std::string> faults;
    int colours = 0, pictures = 0, sets = 0, fonts = 0;
    auto checkColour = [&](const CTreeNode& node, const std::string& attr, const std::string& name) {
        ++colours;
        if (name != CViewColors::kRawColorName && !isColour(name))
            faults.push_back(node.where() + " " + attr + ": \"" + name + "\" is no dynamic colour");
    };
    walk(rootNode(), [&](const CTreeNode& node) {
        if (&node == &rootNode() || node.tag == "ui:dynamic-color")
            return;
        // colours: a view of the loaded tree by the names its colour record
        // resolves, an element of a template body by what it writes
        auto* view = dynamic_cast<CView*>(node.object);
        if (view != nullptr && view->getColors() != nullptr) {
            const CViewColors& record = *view->getColors();
            // A raw slot (a knob's pointer ramp) takes no prefix.
            auto full = [&record](const CString& name) {
                if (name == CString(CViewColors::kRawColorName))
                    return name.toStdString();
                return !name.isEmpty() && name.at(0) == '/' ? name.substring(1).toStdString()
                                                            : CString::concat(record.getColorPrefix(), name).toStdString();
            };
            for (const CString& name : record.getColorNames())
                checkColour(node, "colour", full(name));
            for (const CString& name : record.getSlotColorNames())
                if (!name.isEmpty())
                    checkColour(node, "slot colour", full(name));
            if (!record.getDisabledColorName().isEmpty())
                checkColour(node, "disabled-color", record.getDisabledColorName().toStdString());
        } else {
            const std::string prefix = refs.value(node, "color").value_or(CViewColors::kDefaultPrefix);
            for (const char* attr : absoluteAttrs)
                if (const std::optional<std::string> name = refs.value(node, attr); name && !name->empty())
                    checkColour(node, attr, (*name)[0] == '/' ? name->substr(1) : *name);
            for (const char* attr : relativeAttrs)
                if (const std::optional<std::string> name = refs.value(node, attr); name && !name->empty())
                    checkColour(node, attr, (*name)[0] == '/' ? name->substr(1) : prefix + *name);
        }
        // A view state's colours: those of its view while the state holds.
        // Its colour names take the prefix of the view (its "color", else
        // "Panel", as written where the view is); a colour state is added to
        // that colour ("Button_Active").
        if (node.tag == "ui:view-state" && node.parent != nullptr) {
            const CTreeNode& owner = *node.parent;
            const std::string prefix = refs.value(owner, "color").value_or(CViewColors::kDefaultPrefix);
            std::istringstream named(refs.value(node, "state-attrs").value_or(""));
            for (std::string attr; named >> attr;) {
                const std::optional<std::string> name = refs.value(node, attr);
                if (!name || name->empty())
                    continue;
                if (attr == "color-state")
                    checkColour(node, attr, prefix + "_" + *name);
                else if (attr.size() >= 6 && attr.compare(attr.size() - 6, 6, "-color") == 0)
                    checkColour(node, attr, (*name)[0] == '/' ? name->substr(1) : prefix + *name);
            }
        }
        // pictures in texts: [IMG=set#image] or [IMG=set#image:colour]
        for (const CCompiledTree::Attribute& a : node.element->attributes) {
            for (size_t at = a.value.find("[IMG="); at != std::string::npos; at = a.value.find("[IMG=", at + 1)) {
                const size_t end = a.value.find(']', at);
                const std::string body = a.value.substr(at + 5, end == std::string::npos ? 0 : end - at - 5);
                const size_t hash = body.find('#');
                const size_t colon = body.find(':', hash == std::string::npos ? 0 : hash);
                const std::string set = body.substr(0, hash);
                const std::string image = hash == std::string::npos ? "" : body.substr(hash + 1, colon - hash - 1);
                ++pictures;
                const CImageSet* found = imageSet(set, nullptr);
                if (found == nullptr)
                    faults.push_back(node.where() + " " + a.name + ": [IMG=" + body + "] names no built-in image set");
                else if (found->ranges().lookup(CString::fromUtf8(image)) == nullptr)
                    faults.push_back(node.where() + " " + a.name + ": [IMG=" + body + "] names no range of the set");
                if (colon != std::string::npos && !isColour(body.substr(colon + 1)))
                    faults.push_back(node.where() + " " + a.name + ": [IMG=" + body + "] names no dynamic colour");
            }
        }
        // image sets and the ranges of the nearest one
        for (const char* attr : {"image-set", "button-image-set"}) {
            const std::optional<std::string> path = refs.value(node, attr);
            if (!path || path->empty())
                continue;
            ++sets;
            if (imageSet(*path, node.object) == nullptr)
                faults.push_back(node.where() + " " + attr + "=\"" + *path + "\" is no built-in image set");
        }
        if (const std::optional<std::string> range = refs.value(node, "image-set-range"); range && !range->empty())
            for (const CTreeNode* n = &node; n != nullptr; n = n->parent) {
                // An element of a template body that writes no set of its
                // own takes the one of its tag's template (a button's).
                const CTreeNode* holder = n;
                if (n->object == nullptr && n->raw("image-set") == nullptr)
                    if (const auto t = templates.find(n->tag); t != templates.end() && t->second->raw("image-set"))
                        holder = t->second;
                const std::optional<std::string> path = refs.value(*holder, "image-set");
                if (!path) {
                    if (holder->object == nullptr && holder->raw("image-set") != nullptr)
                        break; // the set depends on the caller
                    continue;
                }
                const CImageSet* set = imageSet(*path, holder->object);
                if (set != nullptr && set->ranges().lookup(CString::fromUtf8(*range)) == nullptr)
                    faults.push_back(node.where() + " image-set-range=\"" + *range + "\" is no range of " + *path);
                break;
            }
        // fonts
        for (const char* attr : {"font-name", "font"}) {
            const std::optional<std::string> path = refs.value(node, attr);
            if (!path || path->empty())
                continue;
            ++fonts;
            CObject* start = node.object != nullptr ? node.object : uiRoot();
            if (dynamic_cast<CFontObject*>(start->findObject(CString::fromUtf8(*path))) == nullptr)
                faults.push_back(node.where() + " " + attr + "=\"" + *path + "\" is no built-in font");
        }
    });
    EXPECT_GT(colours, 0);
    EXPECT_GT(pictures, 0);
    EXPECT_GT(sets, 0);
    expectNoFaults(faults);

    // Loading and painting the main window looked up no missing colour or
    // range.
    for (const std::string& line : state().log.texts) {
        EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
        EXPECT_EQ(line.find("Range not found"), std::string::npos) << line;
    }
}

// Tags that code instantiates as run-time templates, and the windows' status
// lines.
TEST_F(EditorTreeTest, TemplateTagsNameTemplatesAndStatusPathsResolve)
{
    const char* const tagAttrs[] = {"popup-tag", "timer-tag", "interval-timer-tag", "win-error-message-tag",
                                    "update-timer-group-tag"};
    const std::string windowTags[] = {"ui:window-drag", "ui:win-error-message", "ui:preset-manager"};
    // windows that show no hint: lists, keyboards, the label's pop-up
    const std::string noStatus[] = {"ui:window-app-popup-list", "ui:virtual-keyboard", "ui:virtual-keyboard-digital",
                                    "ui:label-copy-paste"};
    References refs(uiRoot());
    std::vector<std::string> faults;
    int tags = 0, windows = 0;
    walk(rootNode(), [&](const CTreeNode& node) {
        for (const char* attr : tagAttrs) {
            const std::optional<std::string> tag = refs.value(node, attr);
            if (!tag || tag->empty())
                continue;
            ++tags;
            const CObject* from = node.object != nullptr ? node.object : uiRoot();
            if (!from->findTemplate(CString::fromUtf8(*tag)))
                faults.push_back(node.where() + " " + attr + "=\"" + *tag + "\" names no run-time template");
        }
        if (std::find(std::begin(windowTags), std::end(windowTags), node.tag) == std::end(windowTags))
            return;
        // a window: the main window or the root of a window template
        if (node.object == nullptr && !isTemplateRoot(node))
            return;
        ++windows;
        const std::optional<std::string> path = refs.value(node, "window-status-path");
        const bool leavesEmpty =
            std::find(std::begin(noStatus), std::end(noStatus), node.templateName) != std::end(noStatus);
        // a window template not written yet has nothing to resolve
        const bool written = !node.element->attributes.empty() || !node.element->children.empty();
        if (!path || path->empty()) {
            if (!leavesEmpty && written)
                faults.push_back(node.where() + " has no window-status-path");
            return;
        }
        if (leavesEmpty) {
            faults.push_back(node.where() + " shows no hint, yet names a status line \"" + *path + "\"");
            return;
        }
        const CPathTarget status = refs.resolve(node, "." + *path);
        if (!status.found())
            faults.push_back(node.where() + " window-status-path=\"" + *path + "\" names nothing");
    });
    EXPECT_GE(tags, 5);
    EXPECT_GE(windows, 1 + 12) << "the main window and the twelve window templates";
    expectNoFaults(faults);
}

} // namespace
