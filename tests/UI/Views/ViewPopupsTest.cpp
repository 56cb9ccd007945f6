// The popups of a view on the recording window of "ViewWindows.xml": views
// made under "ui.main" toggle popups through the recording window opener;
// the test answers with "popup-created" as the opener would. The recording
// window itself stands in for an open popup (it records "close-window").

#include "Platform/CHeadlessPlatformUI.h"
#include "UI/CFileDialog.h"
#include "UI/Views/ViewWindowFixture.h"

#include <map>
#include <string>

namespace zel::test {
namespace {

using Args = std::map<std::string, std::string>;

// A view that records the popup results it receives, as "name=value"
// pairs in name order.
class CResultProbe : public CView {
public:
    static CObject* create() { return new CResultProbe(); }
    // A blank goes before each pair but the first, so index=3 and text=Three give "index=3
    // text=Three". The whole result becomes one string, and a test compares it with a single
    // literal.
    CError* onPopupResult(CAttrMap& args) override
    {
        std::string line;
        for (auto& entry : args)
            line += (line.empty() ? "" : " ") + entry.key.toStdString() + "=" + entry.value.getString().toStdString();
        results.push_back(line);
        return nullptr;
    }
    // One entry for each result received, in order of arrival, so the size also tells how often
    // the view was reached.
    std::vector<std::string> results;
};

// The probe is registered with the binding function of CView, as it brings no attributes of its
// own. A test can then make it by class name through createChild.
inline const CCreatorRecord kPopupClasses[] = {
    {"test:result-probe", &CResultProbe::create, &CView::bindClass},
};

class ViewPopupsTest : public ViewWindowTest {
protected:
    // The requests are cleared after the base set-up, so whatever that set-up recorded does not
    // count and each test starts at zero.
    void SetUp() override
    {
        registerMissingClasses(kPopupClasses);
        ViewWindowTest::SetUp();
        requests().clear();
    }

    // The attributes go in as pending values of createChild, so the view has them from its
    // creation and not through later writes. The view becomes "ui.main." plus the name, which must
    // therefore be new within a test. If creation fails, the expectation reports it and the result
    // is null.
    CView* addView(const char* name, const CAttrList& attrs = {})
    {
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(CString(key.c_str())).setText(CString(text.c_str()));
        CObject* made = nullptr;
        EXPECT_OK(main->createChild(&made, CString("test:plain-view"), CString(name), true, &pending, nullptr));
        return dynamic_cast<CView*>(made);
    }
    static CAttrMap toMap(const Args& args)
    {
        CAttrMap map;
        for (const auto& [key, text] : args)
            map.get(CString(key.c_str())).setText(CString(text.c_str()));
        return map;
    }
    // The event works on a map built for this call, so anything a handler writes into its
    // arguments is lost on return. A test that wants to look at the arguments afterwards has to
    // call runEvent with its own map.
    static void run(CView* view, const char* event, const Args& args)
    {
        CAttrMap map = toMap(args);
        EXPECT_OK(view->runEvent(CString(event), map));
    }
    std::vector<CRecordingWindowOpener::Request>& requests() const { return opener()->requests; }
    // Counts over everything the recorder holds since its calls were last cleared. Within one test
    // the number adds up: two toggles that each close a window read 1 and then 2.
    int closes() const
    {
        int n = 0;
        for (const std::string& e : recorder->events())
            n += e == "close-window" ? 1 : 0;
        return n;
    }
    std::string windowName() const { return recorder->getFullName().toStdString(); }
};

TEST_F(ViewPopupsTest, SecondToggleClosesAndTheSwitchesDecideWhetherItReopens)
{
    struct Case {
        // The two switches as passed to the toggle. The last two rows share their outcome: once
        // always-close is on, always-create no longer brings a new window.
        bool alwaysCreate;
        bool alwaysClose;
        size_t opens;
        bool recordKept;
        const char* label;
    };
    const Case cases[] = {
        {false, false, 1, false, "plain: open, then close"},
        {true, false, 2, true, "always-create: close and reopen"},
        {true, true, 1, false, "both switches: only close"},
        {false, true, 1, false, "always-close: only close"},
    };
    int index = 0;
    // Each case gets a view of its own, so no popup record is carried over from the case before.
    // The opener and the recorder are shared by all cases and have to be cleared by hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CView* button = addView(("button" + std::to_string(index++)).c_str());
        ASSERT_NE(button, nullptr);
        requests().clear();
        recorder->calls.clear();
        const Args toggle{{"popup-tag", "menu"},
                          {"is-popup-toggle-always-create", c.alwaysCreate ? "1" : "0"},
                          {"is-popup-toggle-always-close", c.alwaysClose ? "1" : "0"}};
        run(button, "popup-toggle", toggle);
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].waitFor, "");
        // The answer of the opener, given by hand. "is-local-popup" makes the button itself
        // remember the window, and the name is that of the recorder, an existing window, so that
        // the next toggle finds something to close.
        run(button, "popup-created", {{"is-local-popup", "1"}, {"window", windowName()}, {"window-tag", "menu"}});
        ASSERT_NE(button->getLocalPopupName(), nullptr);

