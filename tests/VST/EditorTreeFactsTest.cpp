// The facts of the product's editor tree, read back from the tree as a real
// instance's editor loads it: the settings, the live copies of the global
// settings, the services, the bridges and controllers, the style, the
// templates, the change log, the palette and the creator tables that make
// its classes.
#include "VST/EditorTreeFixture.h"

#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CSharedAttribute.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CPaletteData.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>
#include <map>
#include <set>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// Reads one attribute as a standard string, which lets googletest print both sides of a failed
// comparison.
std::string text(CObject* object, const char* attr)
{
    // A null object yields a marker text instead of a crash. Many checks pass the result of find()
    // straight in, so a path that leads nowhere shows up as a mismatch naming the attribute, and
    // the remaining rows of the table are still checked.
    return object != nullptr ? object->getAttrString(CString(attr)).toStdString() : "<no object>";
}

// The name an object was given, without the index its parent added.
std::string baseName(CObject* object)
{
    const std::string name = object->getName().toStdString();
    // Without a '#', find() gives npos and substr() returns the whole name; "p#3" becomes "p" and
    // "p" stays "p".
    return name.substr(0, name.find('#'));
}

// Names come back in child order and keep the '#' index of repeated siblings, so comparing two
// lists checks order as well as content.
Names childNames(CObject* object)
{
    Names names;
    // A null parent gives an empty list, which then fails against a non-empty expectation instead
    // of crashing.
    if (object != nullptr)
        for (CObject* child : object->getChildren())
            names.push_back(child->getName().toStdString());
    return names;
}

// One row of the tables below. The name serves twice, as the name of the child object and as the
// name of its stored record, while the attribute is the one under which the value is read. The two
// differ in part of the local table, so neither may be derived from the other.
struct Setting {
    const char* name;
    const char* storage;
    const char* attribute;
    const char* def; // "false": not written, the setting starts unset
};

// Under "ui.global-data", "ui.group-data" and "ui.local-data", in order.
const Setting kGlobal[] = {
    {"mouse-wheel-precision", "global", "mouse-wheel-precision", "0.5"},
    {"shift-key-precision", "global", "shift-key-precision", "0.5"},
    {"drag-precision", "global", "drag-precision", "0.8"},
    {"ui-textures", "global", "ui-textures", "true"},
    {"ui-spotlight", "global", "ui-spotlight", "true"},
    {"ui-shadows", "global", "ui-shadows", "true"},
    {"ui-flat-meters", "global", "ui-flat-meters", "false"},
    {"frames-per-second", "global", "frames-per-second", "40"},
    {"high-precision-timer", "global", "high-precision-timer", "true"},
    {"show-knob-labels", "global", "show-knob-labels", "true"},
    {"show-preset-selector", "global", "show-preset-selector", "false"},
    {"import-spectrum-filling", "global", "import-spectrum-filling", "true"},
    {"tablet-mode", "global", "tablet-mode", "false"},
    {"winpos-store", "global", "winpos-store", "true"},
    {"is-curve-drag-adds-points", "global", "is-curve-drag-adds-points", "true"},
    {"is-eq-auto-click", "global", "is-eq-auto-click", "false"},
    {"is-mouse-wheel-on-lists", "global", "is-mouse-wheel-on-lists", "false"},
    {"show-virtual-keyboard", "global", "show-virtual-keyboard", "false"},
    {"radial-knob-mode", "global", "radial-knob-mode", "false"},
    {"cs-crosshair", "global", "cs-crosshair", "true"},
    {"show-all-filter-shapes", "global", "show-all-filter-shapes", "false"},
    {"colorized-bands-enable", "global", "colorized-bands-enable", "true"},
};
// These rows expect "group" as the storage type. A default such as "1" is compared as text, so it
// must be spelled exactly as the tree has it.
const Setting kGroup[] = {
    {"oversampling-level", "group", "oversampling-level", "1"},
    {"dont-show-latency-changes", "group", "dont-show-latency-changes", "true"},
    {"force-2ch", "group", "force-2ch", "false"},
    {"vst-func-sync", "group", "vst-func-sync", "false"},
};
// The first five rows have an attribute without the "ui-" of the object name: "ui-scale" keeps its
// value in "scale". A default of "0" is a written value and is expected back as "0", unlike
// "false", which is expected back as an empty default.
const Setting kLocal[] = {
    {"ui-min-infrastructure", "local", "min-infrastructure", "false"},
    {"ui-bottom-group-selector", "local", "bottom-group-selector", "false"},
    {"ui-scale", "local", "scale", "1.0"},
    {"ui-scale2", "local", "scale2", "1.0"},
    {"ui-scale-usesr", "local", "scale-usesr", "true"},
    {"lp-oversampling-enable", "local", "lp-oversampling-enable", "0"},
    {"force-auto-oversampling", "local", "force-auto-oversampling", "false"},
    {"is-meter-density-mode", "local", "is-meter-density-mode", "false"},
};

