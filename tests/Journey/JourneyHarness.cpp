#include "Journey/JourneyHarness.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/VST3PluginEntry.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "Platform/PrivateKeyCodes.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "ProductResources.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "VST/VST3Fixture.h"
#include "ZdrProduct.h"
#include "support/PngImage.h"

#include "CProbe.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace Steinberg;

namespace zel::test::journey {

namespace {

// The host window on the headless desktop, in global points.
constexpr CUIRect kHeadlessHostFrame{100, 100, 542, 208};
constexpr CUIPoint kHeadlessParked{2000, 1500};
// The X host window: room for the editor at content scale 2.
constexpr int32_t kX11HostWidth = 1084, kX11HostHeight = 416;
constexpr int kOpenWaitMs = 5000;
// A pointer or key event on X11 gets this long to be handled.
constexpr int kX11InputMs = 12;
constexpr int kX11TickMs = 20;
constexpr int kX11KeyFocusWaitMs = 1000;

// X keysyms of the keys the journeys use.
constexpr uint32_t kXkReturn = 0xFF0D, kXkEscape = 0xFF1B, kXkBackSpace = 0xFF08;
constexpr uint32_t kXkLeft = 0xFF51, kXkUp = 0xFF52, kXkRight = 0xFF53, kXkDown = 0xFF54;
constexpr uint32_t kXkShiftL = 0xFFE1, kXkControlL = 0xFFE3, kXkAltL = 0xFFE9;

std::string ascii(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

uint8_t xButton(PointerButton button)
{
    return button == PointerButton::Right ? 3 : button == PointerButton::Middle ? 2 : 1;
}

} // namespace

Pass currentPass()
{
    const char* pass = std::getenv("ZEL_JOURNEY_PASS");
    return pass != nullptr && std::strcmp(pass, "x11") == 0 ? Pass::X11 : Pass::Headless;
}

const char* passName(Pass pass)
{
    return pass == Pass::X11 ? "x11" : "headless";
}

std::ostream& operator<<(std::ostream& out, const CHostEdit& edit)
{
    out << char(edit.kind) << ' ' << edit.id;
    if (edit.kind == CHostEdit::Kind::Perform)
        out << '=' << edit.value;
    return out;
}

CGestureSummary summarise(const std::vector<CHostEdit>& edits, uint32_t id)
{
    CGestureSummary s;
    bool open = false;
    for (const CHostEdit& e : edits) {
        if (e.id != id) {
            ++s.otherIds;
            continue;
        }
        switch (e.kind) {
        case CHostEdit::Kind::Begin:
            s.unbalanced = s.unbalanced || open;
            open = true;
            break;
        case CHostEdit::Kind::End:
            s.unbalanced = s.unbalanced || !open;
            s.gestures += open ? 1 : 0;
            open = false;
            break;
        case CHostEdit::Kind::Perform:
            if (!open)
                ++s.strayPerforms;
            if (s.first < 0.0)
                s.first = e.value;
            s.last = e.value;
            break;
        }
    }
    s.unbalanced = s.unbalanced || open;
    return s;
}

// --- host

CJourneyHost::CJourneyHost() = default;

CJourneyHost::~CJourneyHost()
{
    close();
}

bool CJourneyHost::open(std::string& error)
{
    // What loading the module does (its constructor), once per process.
    static const bool started = [] {
        CApplication::staticInit(productDefinition());
        CResourceDirectory::registerDirectory(zelProductResources);
        return true;
    }();
    (void)started;
    IPluginFactory* factory = vst3::getModulePluginFactory(&CAudioWrapperVST3::create);
    const bool made = instance_.create(factory, &application_, &handler_, error);
    if (factory != nullptr)
        factory->release();
    if (!made)
        return false;
    if (instance_.setup(48000.0, 1024, false) != kResultOk || instance_.component->setActive(true) != kResultOk ||
        instance_.processor->setProcessing(true) != kResultOk) {
        error = "the effect does not start processing";
        return false;
    }
    block_ = std::make_unique<vst3host::CBlock>(2, 256, false);
    return true;
}

void CJourneyHost::close()
{
    if (instance_.component == nullptr)
        return;
    instance_.processor->setProcessing(false);
    instance_.component->setActive(false);
    instance_.destroy();
    instance_ = vst3host::CInstance{};
}

int32_t CJourneyHost::paramId(const std::string& title) const
{
    for (int32 i = 0; i < instance_.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (instance_.controller->getParameterInfo(i, info) == kResultOk && ascii(info.title) == title)
            return int32_t(info.id);
    }
    return -1;
}

double CJourneyHost::normalized(uint32_t id) const
{
    return instance_.controller->getParamNormalized(id);
}

std::string CJourneyHost::valueText(uint32_t id, double normalized) const
{
    Vst::String128 text{};
    if (instance_.controller->getParamStringByValue(id, normalized, text) != kResultOk)
        return "?";
    return ascii(text);
}

double CJourneyHost::defaultNormalized(uint32_t id) const
{
    for (int32 i = 0; i < instance_.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (instance_.controller->getParameterInfo(i, info) == kResultOk && info.id == id)
            return info.defaultNormalizedValue;
    }
    return -1.0;
}

void CJourneyHost::automate(uint32_t id, double normalized)
{
    instance_.controller->setParamNormalized(id, normalized);
    automation_.emplace_back(id, normalized);
}

std::vector<char> CJourneyHost::saveState()
{
    MemoryStream stream;
    if (instance_.component->getState(&stream) != kResultOk)
        return {};
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

bool CJourneyHost::loadState(const std::vector<char>& state)
{
    MemoryStream forComponent(const_cast<char*>(state.data()), TSize(state.size()));
    MemoryStream forController(const_cast<char*>(state.data()), TSize(state.size()));
    if (instance_.component->setState(&forComponent) != kResultOk)
        return false;
    // The single component keeps one state: its controller's answer (the
    // SDK base's) tells nothing.
    instance_.controller->setComponentState(&forController);
    return true;
}

void CJourneyHost::process()
{
    vst3host::CParamChanges changes;
    const auto add = [&](uint32_t id, double value) {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = changes.addParameterData(id, index))
            queue->addPoint(0, value, index);
    };
    for (; applied_ < handler_.edits.size(); ++applied_) {
        const auto& edit = handler_.edits[applied_];
        if (edit.kind == 'p')
            add(edit.id, edit.value);
    }
    for (const auto& [id, value] : automation_)
        add(id, value);
    automation_.clear();
    Vst::ProcessData& data = block_->data();
    data.inputParameterChanges = &changes;
    instance_.processor->process(data);
    data.inputParameterChanges = nullptr;
}

std::vector<CHostEdit> CJourneyHost::takeEdits()
{
    std::vector<CHostEdit> out;
    for (; taken_ < handler_.edits.size(); ++taken_) {
        const auto& e = handler_.edits[taken_];
        out.push_back(CHostEdit{CHostEdit::Kind(e.kind), e.id, e.value});
    }
    return out;
}

std::vector<int32_t> CJourneyHost::takeRestarts()
{
    std::vector<int32_t> out(handler_.restarts.begin(), handler_.restarts.end());
    handler_.restarts.clear();
    return out;
}

// --- editor

class CJourneyFrame : public CTestPlugFrame {};

CJourneyEditor::CJourneyEditor(Pass pass) : pass_(pass) {}

CJourneyEditor::~CJourneyEditor()
{
    close();
}

bool CJourneyEditor::open(CJourneyHost& host, double contentScale, std::string& error)
{
    contentScale_ = contentScale;
    frame_ = std::make_unique<CJourneyFrame>();
    if (pass_ == Pass::X11) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            error = "no X display (the X11 pass runs under xvfb-run)";
            return false;
        }
        probe_ = std::make_unique<x11check::CProbe>(display);
        if (!probe_->valid()) {
            error = "the X display cannot be opened";
            return false;
        }
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
        hostWindow_ = probe_->makeHostWindow(kX11HostWidth, kX11HostHeight);
    } else {
        desktop_ = std::make_unique<HeadlessDesktop>();
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::Installed);
        hostWindow_ = desktop_->ui.addHostWindow(kHeadlessHostFrame);
        desktop_->ui.movePointer(kHeadlessParked);
    }
    view_ = dynamic_cast<CAudioWrapperVST3Editor*>(host.controller()->createView("editor"));
    if (view_ == nullptr) {
        error = "createView(\"editor\") gave no editor";
        return false;
    }
    view_->setFrame(frame_.get());
    if (contentScale != 1.0 && view_->setContentScaleFactor(float(contentScale)) != kResultTrue) {
        error = "the content scale was refused";
        return false;
    }
    if (view_->attached(reinterpret_cast<void*>(uintptr_t(hostWindow_)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
        error = "attached() failed";
        return false;
    }
    if (pass_ == Pass::X11)
        frame_->pollUntil([&] { return renderer() != nullptr && renderer()->getPaintCount() > 0; }, kOpenWaitMs);
    settle(8);
    park();
    return true;
}

void CJourneyEditor::close()
{
    if (view_ != nullptr) {
        view_->removed();
        view_->release();
        view_ = nullptr;
    }
    if (desktop_ != nullptr)
        desktop_->pump();
    desktop_.reset();
    if (probe_ != nullptr && hostWindow_ != 0)
        probe_->destroyWindow(hostWindow_);
    probe_.reset();
    frame_.reset();
    hostWindow_ = 0;
    CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
}

CObject* CJourneyEditor::find(const std::string& path) const
{
    if (view_ == nullptr || view_->getUIRoot() == nullptr)
        return nullptr;
    const std::string full = path.empty() ? "ui.main-window" : "ui.main-window." + path;
    return view_->getUIRoot()->findObject(CString(full.c_str()));
}

CWindowRenderer* CJourneyEditor::windowOf(const std::string& path) const
{
    auto* v = find<CView>(path);
    CView* root = v != nullptr ? v->getRootView() : nullptr;
    return root != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer"))) : nullptr;
}

CViewRect CJourneyEditor::rect(const std::string& path) const
{
    auto* v = find<CViewBasePlacement>(path);
    CWindowRenderer* window = windowOf(path);
    if (v == nullptr || v->getArea() == nullptr || window == nullptr)
        return {-1, -1, -1, -1};
    const CViewArea* a = v->getArea();
    using Var = CViewArea::Var;
    // The layout is in the window's pixels.
    const double s = window->getPixelRatio() > 0.0 ? window->getPixelRatio() : 1.0;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    return {origin.x + a->value(Var::x) / s, origin.y + a->value(Var::y) / s, a->value(Var::width) / s,
            a->value(Var::height) / s};
}

namespace {

// The first object under `object` that is a window (holds its renderer)
// with the title `title`.
CObject* findWindow(CObject* object, const std::string& title)
{
    for (int32_t i = 0; i < object->getChildCount(); ++i) {
        CObject* child = object->getChild(i);
        if (child->getAttrString(CString("title")).toStdString() == title &&
            child->findObject(CString(".window-renderer")) != nullptr)
            return child;
        if (CObject* found = findWindow(child, title))
            return found;
    }
    return nullptr;
}

} // namespace

std::string CJourneyEditor::windowTitled(const std::string& title) const
{
    CObject* main = find("");
    CObject* window = main != nullptr ? findWindow(main, title) : nullptr;
    if (window == nullptr)
        return {};
    const std::string full = window->getFullName().toStdString();
    const std::string prefix = main->getFullName().toStdString() + ".";
    return full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : full;
}

std::string CJourneyEditor::openWindow(const std::string& title, const std::string& button)
{
    if (windowTitled(title).empty()) {
        click(centre(button));
        settle(10);
    }
    return windowTitled(title);
}

void CJourneyEditor::closeWindow(const std::string& title, const std::string& button)
{
    if (!windowTitled(title).empty()) {
        click(centre(button));
        settle(10);
    }
}

CUIPoint CJourneyEditor::centre(const std::string& path) const
{
    const CViewRect r = rect(path);
    return CUIPoint{r.x + r.width / 2, r.y + r.height / 2};
}

CUIPoint CJourneyEditor::at(const std::string& path, double dx, double dy) const
{
    const CViewRect r = rect(path);
    return CUIPoint{r.x + dx, r.y + dy};
}

std::string CJourneyEditor::attr(const std::string& path, const char* name) const
{
    CObject* object = find(path);
    return object != nullptr ? object->getAttrString(CString(name)).toStdString() : std::string("<missing>");
}

bool CJourneyEditor::capture(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height, const std::string& in) const
{
    rgb.clear();
    CWindowRenderer* window = rendererOf(in);
    if (window == nullptr)
        return false;
    if (pass_ == Pass::Headless) {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop_->ui.framebuffer(window->getContentView());
        if (fb.pixels == nullptr)
            return false;
        width = fb.width;
        height = fb.height;
        rgb.reserve(size_t(width) * size_t(height) * 3);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* q = fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4;
                rgb.insert(rgb.end(), q, q + 3);
            }
        return true;
    }
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    const uint32_t id = x11 != nullptr ? x11->windowId(window->getContentView()) : 0;
    return id != 0 && probe_->grab(id, width, height, rgb);
}