        run(button, "popup-toggle", toggle);
        EXPECT_EQ(closes(), 1);
        ASSERT_EQ(requests().size(), c.opens);
        if (c.opens == 2) {
            EXPECT_EQ(requests()[1].waitFor, windowName()); // the new one waits for the old one to go
        }
        // After a mere close the button has forgotten the name. With a reopen the name is still
        // there, since no second "popup-created" has arrived to replace it.
        EXPECT_EQ(button->getLocalPopupName() != nullptr, c.recordKept);
    }
}

TEST_F(ViewPopupsTest, ALocalPopupClosedElsewhereIsForgottenAndAlwaysCloseOpensNothing)
{
    for (const bool alwaysClose : {true, false}) {
        SCOPED_TRACE(alwaysClose ? "always-close" : "plain");
        CView* button = addView(alwaysClose ? "a" : "b");
        requests().clear();
        // No object is called "ui.gone", so the button now holds the name of a window that no
        // longer exists. The toggle must notice this, drop the name and send no close. Whether it
        // then opens a new popup depends on always-close alone.
        run(button, "popup-created", {{"is-local-popup", "1"}, {"window", "ui.gone"}});
        run(button, "popup-toggle", {{"popup-tag", "menu"}, {"is-popup-toggle-always-close", alwaysClose ? "1" : "0"}});
        EXPECT_EQ(button->getLocalPopupName(), nullptr);
        EXPECT_EQ(requests().size(), alwaysClose ? 0u : 1u);
        EXPECT_EQ(closes(), 0);
    }
}

TEST_F(ViewPopupsTest, AnEmptyPopupTagDoesNothing)
{
    // The tag is tried both empty and absent, and other arguments such as shift-x do not make up
    // for it. The counter stays at 0, so a refused toggle uses up no popup number.
    CView* button = addView("button");
    run(button, "popup-toggle", {{"popup-tag", ""}, {"shift-x", "3"}});
    run(button, "popup-toggle", {});
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(shared->getPopupCounter(), 0u);
}

