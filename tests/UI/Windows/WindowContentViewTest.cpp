// The content view: raw input of the headless backend in, the window's named
// events and argument sets out.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "UI/Windows/CWindowContentView.h"
#include "support/ClassRegistration.h"
#include "support/HeadlessDesktop.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Stands in for a window: records every event the content view runs, with
// its arguments as text.
class CEventRecorder : public CObject {
public:
    // The same tag goes into the class table and into addRecorder(), which asks the tree for a
    // child of this class by it, so the two uses have to agree.
    static constexpr char kTag[] = "test:content-view-recorder";

    // Arguments sit in a sorted map, so comparing two calls ignores the order in which the view
    // filled them in. Map equality is exact: a missing, extra or differently formatted argument
    // fails the comparison.
    struct Call {
        std::string event;
        std::map<std::string, std::string> args;
    };

    static CObject* create() { return new CEventRecorder(); }
    // An event reaches the recorder through its binding here, so a new event to be checked needs
    // both a handler and a line in this list. The first seven handlers receive the argument set,
    // the last three are bound without one.
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "paint", onPaint);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "mouse-button", onMouseButton);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "mouse-move", onMouseMove);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "mouse-wheel", onMouseWheel);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "mouse-xbutton", onMouseXButton);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "key-press", onKeyPress);
        ZEL_BIND_EVENT_ARGS(info, CEventRecorder, "drop-files", onDropFiles);
        ZEL_BIND_EVENT(info, CEventRecorder, "mouse-exit", onMouseExit);
        ZEL_BIND_EVENT(info, CEventRecorder, "update-pixel-size", onUpdatePixelSize);
        ZEL_BIND_EVENT(info, CEventRecorder, "close-window", onCloseWindow);
    }

    CError* onPaint(CAttrMap& a) { return record("paint", &a); }
    CError* onMouseButton(CAttrMap& a) { return record("mouse-button", &a); }
    CError* onMouseMove(CAttrMap& a) { return record("mouse-move", &a); }
    CError* onMouseWheel(CAttrMap& a) { return record("mouse-wheel", &a); }
    CError* onMouseXButton(CAttrMap& a) { return record("mouse-xbutton", &a); }
    CError* onKeyPress(CAttrMap& a) { return record("key-press", &a); }
    CError* onDropFiles(CAttrMap& a) { return record("drop-files", &a); }
    CError* onMouseExit() { return record("mouse-exit", nullptr); }
    CError* onUpdatePixelSize() { return record("update-pixel-size", nullptr); }
    CError* onCloseWindow() { return record("close-window", nullptr); }

    // Grows with each event until take() swaps it out.
    std::vector<Call> calls;

private:
    // Copies the arguments to plain strings at once, so the recorded call does not depend on the
    // attribute map after the handler returns. Returning null reports no error to whoever ran the
    // event.
    CError* record(const char* event, CAttrMap* args)
    {
        Call call{event, {}};
        // Events bound without arguments pass null and keep an empty map, which is why the
        // expected "mouse-exit" call is written with empty braces.
        if (args != nullptr)
            for (auto& entry : *args)
                call.args[entry.key.toStdString()] = entry.value.getString().toStdString();
        calls.push_back(call);
        return nullptr;
    }
};

const CCreatorRecord kRecorderClasses[] = {
    {CEventRecorder::kTag, &CEventRecorder::create, &CEventRecorder::bindClass},
};

constexpr CUIRect kFrame{100, 50, 200, 100};
// Lies inside kFrame, which spans 100 to 300 across and 50 to 150 down. The tests expect x=150 and
// y=80 for it, so positions are reported in screen coordinates and not relative to the window,
// where they would be 50 and 30.
constexpr CUIPoint kInside{150, 80};

