// The window opener: requests opened at once or held until the window they
// wait for is gone, dropped after the wait timeout, replaced by a newer
// request of the same parent and tag; the poll timer; what a created popup
// reports; creation errors with and without the error popup.
#include "Core/CLoadTime.h"
#include "UI/Windows/OpenCloseFixture.h"

namespace zel {
namespace {

using namespace zel::test;

using WindowOpener = OpenCloseTest;

// Moves the editor clock (seconds since load) forward for the test's life.
class ClockShift {
public:
    explicit ClockShift(double seconds) : saved_(loadTime())
    {
        setLoadTime(saved_ - uint64_t(seconds * 1e9));
    }
    ~ClockShift() { setLoadTime(saved_); }
    ClockShift(const ClockShift&) = delete;
    ClockShift& operator=(const ClockShift&) = delete;

private:
    uint64_t saved_;
};

TEST_F(WindowOpener, ARequestWithoutWaitOpensAtOnceAndReportsToItsParent)
{
    embedMain();
    ASSERT_OK(request("ui.main-window.opener", "test:settings", "settings-1"));
    CLoggingRenderer* w = windowAt("ui.main-window.opener.settings-1");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isOpen());
    EXPECT_EQ(realOpener()->getPending().count(), 0);
    EXPECT_EQ(realOpener()->getPollTimer(), nullptr);
    // Not a popup: no "popup-changed", and the window's own "is-local-popup"
    // (absent: 0).
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"popup-created is-local-popup=0 window=" +
                                                   w->getFullName().toStdString() + " window-tag=test:settings opener"}));
}

TEST_F(WindowOpener, APopupIsRecordedByTheOpenersWindowAndIsAlwaysLocal)
{
    embedMain();
    CLoggingRenderer* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    const std::string popupRoot = "ui.main-window.opener.popup-1";
    EXPECT_EQ(takeLog(),
              (std::vector<std::string>{"popup-changed opener=ui.main-window.opener popup=" + popupRoot + " main-window",
                                        "popup-created is-local-popup=1 window=" + popupRoot +
                                            ".window-renderer window-tag=test:popup opener"}));
    EXPECT_EQ(shared->getPopupOpener(), "ui.main-window.opener");
    EXPECT_EQ(shared->getPopupWindow(), popup);
}

TEST_F(WindowOpener, AHeldRequestIsLookedAtAgainByTheNextRequestAndOpensOnceItsWaitObjectIsGone)
{
    embedMain();
    ASSERT_OK(request("ui.main-window.opener", "test:settings", "old"));
    const std::string old = "ui.main-window.opener.old";
    ASSERT_OK(request("ui.main-window.opener", "test:popup", "popup-1", {{"opener", "ui.main-window.opener"}}, old));
    EXPECT_EQ(windowAt("ui.main-window.opener.popup-1"), nullptr);
    ASSERT_EQ(realOpener()->getPending().count(), 1);
    // The poll timer exists while something is pending.
    CObject* timer = realOpener()->getPollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getName(), "update-timer");
    EXPECT_DOUBLE_EQ(timer->getAttrDouble(CString("interval")), 0.2);

    // The same parent and tag again: the newer request takes its place.
    ASSERT_OK(request("ui.main-window.opener", "test:popup", "popup-2", {{"opener", "ui.main-window.opener"}}, old));
    ASSERT_EQ(realOpener()->getPending().count(), 1);
    EXPECT_EQ(realOpener()->getPending()[0]->name, "popup-2");

    // Under the shared data its timer never ticks: the popup opens with the
    // next request after the old window went.
    CObject::destroy(root->findObject(CString(old.c_str())));
    EXPECT_EQ(windowAt("ui.main-window.opener.popup-2"), nullptr);
    ASSERT_OK(request("ui.main-window.opener", "test:helper", "helper"));
    EXPECT_NE(windowAt("ui.main-window.opener.popup-2"), nullptr);
    EXPECT_EQ(windowAt("ui.main-window.opener.popup-1"), nullptr);
    EXPECT_NE(windowAt("ui.main-window.opener.helper"), nullptr);
    EXPECT_EQ(realOpener()->getPending().count(), 0);
    EXPECT_EQ(realOpener()->getPollTimer(), nullptr);
    EXPECT_EQ(realOpener()->findChild(CString("update-timer")), nullptr);
}

TEST_F(WindowOpener, APollLaterThanTheWaitTimeoutOpensWhatNoLongerWaitsAndDropsWhatStillWaits)
{
    embedMain();
    struct Case {
        bool waitObjectGone;
        bool opened;
        const char* label;
    };
    for (const Case& c : {Case{true, true, "wait object gone"}, Case{false, false, "wait object still there"}}) {
        SCOPED_TRACE(c.label);
        ASSERT_OK(request("ui.main-window.opener", "test:settings", "old"));
        const std::string old = "ui.main-window.opener.old";
        ASSERT_OK(request("ui.main-window.opener", "test:helper", "helper", {}, old));
        ASSERT_EQ(realOpener()->getPending().count(), 1);
        if (c.waitObjectGone)
            CObject::destroy(root->findObject(CString(old.c_str())));
        {
            ClockShift later(5.5); // "wait-timeout" is 5
            ASSERT_OK(realOpener()->runEvent(CString("update-timer")));
        }
        CLoggingRenderer* helper = windowAt("ui.main-window.opener.helper");
        EXPECT_EQ(helper != nullptr, c.opened);
        EXPECT_EQ(realOpener()->getPending().count(), 0);
        EXPECT_EQ(realOpener()->getPollTimer(), nullptr);
        CObject::destroy(root->findObject(CString(old.c_str())));
        if (helper != nullptr)
            CObject::destroy(helper->getRootView());
    }
}

TEST_F(WindowOpener, AParentThatIsNoViewDropsTheRequestSilently)
{
    embedMain();
    for (const char* parent : {"ui.nowhere", "ui.global-data"}) {
        SCOPED_TRACE(parent);
        ASSERT_OK(request(parent, "test:settings", "settings"));
        EXPECT_EQ(realOpener()->getPending().count(), 0);
        EXPECT_EQ(root->findObject(CString((std::string(parent) + ".settings").c_str())), nullptr);
    }
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(WindowOpener, ACreationErrorGoesToTheCallerOrToTheParentsErrorPopup)
{
    embedMain();
    CError* err = request("ui.main-window.opener", "test:no-such-window", "x");
    ASSERT_NE(err, nullptr);
    EXPECT_NE(errorText(err).find("UI/Windows/CWindowOpener"), std::string::npos) << errorText(err);
    CError::release(err);
    EXPECT_EQ(realOpener()->getPending().count(), 0);

    // With show-errors: the error popup of the parent (its
    // "win-error-message-tag") shows the message; the caller sees success.
    ASSERT_OK(scripted("ui.main-window.opener")->setAttribute(CString("win-error-message-tag"), CString("test:settings")));
    ASSERT_OK(request("ui.main-window.opener", "test:no-such-window", "y", {}, "", true));
    CView* shown = nullptr;
    for (CObject* child : scripted("ui.main-window.opener")->getChildren())
        if (child->getAttrString(CString("title-message")).toStdString() != "")
            shown = dynamic_cast<CView*>(child);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->getAttrString(CString("title-message")).toStdString().find("test:no-such-window"),
              std::string::npos);
}

} // namespace
} // namespace zel
