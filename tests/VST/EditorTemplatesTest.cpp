// The run-time templates of the product's editor tree, created as the
// editor's classes create them (same names, same arguments), under the real
// attached editor.
#include "Core/CAttrValue.h"
#include "Core/CClassRegistry.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "VST/EditorWindowsFixture.h"
#include "support/LogCapture.h"
#include "support/WindowCapture.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Args = std::vector<std::pair<const char*, const char*>>;

CAttrMap attrMap(const Args& args)
{
    CAttrMap map;
    for (const auto& [name, value] : args)
        map.get(name).setText(CString(value));
    return map;
}

std::vector<std::string> childNames(const CObject& object)
{
    std::vector<std::string> names;
    for (const CObject* child : object.getChildren())
        names.push_back(child->getName().toStdString());
    return names;
}

constexpr char kHost[] = "ui.main-window.fixture.host";
constexpr char kKnob[] = "ui.main-window.fixture.knob";
constexpr char kItems[] = "ui.main-window.fixture.items";
constexpr char kMeter[] = "ui.main-window.fixture.meter";
constexpr char kField[] = "ui.main-window.fixture.field";
constexpr char kReadout[] = "ui.main-window.fixture.readout";

// One template as a class of the editor creates it: under which parent,
// under which child name, with which creation attributes (the weakest:
// the template's own override them) and pending attributes (the
// strongest). Popups and helper windows open through the parent's
// "popup-toggle" with the arguments their openers pass instead.
struct TemplateCase {
    const char* name;
    const char* parent;
    const char* child;
    const char* tag; // the class tag of what is made
    Args pending;
    Args attributes;
};

const TemplateCase kChildCases[] = {
    // a text view's manual list of its items
    {"ui:value-list-manual", kHost, "value-list", "ui:value-list-manual", {}, {}},
    // a read-out's parameter
    {"ui:ui-param", kReadout, "ui-param", "ui:ui-param",
     {{"bridge", "ui.outgain-bridge"}, {"group-selector", "ui.groupsel"}, {"shared-attribute", ""}}, {}},
    // a controller's throttle timer
    {"ui:update-timer", kHost, "update-timer", "ui:update-timer", {{"fps", "40"}}, {}},
    // the window opener's poll timer
    {"ui:interval-timer", kHost, "poll-timer", "ui:interval-timer", {{"interval", "0.2"}}, {}},
    // a selector's wiring of a button
    {"ui:view-command", kHost, "on-release", "ui:view-command",
     {{"on-event", "mouse-release"}, {"run-event", "select"}, {"run-event-target", kHost}}, {}},
    {"ui:run-event-params", kHost, "run-event-params", "core:object", {}, {}},
    {"ui:param", kHost, "param", "ui:param-data", {{"attr", "index"}, {"value", "2"}}, {}},
    // a selector's buttons
    {"ui:button", kHost, "button0", "ui:button-base",
     {{"placement", "left"}, {"is-active", "1"}, {"real-title", "40"}, {"title", "40"}}, {}},
    {"ui:button-selector-condensed", kHost, "button1", "ui:button-base",
     {{"placement", "left"}, {"is-active", "0"}, {"real-title", "Lin-Phase"}, {"title", "Lin-Phase"}}, {}},
    // a read-out's drag controller
    {"ui:ui-param-controller", kReadout, "ui-param-controller", "ui:ui-param-controller",
     {{"is-vertical", "0"}, {"ui-param", "ui.main-window.fixture.readout.ui-param"}, {"update-fps", "0"}}, {}},
    // the window shared data's group of an interval, and its system timer
    {"ui:update-timer-group", kHost, "group-timer", "ui:update-timer-group", {{"interval", "25"}}, {}},
    {"core:timer", kHost, "system-timer", "core:timer", {{"interval", "0.025"}}, {}},
    // a button's item list over a value list
    {"ui:dynlist-value-list", kHost, "dynlist-value-list", "ui:dynlist-value-list",
     {{"value-list", "ui.main-window.fixture.values"}}, {}},
    // a control array's object
    {"ui:control-array-buttons-item", kHost, "object0", "ui:view",
     {{"object-index", "0"},
      {"object-index-incr", "1"},
      {"object-title", "?"},
      {"object-value", "1"},
      {"object-value-title", "2X"}},
     {}},
    // a knob's value ring and one of its labels
    {"ui:knob-labels", kKnob, "knob-labels", "ui:knob-labels",
     {{"bridge", "ui.eq-gain-bridge"}, {"group-selector", "ui.groupsel"}, {"knob-label-count", "7"}}, {}},
    {"ui:knob-labels-label", kKnob, "label", "ui:caption", {}, {}},
    // a multi-change display's row
    {"ui:multichange-display-item", kItems, "item", "ui:multichange-display-item", {}, {}},
    // a lamp meter's scale label
    {"ui:level-meter-simple-label", kMeter, "label", "ui:caption", {{"title", "-12"}}, {}},
    // a text view's edit box over its first paragraph
    {"ui:editbox-popup", kField, "temp-editbox", "ui:frame-base", {},
     {{"accept-chars", "0123456789.,-"},
      {"virtual-keyboard-tag", "ui:virtual-keyboard-digital"},
      {"max-paragraph-length", "0"},
      {"paragraph-index", "0"},
      {"placement", "overlay"},
      {"placement-match", kField},
      {"readout-placement", ""},
      {"readout-placement-match", kField},
      {"tab-group", ""},
      {"text-alignment", "center"},
      {"text-alignment-v", "center"},
      {"temp-editbox-owner", kField},
      {"title", "12.5"},
      {"z-index", "10000"},
      {"width", "100%"},
      {"height", "100%"}}},
};

