/*
 * Turns the combination-mode texts of a level-meter view into enum values and connects the view's
 * listener children to their owner. Modes are parsed first, then the routing lists are looked up
 * if wanted, and the listener table is rebuilt last, so an error return leaves the earlier table
 * as it was.
 */
#include "UI/Controls/CLevelMeterListenerOwner.h"

#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"

namespace zel {

namespace {

struct CModeName {
    const char* text;
    CLevelComboMode mode;
};
constexpr CModeName kModeNames[] = {
    {"sum", CLevelComboMode::sum}, {"max", CLevelComboMode::max}, {"min", CLevelComboMode::min},
    {"avg", CLevelComboMode::avg}, {"rms", CLevelComboMode::rms},
};

} // namespace

bool CLevelMeterListenerOwner::parseComboMode(const CString& text, CLevelComboMode& mode)
{
    for (const CModeName& name : kModeNames) {
        if (text == CString(name.text)) {
            mode = name.mode;
            return true;
        }
    }
    // mode is not written here, so the caller keeps its earlier value after a failed parse.
    return false;
}

CError* CLevelMeterListenerOwner::initListeners(CView* view)
{
    if (!parseComboMode(view->getAttrString(CString("combo-mode")), levelMode_))
        return CError::add(nullptr, ZEL_HERE, view->getFullName(),
                           "@zelstr_CLevelMeterBase_initListeners_ComboMode Invalid combo mode.");
    if (!parseComboMode(view->getAttrString(CString("combo-mode-peak")), peakMode_))
        return CError::add(nullptr, ZEL_HERE, view->getFullName(),
                           "@zelstr_CLevelMeterBase_initListeners_PeakComboMode Invalid peak combo mode.");
    // Both stay null without channel routing, and attachToOwner is then handed null lists.
    CValueList* channels = nullptr;
    CValueList* inputLabels = nullptr;
    if (view->getAttrBool(CString("use-channel-routing"))) {
        if (CError* err = view->findObjectByAttr(channels, CString("audio-channels-list"), true))
            return CError::add(err, ZEL_HERE, view->getFullName());
        if (CError* err = view->findObjectByAttr(inputLabels, CString("audio-in-channel-labels"), true))
            return CError::add(err, ZEL_HERE, view->getFullName());
    }
    listeners_.clear();
    for (CObject* child : view->getChildren()) {
        if (auto* listener = dynamic_cast<CLevelMeterListener*>(child)) {
            // Taken before add, so it equals the listener's position in listeners_, where the
            // receiver of a notification looks it up; children of other types use up no number.
            const int32_t index = listeners_.count();
            listeners_.add(listener);
            listener->attachToOwner(index, channels, inputLabels);
        }
    }
    return nullptr;
}

} // namespace zel
