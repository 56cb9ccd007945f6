#include "UI/Views/CViewColors.h"

namespace zel {

CViewColors::CViewColors(const CString& ownerName)
    : disabledColorName_(kDisabledColorName), disabledTextColorName_(kDisabledTextColorName), ownerName_(ownerName)
{
    // Entry 0 of each list is the empty name: the prefix alone, the plain
    // slot colour, the base state.
    colorNames_.addEmpty();
    slotColorNames_.addEmpty();
    stateNames_.addEmpty();
}

void CViewColors::setColorPrefix(const CString& prefix)
{
    if (prefix == colorPrefix_)
        return;
    colorPrefix_ = prefix;
    dirty_ = true;
}

int32_t CViewColors::selectColorState(const CString& state)
{
    int32_t at = stateNames_.indexOf(state);
    if (at < 0) {
        stateNames_.add(state);
        at = stateNames_.count() - 1;
        dirty_ = true;
    }
    currentState_ = at;
    return at;
}

void CViewColors::setSlotColorName(int32_t i, const CString& name)
{
    if (i < 0)
        return;
    if (i >= slotColorNames_.count())
        slotColorNames_.resize(i + 1);
    if (slotColorNames_[i] == name)
        return;
    slotColorNames_[i] = name;
    dirty_ = true;
}

void CViewColors::setDisabledColorNames(const CString& name)
{
    if (disabledColorName_ == name && disabledTextColorName_ == name)
        return;
    disabledColorName_ = name;
    disabledTextColorName_ = name;
    dirty_ = true;
}

void CViewColors::setPalette(CDynamicPalette* palette)
{
    if (palette == palette_)
        return;
    palette_ = palette;
    dirty_ = true;
}

} // namespace zel
