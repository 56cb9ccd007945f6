// Stored window positions: the record's name and value, offsets from a
// parent window independent of the user-interface scale, the records that
// restore and those that are ignored, clamping to the visible frame, and
// the switches that turn storing and restoring off.
#include "UI/Windows/PlacementFixture.h"

namespace zel {
namespace {

using namespace zel::test;

class WindowPosition : public PlacementTest {
protected:
    // A 300 x 200 window that stores its position under `id`, placed at
    // (500, 500) and open.
    CProbeRenderer* stored(const char* name, const char* id, CObject* parent = nullptr, const CAttrList& more = {})
    {
        CAttrList attrs{{"window-alignment", "bottom"},
                        {"window-x", "500"},
                        {"window-y", "500"},
                        {"is-window-position-stored", "true"},
                        {"window-position-id", id}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        CProbeRenderer* w = place("test:placed-window", name, attrs, parent);
        EXPECT_TRUE(w != nullptr && w->isOpen());
        return w;
    }
    static CError* moveTo(CWindowRenderer* w, double x, double y)
    {
        if (CError* err = w->setAttributeDouble(CString("x"), x, false))
            return err;
        return w->setAttributeDouble(CString("y"), y);
    }
};

TEST_F(WindowPosition, AChildStoresItsOffsetFromTheParentOverTheParentsVisualScale)
{
    openMainInHost({100, 100, 800, 600}, 2.0);
    ASSERT_OK(main->updateScale(false)); // as its first paint does
    writeRecord("winpos-plugin-settings", "");
    CProbeRenderer* child = stored("settings", "settings", view("ui.main-window.opener"));
    ASSERT_EQ(child->getParentWindow(), main);
    child->setPointerSeen();
    ASSERT_OK(moveTo(child, 700, 400));
    child->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-plugin-settings"), "300 150");
    ASSERT_OK(moveTo(child, 701, 401));
    child->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-plugin-settings"), "301 151"); // halves away from zero
    // The parent moved: the child comes back at the same offset, twice as
    // far in points as the record says.
    writeRecord("winpos-plugin-settings", "300 150");
    desktop.ui.setFrame(ViewHandle(host), {200, 50, 800, 600});
    ASSERT_OK(child->restoreWindowPosition());
    EXPECT_EQ(position(child), (CUIPoint{800, 350}));
    EXPECT_EQ(nativeFrame(child), (CUIRect{800, 350, 600, 400}));
    writeRecord("winpos-plugin-settings", "");
}

TEST_F(WindowPosition, ARecordOfTwoNumbersOnAScreenRestoresInsideItsVisibleFrame)
{
    struct Case {
        const char* record;
        CUIPoint at;
    };
    const CUIPoint stays{500, 500};
    const Case cases[] = {
        {"10 40", {10, 40}},
        {"10 20", {10, 25}}, // below the visible top
        {"  10   40 ", {10, 40}},
        {"1900 1000", {1620, 880}}, // 300 x 200 inside (0, 25, 1920, 1055)
        {"0x10 $20", {16, 32}},
        {"2000 100", {2000, 100}}, // on the second screen
        {"10,20", stays},
        {"10", stays},
        {"10 20 30", stays},
        {"-5000 20", stays}, // on no screen
        {"", stays},
    };
    CProbeRenderer* w = stored("w", "free");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.record + "\"");
        ASSERT_OK(moveTo(w, stays.x, stays.y));
        writeRecord("winpos-free", c.record);
        ASSERT_OK(w->restoreWindowPosition());
        EXPECT_EQ(position(w), c.at);
        EXPECT_EQ(w->appliedFrame(), (CPixelRect{int32_t(c.at.x), int32_t(c.at.y), 300, 200}));
    }
    writeRecord("winpos-free", "");
}

TEST_F(WindowPosition, AWindowRestoresItsRecordWhenItOpens)
{
    writeRecord("winpos-reopened", "40 60", CAppData::global());
    CProbeRenderer* w = stored("w", "reopened", nullptr, {{"is-window-position-stored-globally", "true"}});
    EXPECT_EQ(nativeFrame(w), (CUIRect{40, 60, 300, 200}));
    w->setPointerSeen();
    ASSERT_OK(moveTo(w, 70, 80));
    CObject::destroy(w->getRootView()); // stores on the way out
    EXPECT_EQ(readRecord("winpos-reopened", CAppData::global()), "70 80");
    EXPECT_EQ(readRecord("winpos-reopened"), "");
    writeRecord("winpos-reopened", "", CAppData::global());
}

TEST_F(WindowPosition, AWindowKeptOnTheScreenStoresItsChosenPlaceUntilTheUserMovesIt)
{
    // 300 x 200 inside (0, 25, 1920, 1055): the record's place is clamped.
    writeRecord("winpos-clamped", "1900 1000");
    CProbeRenderer* w = stored("w", "clamped");
    EXPECT_EQ(position(w), (CUIPoint{1620, 880}));
    w->setPointerSeen();
    w->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-clamped"), "1900 1000");
    ASSERT_OK(moveTo(w, 1600, 870)); // the user's drag
    w->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-clamped"), "1600 870");
    writeRecord("winpos-clamped", "");
}

TEST_F(WindowPosition, NothingIsStoredBeforeThePointerMovedOverTheWindow)
{
    writeRecord("winpos-unseen", "");
    CProbeRenderer* w = stored("w", "unseen");
    CObject::destroy(w->getRootView());
    EXPECT_EQ(readRecord("winpos-unseen"), "");
}

TEST_F(WindowPosition, SwitchingStoringOffStopsRestoringButNotStoring)
{
    writeRecord("winpos-off", "10 40");
    CProbeRenderer* w = stored("w", "off", nullptr, {{"is-window-position-storing-enabled", "false"}});
    EXPECT_EQ(position(w), (CUIPoint{500, 500}));
    w->setPointerSeen();
    w->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-off"), "500 500");
    writeRecord("winpos-off", "");
}

TEST_F(WindowPosition, EmptyIdsFailTheRestoreOrSkipItAndStoreUnderTheBarePrefix)
{
    // The window's own id empty: its restore fails, and so its opening as it
    // is made; its store takes "winpos-".
    CError* opening = nullptr;
    CProbeRenderer* w =
        probe(openWindow(ui(), "test:placed-window", "w",
                         {{"window-alignment", "bottom"}, {"is-window-position-stored", "true"}}, &opening));
    EXPECT_ERROR(opening, "Window position ID is empty.");
    ASSERT_NE(w, nullptr);
    EXPECT_ERROR(w->restoreWindowPosition(), "Window position ID is empty.");
    EXPECT_ERROR(w->runEvent(CString("content-ready")), "Window position ID is empty.");
    w->setPointerSeen();
    w->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos-"), "0 0"); // it never opened
    writeRecord("winpos-", "");
    // The parent's id empty: logged, nothing restored; stored after "-".
    openMainInHost({100, 100, 800, 600});
    ASSERT_OK(main->getRootView()->setAttribute(CString("window-position-id"), CString("")));
    writeRecord("winpos--child", "10 40");
    CProbeRenderer* child = stored("child", "child", view("ui.main-window.opener"));
    EXPECT_TRUE(logged("Parent window position ID is empty. // ui.main-window.opener.child.window-renderer"));
    EXPECT_EQ(position(child), (CUIPoint{500, 500}));
    child->setPointerSeen();
    child->storeWindowPosition();
    EXPECT_EQ(readRecord("winpos--child"), "400 400");
    writeRecord("winpos--child", "");
}

} // namespace
} // namespace zel