class WindowContentViewTest : public ::testing::Test {
protected:
    // The order matters: the recorder's class must be registered before the tree can create one,
    // the view needs its window object, and the native window needs the view as its client before
    // there is a handle to hand back.
    void SetUp() override
    {
        registerMissingClasses(kRecorderClasses);
        root_ = CObject::createPlain();
        root_->makeRoot(nullptr);
        window_ = addRecorder("window");
        view_ = std::make_unique<CWindowContentView>(window_);
        view_->setHandle(openWindow(kFrame, view_.get()));
    }
    void TearDown() override
    {
        // The capture window is static and would outlast this test. Passing the current holder
        // clears it whichever view that is, since a release for any other view is ignored.
        CWindowContentView::releaseKeyCaptureWindow(CWindowContentView::getKeyCaptureWindow());
        // The views go before the tree because they were given plain pointers to recorders that
        // live in it.
        view_.reset();
        other_.reset();
        CObject::destroy(root_);
    }

    // The new recorder belongs to the tree under root_, so callers must not delete it. A failed
    // creation is reported without stopping the test.
    CEventRecorder* addRecorder(const char* name)
    {
        CEventRecorder* made = nullptr;
        EXPECT_OK(root_->createChild(&made, CString(CEventRecorder::kTag), CString(name), false, nullptr, nullptr));
        return made;
    }
    // The client may be null, which gives a bare host window that reports to no view. File drops
    // are switched on for each window because one test sends files through the backend.
    ViewHandle openWindow(const CUIRect& frame, CWindowContentView* client)
    {
        CWindowOptions options;
        options.frame = frame;
        options.acceptsFileDrops = true;
        ViewHandle handle = desktop_.ui.createWindow(options, client);
        desktop_.ui.show(handle);
        return handle;
    }
    // The events recorded since the last call.
    std::vector<CEventRecorder::Call> take(CEventRecorder* recorder)
    {
        std::vector<CEventRecorder::Call> out;
        // The swap empties the recorder in the same step, so the next call sees only newer events.
        // Tests also call take() and ignore the result to discard events caused by their
        // preparation.
        out.swap(recorder->calls);
        return out;
    }

    // Declared before the views, so it is destroyed after them.
    HeadlessDesktop desktop_;
    CObject* root_ = nullptr;
    CEventRecorder* window_ = nullptr;
    std::unique_ptr<CWindowContentView> view_;
    std::unique_ptr<CWindowContentView> other_;
};

using Args = std::map<std::string, std::string>;

