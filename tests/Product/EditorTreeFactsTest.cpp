// The facts of the product's editor tree, read back from the tree as a real
// instance's editor loads it: the bridges and controllers, the style, the
// templates, the change log, the palette and the creator tables that make
// its classes.
#include "EditorTreeFixture.h"

#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CMemoryReader.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CPaletteData.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "support/PaletteCensus.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// The run-time templates at the top of the editor's tree, before its change log.
constexpr size_t kTemplateCount = 32;

// One table drives two checks: the bridges under ui must have these names in this order, and each,
// looked up by path, must name its parameter and have received a description.
TEST_F(EditorTreeTest, TheBridgesMirrorTheirParametersInOrder)
{
    const std::pair<const char*, const char*> bridges[] = {
        {"ab-state-bridge", "plugin.modMain.ab-state"},
        {"bypass-bridge", "plugin.modMain.bypass-enable"},
        {"channel-counts-bridge", "plugin.modMain.channel-counts"},
        {"instance-name-bridge", "plugin.modMain.instance-name"},
        {"host-track-name-bridge", "plugin.modMain.host-track-name"},
        {"host-quality-bridge", "plugin.modMain.host-oversampling-mode"},
        {"host-offline-bridge", "plugin.modMain.host-offline"},
        {"host-latency-change-bridge", "plugin.modMain.host-latency-change"},
        {"globmeter-rmstime-bridge", "plugin.modMain.meter-rmstime"},
        {"globmeter-releasetime-bridge", "plugin.modMain.meter-releasetime"},
        {"globmeter-peaktime-bridge", "plugin.modMain.meter-peaktime"},
        {"groupsel-bridge", "plugin.modMain.groupsel"},
        {"quality-bridge", "plugin.modMain.oversampling"},
        {"in-channel-names-bridge", "plugin.modMain.io-params.in-channel-names"},
        {"group-names-bridge", "plugin.modMain.io-params.group-names"},
        {"show-all-channels-bridge", "plugin.modMain.io-params.show-all-channels"},
        {"in-routing-bridge", "plugin.modMain.io-params.in-routing"},
        {"out-routing-bridge", "plugin.modMain.io-params.out-routing"},
        {"grouping-bridge", "plugin.modMain.io-params.grouping"},
        {"group-solo-bridge", "plugin.modMain.io-params.channel-group-solo"},
        {"uicolor-palette-bridge", "plugin.modMain.uicolor-params.palette"},
        {"uicolor-modename-bridge", "plugin.modMain.uicolor-params.mode-name"},
        {"eq-mode-bridge", "plugin.modMain.modZDR33.eq-params.mode"},
        {"eq-prevmode-bridge", "plugin.modMain.modZDR33.eq-params.prevmode"},
        {"eq-freq-bridge", "plugin.modMain.modZDR33.eq-params.freq"},
        {"eq-bw-bridge", "plugin.modMain.modZDR33.eq-params.bw"},
        {"eq-gain-bridge", "plugin.modMain.modZDR33.eq-params.gain"},
        {"eq-band-count-bridge", "plugin.modMain.modZDR33.eq-params.band-count"},
        {"eq-band-sel-bridge", "plugin.modMain.modZDR33.eq-params.band-sel"},
        {"eq-band-hover-bridge", "plugin.modMain.modZDR33.eq-params.band-hover"},
        {"outgain-bridge", "plugin.modMain.modZDR33.outgain"},
    };
    Names expected;
    for (const auto& b : bridges)
        expected.push_back(b.first);
    // Only direct children of ui are looked at, in tree order. The cast drops children of other
    // classes, so these may stand between the bridges without harm, while an extra, missing or
    // moved bridge makes the lists differ.
    Names found;
    for (CObject* child : find("ui")->getChildren())
        if (dynamic_cast<CParamBridge*>(child) != nullptr)
            found.push_back(child->getName().toStdString());
    EXPECT_EQ(found, expected);
    // The fixed number guards the table itself: a row dropped together with its bridge would still
    // pass the comparison above.
    EXPECT_EQ(found.size(), 31u);
    for (const auto& [name, param] : bridges) {
        // The joined string lives until the end of the full expression, so the pointer from
        // c_str() is valid throughout the lookup. The cast turns both a missing object and one of
        // another class into null, which the next line catches.
        auto* bridge = dynamic_cast<CParamBridge*>(find((std::string("ui.") + name).c_str()));
        ASSERT_NE(bridge, nullptr) << name;
        EXPECT_EQ(attrText(bridge, "param"), param) << name;
        EXPECT_EQ(attrText(bridge, "interface-client"), "ui.interface-client") << name;
        // the instance answered with the parameter's description
        EXPECT_TRUE(bridge->hasDescription()) << name << ": no parameter " << param << " on the audio side";
    }

    // The selector gets its value through the child parameter ui-param-group, whose bridge is the
    // groupsel-bridge checked above; the group controllers name this same selector.
    auto* selector = dynamic_cast<CParamGroupSelector*>(find("ui.groupsel"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(attrText(selector, "interface-client"), "ui.interface-client");
    EXPECT_EQ(attrText(selector, "group-index"), "0");
    auto* param = dynamic_cast<CUIParam*>(find("ui.groupsel.ui-param-group"));
    ASSERT_NE(param, nullptr);
    const std::pair<const char*, const char*> paramAttrs[] = {{"element", "0"},
                                                              {"simple-min-value", "0"},
                                                              {"simple-max-value", "1"},
                                                              {"simple-def-value", "0"},
                                                              {"bridge", "ui.groupsel-bridge"}};
    for (const auto& [attr, value] : paramAttrs)
        EXPECT_EQ(attrText(param, attr), value) << attr;
}

// Each controller is asked to collect its bridges, and their full names are compared with the list
// in order.
TEST_F(EditorTreeTest, TheGroupControllersHoldTheirBridges)
{
    const struct {
        const char* name;
        const char* title;
        // The lists are exact: eq-band-hover-bridge exists under ui but is not in the equalizer's
        // list, so collecting it would fail the test.
        Names items;
    } controllers[] = {
        {"uicolor-controller", "UI color", {"ui.uicolor-palette-bridge", "ui.uicolor-modename-bridge"}},
        {"eq-controller",
         "Equalizer",
         {"ui.eq-mode-bridge", "ui.eq-prevmode-bridge", "ui.eq-freq-bridge", "ui.eq-bw-bridge", "ui.eq-gain-bridge",
          "ui.eq-band-count-bridge", "ui.eq-band-sel-bridge"}},
        {"param-group-controller", "", {"ui.outgain-bridge"}},
    };
    for (const auto& c : controllers) {
        SCOPED_TRACE(c.name);
        auto* controller = dynamic_cast<CParamGroupController*>(find((std::string("ui.") + c.name).c_str()));
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(attrText(controller, "title"), c.title);
        EXPECT_EQ(attrText(controller, "group-selector"), "ui.groupsel");
        EXPECT_EQ(attrText(controller, "interface-client"), "ui.interface-client");
        // A fresh list for each controller keeps the bridges of the one before out of the
        // comparison.
        CParamGroupController::CBridgeList list;
        controller->collectBridges(list);
        Names items;
        for (CParamBridge* bridge : list)
            items.push_back(bridge->getFullName().toStdString());
        EXPECT_EQ(items, c.items);
    }
}

// The values are checked as the tree writes them, since the live object may already have changed
// some; the four settings are then checked on the live object by switching each one and switching
// it back.
TEST_F(EditorTreeTest, TheStyleCarriesItsValuesAndFollowsFourSettings)
{
    CObject* style = find("ui.style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getTag(), CString("ui:style"));
    // These are compared as text, not as numbers, so "1.0" in the tree does not match "1" here.
    const std::pair<const char*, const char*> values[] = {
        {"meter-inner-border", "0"},
        {"meter-inner-border-spread", "2"},
        {"meter-inner-border-spread2", "4"},
        {"overlay-gradient-opacity", "0.66"},
        {"overlay-texture-opacity", "0.33"},
        {"overlay-texture-opacity-bg", "1.0"},
        {"panel-color", "RealisticPanel"},
        {"panel-gradient-color", "RealisticPanelGradient"},
        {"scroller-shadow-opacity", "0.33"},
        {"title-frame-spread", "1"},
        {"title-frame-caption-border", "B5.5"},
        {"title-frame-spread-overlays", "-1"},
        {"button-image-set", "shared::is.button"},
    };
    // what the tree writes; the style then derives several of them from
    // the look switches it follows
    const CTreeNode* node = nullptr;
    // The tree node is found through the object it made, because the written attributes belong to
    // the node, not to the live style. Its address is used after the walk, so the nodes must
    // outlive it.
    walk(rootNode(), [&](const CTreeNode& n) {
        if (n.object == style)
            node = &n;
    });
    ASSERT_NE(node, nullptr);
    for (const auto& [attr, value] : values) {
        // The raw text comes as a pointer, null when the attribute is not written, so it must be
        // checked before it is read.
        const std::string* written = node->raw(attr);
        ASSERT_NE(written, nullptr) << attr;
        EXPECT_EQ(*written, value) << attr;
    }
    EXPECT_EQ(attrText(style, "button-image-set"), "shared::is.button");
    // Each setting is an object under ui.global-data that holds an attribute of its own name, and
    // the style has an attribute of that name too.
    for (const char* live : {"ui-flat-meters", "ui-shadows", "ui-spotlight", "ui-textures"}) {
        CObject* setting = find((std::string("ui.global-data.") + live).c_str());
        ASSERT_NE(setting, nullptr) << live;
        const CString before = setting->getAttrString(CString(live));
        // The new value is the opposite of the current one, so there is a real change to follow
        // whatever the setting starts with: true gives "false", false gives "true".
        const char* flipped = setting->getAttrBool(CString(live)) ? "false" : "true";
        ASSERT_OK(setting->setAttribute(CString(live), CString(flipped)));
        // A mismatch here does not end the test, so the old value is still put back below.
        EXPECT_EQ(attrText(style, live), flipped) << live;
        // Putting the old value back leaves the setting as it was found and shows that the style
        // follows in both directions.
        ASSERT_OK(setting->setAttribute(CString(live), before));
        EXPECT_EQ(attrText(style, live), before.toStdString()) << live;
    }
}

TEST_F(EditorTreeTest, TheThirtyTwoTemplatesInOrderWithTheirClasses)
{
    // The first text is the name a template is found by, the second the class it builds. They
    // often differ: ui:win-link-not-opened builds a ui:win-error-message, and several windows
    // build a ui:window-drag.
    const std::pair<const char*, const char*> templates[] = {
        {"ui:value-list-manual", "ui:value-list-manual"},
        {"ui:ui-param", "ui:ui-param"},
        {"ui:update-timer", "ui:update-timer"},
        {"ui:interval-timer", "ui:interval-timer"},
        {"ui:view-command", "ui:view-command"},
        {"ui:run-event-params", "core:object"},
        {"ui:param", "ui:param-data"},
        {"ui:button", "ui:button-base"},
        {"ui:ui-param-controller", "ui:ui-param-controller"},
        {"ui:update-timer-group", "ui:update-timer-group"},
        {"ui:win-error-message", "ui:win-error-message"},
        {"ui:win-link-not-opened", "ui:win-error-message"},
        {"ui:win-message", "ui:window-drag"},
        {"ui:win-settings", "ui:window-drag"},
        {"ui:win-preset-manager", "ui:preset-manager"},
        {"ui:window-app-popup-list", "ui:window-drag"},
        {"ui:dynlist-value-list", "ui:dynlist-value-list"},
        {"ui:control-array-buttons-item", "ui:view"},
        {"ui:virtual-keyboard", "ui:window-drag"},
        {"ui:knob-labels", "ui:knob-labels"},
        {"ui:editbox-popup", "ui:frame-base"},
        {"ui:virtual-keyboard-digital", "ui:window-drag"},
        {"ui:multichange-display-item", "ui:multichange-display-item"},
        {"ui:level-meter-simple-label", "ui:caption"},
        {"core:timer", "core:timer"},
        {"ui:win-whatsnew", "ui:window-drag"},
        {"ui:uicolor-editor", "ui:window-drag"},
        {"ui:win-global-settings", "ui:window-drag"},
        {"ui:win-confirmation", "ui:window-drag"},
        {"ui:knob-labels-label", "ui:caption"},
        {"ui:label-copy-paste", "ui:window-drag"},
        {"ui:button-selector-condensed", "ui:button-base"},
    };
    // The change log test uses kTemplateCount as the index of its first record, so the constant
    // and this table have to change together.
    static_assert(std::size(templates) == kTemplateCount);
    const std::vector<CCompiledTree::Child>& top = state().model.root.children;
    // The loop below indexes the children directly, so a tree that is too short must stop the test
    // here.
    ASSERT_GE(top.size(), std::size(templates));
    for (size_t i = 0; i < std::size(templates); ++i) {
        SCOPED_TRACE(templates[i].first);
        EXPECT_TRUE(top[i].element.isTemplate);
        EXPECT_EQ(top[i].tag, CCompiledTree::kTemplateTag);
        EXPECT_EQ(top[i].name, templates[i].first);
        EXPECT_EQ(top[i].element.classTag, templates[i].second);
        // The lines above read the compiled model; this one asks the live root, so a template must
        // also be known there under its name.
        EXPECT_TRUE(uiRoot()->findTemplate(CString(templates[i].first)));
        // every class a template builds is registered
        EXPECT_NE(CClassRegistry::instance().findCreator(CString(templates[i].second)), nullptr);
    }
    // The loop above covers only the first 32 children. Counting over all of them finds a template
    // placed further down, for example after the change log.
    size_t count = 0;
    for (const CCompiledTree::Child& c : top)
        count += c.element.isTemplate ? 1 : 0;
    EXPECT_EQ(count, std::size(templates)) << "no further template under the root";
}

// Fourteen window renderers (the main window and thirteen templates): each
// renders last in its timer group, and only the popups that close once
// deactivated have a deactivate timer.
TEST_F(EditorTreeTest, WindowRenderersTickAfterTheirControlsAndOnlyTwoPopupsHaveADeactivateTimer)
{
    // Both lists hold owners in the order of the walk, and withDeactivateTimer gets one entry for
    // each deactivate timer found, so a second one in the same window would show as well.
    std::vector<std::string> renderers, withDeactivateTimer;
    walk(rootNode(), [&](const CTreeNode& node) {
        if (node.tag != "ui:window-renderer")
            return;
        // A node outside any template has an empty template name, and here that stands for the
        // main window.
        const std::string owner = node.templateName.empty() ? "main window" : node.templateName;
        renderers.push_back(owner);
        // The timers are looked for among the renderer's direct children only, by name.
        const CTreeNode* renderTimer = nullptr;
        for (const auto& child : node.children) {
            if (child->name == "render-timer")
                renderTimer = child.get();
            if (child->name == "deactivate-timer")
                withDeactivateTimer.push_back(owner);
        }
        // Inside a lambda, a fatal assertion returns from the lambda alone: the test is marked as
        // failed, but the walk goes on to the next renderer.
        ASSERT_NE(renderTimer, nullptr) << owner;
        // The order is checked as written, which also works for nodes that have no live object.
        // The null test comes first so that a missing attribute fails instead of being read.
        const std::string* order = renderTimer->raw("order-asc");
        EXPECT_TRUE(order != nullptr && *order == "1000") << owner;
        // Where the node has a live object, that object must hold the same order as the text.
        if (renderTimer->object != nullptr) {
            EXPECT_EQ(attrText(renderTimer->object, "order-asc"), "1000");
        }
    });
    EXPECT_EQ(renderers.size(), 14u) << testing::PrintToString(renderers);
    EXPECT_EQ(withDeactivateTimer, (Names{"ui:window-app-popup-list", "ui:label-copy-paste"}));
    // With 14 renderers in all, exactly one for the main window leaves 13 that belong to
    // templates.
    EXPECT_EQ(std::count(renderers.begin(), renderers.end(), "main window"), 1);
}

// The change log: five records after the templates, newest first, with the
// lines of the shared tree's change log.
TEST_F(EditorTreeTest, TheChangeLogRepeatsTheSharedOne)
{
    // An empty date means that no fixed date is expected; such a record's date is only compared
    // with the shared tree's.
    const std::pair<const char*, const char*> records[] = {
        {"1.4", "05-oct-2025"}, {"1.3", ""}, {"1.2", ""}, {"1.1", ""}, {"1.0", "19-sep-2022"}};
    // Gathers a record's text: each child must be a p with one content child, whose value is the
    // line. The checks in here cannot be fatal, because gtest's fatal assertions need a function
    // that returns void.
    auto linesOf = [](CObject* record) {
        Names lines;
        for (CObject* p : record->getChildren()) {
            EXPECT_EQ(baseName(p), "p");
            EXPECT_EQ(p->getChildCount(), 1);
            // The first child is read only when there is exactly one, so a malformed p is reported
            // above and then left out of the lines.
            if (p->getChildCount() == 1) {
                EXPECT_EQ(p->getChild(0)->getTag(), CString("content"));
                lines.push_back(attrText(p->getChild(0), "value"));
            }
        }
        return lines;
    };
    const std::vector<CCompiledTree::Child>& top = state().model.root.children;
    // That makes 32 + 5 + 1 = 38 children. The exact size also makes the indexes in the loop below
    // valid, the last of them being 32 + 4 = 36.
    ASSERT_EQ(top.size(), kTemplateCount + 5u + 1u) << "templates, change log, ui";
    EXPECT_EQ(top.back().tag, "ui:ui-event-bridge");
    EXPECT_EQ(top.back().name, "ui");
    CObject* shared = CObject::getSharedObject();
    for (size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(records[i].first);
        EXPECT_EQ(top[kTemplateCount + i].tag, "core:object");
        EXPECT_EQ(top[kTemplateCount + i].name, "whatsnew");
        // Siblings that share a name are told apart by a number from the second one on: the
        // records are whatsnew, whatsnew#1 and so on up to whatsnew#4.
        const std::string segment = i == 0 ? "whatsnew" : "whatsnew#" + std::to_string(i);
        // The same path segment is looked up in both trees, so record i of the editor is compared
        // with record i of the shared tree.
        CObject* record = uiRoot()->findChild(CString::fromUtf8(segment));
        CObject* original = shared->findChild(CString::fromUtf8(segment));
        ASSERT_NE(record, nullptr);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(attrText(record, "version"), records[i].first);
        if (*records[i].second != '\0') {
            EXPECT_EQ(attrText(record, "date"), records[i].second);
        }
        EXPECT_EQ(attrText(record, "date"), attrText(original, "date"));
        EXPECT_EQ(attrText(record, "version"), attrText(original, "version"));
        const Names lines = linesOf(record);
        // Two records without lines would compare as equal, so the editor's must have some.
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines, linesOf(original));
    }
    // The loop has found whatsnew to whatsnew#4 in the shared tree; whatsnew#5 would be a sixth
    // record.
    EXPECT_EQ(shared->findChild(CString("whatsnew#5")), nullptr) << "the shared tree holds five records too";
}

// The palette: nine groups of 102 top-level colours, 274 in all, and every
// name of the built-in stored palette registered.
TEST_F(EditorTreeTest, ThePaletteHoldsEveryColourTheStoredPaletteNames)
{
    auto* palette = dynamic_cast<CDynamicPalette*>(find("ui.palette"));
    ASSERT_NE(palette, nullptr);
    const std::pair<const char*, const char*> attrs[] = {
        {"cmods-path", "ui.palette.cmods"}, {"brightness", "0"}, {"contrast", "0.5"},     {"gradient-size", "1"},
        {"opacity", "1.0"},                 {"tone", "454545"},  {"color-list", ".color-list"},
    };
    for (const auto& [attr, value] : attrs)
        EXPECT_EQ(attrText(palette, attr), value) << attr;
    EXPECT_EQ(attrText(palette, "palette-path"), "ui.palette");
    const std::pair<const char*, const char*> cmods[] = {{"cs-readout-descr-text-opacity", "0.5"},
                                                         {"custom-color-active-brightness", "15"},
                                                         {"hover-brightness", "12"},
                                                         {"panel-border-brightness", "0"},
                                                         {"underlay-slider-opacity", "0.7"}};
    for (const auto& [attr, value] : cmods)
        EXPECT_EQ(attrText(find("ui.palette.cmods"), attr), value) << attr;
    EXPECT_NE(dynamic_cast<CUIParam*>(find("ui.palette.ui-param-palette")), nullptr);
    EXPECT_EQ(attrText(find("ui.palette.ui-param-palette"), "bridge"), "ui.uicolor-palette-bridge");
    // The node is tested before its tag is read, so a missing colour list fails the comparison
    // instead of crashing the test.
    EXPECT_EQ(find("ui.palette.color-list") != nullptr ? find("ui.palette.color-list")->getTag() : CString(),
              CString("ui:value-list-manual"));

    const CPaletteCensus census = paletteCensus(palette);
    // The group names are compared as a list, so their order counts as well as their wording.
    EXPECT_EQ(census.groups, (Names{"Base colors", "Action control", "Selection", "Rulers", "Control surface (EQ)",
                                    "Knob", "Level meter", "Color modifiers", "Visual features"}));
    EXPECT_EQ(census.topLevel, 102);
    EXPECT_EQ(census.all, 278);

    // the names of the built-in stored palette
    const CResourceBlob* blob = CResourceDirectory::find(CString("AppDataLocal_uicolor-palette"));
    ASSERT_NE(blob, nullptr);
    // Two readers are needed: the first unpacks the compressed blob into bytes, the second reads
    // the entries from the unpacked bytes.
    CBuffer bytes;
    CMemoryReader in(blob->data, blob->size);
    ASSERT_OK(in.readCompressedData(bytes, CAppData::kTypeData));
    CMemoryReader entries(bytes.data(), bytes.size());
    uint32_t version = 0;
    // The version stands before the entries and must be read first, or the first entry would be
    // read from the wrong place.
    ASSERT_OK(CPaletteData::readVersion(entries, version));
    int stored = 0;
    // An entry with an empty name ends the list and is not counted. A failed read leaves the test
    // at once, so damaged data cannot keep the loop going.
    for (;;) {
        CPaletteData::CEntry entry;
        ASSERT_OK(CPaletteData::readEntry(entries, entry));
        if (entry.name.isEmpty())
            break;
        ++stored;
        // A missing colour does not stop the loop, so one run reports every stored name the
        // palette lacks.
        EXPECT_NE(palette->findRegisteredColor(entry.name), nullptr) << entry.name.toStdString();
    }
    // The exact number shows that the whole list was read: an end mark found too early would
    // otherwise pass with few names checked.
    EXPECT_EQ(stored, 183);
}

// The eight creator tables: every tag registered, and the editor's tags
// registered in the order of their tables.
TEST_F(EditorTreeTest, EveryTagOfTheCreatorTablesIsRegisteredAndTheEditorsInTableOrder)
{
    // The position in this list gives the table number, counted from 1. The eight tables hold 17,
    // 15, 17, 16, 15, 15, 16 and 16 tags, 127 together.
    const std::vector<Names> tables = {
        {"audio:audio-env", "audio:cvt-real", "audio:fltgen-firlp", "audio:interface-client",
         "audio:modLatencyUniformer", "audio:modSatFN", "audio:param-registry", "core:object", "ui:button-base",
         "ui:dynlist-presets", "ui:knob", "ui:multichange-display-item", "ui:preset-manager", "ui:simple-slider",
         "ui:ui-event-bridge", "ui:view", "ui:window-opener"},
        {"audio:cctable", "audio:cvt-text", "audio:fltgen-hbf", "audio:modVereVuro", "audio:param-remap",
         "core:shared-attribute", "ui:caption", "ui:dynlist-value-list", "ui:knob-labels", "ui:param-bridge",
         "ui:quick-preset-selector", "ui:spotlight-base", "ui:ui-param", "ui:view-color-slot", "ui:window-renderer"},
        {"audio:cvt-bw", "audio:cvt-time", "audio:fltgen-lphp1", "audio:modBypass", "audio:modMeter", "audio:param",
         "audio:param-shared-storage", "core:timer", "ui:color-fill", "ui:dynlist-whats-new", "ui:last-check-date",
         "ui:param-data", "ui:readout", "ui:state-data", "ui:ui-param-controller", "ui:view-command",
         "ui:window-shared-data"},
        {"audio:cvt-enum", "audio:ext-param", "audio:fltgen-magnus", "audio:modDecimator", "audio:modNode",
         "audio:param-alloc", "audio:process-bypass-state", "font", "ui:color-picker", "ui:frame-base",
         "ui:level-meter-listener", "ui:param-group-controller", "ui:scroller-bar", "ui:state-switch",
         "ui:update-timer", "ui:view-state"},
        {"audio:cvt-freq", "audio:ext-param-list", "audio:fltgen-rbj", "audio:modFilterFIR", "audio:param-collector",
         "audio:process-def", "imageset", "ui:color-swatch", "ui:global-settings", "ui:level-meter-simple",
         "ui:param-group-selector", "ui:selector-fps", "ui:status-line-controller", "ui:update-timer-group",
         "ui:viz-exchange"},
        {"audio:cvt-gain", "audio:fltgen-array", "audio:fltgen-serial", "audio:modFilterIIR", "audio:modOutput",
         "audio:param-filter-bypass-group-solo", "audio:process-link", "other:param-interface-base-connector-uni",
         "ui:control-array", "ui:gradient-base", "ui:min-max", "ui:picture", "ui:selector-scale", "ui:style",
         "ui:win-error-message"},
        {"audio:cvt-percent", "audio:fltgen-array-item", "audio:fltgen-serial-item", "audio:modGain",
         "audio:modProcessSwitch", "audio:param-filter-bypass-os", "audio:viz-collector",
         "other:param-interface-client-connector-uni", "ui:dynamic-color", "ui:history", "ui:mouse-move-notifier",
         "ui:plugin-control", "ui:selector-shared-attr", "ui:textview", "ui:value-list", "ui:window-closer"},
        {"audio:cvt-ratio", "audio:fltgen-bypass", "audio:interface-base", "audio:modInterpolator",
         "audio:modResampler", "audio:param-filter-fixedag", "core:attr-doubler", "ui:button-ab",
         "ui:dynamic-palette", "ui:interval-timer", "ui:multichange-display", "ui:plugin-infolist", "ui:shadow",
         "ui:textview-p", "ui:value-list-manual", "ui:window-drag"},
    };
    std::set<std::string> all;
    for (const Names& table : tables)
        for (const std::string& tag : table) {
            // The set drops repeats, so a tag listed twice above would bring its size below 127.
            all.insert(tag);
            EXPECT_NE(CClassRegistry::instance().findCreator(CString::fromUtf8(tag)), nullptr) << tag;
        }
    EXPECT_EQ(all.size(), 127u);

    // The editor's tags ("ui:" ones, fonts and image sets) are registered
    // with the table that lists them, so that they come in that order.
    auto isEditorTag = [](const std::string& tag) {
        // A search from the end that may start only at position 0 is a prefix test: "ui:knob"
        // passes, "audio:param" does not.
        return tag.rfind("ui:", 0) == 0 || tag == "font" || tag == "imageset";
    };
    std::map<std::string, int> productTable;
    Names twice;
    int number = 1;
    // Both levels end with a mark instead of a length: a null pointer ends the list of tables, a
    // record without a create function ends a table. The number goes up with each table, so it
    // matches the numbering of the list above.
    for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t, ++number)
        for (const CCreatorRecord* r = *t; r->create != nullptr; ++r)
            if (!productTable.emplace(r->tag, number).second)
                twice.push_back(r->tag);
    EXPECT_EQ(twice, Names{}) << "a tag in two tables: the later one fails to register";
    Names misplaced;
    for (size_t t = 0; t < tables.size(); ++t)
        for (const std::string& tag : tables[t]) {
            auto found = productTable.find(tag);
            // A tag that is in no product table is passed over here, since the registry check
            // above already covers it. The index t starts at 0 and table numbers at 1: ui:knob,
            // listed at t = 0, must be in table 1. Its place within the table is not compared.
            if (!isEditorTag(tag) || found == productTable.end() || found->second == int(t + 1))
                continue;
            // Misplaced tags are gathered as text, so a single failure shows them all with both
            // table numbers.
            misplaced.push_back(tag + " in table " + std::to_string(found->second) + ", listed in " +
                                std::to_string(t + 1));
        }
    EXPECT_EQ(misplaced, Names{});
}

} // namespace