// The popups and helper windows, opened from the host as their openers open
// them.
struct PopupCase {
    const char* name;
    Args args;
};

const PopupCase kPopupCases[] = {
    // the quick preset selector's arguments, over the fixture's three values
    {"ui:window-app-popup-list",
     {{"popup-tag", "ui:window-app-popup-list"},
      {"auto-click-timeout", "0.1"},
      {"font-name", "shared::font.base"},
      {"is-close-on-deact-disabled", "1"},
      {"popup-inner-border", "L6 R12"},
      {"popup-max-item-count", "16"},
      {"popup-text-alignment", "left"},
      {"popup-text-source", "ui.main-window.fixture.values"},
      {"popup-dynamic-list-parent-id", "-1"},
      {"shift-x", "-1"},
      {"shift-y", "-1"},
      {"selected-item", "-1"}}},
    // an edit box's keyboards
    {"ui:virtual-keyboard",
     {{"popup-tag", "ui:virtual-keyboard"},
      {"is-popup-toggle-always-create", "1"},
      {"window-alignment", "bottom-local-center"}}},
    {"ui:virtual-keyboard-digital",
     {{"popup-tag", "ui:virtual-keyboard-digital"},
      {"is-popup-toggle-always-create", "1"},
      {"window-alignment", "bottom-local-center"}}},
    // a label's copy and paste
    {"ui:label-copy-paste", {{"popup-tag", "ui:label-copy-paste"}, {"window-alignment", "bottom"}}},
};

// The secondary windows, opened from the main window through the window
// opener as their buttons open them (their layout, titles and pictures are
// the windows' own tests).
struct WindowCase {
    const char* name;
    Args args;
};

const WindowCase kWindowCases[] = {
    {"ui:win-error-message", {{"title-message", "Unable to read the preset file."}}},
    {"ui:win-link-not-opened",
     {{"title-message", "https://kestrelin.example/"}, {"link-message", "The link could not be opened."}}},
    {"ui:win-message", {{"title-message", "The preset bank was saved."}}},
    {"ui:win-settings", {}},
    {"ui:win-preset-manager", {}},
    {"ui:win-whatsnew", {}},
    {"ui:uicolor-editor", {}},
    {"ui:win-global-settings", {}},
    {"ui:win-confirmation", {{"title-message", "Delete the bank?"}}},
};

} // namespace