// The path of a holder object and the half-open range of rows expected under it. The range lets
// tables of different lengths go through the same loops.
struct SettingGroup {
    const char* holder;
    const Setting* begin;
    const Setting* end;
};
// Both settings tests run over this list, so a new holder needs one row here and a new total in
// the first of them.
const SettingGroup kSettingGroups[] = {
    {"ui.global-data", std::begin(kGlobal), std::end(kGlobal)},
    {"ui.group-data", std::begin(kGroup), std::end(kGroup)},
    {"ui.local-data", std::begin(kLocal), std::end(kLocal)},
};

// Works from the tables towards the tree: first the complete child list of a holder, then the
// class, storage type, attribute, record name and default of each setting in it.
TEST_F(EditorTreeTest, TheSettingsAreSharedAttributesWithTheirStorageAttributeAndDefault)
{
    size_t total = 0;
    for (const SettingGroup& group : kSettingGroups) {
        CObject* holder = find(group.holder);
        // A fatal check, because the holder is dereferenced for each row below.
        ASSERT_NE(holder, nullptr) << group.holder;
        Names expected;
        for (const Setting* s = group.begin; s != group.end; ++s)
            expected.push_back(s->name);
        // Comparing whole lists catches an extra, a missing and a reordered child alike. Looking
        // up the rows one by one would not notice a setting that has no row.
        EXPECT_EQ(childNames(holder), expected) << group.holder;
        total += expected.size();
        for (const Setting* s = group.begin; s != group.end; ++s) {
            SCOPED_TRACE(std::string(group.holder) + "." + s->name);
            // The cast gives null both when the child is absent and when it is of another class,
            // so the one check below covers both.
            auto* setting = dynamic_cast<CSharedAttribute*>(holder->findChild(CString(s->name)));
            ASSERT_NE(setting, nullptr);
            EXPECT_EQ(text(setting, "storage-type"), s->storage);
            EXPECT_EQ(setting->getAttributeName().toStdString(), s->attribute);
            EXPECT_EQ(setting->getDataName().toStdString(), s->name) << "the record is named after the object";
            // The table's "false" is turned into the empty string here, since such a default is
            // not written in the tree. Wrapping the literal in std::string makes this a comparison
            // of contents and not of pointers.
            EXPECT_EQ(setting->getDefaultValue().toStdString(), std::string(s->def) == "false" ? "" : s->def);
        }
    }
    // 22 global, 4 group and 8 local rows. The sum fails when a row is added or dropped, even if
    // tree and table were changed together.
    EXPECT_EQ(total, 34u);
    // The holder of the local settings carries an attribute of its own besides its children.
    EXPECT_EQ(text(find("ui.local-data"), "eq"), "true");
}

// A fresh installation (an empty configuration folder) reads every setting
// at its default; "false" is not written, so those read unset.
TEST_F(EditorTreeTest, AFreshInstallationReadsEverySettingAtItsDefault)
{
    for (const SettingGroup& group : kSettingGroups)
        for (const Setting* s = group.begin; s != group.end; ++s) {
            // Taken as a plain object here, because reading the value needs just the attribute
            // interface; the class is settled by the previous test.
            CObject* setting = find(group.holder)->findChild(CString(s->name));
            ASSERT_NE(setting, nullptr) << s->name;
            const std::string value = text(setting, s->attribute);
            // A flag with the default "false" is judged by its boolean reading, so the raw text
            // appears in the message and is not compared. The other rows compare the text itself:
            // "frames-per-second" has to read "40".
            if (std::string(s->def) == "false")
                EXPECT_FALSE(setting->getAttrBool(CString(s->attribute))) << s->name << " reads '" << value << "'";
            else
                EXPECT_EQ(value, s->def) << s->name;
        }
}

