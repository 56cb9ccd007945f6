// The selectors: the tree "Selectors.xml" over the editor parameter
// fixture (for its application-data stores in a temporary folder). The
// rows of buttons and their wiring, the selection across rebuilds, the
// frame-rate and shared-attribute selectors storing what a click chose, and
// the scale selector's title, selection and stored factor.

#include "ButtonFixture.h"

#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSelectorSharedAttr.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"
#include "support/RecordingWindow.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

std::vector<std::string>& scaleLog()
{
    static std::vector<std::string> lines;
    return lines;
}

// A window that writes each "update-window-scale" into `scaleLog()` with
// the stored scale of that moment ("<name> mode=<m> scale=<text>"), and
// fails mode 1 when its attribute "fail" is set. The tests make it without
// its init (it opens nothing) and put it in the window list themselves.
class CScaleWindow : public CRecordingWindow {
public:
    static CObject* create() { return new CScaleWindow(); }
    CError* onUpdateWindowScale(CAttrMap& args) override
    {
        // The record itself: the shared attribute hears of a write later.
        const CString stored = CAppData::readString(CAppData::local(), CString("ui-scale"), CString("-"));
        const int32_t mode = args.readInt("mode", 0);
        scaleLog().push_back(getName().toStdString() + " mode=" + std::to_string(mode) +
                             " scale=" + stored.toStdString());
        if (mode == 1 && getAttrBool(CString("fail")))
            return CError::add(nullptr, ZEL_HERE, getFullName(), "no position");
        return nullptr;
    }
};

inline const CCreatorRecord kSelectorClasses[] = {
    {CSelectorFPS::kTag, &CSelectorFPS::create, &CSelectorFPS::bindClass},
    {CSelectorSharedAttr::kTag, &CSelectorSharedAttr::create, &CSelectorSharedAttr::bindClass},
    {CSelectorScale::kTag, &CSelectorScale::create, &CSelectorScale::bindClass},
    {"test:scale-window", &CScaleWindow::create, &CRecordingWindow::bindClass},
};

