// The window drag, the status line and the error-message window on the
// placement tests' headless desktop: a placed 300 x 200 window moved by the
// pointer's travel since the press and read back from the native frame, the
// status line's placement flips, and the copy of the shown message to a
// process clipboard.

#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Windows/PlacementFixture.h"
#include "Platform/CClipboard.h"
#include "UI/Views/CViewCommand.h"
#include "support/LogCapture.h"

#include <algorithm>

namespace zel::test {
namespace {

// A stand-in for the dragged window whose position setters and
// "constrain-window" fail as its flags say; asked where it is, it keeps
// its "actual-x" and "actual-y".
class CFailingWindow : public CObject {
public:
    static constexpr char kTag[] = "test:failing-window";
    static CObject* create() { return new CFailingWindow(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CFailingWindow, "x", setX);
        ZEL_BIND_ATTR(info, CFailingWindow, "y", setY);
        ZEL_BIND_EVENT(info, CFailingWindow, CWinDrag::kConstrainEvent, onConstrain);
        ZEL_BIND_EVENT(info, CFailingWindow, "update-window-origin", onUpdateOrigin);
    }
    CError* onUpdateOrigin() { return nullptr; }
    CError* setX(CAttrValue&) { return fail("x"); }
    CError* setY(CAttrValue&) { return failY ? fail("y") : nullptr; }
    CError* onConstrain() { return failConstrain ? fail("constrain") : nullptr; }

    bool failY = true;
    bool failConstrain = true;

private:
    static CError* fail(const char* what) { return CError::add(nullptr, ZEL_HERE, CString(), "Refused %1.", CString(what)); }
};

inline const CCreatorRecord kWinDragClasses[] = {
    {CFailingWindow::kTag, &CFailingWindow::create, &CFailingWindow::bindClass},
    {CWinDrag::kTag, &CWinDrag::create, &CWinDrag::bindClass},
    {CStatusLineController::kTag, &CStatusLineController::create, &CStatusLineController::bindClass},
    {CWinErrorMessage::kTag, &CWinErrorMessage::create, &CWinErrorMessage::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
};

class WinDragTest : public PlacementTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWinDragClasses);
        PlacementTest::SetUp();
    }

    // A 300 x 200 window at (500, 500), open.
    CProbeRenderer* placed(const char* name, bool draggable)
    {
        CProbeRenderer* w = place("test:placed-window", name,
                                  {{"window-alignment", "bottom"},
                                   {"window-x", "500"},
                                   {"window-y", "500"},
                                   {"is-window-draggable", draggable ? "true" : "false"}});
        EXPECT_TRUE(w != nullptr && w->isOpen());
        // What the window's position timer does: "actual-x" and "actual-y".
        EXPECT_OK(w->runEvent(CString("update-window-origin")));
        return w;
    }
    // A view of the tag in the window's root view, initialised.
    template<typename View>
    View* add(CWindowRenderer* w, const char* name, const CAttrList& attrs = {})
    {
        CObject* child = nullptr;
        EXPECT_OK(w->getRootView()->addChild(&child, CString(View::kTag), CString(name), false));
        for (const auto& [key, value] : attrs)
            child->setAttribute(CString(key.c_str()), CString(value.c_str()), false);
        EXPECT_OK(child->init());
        EXPECT_OK(child->postInit());
        EXPECT_OK(child->initChilds());
        return dynamic_cast<View*>(child);
    }
    // A command on the view's event that sets the attribute `attr` to "yes".
    static void addCommand(CObject* view, const char* event, const char* attr)
    {
        CObject* command = nullptr;
        ASSERT_OK(view->addChild(&command, CString(CViewCommand::kTag), CString(attr), false));
        command->setAttribute(CString("on-event"), CString(event), false);
        command->setAttribute(CString("set-attr"), CString(attr), false);
        command->setAttribute(CString("set-attr-value"), CString("yes"), false);
        ASSERT_OK(command->init());
    }
    // A pointer event at (x, y) screen points, as the window hands it on
    // after updating the input state.
    CError* pointer(CObject* view, const char* event, double x, double y)
    {
        CHIDInfo& hid = shared->getHIDInfo();
        hid.pointerX = hid.eventX = x;
        hid.pointerY = hid.eventY = y;
        CAttrMap args;
        args.get("x").setDouble(x);
        args.get("y").setDouble(y);
        args.get("button").setInt(76);
        return view->runEvent(CString(event), args);
    }
    static void expectOnMainScreen(const CUIRect& frame)
    {
        EXPECT_LE(frame.x + frame.width, 1920.0);
        EXPECT_LE(frame.y + frame.height, 1080.0);
    }
    static CUIPoint actual(CWindowRenderer* w)
    {
        return CUIPoint{w->getAttrDouble(CString("actual-x")), w->getAttrDouble(CString("actual-y"))};
    }
};

