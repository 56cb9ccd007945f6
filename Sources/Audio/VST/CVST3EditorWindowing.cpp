#include "Audio/VST/CVST3EditorWindowing.h"

#include "Audio/VST/CVST3LoopHost.h"
#include "Core/CApplication.h"
#include "Core/CLog.h"
#include "Core/CNeverDestroyed.h"
#include "Platform/CPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <memory>
#include <string>

namespace zel {

namespace {

struct CWindowingState {
    CVST3EditorWindowing::Backend backend = CVST3EditorWindowing::Backend::X11;
    int editors = 0;
    std::unique_ptr<CX11PlatformUI> x11;
    CPlatformUI* previous = nullptr; // what the X11 backend replaced
};

void releaseWindowing();

// Never destroyed by the C++ runtime: when a host ends its process with an
// editor attached, its own removed() may still come from its exit handlers.
// The library's teardown empties it once no editor is left.
CWindowingState& state()
{
    static CNeverDestroyed<CWindowingState> s;
    static const bool registered = [] {
        CError* error = CApplication::addExitHandler(releaseWindowing);
        if (error != nullptr)
            CError::logAndRelease(error);
        return error == nullptr;
    }();
    (void)registered;
    return s.get();
}

void installX11()
{
    CX11PlatformUI::COptions options;
    options.log = [](std::string_view line) { logMessage(std::string(line).c_str()); };
    state().x11 = std::make_unique<CX11PlatformUI>(CVST3LoopHost::instance(), std::move(options));
    state().previous = CPlatformUI::setInstance(state().x11.get());
}

void removeX11()
{
    if (state().x11 == nullptr)
        return;
    CPlatformUI::setInstance(state().previous);
    state().previous = nullptr;
    state().x11.reset();
}

// With an editor still attached the process is ending: what it holds stays.
void releaseWindowing()
{
    if (state().editors > 0)
        return;
    removeX11();
    CVST3LoopHost::instance().releaseAll();
}

} // namespace

void CVST3EditorWindowing::setBackend(Backend backend)
{
    state().backend = backend;
}

CVST3EditorWindowing::Backend CVST3EditorWindowing::backend()
{
    return state().backend;
}

void CVST3EditorWindowing::acquire(Steinberg::Linux::IRunLoop* runLoop)
{
    CWindowingState& s = state();
    CVST3LoopHost::instance().addRunLoop(runLoop);
    if (s.editors == 0 && s.backend == Backend::X11) {
        try {
            installX11();
        } catch (...) {
            CVST3LoopHost::instance().removeRunLoop(runLoop);
            throw;
        }
    }
    // Counted last: an acquire cut short leaves nothing to release.
    ++s.editors;
}

void CVST3EditorWindowing::release(Steinberg::Linux::IRunLoop* runLoop)
{
    if (state().editors > 0 && --state().editors == 0)
        removeX11();
    CVST3LoopHost::instance().removeRunLoop(runLoop);
}

void CVST3EditorWindowing::setContentScale(uint64_t hostParent, double scale)
{
    CPlatformUI::instance().setContentScaleFor(hostParent, scale);
}

int CVST3EditorWindowing::editorCount()
{
    return state().editors;
}

} // namespace zel