class Selector : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        registerMissingClasses(kButtonClasses);
        registerMissingClasses(kSelectorClasses);
        scaleLog().clear();
        // Records of earlier tests stay in the stores: start from the
        // defaults of the fixture.
        store("ui.global-data.frames-per-second", "40");
        store("ui.local-data.lp-oversampling-enable", "0");
        store("ui.group-data.oversampling-level", "-1");
        store("ui.local-data.ui-scale", "1.0000");
        loadEditorTree("Selectors.xml");
        drain();
        settings = dynamic_cast<CView*>(ui->findObject(CString("ui.settings")));
        ASSERT_NE(settings, nullptr);
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
        scaleLog().clear();
        // The stores are the process's: a UI scale chosen here would scale
        // the views of every suite that runs after this one.
        CAppData::writeString(CAppData::local(), CString("ui-scale"), CString(), nullptr);
    }

    // Writes a record through a shared attribute made for it (before the
    // tree exists) or the tree's own one.
    void store(const char* path, const char* text)
    {
        auto* shared = dynamic_cast<CSharedAttribute*>(ui->findObject(CString(path)));
        if (shared != nullptr) {
            EXPECT_OK(shared->setValue(CString(text)));
            drain();
            return;
        }
        const std::string full(path);
        const std::string name = full.substr(full.rfind('.') + 1);
        const char* type = full.find("global") != std::string::npos ? "global"
            : full.find("group") != std::string::npos               ? "group"
                                                                    : "local";
        CObject* made = nullptr;
        EXPECT_OK(create(ui, "core:shared-attribute", ("seed-" + name).c_str(),
                         {{"storage-type", type}, {"attribute", "v"}, {"data-name", name.c_str()}}, &made));
        if (auto* seed = dynamic_cast<CSharedAttribute*>(made)) {
            EXPECT_OK(seed->setValue(CString(text)));
        }
        drain();
        CObject::destroy(made);
    }
    std::string stored(const char* path, const char* attr)
    {
        return ui->findObject(CString(path))->getAttrString(CString(attr)).toStdString();
    }
    template<typename T> T* sel(const char* name)
    {
        return dynamic_cast<T*>(ui->findObject(CString((std::string("ui.settings.") + name).c_str())));
    }
    // Which buttons are active, as "0100".
    static std::string actives(CSelector* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->getButtonCount(); ++i)
            out += dynamic_cast<CButton*>(s->getButton(i))->isActiveValue() ? '1' : '0';
        return out;
    }
    static std::vector<std::string> titles(CSelector* s)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->getButtonCount(); ++i)
            out.push_back(s->getButton(i)->getAttrString(CString("title")).toStdString());
        return out;
    }
    // A release on button i, as the pointer gives it.
    static CError* release(CSelector* s, int32_t i)
    {
        CAttrMap none;
        return s->getButton(i)->runEvent(CString("mouse-release"), none);
    }
    CSelectorFPS* addFPS(const char* name, const Attrs& attrs)
    {
        Attrs all = {{"run-event-params-tag", "ui:run-event-params"},
                     {"param-data-tag", "ui:param"},
                     {"view-command-tag", "ui:view-command"},
                     {"button-tag", "ui:button"},
                     {"button-width", "20"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CObject* made = nullptr;
        EXPECT_OK(create(settings, CSelectorFPS::kTag, name, all, &made));
        return dynamic_cast<CSelectorFPS*>(made);
    }

    CView* settings = nullptr;
};

// Each button is "button<i>" from the template, with its parameter holder
// and the seven commands aimed at the selector, in order.
TEST_F(Selector, EachButtonIsWiredBackToTheSelector)
{
    CSelector* fps = sel<CSelector>("fps");
    ASSERT_EQ(fps->getButtonCount(), 6);
    EXPECT_EQ(titles(fps), (std::vector<std::string>{"20", "30", "40", "50", "60", "72"}));
    CView* button = fps->getButton(2);
    EXPECT_EQ(button->getName().toStdString(), "button2");
    EXPECT_EQ(button->getAttrString(CString("placement")).toStdString(), "left");
    EXPECT_EQ(button->getAttrString(CString("width")).toStdString(), "20");
    std::vector<std::string> children;
    for (CObject* child : button->getChildren())
        children.push_back(child->getName().toStdString());
    EXPECT_EQ(children,
              (std::vector<std::string>{"run-event-params", "cmd-release", "cmd-cancel", "cmd-press-r", "cmd-release-r",
                                        "cmd-enter", "cmd-exit", "cmd-xbutton"}));
    CObject* param = button->findObject(CString(".run-event-params.param"));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getAttrString(CString("attr")).toStdString(), "index");
    EXPECT_EQ(param->getAttrInt(CString("value")), 2);
    // Six buttons and their 6 x 9 parts, nothing more.
    int32_t parts = 0;
    for (int32_t i = 0; i < fps->getButtonCount(); ++i)
        for (CObject* child : fps->getButton(i)->getChildren())
            parts += 1 + child->getChildren().count();
    EXPECT_EQ(parts, 6 * 9);
    EXPECT_EQ(fps->getChildren().count(), 6);
    CObject* xbutton = button->findChild(CString("cmd-xbutton"));
    EXPECT_EQ(xbutton->getAttrString(CString("run-event-target")).toStdString(), "ui.settings.fps");
    EXPECT_EQ(xbutton->getAttrString(CString("run-event-forward-params")).toStdString(), "xbutton");
    EXPECT_EQ(xbutton->getAttrString(CString("on-event")).toStdString(), "mouse-xbutton-release");
}

// Rows: the titles decide the count; without them "button-count" buttons
// titled "?"; the separator splits title and identifier; a missing
// template ends the rebuild with its error.
TEST_F(Selector, TheRowFollowsTheTitlesOrTheCount)
{
    CSelector* listed = addFPS("listed", {{"button-title-list", "ui.phase-titles"}, {"button-count", "5"}});
    EXPECT_EQ(listed->getButtonCount(), 2);
    CSelector* counted = addFPS("counted", {{"button-count", "2"}});
    ASSERT_EQ(counted->getButtonCount(), 2);
    EXPECT_EQ(titles(counted), (std::vector<std::string>{"?", "?"}));
    EXPECT_EQ(counted->getButton(0)->getAttrString(CString("real-title")).toStdString(), "?");

    CSelector* split = addFPS("split", {{"separator-char", "|"}});
    EXPECT_EQ(split->titleOf(CString("Lo|Hi|x")).toStdString(), "Lo|Hi");
    EXPECT_EQ(split->identifierOf(CString("Lo|Hi|x")).toStdString(), "x");
    EXPECT_EQ(split->titleOf(CString("Plain")).toStdString(), "Plain");
    EXPECT_EQ(split->identifierOf(CString("Plain")).toStdString(), "Plain");

    CObject* made = nullptr;
    CError* err = create(settings, CSelectorFPS::kTag, "untemplated",
                         {{"button-count", "1"}, {"button-tag", "test:no-such-template"}}, &made);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(errorText(err).find("Run-time template 'test:no-such-template' does not exist."), std::string::npos)
        << errorText(err);
    CError::release(err);
}