// "global-settings" holds a live copy of twelve settings: a store of the
// setting reaches it at once.
TEST_F(EditorTreeTest, GlobalSettingsFollowTwelveSettingsLive)
{
    // The order here has no meaning, because both lists are sorted before they are compared. The
    // names must match those of the global table, as each one is used both as object name and as
    // attribute name.
    const char* const names[] = {
        "drag-precision",       "frames-per-second",     "is-curve-drag-adds-points", "is-eq-auto-click",
        "is-mouse-wheel-on-lists", "mouse-wheel-precision", "shift-key-precision",    "show-knob-labels",
        "show-preset-selector", "show-virtual-keyboard", "tablet-mode",               "radial-knob-mode",
    };
    CObject* settings = find("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    // The live object shows resolved values. The reference text behind them is in the tree node,
    // so the node belonging to this object is looked up as well.
    const CTreeNode* node = nullptr;
    // Matches by object address. The address of the node is kept after the walk, so the nodes must
    // belong to the tree and outlive the callback.
    walk(rootNode(), [&](const CTreeNode& n) {
        if (n.object == settings)
            node = &n;
    });
    ASSERT_NE(node, nullptr);
    Names written;
    // The object's own name is stored among its attributes and is not a setting, so it is left out
    // of the comparison.
    for (const CCompiledTree::Attribute& a : node->element->attributes)
        if (a.name != "name")
            written.push_back(a.name);
    // Sorting both sides makes the check independent of the order in which the attributes are
    // written.
    std::sort(written.begin(), written.end());
    Names expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << "global-settings holds exactly the twelve references";

    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The unresolved text of the attribute. It proves that the value is a reference: a
        // constant equal to the current setting would pass the value comparison further down, but
        // not this one.
        const std::string* raw = node->raw(name);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(*raw, std::string("{*/ui.global-data.") + name + " " + name + "}");
        CObject* setting = find((std::string("ui.global-data.") + name).c_str());
        ASSERT_NE(setting, nullptr);
        // Before anything is changed the copy must already agree with its source, which shows that
        // the reference was resolved on loading.
        EXPECT_EQ(text(settings, name), text(setting, name));
        // a new value reaches the copy; the old one comes back the same way
        const CString before = setting->getAttrString(CString(name));
        // An unset setting counts as a flag, since "false" defaults are not written. This holds as
        // long as the numeric settings among the twelve have a value; an empty one would be probed
        // with "true".
        const bool isFlag = before == CString("true") || before.isEmpty();
        // Picks a value that differs from the default: "30" against 40 for the frame rate, "0.25"
        // against 0.5 or 0.8 for the precisions, "true" for an unset flag.
        const char* probe = std::string(name) == "frames-per-second" ? "30" : isFlag ? "true" : "0.25";
        // A flag that is already "true" is probed with "false" instead, because storing the same
        // value again would prove nothing. So "show-knob-labels" goes from "true" to "false",
        // "tablet-mode" from unset to "true" and "drag-precision" from "0.8" to "0.25".
        const char* other = isFlag && before == CString("true") ? "false" : probe;
        ASSERT_OK(setting->setAttribute(CString(name), CString(other)));
        EXPECT_EQ(text(settings, name), other);
        // Puts the saved text back, an empty one included, so the following check also covers the
        // way from a set flag back to an unset one.
        ASSERT_OK(setting->setAttribute(CString(name), before));
        EXPECT_EQ(text(settings, name), before.toStdString());
    }
}

// Changing "frames-per-second" through the store reaches the connector, the
// visualisation exchange and every window renderer, with their timers.
TEST_F(EditorTreeTest, FramesPerSecondReachesTheConnectorTheExchangeAndEveryRenderer)
{
    // The concrete class is needed for setValue() below, which takes just the value and no
    // attribute name.
    auto* setting = dynamic_cast<CSharedAttribute*>(find("ui.global-data.frames-per-second"));
    ASSERT_NE(setting, nullptr);
    // The two fixed followers come first, so that the casts below can address them by index. The
    // renderers found in the tree are appended after them.
    std::vector<CObject*> followers = {find("ui.interface-client-connector"), find("ui.viz-exchange")};
    ASSERT_NE(dynamic_cast<CParamInterfaceClientConnectorUni*>(followers[0]), nullptr);
    ASSERT_NE(dynamic_cast<CVizExchange*>(followers[1]), nullptr);
    int renderers = 0;
    // The renderers are collected by class from the whole tree, so one that is added later is
    // covered without a change here.
    walk(rootNode(), [&](const CTreeNode& n) {
        if (dynamic_cast<CWindowRenderer*>(n.object) != nullptr) {
            followers.push_back(n.object);
            ++renderers;
        }
    });
    // Without this check a tree with no renderer would pass, as the loop over the followers would
    // simply be shorter.
    EXPECT_GE(renderers, 1);

    // Checks one rate on all followers at once: the text of their "fps" attribute and the interval
    // of the timers below them. Used before the change, after it and after the way back.
    auto expectRate = [&](const char* fps) {
        // The expected interval comes from the timer class's own conversion, so its rounding is
        // not repeated here. The test checks that the rate arrives, not how it is converted.
        const int32_t interval = CUpdateTimer::fpsToMilliseconds(std::stod(fps));
        for (CObject* follower : followers) {
            SCOPED_TRACE(follower->getFullName().toStdString());
            EXPECT_EQ(text(follower, "fps"), fps);
            // the timers that tick at the follower's rate
            int timers = 0;
            // A lambda cannot refer to itself by name, so it receives itself as the first
            // argument. The explicit void return type is required: with a deduced one, the
            // recursive call in the body would not compile.
            auto visit = [&](auto& self, CObject* o) -> void {
                for (CObject* child : o->getChildren()) {
                    // Timers without an "fps" value of their own are passed over, because they do
                    // not follow this rate. The cast result is tested first, since it is null for
                    // children of other classes.
                    if (auto* timer = dynamic_cast<CUpdateTimer*>(child); timer != nullptr && timer->hasAttr(CString("fps")) &&
                        !timer->getAttrString(CString("fps")).isEmpty()) {
                        EXPECT_EQ(timer->getInterval(), interval) << timer->getFullName().toStdString();
                        ++timers;
                    }
                    // Descends below every child, timers included, so a timer is found at whatever
                    // depth it sits under the follower.
                    self(self, child);
                }
            };
            visit(visit, follower);
            // Guards against an empty search: if no timer below the follower had a rate, the
            // interval check above would not have run at all.
            EXPECT_GE(timers, 1) << "a timer ticks at the rate";
        }
    };
    // The starting rate is the default of the setting. Checking it first shows that the later 60
    // is a real change.
    expectRate("40");
    ASSERT_OK(setting->setValue(CString("60")));
    // The desktop is pumped between the store and the check, so that work waiting for its loop is
    // done before the followers are read.
    state().desktop.pump();
    expectRate("60");
    // Returns to the default rate and checks it again, which also proves that the followers react
    // to more than the first change.
    ASSERT_OK(setting->setValue(CString("40")));
    state().desktop.pump();
    expectRate("40");
}

