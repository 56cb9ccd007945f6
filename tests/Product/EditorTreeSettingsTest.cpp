// The editor's settings and services as a real instance's editor loads
// them: the stored settings with their defaults, the live copies of the
// global settings, the frame rate every timer follows, the services and
// the swatches.
#include "EditorTreeFixture.h"

#include "Core/CSharedAttribute.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "UI/CUpdateTimer.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// One expected row for a setting object. All four fields are compared as text, so "1" and "1.0"
// are different defaults here.
struct Setting {
    // Name of the child object under its holder, and also the data name its record is expected to
    // have.
    const char* name;
    const char* storage;
    // Attribute that carries the value. It equals the name except in five rows of kLocal:
    // "ui-scale", for example, keeps its value in "scale".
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
// Row order matters in all three tables, because the holder's child names are compared with them
// as a sequence. A setting added to the product needs its row at the same position.
const Setting kGroup[] = {
    {"oversampling-level", "group", "oversampling-level", "1"},
    {"dont-show-latency-changes", "group", "dont-show-latency-changes", "true"},
    {"force-2ch", "group", "force-2ch", "false"},
    {"vst-func-sync", "group", "vst-func-sync", "false"},
};
// "lp-oversampling-enable" has the default "0", which is a written text like any other. Only the
// word "false" selects the unset case, so this row is expected to read back as "0".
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

// A holder's path with a half-open range over its table, so that tables of different lengths run
// through the same loops.
struct SettingGroup {
    const char* holder;
    const Setting* begin;
    const Setting* end;
};
const SettingGroup kSettingGroups[] = {
    {"ui.global-data", std::begin(kGlobal), std::end(kGlobal)},
    {"ui.group-data", std::begin(kGroup), std::end(kGroup)},
    {"ui.local-data", std::begin(kLocal), std::end(kLocal)},
};

TEST_F(EditorTreeTest, TheSettingsAreSharedAttributesWithTheirStorageAttributeAndDefault)
{
    size_t total = 0;
    for (const SettingGroup& group : kSettingGroups) {
        CObject* holder = find(group.holder);
        // Fatal, because the holder is dereferenced below when its children are looked up.
        ASSERT_NE(holder, nullptr) << group.holder;
        Names expected;
        for (const Setting* s = group.begin; s != group.end; ++s)
            expected.push_back(s->name);
        // Compares whole sequences, so a missing, extra or reordered child fails here, before the
        // settings are looked at one by one.
        EXPECT_EQ(childNames(holder), expected) << group.holder;
        total += expected.size();
        for (const Setting* s = group.begin; s != group.end; ++s) {
            SCOPED_TRACE(std::string(group.holder) + "." + s->name);
            // The cast of a null pointer is null, so the assertion below catches both a missing
            // child and one of another type.
            auto* setting = dynamic_cast<CSharedAttribute*>(holder->findChild(CString(s->name)));
            ASSERT_NE(setting, nullptr);
            EXPECT_EQ(attrText(setting, "storage-type"), s->storage);
            EXPECT_EQ(setting->getAttributeName().toStdString(), s->attribute);
            EXPECT_EQ(setting->getDataName().toStdString(), s->name) << "the record is named after the object";
            // A row marked "false" expects an empty default text; any other row expects its text
            // exactly as in the table.
            EXPECT_EQ(setting->getDefaultValue().toStdString(), std::string(s->def) == "false" ? "" : s->def);
        }
    }
    // Sums the table rows, 22 global + 4 group + 8 local, so a row dropped from a table together
    // with its setting is still noticed.
    EXPECT_EQ(total, 34u);
    EXPECT_EQ(attrText(find("ui.local-data"), "eq"), "true");
}

// A fresh installation (an empty configuration folder) reads every setting
// at its default; "false" is not written, so those read unset.
TEST_F(EditorTreeTest, AFreshInstallationReadsEverySettingAtItsDefault)
{
    for (const SettingGroup& group : kSettingGroups)
        for (const Setting* s = group.begin; s != group.end; ++s) {
            CObject* setting = find(group.holder)->findChild(CString(s->name));
            ASSERT_NE(setting, nullptr) << s->name;
            // Read under the attribute name, not the object name, since the two differ for some
            // local settings.
            const std::string value = attrText(setting, s->attribute);
            // Flags that are off are checked as booleans, because their text may be empty instead
            // of "false"; the text then only appears in the failure message.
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
    // The order is free, since both lists are sorted before they are compared. Each name serves as
    // the attribute on "global-settings", as the setting's object name and as the setting's own
    // attribute.
    const char* const names[] = {
        "drag-precision",       "frames-per-second",     "is-curve-drag-adds-points", "is-eq-auto-click",
        "is-mouse-wheel-on-lists", "mouse-wheel-precision", "shift-key-precision",    "show-knob-labels",
        "show-preset-selector", "show-virtual-keyboard", "tablet-mode",               "radial-knob-mode",
    };
    CObject* settings = find("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    // The references as written are kept in the compiled element, not in the live object, so the
    // tree is walked to find the node that belongs to this object.
    const CTreeNode* node = nullptr;
    walk(rootNode(), [&](const CTreeNode& n) {
        if (n.object == settings)
            node = &n;
    });
    ASSERT_NE(node, nullptr);
    Names written;
    // The element's own "name" is listed among its attributes but is no reference, so it is left
    // out of the comparison.
    for (const CCompiledTree::Attribute& a : node->element->attributes)
        if (a.name != "name")
            written.push_back(a.name);
    std::sort(written.begin(), written.end());
    Names expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected) << "global-settings holds exactly the twelve references";

    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string* raw = node->raw(name);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(*raw, std::string("{*/ui.global-data.") + name + " " + name + "}");
        CObject* setting = find((std::string("ui.global-data.") + name).c_str());
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(attrText(settings, name), attrText(setting, name));
        // a new value reaches the copy; the old one comes back the same way
        const CString before = setting->getAttrString(CString(name));
        // Tells flags from numbers by the current value alone: "true" or unset means a flag, while
        // a text such as "0.5" means a number.
        const bool isFlag = before == CString("true") || before.isEmpty();
        // The frame rate is tested first and gets a plausible rate; the precisions get 0.25, which
        // differs from their defaults of 0.5 and 0.8.
        const char* probe = std::string(name) == "frames-per-second" ? "30" : isFlag ? "true" : "0.25";
        // The stored value must differ from the current one, or the check would pass without any
        // update. "show-knob-labels" goes from "true" to "false", "tablet-mode" from unset to
        // "true", and "drag-precision" from "0.8" to "0.25".
        const char* other = isFlag && before == CString("true") ? "false" : probe;
        ASSERT_OK(setting->setAttribute(CString(name), CString(other)));
        // Nothing is pumped between the store and this read, so the copy has to be updated within
        // the call to setAttribute.
        EXPECT_EQ(attrText(settings, name), other);
        // Puts back the exact earlier text, which is empty for an unset flag, and so also checks
        // that clearing a value reaches the copy.
        ASSERT_OK(setting->setAttribute(CString(name), before));
        EXPECT_EQ(attrText(settings, name), before.toStdString());
    }
}

// Changing "frames-per-second" through the store reaches the connector, the
// visualisation exchange and every window renderer, with their timers.
TEST_F(EditorTreeTest, FramesPerSecondReachesTheConnectorTheExchangeAndEveryRenderer)
{
    auto* setting = dynamic_cast<CSharedAttribute*>(find("ui.global-data.frames-per-second"));
    ASSERT_NE(setting, nullptr);
    std::vector<CObject*> followers = {find("ui.interface-client-connector"), find("ui.viz-exchange")};
    // Stops here if either lookup failed or gave another type, as expectRate dereferences every
    // follower.
    ASSERT_NE(dynamic_cast<CParamInterfaceClientConnectorUni*>(followers[0]), nullptr);
    ASSERT_NE(dynamic_cast<CVizExchange*>(followers[1]), nullptr);
    int renderers = 0;
    // The renderers are collected by type from the whole tree, so a window added later is covered
    // without naming it here.
    walk(rootNode(), [&](const CTreeNode& n) {
        if (dynamic_cast<CWindowRenderer*>(n.object) != nullptr) {
            followers.push_back(n.object);
            ++renderers;
        }
    });
    EXPECT_GE(renderers, 1);

    auto expectRate = [&](const char* fps) {
        // The expected interval comes from the timer class's own conversion, so this test does not
        // fix how a rate is rounded to milliseconds.
        const int32_t interval = CUpdateTimer::fpsToMilliseconds(std::stod(fps));
        for (CObject* follower : followers) {
            SCOPED_TRACE(follower->getFullName().toStdString());
            EXPECT_EQ(attrText(follower, "fps"), fps);
            // the timers that tick at the follower's rate
            int timers = 0;
            // A lambda cannot name itself, so it receives itself as "self". The explicit void
            // return type is needed because the recursive call comes before any type could be
            // deduced.
            auto visit = [&](auto& self, CObject* o) -> void {
                for (CObject* child : o->getChildren()) {
                    // Timers without an "fps" text are skipped; they are not expected to follow
                    // this rate.
                    if (auto* timer = dynamic_cast<CUpdateTimer*>(child); timer != nullptr && timer->hasAttr(CString("fps")) &&
                        !timer->getAttrString(CString("fps")).isEmpty()) {
                        EXPECT_EQ(timer->getInterval(), interval) << timer->getFullName().toStdString();
                        ++timers;
                    }
                    // Stands outside the condition, so the search goes on below every child,
                    // whether or not it is a timer.
                    self(self, child);
                }
            };
            visit(visit, follower);
            // Without this, a follower that had lost its timers would pass, since the loop would
            // have nothing to compare.
            EXPECT_GE(timers, 1) << "a timer ticks at the rate";
        }
    };
    // Checks the default rate first, so that the later match at 60 shows a real change.
    expectRate("40");
    ASSERT_OK(setting->setValue(CString("60")));
    // The followers are checked only after the desktop has been pumped, unlike the copies in
    // "global-settings", which are read straight after the store.
    state().desktop.pump();
    expectRate("60");
    ASSERT_OK(setting->setValue(CString("40")));
    state().desktop.pump();
    expectRate("40");
}

TEST_F(EditorTreeTest, TheServicesAndThePluginControl)
{
    // The values are compared as text, so the form of a reference counts: the exchange names its
    // client "^interface-client", the plug-in control "ui.interface-client".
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
    for (const auto& c : cases)
        EXPECT_EQ(attrText(find(c.path), c.attr), c.value) << c.path << " " << c.attr;
    EXPECT_NE(find("ui.window-shared-data.window-closer"), nullptr);

    // "ui" in order: settings, services, bridges, controllers, style,
    // palette, plug-in control, swatches, the main window
    const Names ui = childNames(find("ui"));
    const Names order = {"global-data", "group-data", "local-data", "global-settings", "window-shared-data",
                         "interface-client-connector", "interface-client", "viz-exchange", "ab-state-bridge",
                         "groupsel", "uicolor-controller", "style", "palette", "plugin-control", "color-swatch",
                         "color-swatch-spectrum", "main-window"};
    // Index of the next name awaited. Children not in the list are passed over, so new ones may
    // appear between the listed ones.
    size_t at = 0;
    for (const std::string& name : ui)
        if (at < order.size() && name == order[at])
            ++at;
    // If "palette" came before "style", it would be passed over while "style" was awaited and
    // never matched afterwards, leaving the index at 12 instead of 17.
    EXPECT_EQ(at, order.size()) << "children of ui out of order";
    // The order check alone would accept further children after the main window.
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
        // Fatal, so that the loop below asks only for children that exist.
        ASSERT_EQ(swatch->getChildCount(), s.count) << s.path;
        for (int i = 0; i < s.count; ++i) {
            CObject* c = swatch->getChild(i);
            EXPECT_EQ(attrText(c, "index"), std::to_string(i)) << s.path;
            // Indices count from 0 but colour names from 1: the spectrum swatch runs from
            // "CustomSpec1" at index 0 to "CustomSpec16" at index 15.
            EXPECT_EQ(attrText(c, "color"), s.prefix + std::to_string(i + 1)) << s.path;
            EXPECT_TRUE(c->getAttrBool(CString("is-color"))) << s.path;
        }
    }
}

} // namespace