// "active-button" outside the row: none active, index -1. A rebuild keeps
// the selection while the identifier at the active index stays; another
// identifier there (or no button any more) makes button 0 active without
// storing it.
TEST_F(Selector, TheSelectionSurvivesARebuildOnlyWithItsIdentifier)
{
    CSelectorFPS* fps = sel<CSelectorFPS>("fps");
    ASSERT_OK(fps->setAttribute(CString("active-button"), CString("7")));
    EXPECT_EQ(actives(fps), "000000");
    EXPECT_EQ(fps->getActiveIndex(), CSelector::kNoButton);

    CValueList* list = dynamic_cast<CValueList*>(ui->findObject(CString("ui.fps-titles")));
    CView* old = fps->getButton(0);
    struct Case {
        int active;
        std::vector<const char*> items;
        std::string actives;
    } const cases[] = {
        {1, {"20", "30", "40"}, "010"}, // "30" stays at 1
        {1, {"25", "35"}, "10"},        // another identifier at 1
        {1, {"25"}, "1"},               // no button at 1 any more: as another identifier
        {-1, {"20", "30"}, "00"},       // nothing active, nothing restored
    };
    for (const Case& c : cases) {
        ASSERT_OK(fps->setAttributeInt(CString("active-button"), c.active));
        CStringArray items;
        for (const char* item : c.items)
            items.add(CString(item));
        ASSERT_OK(list->setValues(items));
        EXPECT_EQ(actives(fps), c.actives) << c.items.size();
    }
    // The old buttons went hidden and are destroyed through the bridge.
    EXPECT_EQ(stored("ui.global-data.frames-per-second", "frames-per-second"), "40");
    EXPECT_FALSE(old->getArea()->getOwnVisibility());
    drain();
    if (CView::kTrackLiveViews) {
        EXPECT_FALSE(CView::isLive(old));
    }
}

// Frame rate: "value" 45 matches no button; a click stores its title, a
// click on the active button or outside the row stores nothing; the other
// editor's selector follows the stored rate.
TEST_F(Selector, TheFrameRateSelectorStoresTheClickedTitle)
{
    CSelectorFPS* fps = sel<CSelectorFPS>("fps");
    CSelectorFPS* other = sel<CSelectorFPS>("fps-other");
    EXPECT_EQ(actives(fps), "001000");
    ASSERT_OK(fps->setAttribute(CString("value"), CString("45")));
    EXPECT_EQ(actives(fps), "000000");

    ASSERT_OK(release(fps, 4));
    drain();
    EXPECT_EQ(stored("ui.global-data.frames-per-second", "frames-per-second"), "60");
    EXPECT_EQ(actives(fps), "000010");
    EXPECT_EQ(actives(other), "000010");

    // The active button: nothing is written.
    ASSERT_OK(fps->setAttribute(CString("value"), CString("30")));
    ASSERT_OK(release(fps, 1));
    drain();
    EXPECT_EQ(stored("ui.global-data.frames-per-second", "frames-per-second"), "60");
    CAttrMap outside;
    outside.get("index").setInt(9);
    ASSERT_OK(fps->runEvent(CString(CSelector::kButtonReleasedEvent), outside));
    drain();
    EXPECT_EQ(actives(fps), "000000");
    EXPECT_EQ(stored("ui.global-data.frames-per-second", "frames-per-second"), "60");
}

// Shared attribute: increment -1 and -1 stored activate the first button,
// the third writes "1"; increment 0 with 5 stored activates none, button 0
// writes "0"; a release without an index stores nothing.
TEST_F(Selector, TheSharedAttributeSelectorStoresIndexPlusIncrement)
{
    CSelectorSharedAttr* os = sel<CSelectorSharedAttr>("os");
    EXPECT_EQ(os->getValueIncrement(), -1);
    EXPECT_EQ(actives(os), "1000");
    ASSERT_OK(release(os, 2));
    drain();
    EXPECT_EQ(stored("ui.group-data.oversampling-level", "value"), "1");
    EXPECT_EQ(actives(os), "0010");

    CSelectorSharedAttr* phase = sel<CSelectorSharedAttr>("phase");
    store("ui.local-data.lp-oversampling-enable", "5");
    EXPECT_EQ(actives(phase), "00");
    ASSERT_OK(release(phase, 0));
    drain();
    EXPECT_EQ(stored("ui.local-data.lp-oversampling-enable", "value"), "0");

    CAttrMap none;
    ASSERT_OK(os->runEvent(CString(CSelector::kButtonReleasedEvent), none));
    drain();
    EXPECT_EQ(actives(os), "0000");
    EXPECT_EQ(stored("ui.group-data.oversampling-level", "value"), "1");
}