// The rows form one script on a single view, and button state carries over between them. The left
// drag expects is-button-l=1 only because the row before pressed the button without releasing it,
// so rows cannot be reordered or removed on their own.
TEST_F(WindowContentViewTest, MouseInputBecomesTheWindowsEventsWithTheirArgumentSets)
{
    auto& ui = desktop_.ui;
    const Args common{{"is-button-l", "0"}, {"is-button-r", "0"}, {"is-alt", "0"}, {"is-ctrl", "0"},
                      {"is-shift", "0"}, {"x", "150.0000"}, {"y", "80.0000"}};
    // Works on a copy of the common set, replacing values for known keys and adding new ones. For
    // example, is-button-l=1 overwrites the 0, while button=76 becomes an eighth entry.
    auto with = [&](Args extra) {
        Args all = common;
        for (const auto& [k, v] : extra)
            all[k] = v;
        return all;
    };
    // The expected list holds all events of the step in order, so an empty list demands that
    // nothing is raised.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<CEventRecorder::Call> expected;
    };
    // The button flags describe the state after the event: is-button-l is 1 on the left press and
    // already 0 on its release.
    const Case cases[] = {
        {"move", [&] { ui.movePointer(kInside); }, {{"mouse-move", common}}},
        {"left press, single click",
         [&] { ui.press(PointerButton::Left, 1); },
         {{"mouse-button",
           with({{"button", "76"}, {"is-button-down", "1"}, {"is-double-click", "0"}, {"is-button-l", "1"}})}}},
        {"left drag",
         [&] { ui.movePointer(kInside); },
         {{"mouse-move", with({{"is-button-l", "1"}})}}},
        {"left release",
         [&] { ui.release(PointerButton::Left, 1); },
         {{"mouse-button", with({{"button", "76"}, {"is-button-down", "0"}, {"is-double-click", "0"}})}}},
        {"double click press", [&] { ui.press(PointerButton::Left, 2); },
         {{"mouse-button",
           with({{"button", "76"}, {"is-button-down", "1"}, {"is-double-click", "1"}, {"is-button-l", "1"}})}}},
        {"triple click press", [&] {
             // A release reports the flag of its own click count, so count 2 still gives
             // is-double-click=1, while the third press starts a new pair and gives 0.
             ui.release(PointerButton::Left, 2);
             ui.press(PointerButton::Left, 3);
         },
         {{"mouse-button", with({{"button", "76"}, {"is-button-down", "0"}, {"is-double-click", "1"}})},
          {"mouse-button",
           with({{"button", "76"}, {"is-button-down", "1"}, {"is-double-click", "0"}, {"is-button-l", "1"}})}}},
        {"fourth press", [&] {
             // Even counts are double clicks: the release with count 3 gives 0 and the press with
             // count 4 gives 1.
             ui.release(PointerButton::Left, 3);
             ui.press(PointerButton::Left, 4);
         },
         {{"mouse-button", with({{"button", "76"}, {"is-button-down", "0"}, {"is-double-click", "0"}})},
          {"mouse-button",
           with({{"button", "76"}, {"is-button-down", "1"}, {"is-double-click", "1"}, {"is-button-l", "1"}})}}},
        {"right press with modifiers",
         [&] {
             // Lets go of the left button, or is-button-l would still read 1 in the right press.
             // The take() that follows drops the release event, which is not part of this row.
             ui.release(PointerButton::Left, 4);
             take(window_);
             ui.setModifiers(ModifierKey::kShift | ModifierKey::kAlt | ModifierKey::kControl);
             ui.press(PointerButton::Right, 1);
             // Modifiers stay set until changed, and the later rows expect all three flags to be
             // 0.
             ui.setModifiers(0);
         },
         {{"mouse-button", with({{"button", "82"},
                                 {"is-button-down", "1"},
                                 {"is-double-click", "0"},
                                 {"is-button-r", "1"},
                                 {"is-alt", "1"},
                                 {"is-ctrl", "1"},
                                 {"is-shift", "1"}})}}},
        {"right drag", [&] { ui.movePointer(kInside); }, {{"mouse-move", with({{"is-button-r", "1"}})}}},
        {"middle press, drag and release",
         [&] {
             ui.release(PointerButton::Right, 1);
             take(window_);
             ui.press(PointerButton::Middle, 1);
             // This move raises nothing: the row expects only the press and the release. Drags
             // with the left or right button held do raise "mouse-move".
             ui.movePointer(kInside);
             ui.release(PointerButton::Middle, 1);
         },
         {{"mouse-button", with({{"button", "2"}, {"is-button-down", "1"}, {"is-double-click", "0"}})},
          {"mouse-button", with({{"button", "2"}, {"is-button-down", "0"}, {"is-double-click", "0"}})}}},
        {"extra buttons, dragged",
         [&] {
             ui.press(PointerButton::XButton2, 1);
             // As with the middle button, the move in between is not reported. The second extra
             // button is left pressed here, and the next row releases it.
             ui.movePointer(kInside);
             ui.release(PointerButton::XButton2, 1);
             ui.press(PointerButton::XButton1, 1);
         },
         {{"mouse-xbutton",
           with({{"button", "3"}, {"xbutton", "2"}, {"is-button-down", "1"}, {"is-double-click", "0"}})},
          {"mouse-xbutton",
           with({{"button", "3"}, {"xbutton", "2"}, {"is-button-down", "0"}, {"is-double-click", "0"}})},
          {"mouse-xbutton",
           with({{"button", "4"}, {"xbutton", "1"}, {"is-button-down", "1"}, {"is-double-click", "0"}})}}},
        {"tiny wheel", [&] {
             ui.release(PointerButton::XButton1, 1);
             take(window_);
             // Too small a scroll to count, so no event is raised. Larger amounts are reduced to
             // their direction: -0.3 becomes -1 and 2.0 becomes 1.
             ui.wheel(0, 0.005);
         }, {}},
        {"wheel down", [&] { ui.wheel(0, -0.3); }, {{"mouse-wheel", with({{"delta", "-1"}})}}},
        {"wheel up", [&] { ui.wheel(0, 2.0); }, {{"mouse-wheel", with({{"delta", "1"}})}}},
        {"leaving", [&] { ui.movePointer(CUIPoint{10, 10}); }, {{"mouse-exit", {}}}},
    };
    for (const Case& c : cases) {
        c.act();
        const auto calls = take(window_);
        // A wrong count ends the test at once. That keeps the index below within both lists, and
        // later rows would start from an unreliable state anyway.
        ASSERT_EQ(calls.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].event, c.expected[i].event) << c.what;
            EXPECT_EQ(calls[i].args, c.expected[i].args) << c.what;
        }
    }
}