// The product's editor attached to a real effect, with the fixture parents
// ("EditorTemplateParents.xml": stand-ins for the views that create objects
// from templates, in the view "fixture" of the main window) loaded into its
// main window, and the debug log captured.
class EditorTemplatesTest : public EditorWindowsTest {
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(attachEditor());
        const std::string path = std::string(ZEL_TEST_TREES) + "/EditorTemplateParents.xml";
        std::ifstream in(path, std::ios::binary);
        parentsBytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(parentsBytes_.empty()) << path;
        ASSERT_OK(CObject::loadCompiledData(find(kMainWindow), CString("EditorTemplateParents.xml"),
                                            parentsBytes_.data(), parentsBytes_.size(), false, false));
        desktop.pumpTicks(1);
        // Popups open at the main window's "actual-x"/"actual-y", which only
        // "update-window-origin" writes; nothing runs it for the embedded
        // main window yet, so the tests do, once it lies where it stays.
        ASSERT_OK(editor->renderer()->runEvent(CString("update-window-origin")));
        log.texts.clear();
    }

    template <typename T = CObject>
    T* find(const char* path) const
    {
        return dynamic_cast<T*>(editor->uiRoot()->findObject(CString(path)));
    }

    // What reports a fault in the log: the location lines of an error
    // record ("UI/Views/CView( 120 )"), a missing object or colour and an
    // invalid setting.
    std::vector<std::string> errorLines() const
    {
        static const std::regex kFault(R"(\( \d+ \)|not found|Invalid|NULL)");
        std::vector<std::string> out;
        for (const std::string& line : log.texts)
            if (std::regex_search(line, kFault))
                out.push_back(line);
        return out;
    }

    // Makes the object the class would make; null after a failed check.
    CObject* create(const TemplateCase& c)
    {
        CObject* parent = find(c.parent);
        EXPECT_NE(parent, nullptr) << c.parent;
        if (parent == nullptr)
            return nullptr;
        CAttrMap pending = attrMap(c.pending);
        CAttrMap attributes = attrMap(c.attributes);
        CObject* made = nullptr;
        CError* err = parent->createChild(&made, CString(c.name), CString(c.child), true,
                                          c.pending.empty() ? nullptr : &pending,
                                          c.attributes.empty() ? nullptr : &attributes);
        EXPECT_EQ(err, nullptr) << c.name << ": " << errorText(err);
        CError::release(err);
        if (made != nullptr) {
            EXPECT_EQ(made->getTag(), CString(c.tag)) << c.name;
        }
        return made;
    }

    // The root view of the popup window the host has open, or null.
    CView* openPopup(const PopupCase& c)
    {
        CView* host = find<CView>(kHost);
        CAttrMap args = attrMap(c.args);
        CError* err = host->runEvent(CString("popup-toggle"), args);
        EXPECT_EQ(err, nullptr) << c.name << ": " << errorText(err);
        CError::release(err);
        desktop.pumpTicks(3);
        return hostPopup();
    }

    // The root view of a window made under the object at `path` (the host
    // by default), or null.
    CView* popupOf(const char* path = kHost) const
    {
        for (CObject* child : find(path)->getChildren())
            if (auto* view = dynamic_cast<CView*>(child); view != nullptr && view->isRootView())
                return view;
        return nullptr;
    }
    CView* hostPopup() const { return popupOf(); }

    void closePopup(CView* popup)
    {
        auto* window = find<CWindowRenderer>(popup->getAttrString(CString("window")).narrowCopy().c_str());
        ASSERT_NE(window, nullptr);
        ASSERT_OK(window->runEvent(CString("close-window")));
        // The window goes at once; its objects when the bridge gets to them.
        for (int i = 0; i < 10 && hostPopup() != nullptr; ++i)
            desktop.pumpTicks(1);
        EXPECT_EQ(hostPopup(), nullptr);
    }

    LogCapture log;

private:
    std::vector<uint8_t> parentsBytes_;
};