// Three parts: single attributes of the services, the order of the children of "ui", and the
// numbered colours of the two swatches.
TEST_F(EditorTreeTest, TheServicesAndThePluginControl)
{
    // The values are the attribute texts as they read, so a reference such as "^interface-client"
    // is compared literally and is not followed to its object.
    const struct {
        const char* path;
        const char* attr;
        const char* value;
    } cases[] = {
        {"ui", "mod-name", "plugin.modMain.modZDR33"},
        {"ui", "eq", "true"},
        {"ui.window-shared-data", "update-timer-group-tag", "ui:update-timer-group"},
        {"ui.window-shared-data.window-opener", "interval-timer-tag", "ui:interval-timer"},
        {"ui.window-shared-data.window-opener", "update-interval", "0.2"},
        {"ui.window-shared-data.window-opener", "wait-timeout", "5"},
        {"ui.interface-client-connector", "timer-tag", "ui:update-timer"},
        {"ui.interface-client-connector", "base-connector", "plugin.interface-base-connector"},
        {"ui.interface-client", "group-names-param", "plugin.modMain.io-params.group-names"},
        {"ui.interface-client", "client-connector", "^interface-client-connector"},
        {"ui.viz-exchange", "timer-tag", "ui:update-timer"},
        {"ui.viz-exchange", "inactive-timeout", "1.0"},
        {"ui.viz-exchange", "interface-client", "^interface-client"},
        {"ui.plugin-control", "interface-client", "ui.interface-client"},
        {"ui.plugin-control", "param-registry", "plugin.param-registry"},
    };
    // The checks are not fatal and text() accepts a null object, so one missing service does not
    // hide the result of the other rows.
    for (const auto& c : cases)
        EXPECT_EQ(text(find(c.path), c.attr), c.value) << c.path << " " << c.attr;
    EXPECT_NE(find("ui.window-shared-data.window-closer"), nullptr);

    // "ui" in order: settings, services, bridges, controllers, style,
    // palette, plug-in control, swatches, the main window
    const Names ui = childNames(find("ui"));
    // Landmarks, not the full list. Further children may stand between them, as "bypass-bridge"
    // does between "ab-state-bridge" and "groupsel"; those bridges are checked one by one in the
    // next test.
    const Names order = {"global-data", "group-data", "local-data", "global-settings", "window-shared-data",
                         "interface-client-connector", "interface-client", "viz-exchange", "ab-state-bridge",
                         "groupsel", "uicolor-controller", "style", "palette", "plugin-control", "color-swatch",
                         "color-swatch-spectrum", "main-window"};
    // Index of the landmark that is awaited next.
    size_t at = 0;
    // Moves on just when the awaited landmark is met and ignores other names. If "palette" came
    // before "style", it would be skipped, "style" would raise the index to 12, and there it would
    // stay, short of 17.
    for (const std::string& name : ui)
        if (at < order.size() && name == order[at])
            ++at;
    EXPECT_EQ(at, order.size()) << "children of ui out of order";
    // The landmark search accepts children after the last match, so the end of the list needs a
    // check of its own.
    EXPECT_EQ(ui.back(), "main-window");

    // the swatches: 8 and 16 colours by index
    const struct {
        const char* path;
        int count;
        const char* prefix;
    } swatches[] = {{"ui.color-swatch", 8, "Custom"}, {"ui.color-swatch-spectrum", 16, "CustomSpec"}};
    for (const auto& s : swatches) {
        CObject* swatch = find(s.path);
        ASSERT_NE(swatch, nullptr) << s.path;
        // Fatal, because the loop below fetches children by index up to this count.
        ASSERT_EQ(swatch->getChildCount(), s.count) << s.path;
        for (int i = 0; i < s.count; ++i) {
            CObject* c = swatch->getChild(i);
            // The index counts from 0 and the colour name from 1: the first child of
            // "ui.color-swatch" has index "0" and colour "Custom1", the last of the spectrum has
            // "15" and "CustomSpec16".
            EXPECT_EQ(text(c, "index"), std::to_string(i)) << s.path;
            EXPECT_EQ(text(c, "color"), s.prefix + std::to_string(i + 1)) << s.path;
            EXPECT_TRUE(c->getAttrBool(CString("is-color"))) << s.path;
        }
    }
}