TEST_F(WindowContentViewTest, MouseEventsCarryThePointersCurrentPositionNotTheEvents)
{
    desktop_.ui.movePointer(CUIPoint{120, 60});
    take(window_);
    CPointerEvent stale;
    stale.action = PointerAction::Move;
    // Far from the real pointer at (120, 60), so the result shows which of the two positions the
    // view used.
    stale.global = CUIPoint{999, 999};
    view_->onPointer(stale);
    const auto calls = take(window_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at("x"), "120.0000");
    EXPECT_EQ(calls[0].args.at("y"), "60.0000");
    // A move has no button entry at all, rather than one with an empty value.
    EXPECT_EQ(calls[0].args.count("button"), 0u);
}

TEST_F(WindowContentViewTest, DroppedFilesArriveByIndexWithThePointer)
{
    ASSERT_TRUE(desktop_.ui.dropFiles({"/a/one.wav", "/b/two.xml", "/c/three"}, kInside));
    const auto calls = take(window_);
    ASSERT_FALSE(calls.empty());
    // Only the last event is checked, because the backend may report pointer events before the
    // drop. The assertion above makes back() valid.
    const auto& drop = calls.back();
    EXPECT_EQ(drop.event, "drop-files");
    // The paths are keyed by their index from "0" to count - 1. Unlike mouse events, a drop
    // carries no button or modifier flags.
    EXPECT_EQ(drop.args, (Args{{"count", "3"},
                               {"0", "/a/one.wav"},
                               {"1", "/b/two.xml"},
                               {"2", "/c/three"},
                               {"x", "150.0000"},
                               {"y", "80.0000"}}));
}

TEST_F(WindowContentViewTest, KeysGoToTheCaptureWindowOrBackToTheHost)
{
    CKeyEvent down;
    down.character = U'a';
    CKeyEvent up = down;
    up.action = CKeyEvent::Action::Up;

    // No capture window: the host gets the key.
    EXPECT_FALSE(view_->handleKey(down));
    EXPECT_FALSE(view_->handleKey(up));
    EXPECT_TRUE(take(window_).empty());

    // This window captures: presses raise "key-press", releases nothing.
    CWindowContentView::setKeyCaptureWindow(view_.get());
    // Stays in force for the rest of the test, hence is-ctrl=1 in the first recorded press.
    desktop_.ui.setModifiers(ModifierKey::kControl);
    desktop_.ui.key(U'a');
    CKeyEvent arrow;
    // With no character set, the private code becomes the key code, written in decimal: 0x1234
    // arrives as "4660".
    arrow.privateCode = 0x1234;
    EXPECT_TRUE(view_->handleKey(arrow));
    CKeyEvent dead; // a dead key: no character yet
    // The key is consumed although there is nothing to report, so the count below stays at two:
    // the letter and the arrow.
    EXPECT_TRUE(view_->handleKey(dead));
    auto calls = take(window_);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].event, "key-press");
    EXPECT_EQ(calls[0].args,
              (Args{{"keycode", "97"}, {"is-alt", "0"}, {"is-ctrl", "1"}, {"is-shift", "0"}}));
    EXPECT_EQ(calls[1].args.at("keycode"), std::to_string(0x1234));

    // Another editor window captures: a key this view receives is its.
    CEventRecorder* otherWindow = addRecorder("other");
    other_ = std::make_unique<CWindowContentView>(otherWindow);
    other_->setHandle(openWindow(CUIRect{400, 50, 100, 100}, other_.get()));
    // There is one capture window at a time, so this replaces view_ without a release.
    CWindowContentView::setKeyCaptureWindow(other_.get());
    EXPECT_TRUE(view_->handleKey(down));
    // The release is consumed too but raises no event, which leaves one recorded call for the
    // pair.
    EXPECT_TRUE(view_->handleKey(up));
    EXPECT_TRUE(take(window_).empty());
    calls = take(otherWindow);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, "key-press");

    // Releasing a window that does not capture changes nothing.
    CWindowContentView::releaseKeyCaptureWindow(view_.get());
    EXPECT_EQ(CWindowContentView::getKeyCaptureWindow(), other_.get());
    // A capture view that goes away leaves no capture behind.
    other_.reset();
    EXPECT_EQ(CWindowContentView::getKeyCaptureWindow(), nullptr);
}