TEST_F(WinDragTest, TheWindowFollowsThePointersTravelSinceThePress)
{
    CProbeRenderer* w = placed("settings", true);
    auto* drag = add<CWinDrag>(w, "drag");
    ASSERT_TRUE(drag->isDraggable());
    const CUIPoint start = actual(w);
    const CUIRect frame0 = nativeFrame(w);

    addCommand(drag, "mouse-move", "moved");
    ASSERT_OK(pointer(drag, "mouse-move", 610, 550));
    EXPECT_EQ(drag->getAttrString(CString("moved")).toStdString(), "") << "no move before the press";
    EXPECT_EQ(position(w), (CUIPoint{start.x, start.y}));
    ASSERT_OK(pointer(drag, "mouse-press", 600, 550));
    EXPECT_TRUE(drag->isDragging());
    ASSERT_OK(pointer(drag, "mouse-move", 650, 540));
    EXPECT_EQ(position(w), (CUIPoint{start.x + 50, start.y - 10}));
    EXPECT_EQ(drag->getAttrString(CString("moved")).toStdString(), "yes");
    // The second move counts from the press, not from the first move.
    ASSERT_OK(pointer(drag, "mouse-move", 720, 520));
    EXPECT_EQ(position(w), (CUIPoint{start.x + 120, start.y - 30}));
    EXPECT_EQ(nativeFrame(w).x, frame0.x + 120);
    EXPECT_EQ(nativeFrame(w).y, frame0.y - 30);
    ASSERT_OK(pointer(drag, "mouse-release", 720, 520));
    EXPECT_FALSE(drag->isDragging());
    EXPECT_EQ(position(w), (CUIPoint{start.x + 120, start.y - 30})) << "on screen: constrain leaves it";

    // Moves after the release do nothing.
    ASSERT_OK(pointer(drag, "mouse-move", 900, 900));
    EXPECT_EQ(position(w), (CUIPoint{start.x + 120, start.y - 30}));
}

TEST_F(WinDragTest, ReleaseBringsAWindowDraggedOffScreenBack)
{
    CProbeRenderer* w = placed("settings", true);
    auto* drag = add<CWinDrag>(w, "drag");
    ASSERT_OK(pointer(drag, "mouse-press", 600, 550));
    // Down by 520: most of the window below the main screen.
    ASSERT_OK(pointer(drag, "mouse-move", 700, 550 + 520));
    const CUIRect off = nativeFrame(w);
    ASSERT_GT(off.y + off.height, 1080.0 + off.height / 2);
    ASSERT_OK(pointer(drag, "mouse-release", 700, 550 + 520));
    expectOnMainScreen(nativeFrame(w));
}

TEST_F(WinDragTest, AReleaseWithoutAPressStillConstrains)
{
    CProbeRenderer* w = placed("settings", true);
    auto* drag = add<CWinDrag>(w, "drag");
    desktop.ui.setFrame(w->getNativeWindow(), CUIRect{1850, 1000, 300, 200});
    ASSERT_OK(pointer(drag, "mouse-release", 10, 10));
    expectOnMainScreen(nativeFrame(w));
}

TEST_F(WinDragTest, AWindowThatIsNotDraggableNeverMoves)
{
    CProbeRenderer* w = placed("settings", false);
    auto* drag = add<CWinDrag>(w, "drag");
    addCommand(drag, "mouse-press", "pressed");
    addCommand(drag, "mouse-move", "moved");
    EXPECT_FALSE(drag->isDraggable());
    const CUIPoint start = position(w);
    ASSERT_OK(pointer(drag, "mouse-press", 600, 550));
    EXPECT_FALSE(drag->isDragging());
    ASSERT_OK(pointer(drag, "mouse-move", 720, 520));
    ASSERT_OK(pointer(drag, "mouse-release", 720, 520));
    EXPECT_EQ(position(w), start);
    EXPECT_EQ(drag->getAttrString(CString("pressed")).toStdString(), "yes");
    EXPECT_EQ(drag->getAttrString(CString("moved")).toStdString(), "") << "moves run no commands";
}