// Compares the list of bridges under "ui" with the table, then what each one is bound to. The last
// part covers the group selector, whose parameter uses one of these bridges.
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
    // The expected order is the order of the rows, so a new bridge must be entered at the place it
    // has in the tree.
    Names expected;
    for (const auto& b : bridges)
        expected.push_back(b.first);
    Names found;
    // Filtering by class leaves the other children of "ui" out and keeps the relative order of the
    // bridges.
    for (CObject* child : find("ui")->getChildren())
        if (dynamic_cast<CParamBridge*>(child) != nullptr)
            found.push_back(child->getName().toStdString());
    EXPECT_EQ(found, expected);
    // Fixes the number independently of the table, so that removing a bridge from both the tree
    // and the table is still noticed.
    EXPECT_EQ(found.size(), 31u);
    for (const auto& [name, param] : bridges) {
        auto* bridge = dynamic_cast<CParamBridge*>(find((std::string("ui.") + name).c_str()));
        ASSERT_NE(bridge, nullptr) << name;
        // The parameter cannot be guessed from the name of the bridge: "quality-bridge" is bound
        // to "oversampling" and "group-solo-bridge" to "channel-group-solo". Hence the pairs in
        // the table.
        EXPECT_EQ(text(bridge, "param"), param) << name;
        EXPECT_EQ(text(bridge, "interface-client"), "ui.interface-client") << name;
        // the instance answered with the parameter's description
        EXPECT_TRUE(bridge->hasDescription()) << name << ": no parameter " << param << " on the audio side";
    }

    auto* selector = dynamic_cast<CParamGroupSelector*>(find("ui.groupsel"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(text(selector, "interface-client"), "ui.interface-client");
    EXPECT_EQ(text(selector, "group-index"), "0");
    // The selector owns this parameter object, and its "bridge" attribute leads back to
    // "ui.groupsel-bridge" from the table above. Its range of 0 to 1 with default 0 is read as
    // text.
    auto* param = dynamic_cast<CUIParam*>(find("ui.groupsel.ui-param-group"));
    ASSERT_NE(param, nullptr);
    const std::pair<const char*, const char*> paramAttrs[] = {{"element", "0"},
                                                              {"simple-min-value", "0"},
                                                              {"simple-max-value", "1"},
                                                              {"simple-def-value", "0"},
                                                              {"bridge", "ui.groupsel-bridge"}};
    for (const auto& [attr, value] : paramAttrs)
        EXPECT_EQ(text(param, attr), value) << attr;
}

// Checks the attributes of a controller first and then asks it for its bridges, which shows that
// the references to them were resolved to objects.
TEST_F(EditorTreeTest, TheGroupControllersHoldTheirBridges)
{
    // The items are full paths in the order in which the controller returns them. The equalizer's
    // list has seven of the eight "eq-" bridges; "ui.eq-band-hover-bridge" is not among them. An
    // empty title means that the attribute has to read empty.
    const struct {
        const char* name;
        const char* title;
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
        EXPECT_EQ(text(controller, "title"), c.title);
        EXPECT_EQ(text(controller, "group-selector"), "ui.groupsel");
        EXPECT_EQ(text(controller, "interface-client"), "ui.interface-client");
        CParamGroupController::CBridgeList list;
        // Fills the list with pointers to bridges that live in the tree; the test just reads their
        // names.
        controller->collectBridges(list);
        Names items;
        for (CParamBridge* bridge : list)
            items.push_back(bridge->getFullName().toStdString());
        // Compares order as well as content, so swapping two bridges of a controller fails here.
        EXPECT_EQ(items, c.items);
    }
}

// The fixed values are read once. The four live ones are flipped at their source and read back
// from the style.
TEST_F(EditorTreeTest, TheStyleCarriesItsValuesAndFollowsFourSettings)
{
    // Handled as a plain object found by its path, with no cast to a style class, because
    // "ui:style" is among the classes not yet built in the last test. Its tag and attributes are
    // available all the same.
    CObject* style = find("ui.style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getTag(), CString("ui:style"));
    // Compared as text, so the spelling counts: "1.0" and "1" are different values here.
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
    for (const auto& [attr, value] : values)
        EXPECT_EQ(text(style, attr), value) << attr;
    // Each of these names is used for the child of "ui.global-data", for the attribute on it and
    // for the attribute on the style.
    for (const char* live : {"ui-flat-meters", "ui-shadows", "ui-spotlight", "ui-textures"}) {
        CObject* setting = find((std::string("ui.global-data.") + live).c_str());
        ASSERT_NE(setting, nullptr) << live;
        const CString before = setting->getAttrString(CString(live));
        // Flipping relative to the current state guarantees a change. "ui-flat-meters" starts
        // unset, reads as false and becomes "true"; the other three start as "true" and become
        // "false".
        const char* flipped = setting->getAttrBool(CString(live)) ? "false" : "true";
        ASSERT_OK(setting->setAttribute(CString(live), CString(flipped)));
        EXPECT_EQ(text(style, live), flipped) << live;
        // Restores the saved text instead of flipping back, because an unset flag would otherwise
        // end up as a written "false".
        ASSERT_OK(setting->setAttribute(CString(live), before));
        EXPECT_EQ(text(style, live), before.toStdString()) << live;
    }
}

// Compares the compiled tree with the table position by position, and then makes sure that the
// running root knows the template and that the class behind it can be created.
TEST_F(EditorTreeTest, TheThirtyOneTemplatesInOrderWithTheirClasses)
{
    // The template's name and the class tag it is built from. They often differ: "ui:win-message",
    // "ui:win-settings" and several other windows are all built from "ui:window-drag".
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
    // Read from the compiled model and not from live children, because class tag, template flag
    // and position are properties of its elements.
    const std::vector<CCompiledTree::Child>& top = state().model.root.children;
    // Fatal, since the loop indexes the children by row. It also means that the templates must
    // come before anything else under the root.
    ASSERT_GE(top.size(), std::size(templates));
    for (size_t i = 0; i < std::size(templates); ++i) {
        SCOPED_TRACE(templates[i].first);
        EXPECT_TRUE(top[i].element.isTemplate);
        EXPECT_EQ(top[i].tag, CCompiledTree::kTemplateTag);
        EXPECT_EQ(top[i].name, templates[i].first);
        EXPECT_EQ(top[i].element.classTag, templates[i].second);
        // The same name has to be found through the live root as well, which shows that the
        // template was taken over from the model on loading.
        EXPECT_TRUE(uiRoot()->findTemplate(CString(templates[i].first)));
        // every class a template builds is registered
        EXPECT_NE(CClassRegistry::instance().findCreator(CString(templates[i].second)), nullptr);
    }
    // The loop above looks at the first 31 children alone. Counting over the whole list shows that
    // no template stands behind the change log or elsewhere under the root.
    size_t count = 0;
    for (const CCompiledTree::Child& c : top)
        count += c.element.isTemplate ? 1 : 0;
    EXPECT_EQ(count, std::size(templates)) << "no further template under the root";
}

// The change log: five records after the templates, newest first, with the
// lines of the shared tree's change log.
TEST_F(EditorTreeTest, TheChangeLogRepeatsTheSharedOne)
{
    // An empty date means that no fixed date is expected here. Such a record is still compared
    // with its counterpart in the shared tree.
    const std::pair<const char*, const char*> records[] = {
        {"1.4", "05-oct-2025"}, {"1.3", ""}, {"1.2", ""}, {"1.1", ""}, {"1.0", "19-sep-2022"}};
    // Collects the text lines of one record. The checks in it are of the EXPECT kind because a
    // fatal googletest assertion returns without a value, which is not possible in a lambda that
    // returns a list.
    auto linesOf = [](CObject* record) {
        Names lines;
        for (CObject* p : record->getChildren()) {
            // Several paragraphs under one record get an index from their parent, so the names are
            // compared without it.
            EXPECT_EQ(baseName(p), "p");
            EXPECT_EQ(p->getChildCount(), 1);
            // The check above does not stop the function, so the count is tested again before the
            // child is fetched. A malformed paragraph then adds no line, and the two lists can
            // differ as well.
            if (p->getChildCount() == 1) {
                EXPECT_EQ(p->getChild(0)->getTag(), CString("content"));
                lines.push_back(text(p->getChild(0), "value"));
            }
        }
        return lines;
    };
    const std::vector<CCompiledTree::Child>& top = state().model.root.children;
    // 37 children in all. Fatal, because the records are addressed by a fixed offset below; a new
    // template or record has to be entered in this sum and in that offset.
    ASSERT_EQ(top.size(), 31u + 5u + 1u) << "templates, change log, ui";
    EXPECT_EQ(top.back().tag, "ui:ui-event-bridge");
    EXPECT_EQ(top.back().name, "ui");
    CObject* shared = CObject::getSharedObject();
    for (size_t i = 0; i < std::size(records); ++i) {
        SCOPED_TRACE(records[i].first);
        // The records follow the 31 templates directly, so record i is child 31 + i of the model.
        EXPECT_EQ(top[31 + i].tag, "core:object");
        EXPECT_EQ(top[31 + i].name, "whatsnew");
        // In the model all five records are called "whatsnew". As live children, the first keeps
        // the plain name and the later ones carry an index, so the path segments run from
        // "whatsnew" to "whatsnew#4".
        const std::string segment = i == 0 ? "whatsnew" : "whatsnew#" + std::to_string(i);
        // The same segment is looked up in both trees, so the comparison pairs the records by
        // position and not by version.
        CObject* record = uiRoot()->findChild(CString::fromUtf8(segment));
        CObject* original = shared->findChild(CString::fromUtf8(segment));
        ASSERT_NE(record, nullptr);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(text(record, "version"), records[i].first);
        if (*records[i].second != '\0') {
            EXPECT_EQ(text(record, "date"), records[i].second);
        }
        // Done for every record, also for those without a fixed date in the table: whatever the
        // shared tree says, the editor's copy has to say the same.
        EXPECT_EQ(text(record, "date"), text(original, "date"));
        EXPECT_EQ(text(record, "version"), text(original, "version"));
        const Names lines = linesOf(record);
        // Two empty lists would compare as equal, so the record must have at least one line before
        // the comparison means anything.
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines, linesOf(original));
    }
    // Index 5 would be a sixth record. This catches a record that was added to the shared tree but
    // not to the editor's copy.
    EXPECT_EQ(shared->findChild(CString("whatsnew#5")), nullptr) << "the shared tree holds five records too";
}

// The palette: nine groups of 102 top-level colours, 270 in all, and every
// name of the built-in stored palette registered.
TEST_F(EditorTreeTest, ThePaletteHoldsEveryColourTheStoredPaletteNames)
{
    // The concrete class is needed for findRegisteredColor() at the end of the test.
    auto* palette = dynamic_cast<CDynamicPalette*>(find("ui.palette"));
    ASSERT_NE(palette, nullptr);
    const std::pair<const char*, const char*> attrs[] = {
        {"cmods-path", "ui.palette.cmods"}, {"brightness", "0"}, {"contrast", "0.5"},     {"gradient-size", "1"},
        {"opacity", "1.0"},                 {"tone", "454545"},  {"color-list", ".color-list"},
    };
    for (const auto& [attr, value] : attrs)
        EXPECT_EQ(text(palette, attr), value) << attr;
    EXPECT_EQ(text(palette, "palette-path"), "ui.palette");
    const std::pair<const char*, const char*> cmods[] = {{"cs-readout-descr-text-opacity", "0.5"},
                                                         {"custom-color-active-brightness", "15"},
                                                         {"hover-brightness", "6"},
                                                         {"panel-border-brightness", "0"},
                                                         {"underlay-slider-opacity", "0.7"}};
    // These modifiers sit on the child object that the palette's "cmods-path" attribute names, not
    // on the palette itself.
    for (const auto& [attr, value] : cmods)
        EXPECT_EQ(text(find("ui.palette.cmods"), attr), value) << attr;
    EXPECT_NE(dynamic_cast<CUIParam*>(find("ui.palette.ui-param-palette")), nullptr);
    EXPECT_EQ(text(find("ui.palette.ui-param-palette"), "bridge"), "ui.uicolor-palette-bridge");
    // A missing list gives an empty tag, so the comparison fails without a null pointer being
    // used.
    EXPECT_EQ(find("ui.palette.color-list") != nullptr ? find("ui.palette.color-list")->getTag() : CString(),
              CString("ui:value-list-manual"));

    Names groups;
    int topLevel = 0;
    // Looks at direct children alone and sorts them into colours and group titles. Other children,
    // such as the modifiers and the value list, match neither case. Titles are recognised without
    // their index because there are nine of the same name.
    for (CObject* child : palette->getChildren()) {
        if (dynamic_cast<CDynamicColor*>(child) != nullptr)
            ++topLevel;
        else if (baseName(child) == "group-title")
            groups.push_back(text(child, "title"));
    }
    int all = 0;
    // Colours may contain further colours. The recursion goes down through colours alone, so a
    // colour below some other kind of child would not be counted. It takes itself as an argument
    // and states its return type for the same reason as the timer search above.
    auto count = [&all](auto& self, CObject* object) -> void {
        for (CObject* child : object->getChildren())
            if (dynamic_cast<CDynamicColor*>(child) != nullptr) {
                ++all;
                self(self, child);
            }
    };
    count(count, palette);
    EXPECT_EQ(groups, (Names{"Base colors", "Action control", "Selection", "Rulers", "Control surface (EQ)", "Knob",
                             "Level meter", "Color modifiers", "Visual features"}));
    // The palette has 102 direct colours, so the other 168 of the 270 are nested inside them.
    EXPECT_EQ(topLevel, 102);
    EXPECT_EQ(all, 270);

    // the names of the built-in stored palette
    const CResourceBlob* blob = CResourceDirectory::find(CString("AppDataLocal_uicolor-palette"));
    ASSERT_NE(blob, nullptr);
    // The resource is compressed. It is unpacked into this buffer first, and a second reader then
    // works on the result. The buffer must stay alive and unchanged while that reader is in use.
    CBuffer bytes;
    CMemoryReader in(blob->data, blob->size);
    ASSERT_OK(in.readCompressedData(bytes, CAppData::kTypeData));
    CMemoryReader entries(bytes.data(), bytes.size());
    uint32_t version = 0;
    // The version stands before the entries and has to be read first, or the first entry would be
    // read from the wrong position. Its value is not checked.
    ASSERT_OK(CPaletteData::readVersion(entries, version));
    int stored = 0;
    // The list carries no count; an entry with an empty name ends it. The fatal check on each read
    // also ends the test when an entry cannot be read, so the loop cannot run on without an end
    // mark.
    for (;;) {
        CPaletteData::CEntry entry;
        ASSERT_OK(CPaletteData::readEntry(entries, entry));
        if (entry.name.isEmpty())
            break;
        ++stored;
        // Checks one direction: each stored name must be known to the palette. The palette may
        // know more names than are stored.
        EXPECT_NE(palette->findRegisteredColor(entry.name), nullptr) << entry.name.toStdString();
    }
    // Shows that the loop really went through the list. An end mark that came too early would
    // otherwise let the test pass with few names or none.
    EXPECT_EQ(stored, 180);
}

// The eight creator tables: every tag registered, and the editor's tags
// registered in the order of their tables.
TEST_F(EditorTreeTest, EveryTagOfTheCreatorTablesIsRegisteredAndTheEditorsInTableOrder)
{
    // Table numbers count from 1 in the order of this list, so index t stands for table t + 1. The
    // product tables below are numbered the same way.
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
    // Classes not among the product's yet: until they are, the tree's style
    // is a plain object and the colour editor has no picker.
    const std::set<std::string> notYetBuilt = {"ui:color-picker", "ui:style"};
    std::set<std::string> all;
    for (const Names& table : tables)
        for (const std::string& tag : table) {
            // Inserted before the exception is applied, so the two classes not yet built still
            // count towards the total.
            all.insert(tag);
            if (notYetBuilt.count(tag) == 0) {
                EXPECT_NE(CClassRegistry::instance().findCreator(CString::fromUtf8(tag)), nullptr) << tag;
            }
        }
    // The eight lists have 127 entries together. As the set drops repeats, the same number here
    // also shows that no tag is listed twice.
    EXPECT_EQ(all.size(), 127u);

    // The editor's tags ("ui:" ones, fonts and image sets) are registered
    // with the table that lists them, so that they come in that order.
    auto isEditorTag = [](const std::string& tag) {
        // rfind() with start position 0 can match at the beginning alone, which makes it a prefix
        // test. "other:param-interface-client-connector-uni" is therefore not an editor tag.
        return tag.rfind("ui:", 0) == 0 || tag == "font" || tag == "imageset";
    };
    // Maps a tag to the number of the product table that registers it.
    std::map<std::string, int> productTable;
    Names twice;
    int number = 1;
    // Two nested end marks: a null pointer ends the list of tables, and a record without a create
    // function ends one table. A table that lacks its last record would be read past its end.
    for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t, ++number)
        for (const CCreatorRecord* r = *t; r->create != nullptr; ++r)
            if (!productTable.emplace(r->tag, number).second)
                twice.push_back(r->tag);
    EXPECT_EQ(twice, Names{}) << "a tag in two tables: the later one fails to register";
    // Classes that joined another table when they were built. No tag is in
    // two tables, so the order of registration changes no lookup.
    const std::map<std::string, int> movedTo = {
        {"ui:button-base", 8},   {"ui:knob", 2},         {"ui:quick-preset-selector", 1}, {"ui:scroller-bar", 6},
        {"ui:state-switch", 3},  {"ui:update-timer", 3}, {"ui:selector-fps", 8},          {"ui:selector-scale", 8},
        {"ui:plugin-control", 1}, {"ui:selector-shared-attr", 8}, {"ui:value-list", 8},
    };
    Names misplaced;
    for (size_t t = 0; t < tables.size(); ++t)
        for (const std::string& tag : tables[t]) {
            auto found = productTable.find(tag);
            // Passes over three cases: tags that are not the editor's, tags that no product table
            // has, and tags found in the table that lists them. The second case does not let a
            // class slip through, as the lookup in the registry above covers it.
            if (!isEditorTag(tag) || found == productTable.end() || found->second == int(t + 1))
                continue;
            auto moved = movedTo.find(tag);
            // A move counts just for the exact table it names. "ui:knob" is listed in table 1 and
            // accepted in table 2; found in table 3, it would be reported as "ui:knob in table 3,
            // listed in 1".
            if (moved == movedTo.end() || moved->second != found->second)
                misplaced.push_back(tag + " in table " + std::to_string(found->second) + ", listed in " +
                                    std::to_string(t + 1));
        }
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print all
    // misplaced tags at once.
    EXPECT_EQ(misplaced, Names{});
}

} // namespace