TEST_F(ViewPopupsTest, ANewPopupOpensBelowTheViewWithItsArgumentsAndANumberedName)
{
    CView* button = addView("button");
    // Scale 2 makes pixels and points differ. A position calculated without the division by the
    // scale would miss the expected values below.
    main->getArea()->setScales(2.0, 2.0);
    place(button, CViewRect{10, 20, 200, 30}, CViewRect{10, 20, 200, 30});
    recorder->setActual(100, 50);

    run(button, "popup-toggle",
        {{"popup-tag", "menu"}, {"shift-x", "3"}, {"shift-y", "4"}, {"do-showerror", "1"}, {"tag", "dropped"},
         {"title", "Kept"}, {"width-modif", "7"}});
    ASSERT_EQ(requests().size(), 1u);
    const auto& r = requests()[0];
    EXPECT_EQ(r.parent, "ui.main.button");
    EXPECT_EQ(r.tag, "menu");
    EXPECT_EQ(r.name, "popup-1");
    EXPECT_TRUE(r.showError);
    // These arguments are used up while the request is built and must not reach the new window as
    // attributes. That holds for "tag" as well, although the caller gave one, while an unknown
    // argument such as "title" passes through.
    for (const char* gone : {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag",
                             "width-modif"})
        EXPECT_EQ(r.args.count(gone), 0u) << gone;
    EXPECT_EQ(r.args.at("title"), "Kept");
    EXPECT_EQ(r.args.at("opener"), "ui.main.button");
    EXPECT_EQ(r.args.at("window-tag"), "menu");
    // Without is-same-width the popup takes its compact width, and the width-modif of 7 has no
    // effect.
    EXPECT_EQ(r.args.at("popup-width"), "compact");
    // Frame x + shift x scale, and frame bottom + shift x scale, in points.
    EXPECT_DOUBLE_EQ(std::stod(r.args.at("window-x")), 100 + (10 + 3 * 2) / 2.0);
    EXPECT_DOUBLE_EQ(std::stod(r.args.at("window-y")), 50 + (20 + 30 + 4 * 2) / 2.0);

    run(button, "popup-toggle",
        {{"popup-tag", "edit"}, {"is-manual-coords", "1"}, {"shift-x", "3"}, {"shift-y", "4"},
         {"is-same-width", "1"}, {"width-modif", "10"}});
    ASSERT_EQ(requests().size(), 2u);
    const auto& m = requests()[1];
    // The number goes on from the first popup although the tag is a different one, so names do not
    // repeat.
    EXPECT_EQ(m.name, "popup-2");
    EXPECT_FALSE(m.showError);
    EXPECT_EQ(m.args.at("is-manual-coords"), "1");
    // With manual coordinates the frame of the view is left out and just the scaled shifts remain:
    // 100 + 3 = 103 and 50 + 4 = 54.
    EXPECT_DOUBLE_EQ(std::stod(m.args.at("window-x")), 100 + 3 * 2 / 2.0);
    EXPECT_DOUBLE_EQ(std::stod(m.args.at("window-y")), 50 + 4 * 2 / 2.0);
    // 200 pixels at pixel scale 2 plus 10 units.
    EXPECT_DOUBLE_EQ(std::stod(m.args.at("popup-width")), 110.0);
}

