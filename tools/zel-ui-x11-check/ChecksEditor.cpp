// The editor inside the X11 backend: the check tree's main window embedded
// in the host's window on the process's main loop (watched through the loop
// host), driven by synthetic input through XTEST. What the views receive is
// what the headless tests feed the windows by hand.

#include "CSession.h"

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Platform/CLinuxMainLoop.h"
#include "Platform/CMainLoop.h"
#include "UI/CListItemText.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/ClassRegistration.h"
#include "support/EventLogView.h"
#include "support/TestFont.h"
#include "support/WindowClasses.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace zel::x11check {

namespace {

using test::CEventLogView;
using test::CViewEventLog;

// An editable text view that writes the key codes it gets into the log.
class CKeyTextView : public CTextView {
public:
    static constexpr char kTag[] = "x11check:key-textview";
    static CObject* create() { return new CKeyTextView(); }
    CError* onKeyPress(CAttrMap& args) override
    {
        if (CViewEventLog* log = CViewEventLog::current())
            log->lines.push_back("field/key-press keycode=" + std::to_string(args.readInt("keycode")));
        return CTextView::onKeyPress(args);
    }
};

const CCreatorRecord kEditorClasses[] = {
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CTextView::kTag, &CTextView::create, &CTextView::bindClass},
    {CEventLogView::kTag, &CEventLogView::create, &CEventLogView::bindClass},
    {CKeyTextView::kTag, &CKeyTextView::create, &CTextView::bindClass},
};

// The check tree loaded under a root whose "ParentWindow" is the host's
// window, with a font of solid glyphs in the shared object; torn down in
// reverse.
class CEditor {
public:
    CEditor(CRun& run, uint64_t hostWindow)
    {
        test::registerMissingClasses(test::kWindowClasses);
        test::registerMissingClasses(kEditorClasses);
        startupListItemTexts();
        shared_ = CObject::createPlain();
        shared_->makeRoot(nullptr);
        CObject::setSharedObject(shared_);
        CObject* font = nullptr;
        CError::logAndRelease(
            shared_->createChild(&font, CString(CFontObject::kTag), CString("font"), false, nullptr, nullptr));
        if (auto* fonts = dynamic_cast<CFontObject*>(font))
            test::fillTestFont(*fonts);
        root_ = CObject::createPlain();
        root_->makeRoot(new CNotifyServer());
        CError::logAndRelease(
            root_->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(hostWindow))));
        std::ifstream in(std::string(ZEL_X11_CHECK_TREES) + "/EditorCheck.xml", std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.empty()) {
            run.fail("the editor check's tree is missing");
            return;
        }
        if (CError* err = CObject::loadCompiledData(root_, CString("EditorCheck.xml"),
                                                    reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size(),
                                                    false, false)) {
            CError::logAndRelease(err);
            run.fail("the editor check's tree did not load");
            return;
        }
        window_ = dynamic_cast<CWindowRenderer*>(root_->findObject(CString("ui.main.window-renderer")));
        if (window_ == nullptr)
            run.fail("the editor check's tree has no main window");
    }
    ~CEditor()
    {
        CObject::destroy(root_);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared_);
        CMainLoop::instance().dispatch();
        shutdownListItemTexts();
    }
    CEditor(const CEditor&) = delete;
    CEditor& operator=(const CEditor&) = delete;

    CWindowRenderer* window() const { return window_; }
    CView* view(const char* path) const
    {
        return dynamic_cast<CView*>(root_->findObject(CString((std::string("ui.main.") + path).c_str())));
    }

private:
    CObject* shared_ = nullptr;
    CObject* root_ = nullptr;
    CWindowRenderer* window_ = nullptr;
    std::string bytes_;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// The lines of the log that start with `prefix`.