// Every template that code creates as a child: made under its creator's
// stand-in with its creator's arguments, with nothing reported.
TEST_F(EditorTemplatesTest, EveryChildTemplateIsCreatedWithItsCallersArguments)
{
    for (const TemplateCase& c : kChildCases) {
        SCOPED_TRACE(c.name);
        log.texts.clear();
        CObject* made = create(c);
        ASSERT_NE(made, nullptr);
        desktop.pumpTicks(2);
        EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
    }
    // What the children show, once laid out and ticked.
    EXPECT_EQ(find<CObject>("ui.main-window.fixture.host.object0.button.label")->getAttrString(CString("title")),
              CString("2X"));
    EXPECT_EQ(find<CObject>("ui.main-window.fixture.field.temp-editbox.readout")->getAttrString(CString("title")),
              CString("12.5"));
    EXPECT_EQ(find<CObject>("ui.main-window.fixture.meter.label")->getAttrString(CString("title")), CString("-12"));
    // The knob's ring: seven labels over the gain's range as the knob writes it.
    std::vector<std::string> labels;
    for (CObject* child : find(kKnob)->findObject(CString(".knob-labels"))->getChildren())
        if (child->getTag() == CString("ui:caption"))
            labels.push_back(child->getAttrString(CString("title")).toStdString());
    ASSERT_EQ(labels.size(), 7u) << ::testing::PrintToString(labels);
    EXPECT_NE(labels.front(), labels.back()) << ::testing::PrintToString(labels);
}

// The four windows that open from a view: each opens on the desktop and
// closes through "close-window", with nothing reported.
TEST_F(EditorTemplatesTest, EveryPopupTemplateOpensAndClosesFromItsOpener)
{
    for (const PopupCase& c : kPopupCases) {
        SCOPED_TRACE(c.name);
        log.texts.clear();
        const size_t windowsBefore = desktop.ui.windowsBackToFront().size();
        CView* popup = openPopup(c);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(desktop.ui.windowsBackToFront().size(), windowsBefore + 1);
        ASSERT_NO_FATAL_FAILURE(closePopup(popup));
        EXPECT_EQ(desktop.ui.windowsBackToFront().size(), windowsBefore);
        EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
    }
}

// The tables above cover every run-time template the tree declares.
TEST_F(EditorTemplatesTest, TheTablesCoverEveryTemplateOfTheTree)
{
    std::set<std::string> declared;
    for (const CObject* child : editor->uiRoot()->getChildren())
        if (child->getTag() == CString("template"))
            declared.insert(child->getName().toStdString());
    std::set<std::string> covered;
    for (const TemplateCase& c : kChildCases)
        covered.insert(c.name);
    for (const PopupCase& c : kPopupCases)
        covered.insert(c.name);
    for (const WindowCase& c : kWindowCases)
        covered.insert(c.name);
    EXPECT_EQ(declared.size(), 32u);
    EXPECT_EQ(covered, declared);
}

// The secondary windows open under the main window and close through
// "close-window", with nothing reported.
TEST_F(EditorTemplatesTest, EveryWindowTemplateOpensAndClosesFromTheMainWindow)
{
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "ui:uicolor-editor" &&
            CClassRegistry::instance().findCreator(CString("ui:color-picker")) == nullptr)
            continue; // its picker class is not built yet
        log.texts.clear();
        CView* root = openWindow(c.name, "w", attrMap(c.args));
        ASSERT_NE(root, nullptr);
        CWindowRenderer* renderer = rendererOf(root);
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(desktop.ui.isVisible(renderer->getContentView()));
        ASSERT_OK(renderer->runEvent(CString("close-window")));
        for (int i = 0; i < 10 && windowRoot("w") != nullptr; ++i)
            desktop.pumpTicks(1);
        EXPECT_EQ(windowRoot("w"), nullptr);
        EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
    }
}