TEST_F(ViewPopupsTest, TheSpectrumEditorOpensFromTheOriginalOpener)
{
    CView* button = addView("button");
    EXPECT_EQ(button->findOriginalOpener(), main);
    run(button, "popup-toggle", {{"popup-tag", "ui:spectrum-editor"}});
    ASSERT_EQ(requests().size(), 1u);
    // For this tag the parent of the popup is the view that findOriginalOpener returns, not the
    // button that was toggled. The "opener" argument still names the button, so the two must not
    // be mixed up.
    EXPECT_EQ(requests()[0].parent, "ui.main");
    EXPECT_EQ(requests()[0].args.at("opener"), "ui.main.button");

    // A view without a window has no original opener and opens nothing.
    CView* loose = dynamic_cast<CView*>(root->findObject(CString("ui.loose.child")));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->findOriginalOpener(), nullptr);
    run(loose, "popup-toggle", {{"popup-tag", "ui:spectrum-editor"}});
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ViewPopupsTest, APopupByWindowTagIsRecordedInTheOriginalOpenerAndClosedByTheNextToggle)
{
    CView* button = addView("button");
    // Without "is-local-popup" the window is filed under its window tag in the original opener,
    // here ui.main, and the button keeps no name of its own.
    run(button, "popup-created", {{"window-tag", "presets"}, {"window", windowName()}});
    const CString* recorded = main->getPopupWindows().lookup(CString("presets"));
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->toStdString(), windowName());
    EXPECT_EQ(button->getLocalPopupName(), nullptr);

    run(button, "popup-toggle", {{"popup-tag", "presets"}});
    EXPECT_EQ(closes(), 1);
    EXPECT_TRUE(requests().empty());

    // The entry has survived the close above, because the recorder window still exists, and so
    // this toggle closes a second time. With always-create a request follows that waits for the
    // old window.
    run(button, "popup-toggle", {{"popup-tag", "presets"}, {"is-popup-toggle-always-create", "1"}});
    EXPECT_EQ(closes(), 2);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].waitFor, windowName());

    // A stale entry counts as closed.
    main->getPopupWindows().findOrInsert(CString("presets"))->value = CString("ui.gone");
    // The entry names no existing window, so nothing more is closed and the plain toggle opens a
    // popup at once. That is the second request of this test.
    run(button, "popup-toggle", {{"popup-tag", "presets"}});
    EXPECT_EQ(closes(), 2);
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ViewPopupsTest, ResultsForwardToTheTargetAndALoopOfTargetsStopsWithOneLogLine)
{
    // The target is named before that view exists, so the name has to be looked up when a result
    // arrives, not when the attribute is set.
    CView* ping = addView("ping", {{"popup-result-target", "ui.main.pong"}});
    CView* pong = addView("pong", {{"popup-result-target", "ui.main.ping"}});
    ASSERT_NE(pong, nullptr);
    log.clear();
    run(ping, "popup-result", {{"index", "1"}});
    EXPECT_EQ(log.texts, std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main.ping"});
    // Each of the two views closes its popup window.
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"popup-close", "popup-close"}));

    recorder->calls.clear();
    log.clear();
    // Here the result already carries ping's own name as its source, the same state in which it
    // comes back round the loop. It is stopped before any work, so the log line appears but no
    // popup is closed.
    run(ping, "popup-result", {{"source", "ui.main.ping"}});
    EXPECT_EQ(log.texts, std::vector<std::string>{"Infinite loop caused by popup-result-target // ui.main.ping"});
    EXPECT_TRUE(recorder->events().empty());
}

TEST_F(ViewPopupsTest, AResultGoesToTheTargetAsACopyNamingTheSender)
{
    CObject* made = nullptr;
    ASSERT_OK(main->createChild(&made, CString("test:result-probe"), CString("probe"), true, nullptr, nullptr));
    auto* probe = dynamic_cast<CResultProbe*>(made);
    ASSERT_NE(probe, nullptr);
    CView* sender = addView("sender", {{"popup-result-target", "ui.main.probe"}});
    // The map is kept in a variable and passed directly, since the helper run would hide what the
    // event does to it.
    CAttrMap args = toMap({{"index", "3"}, {"text", "Three"}});
    ASSERT_OK(sender->runEvent(CString("popup-result"), args));
    // The added "source" stands between "index" and "text" because the probe writes the pairs in
    // name order.
    EXPECT_EQ(probe->results, std::vector<std::string>{"index=3 source=ui.main.sender text=Three"});
    EXPECT_EQ(args.findValue("source"), nullptr); // the sender's own arguments stay as they were
    EXPECT_EQ(recorder->events(), std::vector<std::string>{"popup-close"});

    // A target that does not exist: the sender still closes its popup.
    recorder->calls.clear();
    CView* lost = addView("lost", {{"popup-result-target", "ui.main.nobody"}});
    run(lost, "popup-result", {{"index", "1"}});
    EXPECT_EQ(recorder->events(), std::vector<std::string>{"popup-close"});
}