std::vector<std::string> linesOf(const CViewEventLog& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log.lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

void clickAndType(CRun& run, CSession& session, CViewEventLog& events)
{
    CEditor editor(run, session.hostWindow);
    CWindowRenderer* window = editor.window();
    CView* button = editor.view("button");
    auto* field = dynamic_cast<CTextView*>(editor.view("field"));
    if (window == nullptr || button == nullptr || field == nullptr)
        return;
    if (!session.waitFor([&] { return window->isOpen() && window->getPaintCount() > 0; }))
        run.fail("the editor's main window was never painted");

    // Left alone, the editor's render ticks ask for no paint (so present
    // nothing to the server).
    session.waitFor([] { return false; }, 200);
    const int32_t settled = window->getPaintCount();
    session.waitFor([] { return false; }, 500);
    if (window->getPaintCount() != settled)
        run.fail(format("an idle editor painted %g times in 500 ms", window->getPaintCount() - settled));

    // The button at (20, 20) points, (40, 40) device pixels: a click at
    // (60, 50) pixels of the host's window is (20, 10) in the button.
    const auto click = [&](int32_t x, int32_t y) {
        const size_t before = events.lines.size();
        session.probe.moveTo(x, y);
        session.probe.button(1, true);
        session.probe.button(1, false);
        session.waitFor([&] {
            for (size_t i = before; i < events.lines.size(); ++i)
                if (events.lines[i].find("/mouse-release") != std::string::npos)
                    return true;
            return false;
        });
    };
    click(60, 50);
    const std::vector<std::string> pressed = {
        "button/mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=20.0000 y=10.0000",
        "button/mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=20.0000 y=10.0000"};
    std::vector<std::string> got = linesOf(events, "button/mouse-press");
    std::vector<std::string> released = linesOf(events, "button/mouse-release");
    got.insert(got.end(), released.begin(), released.end());
    if (got != pressed)
        run.fail("a click on the button: expected" + joined(pressed) + "\ngot" + joined(events.lines));

    // Two presses 100 ms apart make a double click on the second only;
    // a press 500 ms later counts one again.
    events.lines.clear();
    session.waitFor([] { return false; }, 500);
    click(60, 50);
    session.waitFor([] { return false; }, 100);
    click(60, 50);
    session.waitFor([] { return false; }, 500);
    click(60, 50);
    std::vector<std::string> presses = linesOf(events, "button/mouse-press");
    const auto isDouble = [&](size_t i) {
        return presses[i].find("is-double-click=1") != std::string::npos;
    };
    if (presses.size() != 3 || isDouble(0) || !isDouble(1) || isDouble(2))
        run.fail("presses 100 ms and 500 ms apart: expected a double click on the second only, got" +
                 joined(presses));

    // A click focuses the field; "a" then Return arrive as 0x61 and E006.
    events.lines.clear();
    click(60, 140);
    if (!field->isFocused())
        run.fail("a click on the text field did not focus it; the log:" + joined(events.lines));
    session.probe.key('a');
    session.probe.key(0xFF0D);
    session.waitFor([&] { return linesOf(events, "field/key-press").size() >= 2; });
    const std::vector<std::string> typed = {"field/key-press keycode=97", "field/key-press keycode=57350"};
    if (linesOf(events, "field/key-press") != typed)
        run.fail("typing \"a\" and Return: expected" + joined(typed) + "\ngot" + joined(events.lines));
    CTextWrapper* text = field->getWrapper();
    if (text->getParagraphCount() != 2 || text->getParagraph(0).rawText != CString("a"))
        run.fail("typing \"a\" and Return did not make the text \"a\" and a new line");
}

// Runs the main loop (without the X connection) until `done`, for at most
// kWaitMs.
bool pumpUntil(const std::function<bool()>& done)
{
    auto* loop = dynamic_cast<CLinuxMainLoop*>(&CMainLoop::instance());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (loop == nullptr || std::chrono::steady_clock::now() >= end)
            return false;
        loop->waitAndDispatch(kSliceMs);
    }
    return true;
}

// The main window as the headless backend draws it on a screen at `scale`.
bool headlessPicture(CRun& run, double scale, std::vector<uint8_t>& rgb, int32_t& width, int32_t& height)
{
    CHeadlessPlatformUI headless;
    headless.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, scale}});
    CPlatformUI* previousUI = CPlatformUI::setInstance(&headless);
    bool drawn = false;
    {
        CEditor editor(run, headless.addHostWindow({0, 0, 200, 100}));
        if (CWindowRenderer* window = editor.window()) {
            // What a backend reports once the view shows on its screen.
            CError::logAndRelease(window->runEvent(CString("update-pixel-size")));
            const int32_t paints = window->getPaintCount();
            drawn = pumpUntil([&] { return window->getPaintCount() > paints; });
            const CHeadlessPlatformUI::CFramebuffer fb = headless.framebuffer(window->getContentView());
            rgb = rgbOf(fb);
            width = fb.width;
            height = fb.height;
        }
    }
    CPlatformUI::setInstance(previousUI);
    if (!drawn)
        run.fail(format("the headless editor window at %gx was never painted", scale));
    return drawn;
}

} // namespace

void checkEditorPicture(CRun& run, double scale)
{
    std::vector<uint8_t> expected;
    int32_t width = 0, height = 0;
    if (!headlessPicture(run, scale, expected, width, height))
        return;
    // Opened at 1; another scale is set by the host after the first paint,
    // as hosts do: the window is drawn again whole at the new scale.
    CSession session(run.display, 1);
    if (!session.connected(run))
        return;
    CPlatformUI* previousUI = CPlatformUI::setInstance(&session.ui);
    {
        CEditor editor(run, session.hostWindow);
        CWindowRenderer* window = editor.window();
        if (window != nullptr && !session.waitFor([&] { return window->getPaintCount() > 0; }))
            run.fail("the editor's main window was never painted");
        if (window != nullptr && scale != 1) {
            const int32_t paints = window->getPaintCount();
            session.ui.setContentScale(scale);
            session.waitFor([&] { return window->getPaintCount() > paints; });
        }
        if (window != nullptr && window->getPixelRatio() != scale)
            run.fail(format("the editor's window has the pixel ratio %g, the host's scale is %g",
                            window->getPixelRatio(), scale));
        if (window != nullptr)
            compareWithHeadless(run, session, session.ui.windowId(window->getContentView()),
                                format("editor-%gx", scale), expected, width, height);
    }
    CPlatformUI::setInstance(previousUI);
}

void checkEditor(CRun& run)
{
    CSession session(run.display, 2);
    if (!session.connected(run))
        return;
    CPlatformUI* previousUI = CPlatformUI::setInstance(&session.ui);
    CViewEventLog events;
    CViewEventLog::current() = &events;
    clickAndType(run, session, events);
    CViewEventLog::current() = nullptr;
    CPlatformUI::setInstance(previousUI);
}

} // namespace zel::x11check