int32_t CJourneyEditor::pixel(const CUIPoint& p, const std::string& in) const
{
    CWindowRenderer* window = rendererOf(in);
    if (window == nullptr)
        return -1;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    const auto x = int32_t((p.x - origin.x) * contentScale_), y = int32_t((p.y - origin.y) * contentScale_);
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    if (x < 0 || y < 0 || !capture(rgb, width, height, in) || x >= width || y >= height)
        return -1;
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return (int32_t(rgb[i]) << 16) | (int32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

CViewRect CJourneyEditor::shownRect(const std::string& path) const
{
    auto* v = find<CViewBasePlacement>(path);
    CWindowRenderer* window = windowOf(path);
    if (v == nullptr || v->getArea() == nullptr || window == nullptr)
        return {-1, -1, -1, -1};
    const CViewRect& clip = v->getArea()->getClipRect();
    const double s = window->getPixelRatio() > 0.0 ? window->getPixelRatio() : 1.0;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    return {origin.x + clip.x / s, origin.y + clip.y / s, clip.width / s, clip.height / s};
}

CJourneyEditor::CPicture CJourneyEditor::picture(const std::string& in) const
{
    CPicture p;
    capture(p.rgb, p.width, p.height, in);
    return p;
}

int CJourneyEditor::changedPixels(const CPicture& a, const CPicture& b, const CViewRect& screenRect,
                                  const std::string& in) const
{
    CWindowRenderer* window = rendererOf(in);
    if (window == nullptr || a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return -1;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    const auto x0 = std::max(0, int32_t((screenRect.x - origin.x) * contentScale_));
    const auto y0 = std::max(0, int32_t((screenRect.y - origin.y) * contentScale_));
    const auto x1 = std::min(a.width, int32_t((screenRect.x + screenRect.width - origin.x) * contentScale_));
    const auto y1 = std::min(a.height, int32_t((screenRect.y + screenRect.height - origin.y) * contentScale_));
    int changed = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const size_t i = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            changed += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
        }
    return changed;
}

std::string CJourneyEditor::savePicture(const std::string& name, const std::string& in) const
{
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    if (!capture(rgb, width, height, in))
        return {};
    const std::string path = std::string(ZEL_JOURNEY_PICTURES) + "/journey-" + passName(pass_) + "-" + name + ".png";
    return writeRgbPng(path, rgb.data(), uint32_t(width), uint32_t(height)).empty() ? path : std::string();
}

CUIPoint CJourneyEditor::toGlobal(const CUIPoint& p) const
{
    // X: root pixels.
    return pass_ == Pass::Headless ? p : CUIPoint{p.x * contentScale_, p.y * contentScale_};
}

void CJourneyEditor::pumpFor(int milliseconds)
{
    // By the clock: a poll returns early whenever a descriptor is ready.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        if (frame_->pollOnce(int(std::max<int64_t>(left, 1))) == 0 && frame_->handlers.empty())
            std::this_thread::sleep_for(end - now);
    }
}

void CJourneyEditor::moveTo(const CUIPoint& p)
{
    const CUIPoint g = toGlobal(p);
    if (pass_ == Pass::Headless) {
        desktop_->ui.movePointer(g);
        desktop_->pump();
    } else {
        probe_->moveTo(int32_t(g.x), int32_t(g.y));
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::press(PointerButton button)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.press(button);
        desktop_->pump();
    } else {
        // A new gesture, not the second click of the previous one: the
        // server counts presses within its interval as one double-click.
        const auto since = std::chrono::steady_clock::now() - lastX11Press_;
        const auto interval = std::chrono::milliseconds(CX11ClickCounter::kIntervalMs + 50);
        if (since < interval)
            pumpFor(int(std::chrono::duration_cast<std::chrono::milliseconds>(interval - since).count()));
        probe_->button(xButton(button), true);
        lastX11Press_ = std::chrono::steady_clock::now();
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::release(PointerButton button)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.release(button);
        desktop_->pump();
    } else {
        probe_->button(xButton(button), false);
        pumpFor(kX11InputMs);
    }
}

void CJourneyEditor::click(const CUIPoint& p)
{
    moveTo(p);
    press();
    release();
    settle(2);
}

void CJourneyEditor::doubleClick(const CUIPoint& p)
{
    moveTo(p);
    if (pass_ == Pass::Headless) {
        desktop_->ui.press(PointerButton::Left, 1);
        desktop_->ui.release(PointerButton::Left, 1);
        desktop_->ui.press(PointerButton::Left, 2);
        desktop_->ui.release(PointerButton::Left, 2);
        desktop_->pump();
    } else {
        // Within the double-click time: no pumping between the clicks'
        // events beyond what the server needs.
        press();
        probe_->button(1, false);
        probe_->button(1, true);
        probe_->button(1, false);
        pumpFor(kX11InputMs * 2);
    }
    settle(2);
}

void CJourneyEditor::drag(const CUIPoint& from, const CUIPoint& to, int steps)
{
    moveTo(from);
    press();
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        moveTo(CUIPoint{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release();
    settle(2);
}

void CJourneyEditor::wheel(const CUIPoint& p, int steps)
{
    moveTo(p);
    for (int i = 0; i < std::abs(steps); ++i) {
        if (pass_ == Pass::Headless) {
            desktop_->ui.wheel(0.0, steps > 0 ? 1.0 : -1.0);
            desktop_->pump();
        } else {
            const uint8_t button = steps > 0 ? 4 : 5;
            probe_->button(button, true);
            probe_->button(button, false);
            pumpFor(kX11InputMs);
        }
    }
    settle(2);
}

void CJourneyEditor::holdModifiers(uint32_t modifiers)
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.setModifiers(modifiers);
    } else {
        const std::pair<uint32_t, uint32_t> keys[] = {
            {ModifierKey::kShift, kXkShiftL}, {ModifierKey::kControl, kXkControlL}, {ModifierKey::kAlt, kXkAltL}};
        for (const auto& [bit, keysym] : keys)
            if ((modifiers & bit) != (modifiers_ & bit))
                probe_->keyDown(keysym, (modifiers & bit) != 0);
        pumpFor(kX11InputMs);
    }
    modifiers_ = modifiers;
}

void CJourneyEditor::awaitX11KeyFocus()
{
    // The server moves the keyboard to the editor's window when a view takes
    // the key focus; keys sent before that land in the host's window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kX11KeyFocusWaitMs);
    while (probe_->inputFocus() == uint32_t(hostWindow_) && std::chrono::steady_clock::now() < end)
        pumpFor(kX11InputMs);
}

void CJourneyEditor::type(const std::string& text)
{
    if (pass_ == Pass::X11)
        awaitX11KeyFocus();
    for (char c : text) {
        if (pass_ == Pass::Headless) {
            desktop_->ui.key(char32_t(uint8_t(c)));
            desktop_->pump();
        } else {
            // A capital letter is its key with Shift held, as a user types it.
            const bool capital = c >= 'A' && c <= 'Z';
            if (capital)
                probe_->keyDown(kXkShiftL, true);
            probe_->key(capital ? uint8_t(c - 'A' + 'a') : uint8_t(c));
            if (capital)
                probe_->keyDown(kXkShiftL, false);
            pumpFor(kX11InputMs);
        }
    }
    settle(1);
}

void CJourneyEditor::key(int32_t privateKey)
{
    if (pass_ == Pass::X11)
        awaitX11KeyFocus();
    if (pass_ == Pass::Headless) {
        desktop_->ui.key(0, uint32_t(privateKey));
        desktop_->pump();
    } else {
        const std::pair<int32_t, uint32_t> keysyms[] = {
                {PrivateKey::kEnter, kXkReturn}, {PrivateKey::kEscape, kXkEscape}, {PrivateKey::kUp, kXkUp},
                {PrivateKey::kDown, kXkDown},    {PrivateKey::kLeft, kXkLeft},     {PrivateKey::kRight, kXkRight}};
        uint32_t keysym = kXkBackSpace;
        for (const auto& [code, sym] : keysyms)
            if (code == privateKey)
                keysym = sym;
        probe_->key(keysym);
        pumpFor(kX11InputMs);
    }
    settle(2);
}

void CJourneyEditor::settle(int ticks)
{
    if (pass_ == Pass::Headless)
        desktop_->pumpTicks(ticks);
    else
        pumpFor(ticks * kX11TickMs);
}

void CJourneyEditor::park()
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.movePointer(kHeadlessParked);
        desktop_->pump();
    } else {
        probe_->moveTo(kX11HostWidth + 100, kX11HostHeight + 100);
        pumpFor(kX11InputMs);
    }
    settle(2);
}

// --- suites

void JourneyTest::openSuite(double contentScale)
{
    openError_.clear();
    host_ = new CJourneyHost;
    editor_ = new CJourneyEditor(currentPass());
    if (!host_->open(openError_) || !editor_->open(*host_, contentScale, openError_))
        editor_->close();
}

void JourneyTest::closeSuite()
{
    delete editor_;
    editor_ = nullptr;
    delete host_;
    host_ = nullptr;
}

void JourneyTest::SetUp()
{
    if (!editor_->isOpen()) {
        if (currentPass() == Pass::X11 && openError_.find("display") != std::string::npos)
            GTEST_SKIP() << openError_;
        FAIL() << "the editor did not open (" << passName(currentPass()) << "): " << openError_;
    }
    editor_->park();
    host_->process();
    host_->takeEdits();
}

void JourneyTest::TearDown()
{
    if (!editor_->isOpen())
        return;
    editor_->holdModifiers(0);
    editor_->park();
    host_->process();
}

} // namespace zel::test::journey