TEST_F(ViewPopupsTest, TheErrorPopupCarriesTheTrimmedTextsAndTheOwnerWindow)
{
    CView* view = addView("view", {{"win-error-message-tag", "ui:win-error-message"}});
    // The last argument says whether copying to the clipboard is offered, while the popup
    // attribute says whether it is hidden. So false arrives as "1" and true as "0".
    view->showErrorPopup(CString("  It failed. "), CString("  Oops "), false);
    view->showErrorPopup(CString("Again"), CString(""), true);
    ASSERT_EQ(requests().size(), 2u);
    const Args& a = requests()[0].args;
    EXPECT_EQ(requests()[0].tag, "ui:win-error-message");
    EXPECT_FALSE(requests()[0].showError);
    EXPECT_EQ(a.at("title"), "Oops");
    EXPECT_EQ(a.at("title-message"), "It failed.");
    EXPECT_EQ(a.at("is-copy-to-clipboard-hidden"), "1");
    EXPECT_EQ(a.at("owner-window"), "ui.main");
    // With this switch a toggle that finds an older popup open closes and reopens it instead of
    // just closing it, so a new message is not swallowed.
    EXPECT_EQ(a.at("is-popup-toggle-always-create"), "1");
    const Args& b = requests()[1].args;
    // An empty title is left out altogether and not passed as an empty value.
    EXPECT_EQ(b.count("title"), 0u);
    EXPECT_EQ(b.at("is-copy-to-clipboard-hidden"), "0");

    // Without an error there is nothing to show: the result is false and no request is made. The
    // third request therefore belongs to the call on the next line.
    EXPECT_FALSE(view->showErrorMessage(nullptr, CString("T"), true));
    EXPECT_TRUE(view->showErrorMessage(CError::add(nullptr, ZEL_HERE, CString(), "Broken."), CString("T"), true));
    ASSERT_EQ(requests().size(), 3u);
    EXPECT_EQ(requests()[2].args.at("title-message"), "Broken.");
}

// The file dialog service on a headless desktop for one test.
class FileDialogScope {
public:
    // The initialiser of previous_ installs the address of platform, so platform must stay
    // declared before previous_ to be built by then. The dialog service starts last, with the
    // headless desktop already in place.
    FileDialogScope() : previous_(CPlatformUI::setInstance(&platform)) { CFileDialog::startup(); }
    // The reverse order of the constructor: the service stops while its desktop is still
    // installed, and the previous desktop returns before the member platform is destroyed.
    ~FileDialogScope()
    {
        CFileDialog::shutdown();
        CPlatformUI::setInstance(previous_);
    }
    CHeadlessPlatformUI platform;

private:
    CPlatformUI* previous_;
};

TEST_F(ViewPopupsTest, AFileDialogThatCannotOpenShowsItsNoticeInTheOwnerViewsErrorPopup)
{
    FileDialogScope dialogs;
    CFileDialog::CRequest request;
    request.mode = CFileDialog::kModeOpen;
    request.resultEvent = CString("file-chosen");
    // The refusal is queued before the dialog is opened, so it is ready when the platform is
    // asked. The loop then runs while something is due at once, at most 20 rounds, so work that
    // keeps rescheduling itself cannot hang the test.
    auto openAndRun = [&](CObject* owner) {
        dialogs.platform.queueFileDialogUnavailable("No file chooser available.");
        EXPECT_OK(CFileDialog::instance()->openDialog(owner, request));
        for (int i = 0; i < 20 && loop.nextDueNs() == 0; ++i)
            loop.runPending();
    };

    CView* owner = addView("owner", {{"win-error-message-tag", "ui:win-error-message"}});
    openAndRun(owner);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].tag, "ui:win-error-message");
    EXPECT_EQ(requests()[0].args.at("title-message"), "No file chooser available.");
    EXPECT_EQ(requests()[0].args.count("title"), 0u);
    EXPECT_EQ(requests()[0].args.at("is-copy-to-clipboard-hidden"), "0");

    // An owner that is no view, or a view gone before the answer: only the
    // log line.
    openAndRun(ui());
    CView* gone = addView("gone", {{"win-error-message-tag", "ui:win-error-message"}});
    dialogs.platform.queueFileDialogUnavailable("No file chooser available.");
    ASSERT_OK(CFileDialog::instance()->openDialog(gone, request));
    // The owner is destroyed after the request but before the loop delivers the answer, so the
    // answer must cope with an owner that no longer exists.
    CObject::destroy(gone);
    for (int i = 0; i < 20 && loop.nextDueNs() == 0; ++i)
        loop.runPending();
    // Still the one request of the first owner: neither of the two later refusals has added a
    // popup.
    EXPECT_EQ(requests().size(), 1u);
}

} // namespace
} // namespace zel::test
