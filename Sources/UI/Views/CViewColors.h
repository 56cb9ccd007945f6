#pragma once
// Main thread only (changes); drawing reads it from the render threads.
//
// The colour record of a view: the names from which the view's colours are
// resolved against the palette (prefix, colour names, slot-colour names,
// colour states, disabled colours) and the tables of resolved colours. A
// view owns its record, or shares another view's through "shared-color".
// Every change of a name or a list marks the record dirty; the tables are
// rebuilt on the next lookup. The colours themselves belong to the palette.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

class CColor;
class CDynamicPalette;

class CViewColors : public CZelMemAllocator {
public:
    static constexpr char kDefaultPrefix[] = "Panel";
    static constexpr char kDisabledColorName[] = "Disabled";
    static constexpr char kDisabledTextColorName[] = "DisabledText";

    explicit CViewColors(const CString& ownerName);
    CViewColors(const CViewColors&) = delete;
    CViewColors& operator=(const CViewColors&) = delete;

    // Dirty only when the prefix changes.
    void setColorPrefix(const CString& prefix);
    const CString& getColorPrefix() const { return colorPrefix_; }
    // Makes `state` the current colour state, listing it first when new
    // (dirty). Returns its index.
    int32_t selectColorState(const CString& state);
    int32_t getCurrentState() const { return currentState_; }
    const CStringArray& getStateNames() const { return stateNames_; }
    const CStringArray& getColorNames() const { return colorNames_; }
    // Sets slot-colour name i, growing the list with empty names as needed;
    // dirty when the entry changes.
    void setSlotColorName(int32_t i, const CString& name);
    const CStringArray& getSlotColorNames() const { return slotColorNames_; }
    // Both disabled colour names.
    void setDisabledColorNames(const CString& name);
    const CString& getDisabledColorName() const { return disabledColorName_; }
    const CString& getDisabledTextColorName() const { return disabledTextColorName_; }
    // Dirty when the palette changes.
    void setPalette(CDynamicPalette* palette);
    CDynamicPalette* getPalette() const { return palette_; }
    void setRootColors(CViewColors* root) { rootColors_ = root; }
    CViewColors* getRootColors() const { return rootColors_; }
    const CString& getOwnerName() const { return ownerName_; }

    bool isDirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }
    double getGradientPhase() const { return gradientPhase_; }

private:
    CString colorPrefix_;
    CArray<CColor*, 4> resolvedColors_;
    CStringArray colorNames_;
    CStringArray slotColorNames_;
    CStringArray stateNames_;
    int32_t currentState_ = 0;
    CColor* disabledColor_ = nullptr;
    CString disabledColorName_;
    CColor* disabledTextColor_ = nullptr;
    CString disabledTextColorName_;
    CDynamicPalette* palette_ = nullptr;
    double gradientPhase_ = 0.0;
    double resolveTime_ = 0.0;
    bool dirty_ = true;
    CArray<CColor*, 1> rawColors_;
    CViewColors* rootColors_ = nullptr;
    CArray<CColor*, 4> resolvedSlotColors_;
    CString ownerName_;
};

} // namespace zel
