// The information window's displays over the editor parameter fixture (its
// application-data stores and event context): the last-check date with its
// stored record and the link opener, and the product list. Tree:
// "InfoWindow.xml".

#include "Core/CAppData.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CUrlOpener.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Builds the window's views from the tree or under its panel, drives them through attributes and
// events, and reads back titles, the stored record and the addresses the headless platform was
// asked to open. The fixture registers the classes in this table before it loads the tree, since
// views are made by tag. A date test writes the record first, then makes the view. What a view
// hands to the event bridge takes effect at the next drain.
inline const CCreatorRecord kInfoClasses[] = {
    {CLastCheckDate::kTag, &CLastCheckDate::create, &CLastCheckDate::bindClass},
    {CPluginInfoList::kTag, &CPluginInfoList::create, &CPluginInfoList::bindClass},
    {CUrlOpener::kTag, &CUrlOpener::create, &CUrlOpener::bindClass},
};

// The local noon of a calendar day.
std::time_t localNoon(int year, int month, int day)
{
    // The fields are offsets: October 5, 2025 becomes tm_year 125, tm_mon 9 and tm_mday 5.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    // A negative flag lets mktime work out whether daylight saving applies on that day; a fixed 0
    // or 1 could move the result by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A plain function without captures, so that its address can be handed to setClock as the view's
// clock.
std::time_t firstOfMarch()
{
    return localNoon(2026, 3, 1);
}

class InfoWindow : public EditorParamTest {
protected:
    // The class tables go in before the tree is loaded, and the platform is swapped before any
    // view of the tree exists. A missing panel is a fatal failure here, which makes GoogleTest
    // skip the test body, so tests use panel unchecked.
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kInfoClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        previousUI = CPlatformUI::setInstance(&platform);
        loadEditorTree("InfoWindow.xml");
        drain();
        panel = ui->findObject(CString("ui.panel"));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        // Empties the record while the base fixture is still set up, so a date stored by one test
        // does not reach the next.
        CAppData::writeString(CAppData::local(), CString(CLastCheckDate::kRecordName), CString(), nullptr);
        EditorParamTest::TearDown();
        // The previous platform returns only after the base tear-down, which thus still runs
        // against the headless one. It must return here at the latest: platform is a member and
        // dies with the fixture.
        CPlatformUI::setInstance(previousUI);
        shutdownListItemTexts();
    }

    // A view of `tag` under the panel whose children are made before its
    // stages run: with children an opener (and its url) or a product list's
    // ".plugins" with `entries` entries. The error of its stages.
    CError* makeView(CObject*& made, const char* tag, const char* name, const Attrs& attrs, const char* openerUrl,
                     int entries)
    {
        // Cleared first, so a caller sees null rather than an old pointer if the child cannot be
        // made.
        made = nullptr;
        if (CError* err = panel->addChild(&made, CString(tag), CString(name), false))
            return err;
        // The opener has its url and has run its own stages before the stages of the view that
        // holds it.
        if (openerUrl != nullptr) {
            CObject* opener = nullptr;
            EXPECT_OK(made->addChild(&opener, CString(CUrlOpener::kTag), CString("url-opener"), false));
            EXPECT_OK(runStages(opener, {{"url", openerUrl}}));
        }
        // A negative count makes no "plugins" child at all, while 0 makes one without entries; the
        // two are different cases.
        if (entries >= 0) {
            CObject* plugins = nullptr;
            EXPECT_OK(made->addChild(&plugins, CString("core:object"), CString("plugins"), false));
            for (int i = 0; i < entries; ++i) {
                CObject* entry = nullptr;
                EXPECT_OK(plugins->addChild(&entry, CString("core:object"), CString(("e" + std::to_string(i)).c_str()),
                                            false));
            }
        }
        // Handed back unchecked so that a test can expect a failure; a caller that gets an error
        // has to release it.
        return runStages(made, attrs);
    }
    // Passes -1 entries, so the view gets an opener but no product list. The cast yields null for
    // a view of another class, hence the callers' null checks.
    CLastCheckDate* lastCheck(const char* name, const char* templateText, const char* url = "https://example.org/")
    {
        CObject* made = nullptr;
        EXPECT_OK(makeView(made, CLastCheckDate::kTag, name, {{"title", templateText}}, url, -1));
        return dynamic_cast<CLastCheckDate*>(made);
    }
    static void store(const char* date)
    {
        CAppData::writeString(CAppData::local(), CString(CLastCheckDate::kRecordName), CString(date), nullptr);
    }
    static std::string title(CObject* view) { return view->getAttrString(CString("title")).toStdString(); }

    CHeadlessPlatformUI platform;
    CPlatformUI* previousUI = nullptr;
    CObject* panel = nullptr;
};

TEST_F(InfoWindow, TheLastCheckDateFillsItsTemplateFromTheStore)
{
    // An empty record blanks the whole title, not just the placeholder, and a template without a
    // placeholder stays as it is.
    const struct {
        const char* stored;
        const char* templateText;
        const char* expected;
    } cases[] = {
        {"", "(last checked on %date%)", ""},
        {"Oct 5, 2025", "(last checked on %date%)", "(last checked on Oct 5, 2025)"},
        {"Oct 5, 2025", "never", "never"},
        {"Oct 5, 2025", "%date% and %date%", "Oct 5, 2025 and Oct 5, 2025"},
        // An inserted date is not searched again.
        {"%date%!", "[%date%]", "[%date%!]"},
    };
    int i = 0;
    for (const auto& c : cases) {
        store(c.stored);
        // The views of earlier cases stay under the panel, so a running number keeps the names
        // apart: date0, date1 and so on.
        CLastCheckDate* view = lastCheck(("date" + std::to_string(i++)).c_str(), c.templateText);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(title(view), c.expected) << c.stored << " / " << c.templateText;
    }
}