// The text keyboard types into the view that opened it, here the read-out
// of a name's edit box (its text selected on focus): Shift toggles the caps
// through the keyboard's "caps-button", so letters come as capitals only
// while it is active; Back deletes.
TEST_F(EditorTemplatesTest, TheKeyboardTypesIntoItsOpener)
{
    TemplateCase editbox = kChildCases[0];
    for (const TemplateCase& c : kChildCases)
        if (std::string(c.name) == "ui:editbox-popup")
            editbox = c;
    for (auto& [name, value] : editbox.attributes)
        if (std::string(name) == "accept-chars")
            value = "";
    ASSERT_NE(create(editbox), nullptr);
    auto* readout = find<CTextView>("ui.main-window.fixture.field.temp-editbox.readout");
    ASSERT_NE(readout, nullptr);
    ASSERT_OK(readout->requestKeyFocus(readout->getFullName(), false));
    desktop.pumpTicks(1);
    CAttrMap args = attrMap(kPopupCases[1].args);
    ASSERT_OK(readout->runEvent(CString("popup-toggle"), args));
    desktop.pumpTicks(3);
    CView* keyboard = popupOf("ui.main-window.fixture.field.temp-editbox.readout");
    ASSERT_NE(keyboard, nullptr);
    const auto press = [&](const char* key) {
        CObject* button = keyboard->findObject(CString((std::string(".keys.") + key).c_str()));
        ASSERT_NE(button, nullptr) << key;
        CAttrMap none;
        ASSERT_OK(button->runEvent(CString("mouse-press"), none));
        ASSERT_OK(button->runEvent(CString("mouse-release"), none));
    };
    const auto text = [&] { return readout->getWrapper()->getParagraph(0).rawText.toStdString(); };
    CObject* shift = keyboard->findObject(CString(".keys.row-5.shift"));
    for (const char* key : {"row-5.shift", "row-2.key-q", "row-5.shift", "row-2.key-w", "row-1.key-1", "row-5.space"})
        press(key);
    EXPECT_EQ(text(), "Qw1 ");
    EXPECT_FALSE(shift->getAttrBool(CString("is-active")));
    press("row-5.backspace");
    press("row-5.backspace");
    EXPECT_EQ(text(), "Qw");
    EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
}

// The label's popup copies the opener's text to the clipboard or pastes
// the clipboard into it, and closes either way.
TEST_F(EditorTemplatesTest, TheCopyAndPastePopupWorksOnItsOpener)
{
    auto* field = find<CTextView>(kField);
    ASSERT_NE(field, nullptr);
    const auto openAndClick = [&](const char* button) {
        CAttrMap args = attrMap(kPopupCases[3].args);
        ASSERT_OK(field->runEvent(CString("popup-toggle"), args));
        desktop.pumpTicks(3);
        CView* popup = popupOf(kField);
        ASSERT_NE(popup, nullptr);
        CObject* target = popup->findObject(CString((std::string(".main-frame.") + button).c_str()));
        ASSERT_NE(target, nullptr) << button;
        CAttrMap none;
        ASSERT_OK(target->runEvent(CString("mouse-press"), none));
        ASSERT_OK(target->runEvent(CString("mouse-release"), none));
        for (int i = 0; i < 10 && popupOf(kField) != nullptr; ++i)
            desktop.pumpTicks(1);
        EXPECT_EQ(popupOf(kField), nullptr) << "the popup stayed open";
    };
    ASSERT_NO_FATAL_FAILURE(openAndClick("button-copy"));
    EXPECT_EQ(desktop.clipboardText(), "12.5");
    desktop.clipboard.setText("-3.5");
    ASSERT_NO_FATAL_FAILURE(openAndClick("button-paste"));
    EXPECT_EQ(field->getWrapper()->getParagraph(0).rawText.toStdString(), "-3.5");
    EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
}