// The window's errors come back from the event that caused them: the "y"
// setter's from the move ("x" is set without its handler, so it never runs
// there), "constrain-window"'s from the release, with or without a press.
TEST_F(WinDragTest, TheWindowsErrorsComeBackFromThePointerEvents)
{
    CProbeRenderer* w = placed("settings", true);
    CObject* made = nullptr;
    ASSERT_OK(w->addChild(&made, CString(CFailingWindow::kTag), CString("stand-in"), false));
    auto* stand = dynamic_cast<CFailingWindow*>(made);
    ASSERT_NE(stand, nullptr);
    ASSERT_OK(stand->setAttributeDouble(CString("actual-x"), 40.0, false));
    ASSERT_OK(stand->setAttributeDouble(CString("actual-y"), 60.0, false));
    ASSERT_OK(w->getRootView()->setAttribute(CString("window"), stand->getFullName()));
    auto* drag = add<CWinDrag>(w, "drag");

    ASSERT_OK(pointer(drag, "mouse-press", 600, 550));
    EXPECT_ERROR(pointer(drag, "mouse-move", 650, 540), "Refused y.");
    EXPECT_EQ(stand->getAttrDouble(CString("x")), 90.0) << "x stored without its handler";
    stand->failY = false;
    ASSERT_OK(pointer(drag, "mouse-move", 700, 530));
    EXPECT_EQ(stand->getAttrDouble(CString("y")), 40.0);
    EXPECT_ERROR(pointer(drag, "mouse-release", 700, 530), "Refused constrain.");
    EXPECT_FALSE(drag->isDragging()) << "a failed constrain still ends the drag";
    EXPECT_ERROR(pointer(drag, "mouse-release", 700, 530), "Refused constrain.");
    stand->failConstrain = false;
    EXPECT_OK(pointer(drag, "mouse-release", 700, 530));
}

// A root view whose "window" names nothing: the press still runs, nothing
// drags, and the missing window is reported in the log, not as an error.
TEST_F(WinDragTest, AWindowThatDoesNotResolveIsLoggedAndNothingMoves)
{
    CProbeRenderer* w = placed("settings", true);
    ASSERT_OK(w->getRootView()->setAttribute(CString("window"), CString("nowhere")));
    auto* drag = add<CWinDrag>(w, "drag");
    addCommand(drag, "mouse-press", "pressed");
    const CUIPoint start = position(w);
    LogCapture log;
    ASSERT_OK(pointer(drag, "mouse-press", 600, 550));
    EXPECT_EQ(drag->getAttrString(CString("pressed")).toStdString(), "yes");
    EXPECT_FALSE(drag->isDragging());
    ASSERT_OK(pointer(drag, "mouse-move", 700, 560));
    ASSERT_OK(pointer(drag, "mouse-release", 700, 560));
    EXPECT_EQ(position(w), start);
    const bool reported = std::any_of(log.texts.begin(), log.texts.end(), [](const std::string& line) {
        return line.find("Target object not found: nowhere") != std::string::npos;
    });
    EXPECT_TRUE(reported) << ::testing::PrintToString(log.texts);
}

TEST_F(WinDragTest, TheStatusLineSwapsEdgesOnEveryEntry)
{
    CProbeRenderer* w = placed("settings", false);
    struct Case {
        const char* initial; // null: no placement
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"bottom", "top", "bottom"}, {"left", "bottom", "top"}, {nullptr, "bottom", "top"}};
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "status" + std::to_string(n++);
        CAttrList attrs;
        if (c.initial != nullptr)
            attrs.push_back({"placement", c.initial});
        auto* status = add<CStatusLineController>(w, name.c_str(), attrs);
        ASSERT_OK(status->runEvent(CString("mouse-enter")));
        EXPECT_EQ(status->getAttrString(CString("placement")).toStdString(), c.first) << name;
        ASSERT_OK(status->runEvent(CString("mouse-exit")));
        ASSERT_OK(status->runEvent(CString("mouse-enter")));
        EXPECT_EQ(status->getAttrString(CString("placement")).toStdString(), c.second) << name;
    }
}

TEST_F(WinDragTest, CopyPutsTheShownMessageOnTheClipboard)
{
    CProcessClipboard clipboard;
    CClipboard* previous = CClipboard::setInstance(&clipboard);
    CProbeRenderer* w = placed("error", true);
    for (const char* message : {"Disk full.", ""}) {
        clipboard.setText("old");
        auto* error = add<CWinErrorMessage>(w, message[0] != 0 ? "full" : "empty", {{"title-message", message}});
        ASSERT_OK(error->runEvent(CString(CWinErrorMessage::kCopyEvent)));
        std::string text = "unread";
        EXPECT_TRUE(clipboard.getText(text)) << message;
        EXPECT_EQ(text, message);
    }
    CClipboard::setInstance(previous);
}

} // namespace
} // namespace zel::test