TEST_F(WindowContentViewTest, PaintAndScaleChangesAreHandedOn)
{
    view_->onPaint(CUIRect{1.5, 2, 30, 40});
    // The factor itself is not passed on: "update-pixel-size" carries no arguments.
    view_->onBackingScaleChanged(2.0);
    const auto calls = take(window_);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].event, "paint");
    EXPECT_EQ(calls[0].args, (Args{{"x", "1.5000"}, {"y", "2.0000"}, {"width", "30.0000"}, {"height", "40.0000"}}));
    EXPECT_EQ(calls[1].event, "update-pixel-size");
}

TEST_F(WindowContentViewTest, ADestroyedViewClosesItsWindowOnceUnlessTheWindowClosedItFirst)
{
    view_->onViewDestroyed();
    // The repeated notification must add nothing, so one "close-window" is expected for both
    // calls.
    view_->onViewDestroyed();
    auto calls = take(window_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, "close-window");

    // A host that closes its window takes the attached view with it.
    CEventRecorder* embeddedWindow = addRecorder("embedded");
    other_ = std::make_unique<CWindowContentView>(embeddedWindow);
    // Has no client of its own, so whatever is recorded comes from the view attached to it.
    const ViewHandle host = openWindow(CUIRect{400, 50, 300, 200}, nullptr);
    other_->setHandle(desktop_.ui.attachView(uint64_t(host), CUISize{100, 50}, other_.get()));
    ASSERT_NE(other_->getHandle(), kNoView);
    desktop_.ui.close(host);
    calls = take(embeddedWindow);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, "close-window");
    // The view has also dropped its handle, so it no longer refers to the native view that went
    // away with the host.
    EXPECT_EQ(other_->getHandle(), kNoView);

    CWindowContentView closedByWindow(window_);
    // Marks the window as already closing itself, so the notification below must not send
    // "close-window" back to it.
    closedByWindow.setDontNeedDestroyZelWindow();
    closedByWindow.onViewDestroyed();
    EXPECT_TRUE(take(window_).empty());
}

TEST_F(WindowContentViewTest, AViewWithoutAWindowIgnoresEveryEvent)
{
    // Each callback has to cope with the null window. The final check also shows that none of
    // these events strays to the fixture's own window.
    CWindowContentView orphan(nullptr);
    CPointerEvent press;
    press.action = PointerAction::Press;
    orphan.onPointer(press);
    orphan.onPaint(CUIRect{0, 0, 10, 10});
    orphan.onDropFiles({"/x"}, CUIPoint{});
    orphan.onBackingScaleChanged(2.0);
    orphan.onViewDestroyed();
    CWindowContentView::setKeyCaptureWindow(&orphan);
    CKeyEvent key;
    key.character = U'q';
    EXPECT_TRUE(orphan.handleKey(key)); // dropped, not handed to the host
    // Ends the capture while the local view still exists.
    CWindowContentView::releaseKeyCaptureWindow(&orphan);
    EXPECT_TRUE(take(window_).empty());
}

} // namespace
} // namespace zel::test