TEST_F(InfoWindow, ACheckOpensTheLinkAndStoresToday)
{
    // Without a record the title starts empty, so the text expected after the check can come only
    // from the check itself.
    store("");
    CLastCheckDate* view = lastCheck("date", "(last checked on %date%)", "https://example.org/updates");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(title(view), "");
    view->setClock(&firstOfMarch);
    ASSERT_OK(view->runEvent(CString("check")));
    // The opener runs through the event bridge.
    EXPECT_TRUE(platform.openedUrls().empty());
    drain();
    EXPECT_EQ(platform.openedUrls(), (std::vector<std::string>{"https://example.org/updates"}));
    EXPECT_EQ(title(view), "(last checked on Mar 1, 2026)");
    // The fallback is empty, so a record that was never written fails the comparison.
    EXPECT_EQ(CAppData::readString(CAppData::local(), CString(CLastCheckDate::kRecordName), CString()).toStdString(),
              "Mar 1, 2026");
}

TEST_F(InfoWindow, DatesAreMonthDayAndYear)
{
    // Days carry no leading zero. The first and last day of a year would expose a month or year
    // that is off by one.
    const struct {
        std::time_t time;
        const char* expected;
    } cases[] = {
        {localNoon(2025, 10, 5), "Oct 5, 2025"},
        {localNoon(2026, 1, 1), "Jan 1, 2026"},
        {localNoon(1999, 12, 31), "Dec 31, 1999"},
        {localNoon(2024, 2, 29), "Feb 29, 2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLastCheckDate::formatDate(c.time).toStdString(), c.expected);
}

// Only web addresses leave the editor: anything else is refused and logged.
TEST_F(InfoWindow, TheOpenerPassesOnlyWebAddresses)
{
    // The scheme matches in either case, but needs something after it, and a leading space is not
    // trimmed away.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/a", true},
        {"HTTP://example.org/b", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"", false},
        {" https://example.org/c", false},
    };
    int i = 0;
    for (const auto& c : cases) {
        CObject* made = nullptr;
        ASSERT_OK(create(panel, CUrlOpener::kTag, ("opener" + std::to_string(i++)).c_str(), {{"url", c.url}}, &made));
        // The platform's list grows over the whole loop: the third case starts with 2 addresses,
        // so the check is on growth, not on the total.
        const size_t before = platform.openedUrls().size();
        log.texts.clear();
        // A refused address is no error of the event; it shows only in the log, which was cleared
        // just before. No drain is needed here, unlike for the check event.
        ASSERT_OK(made->runEvent(CString("open-url")));
        EXPECT_EQ(platform.openedUrls().size(), before + (c.opened ? 1 : 0)) << c.url;
        if (c.opened) {
            // The address arrives as written, with the upper-case scheme kept.
            EXPECT_EQ(platform.openedUrls().back(), c.url);
        } else {
            EXPECT_FALSE(log.texts.empty()) << c.url;
        }
    }
}

TEST_F(InfoWindow, TheProductListStepsRoundItsEntries)
{
    auto* list = dynamic_cast<CPluginInfoList*>(ui->findObject(CString("ui.panel.products")));
    ASSERT_NE(list, nullptr);
    CObject* shown = ui->findObject(CString("ui.panel.shown-title"));
    ASSERT_NE(shown, nullptr);
    // Reads the attributes anew at each call, so the same lambda serves after every step.
    auto fields = [&] {
        return std::vector<std::string>{list->getAttrString(CString("current-text")).toStdString(),
                                        list->getAttrString(CString("current-title")).toStdString(),
                                        list->getAttrString(CString("current-url")).toStdString()};
    };
    EXPECT_EQ(list->getCurrentIndex(), 0);
    EXPECT_EQ(fields(), (std::vector<std::string>{"First text", "First", "https://example.org/a"}));
    EXPECT_EQ(title(shown), "First");
    // Each step starts where the last one ended. From index 0, sel-prev wraps to 2, the last of
    // three entries, and sel-next from 2 wraps back to 0.
    const struct {
        const char* event;
        int32_t index;
        const char* title;
    } steps[] = {{"sel-prev", 2, "Third"},
                 {"sel-next", 0, "First"},
                 {"sel-next", 1, "Second"},
                 {"sel-next", 2, "Third"},
                 {"sel-next", 0, "First"}};
    for (const auto& s : steps) {
        ASSERT_OK(list->runEvent(CString(s.event)));
        EXPECT_EQ(list->getCurrentIndex(), s.index) << s.event;
        EXPECT_EQ(fields()[1], s.title);
        EXPECT_EQ(title(shown), s.title);
    }
}

TEST_F(InfoWindow, AnEmptyProductListFails)
{
    CObject* made = nullptr;
    // Zero entries gives the list an existing but empty "plugins" child, and the stages must then
    // fail.
    CError* err = makeView(made, CPluginInfoList::kTag, "empty", {}, nullptr, 0);
    ASSERT_NE(err, nullptr);
    // The text is copied out before the release, as the error must not be read afterwards.
    const std::string text = errorText(err);
    CError::release(err);
    EXPECT_NE(text.find("No plugins on the plugin info list."), std::string::npos) << text;
    // The message also has to name the failing view by its path.
    EXPECT_NE(text.find("panel.empty"), std::string::npos) << text;
}

} // namespace
} // namespace zel::test
