/*
 * Reads the current placement back from the attribute on each entry, so no second copy of the
 * state can disagree with it.
 */
#include "UI/Controls/CStatusLineController.h"

namespace zel {

namespace {

constexpr char kPlacement[] = "placement";
constexpr char kBottom[] = "bottom";
constexpr char kTop[] = "top";

} // namespace

CError* CStatusLineController::onMouseEnter()
{
    if (CError* err = CFrame::onMouseEnter())
        return CError::add(err, ZEL_HERE, getFullName());
    const bool atBottom = getAttrString(CString(kPlacement)) == kBottom;
    // Reached only after the base frame accepted the event.
    if (CError* err = setAttribute(CString(kPlacement), CString(atBottom ? kTop : kBottom)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