// What code makes from "ui:button" carries the body; an element of the
// compiled tree with the same class tag gets nothing from the template.
TEST_F(EditorTemplatesTest, ButtonTemplateGivesTheBodyToCreatedButtonsOnly)
{
    auto* host = find<CView>(kHost);
    CAttrMap attrs;
    attrs.get("title").setText(CString("Apply"));
    CView* button = nullptr;
    ASSERT_OK(host->createChild(&button, CString("ui:button"), CString("button"), true, &attrs, nullptr));
    ASSERT_NE(dynamic_cast<CButton*>(button), nullptr);
    EXPECT_EQ(button->getTag(), CString("ui:button-base"));
    EXPECT_EQ(childNames(*button),
              (std::vector<std::string>{"view-state-active", "view-state-error", "view-state-hover",
                                        "view-state-pushed", "view-state-temp-pushed", "shadow-light", "shadow-hard",
                                        "label"}));
    EXPECT_EQ(button->findObject(CString(".label"))->getAttrString(CString("title")), CString("Apply"));
    EXPECT_EQ(button->findObject(CString(".shadow-light"))->getTag(), CString("ui:shadow"));
    EXPECT_EQ(button->getAttrString(CString("image-set")), CString("shared::is.button"));
    // The body follows the button: a new title, and the shadows go while it
    // is active.
    ASSERT_OK(button->setAttribute(CString("title"), CString("Applied")));
    EXPECT_EQ(button->findObject(CString(".label"))->getAttrString(CString("title")), CString("Applied"));
    ASSERT_OK(button->setAttributeInt(CString("is-active"), 1));
    EXPECT_TRUE(button->findObject(CString(".shadow-hard"))->getAttrBool(CString("is-hidden")));
    EXPECT_TRUE(dynamic_cast<CViewBaseState*>(button)->isStateSet(CString("active")));

    auto* compiled = find<CButton>("ui.main-window.fixture.compiled");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->getChildCount(), 0);
    EXPECT_TRUE(compiled->getAttrString(CString("image-set")).isEmpty());
    EXPECT_TRUE(compiled->getAttrString(CString("color")).isEmpty());
    desktop.pumpTicks(2);
    EXPECT_EQ(errorLines(), std::vector<std::string>{}) << ::testing::PrintToString(log.texts);
}

// The popups opened over the main window, each window at its own size, at
// 1x.
class EditorTemplatesPictureTest : public EditorTemplatesTest {};

TEST_F(EditorTemplatesPictureTest, PopupsOverTheMainWindow)
{
    for (const PopupCase& c : kPopupCases) {
        SCOPED_TRACE(c.name);
        CView* popup = openPopup(c);
        ASSERT_NE(popup, nullptr);
        auto* window = dynamic_cast<CWindowRenderer*>(popup->findObject(CString(".window-renderer")));
        ASSERT_NE(window, nullptr);
        const std::string name = std::string("editor-popup-") + (std::string(c.name).substr(3));
        EXPECT_TRUE(matchesGoldenWindow(name, desktop.ui, window->getContentView()));
        ASSERT_NO_FATAL_FAILURE(closePopup(popup));
    }
}

// A list over a value list wrapped as a dynamic list (the item lists of
// buttons): resolving the value list on the first read updates the view
// from inside that read, and the items still show once each.
TEST_F(EditorTemplatesTest, AListOverAWrappedValueListShowsEachItemOnce)
{
    const TemplateCase* adapter = nullptr;
    for (const TemplateCase& c : kChildCases)
        if (std::string(c.name) == "ui:dynlist-value-list")
            adapter = &c;
    ASSERT_NE(adapter, nullptr);
    ASSERT_NE(create(*adapter), nullptr);
    PopupCase list = kPopupCases[0];
    for (auto& [name, value] : list.args)
        if (std::string(name) == "popup-text-source")
            value = "ui.main-window.fixture.host.dynlist-value-list";
    CView* popup = openPopup(list);
    ASSERT_NE(popup, nullptr);
    auto* view = dynamic_cast<CTextView*>(popup->findObject(CString(".main-frame.list")));
    ASSERT_NE(view, nullptr);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < view->getWrapper()->getParagraphCount(); ++i)
        shown.push_back(view->getWrapper()->getParagraph(i).rawText.toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Low", "Mid", "High"}));
    ASSERT_NO_FATAL_FAILURE(closePopup(popup));
}