// The scale's title is its rounded percentage; the item of that title is
// selected, none when no item matches (and items without ";" never do).
TEST_F(Selector, TheScaleSelectorTitlesAndSelectsTheStoredScale)
{
    CButton* button = dynamic_cast<CButton*>(ui->findObject(CString("ui.settings.ui-scale-selector2.button")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getAttrString(CString("title")).toStdString(), "100%");
    EXPECT_EQ(button->getAttrInt(CString("selected-item")), 2);
    struct Case {
        const char* scale;
        const char* title;
        int selected;
    } const cases[] = {{"1.25", "125%", 4}, {"1.3", "130%", 4}, {"0.8", "80%", 0}, {"1.754", "175%", 6}};
    for (const Case& c : cases) {
        store("ui.local-data.ui-scale", c.scale);
        EXPECT_EQ(button->getAttrString(CString("title")).toStdString(), c.title) << c.scale;
        EXPECT_EQ(button->getAttrInt(CString("selected-item")), c.selected) << c.scale;
    }
    EXPECT_EQ(CSelectorScale::storedTextOf(1.23456).toStdString(), "1.2346");
    EXPECT_EQ(CSelectorScale::storedTextOf(1.25).toStdString(), "1.2500");
}

// Choosing a scale: with no host scale every open window keeps its
// position, the factor is stored, then every window re-scales; with a host
// scale only the factor is stored; malformed choices, factors that are no
// usable scale and an unresolved second attribute change nothing; a failing
// first pass leaves the stored scale.
TEST_F(Selector, ChoosingAScaleStoresItBetweenTheWindowPasses)
{
    auto* selector = sel<CSelectorScale>("ui-scale-selector2");
    auto* shared = dynamic_cast<CWindowSharedData*>(ui->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    const auto window = [&](const char* name) -> CWindowRenderer* {
        CObject* made = nullptr;
        EXPECT_OK(ui->addChild(&made, CString("test:scale-window"), CString(name), false));
        auto* w = dynamic_cast<CWindowRenderer*>(made);
        if (w != nullptr) {
            EXPECT_OK(shared->registerWindow(w));
        }
        return w;
    };
    CWindowRenderer* w1 = window("w1");
    CWindowRenderer* w2 = window("w2");
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    const auto choose = [&](const char* text) {
        CAttrMap args;
        args.get("text").setText(CString(text));
        CError* err = selector->runEvent(CString("select-scale"), args);
        drain();
        return err;
    };

    ASSERT_OK(choose("150%;1.5"));
    EXPECT_EQ(scaleLog(),
              (std::vector<std::string>{"w1 mode=1 scale=1.0000", "w2 mode=1 scale=1.0000", "w1 mode=2 scale=1.5000",
                                        "w2 mode=2 scale=1.5000"}));
    EXPECT_EQ(stored("ui.local-data.ui-scale", "scale"), "1.5000");

    // "scale-usesr" applies the current scale again.
    scaleLog().clear();
    store("ui.local-data.ui-scale-usesr", "1");
    EXPECT_EQ(scaleLog(),
              (std::vector<std::string>{"w1 mode=1 scale=1.5000", "w2 mode=1 scale=1.5000", "w1 mode=2 scale=1.5000",
                                        "w2 mode=2 scale=1.5000"}));

    // A window being closed is left out.
    scaleLog().clear();
    w1->setClosing(true);
    ASSERT_OK(choose("125%;1.25"));
    EXPECT_EQ(scaleLog(), (std::vector<std::string>{"w2 mode=1 scale=1.5000", "w2 mode=2 scale=1.2500"}));
    w1->setClosing(false);
    ASSERT_OK(choose("150%;1.5"));

    // Refused or malformed: nothing stored, no window told.
    scaleLog().clear();
    for (const char* text : {"150%", "a;b;c", "x;abc", "0%;0", "900%;9", "10%;0.1"}) {
        ASSERT_OK(choose(text));
        EXPECT_EQ(stored("ui.local-data.ui-scale", "scale"), "1.5000") << text;
    }
    EXPECT_EQ(scaleLog(), std::vector<std::string>{});

    // A failing first pass stops before the value.
    ASSERT_OK(w2->setAttribute(CString("fail"), CString("true")));
    CError* err = choose("90%;0.9");
    EXPECT_NE(err, nullptr);
    CError::release(err);
    EXPECT_EQ(stored("ui.local-data.ui-scale", "scale"), "1.5000");
    ASSERT_OK(w2->setAttribute(CString("fail"), CString("false")));

    // A host scale: the value only.
    scaleLog().clear();
    ASSERT_OK(uiRoot->setAttribute(CString("VisualScale"), CString("2")));
    ASSERT_OK(choose("110%;1.1"));
    EXPECT_EQ(stored("ui.local-data.ui-scale", "scale"), "1.1000");
    EXPECT_EQ(scaleLog(), std::vector<std::string>{});

    // No second attribute: nothing at all.
    ASSERT_OK(selector->setAttribute(CString("shared-attribute2"), CString("ui.local-data.none")));
    ASSERT_OK(choose("80%;0.8"));
    EXPECT_EQ(stored("ui.local-data.ui-scale", "scale"), "1.1000");
}

} // namespace
} // namespace zel::test
