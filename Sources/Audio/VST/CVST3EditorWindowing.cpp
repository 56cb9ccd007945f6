#include "Audio/VST/CVST3EditorWindowing.h"

#include "Audio/VST/CVST3LoopHost.h"
#include "Core/CLog.h"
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

CWindowingState& state()
{
    static CWindowingState s;
    return s;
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
    CVST3LoopHost::instance().addRunLoop(runLoop);
    if (state().editors++ == 0 && state().backend == Backend::X11)
        installX11();
}

void CVST3EditorWindowing::release(Steinberg::Linux::IRunLoop* runLoop)
{
    if (state().editors > 0 && --state().editors == 0)
        removeX11();
    CVST3LoopHost::instance().removeRunLoop(runLoop);
}

void CVST3EditorWindowing::setContentScale(double scale)
{
    CPlatformUI::instance().setContentScale(scale);
}

int CVST3EditorWindowing::editorCount()
{
    return state().editors;
}

} // namespace zel
