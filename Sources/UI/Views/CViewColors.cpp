/*
 * Turns a view's colour names into colour pointers, one table row per colour state, so that a
 * lookup is normally only an index into a finished table. Setters on the main thread change names
 * and set the dirty flag. The next lookup then enters resolveChanged, which adopts the root
 * record's palette and has rebuild publish a new snapshot. Replaced snapshots wait in retired_
 * until the next markDirty, which must therefore not run while other threads are reading. Colours
 * are only pointed to here and never deleted.
 */
#include "UI/Views/CViewColors.h"

#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CLayoutEngine.h"

namespace zel {

CViewColors::CViewColors(const CString& ownerName)
    : disabledColorName_(kDisabledColorName), disabledTextColorName_(kDisabledTextColorName), ownerName_(ownerName)
{
    // Entry 0 of each list is the empty name: the prefix alone, the plain
    // slot colour, the base state.
    colorNames_.addEmpty();
    slotColorNames_.addEmpty();
    // currentState_ starts at 0, so lookups made before any selectColorState read this base state,
    // whose names get no suffix.
    stateNames_.addEmpty();
}

CViewColors::~CViewColors()
{
    releaseRetired();
    delete resolved_.load(std::memory_order_relaxed);
}

// --- names (main thread)

void CViewColors::setColorPrefix(const CString& prefix)
{
    if (prefix == colorPrefix_)
        return;
    colorPrefix_ = prefix;
    markDirty();
}

void CViewColors::setColorName(int32_t i, const CString& name)
{
    if (i < 0)
        return;
    if (i >= colorNames_.count())
        colorNames_.resize(i + 1);
    if (colorNames_[i] == name)
        return;
    colorNames_[i] = name;
    markDirty();
}

void CViewColors::setSlotColorName(int32_t i, const CString& name)
{
    if (i < 0)
        return;
    bool changed = false;
    // Growth counts as a change even when the new name is empty. Setting slot 3 to the empty name
    // in a list of one gives four entries, and without the flag the published table would still
    // have only one slot per state.
    if (i >= slotColorNames_.count()) {
        slotColorNames_.resize(i + 1);
        changed = true;
    }
    if (!(slotColorNames_[i] == name)) {
        slotColorNames_[i] = name;
        changed = true;
    }
    if (changed)
        markDirty();
}

void CViewColors::setDisabledColorNames(const CString& name)
{
    // Both are compared because they start out different, so a match with one does not mean that
    // the other is up to date.
    if (disabledColorName_ == name && disabledTextColorName_ == name)
        return;
    disabledColorName_ = name;
    disabledTextColorName_ = name;
    markDirty();
}

void CViewColors::setRawColor(int32_t i, const CColor* color)
{
    if (i < 0)
        return;
    // Gaps are filled with null, which resolveName treats as a raw colour not supplied.
    while (rawColors_.count() <= i)
        rawColors_.add(nullptr);
    rawColors_[i] = color;
    markDirty();
}

void CViewColors::setPalette(CDynamicPalette* palette)
{
    if (palette == palette_.load(std::memory_order_relaxed))
        return;
    // Records that have this one as root need no flag of their own: their resolve compares palette
    // pointers and sees the difference.
    palette_.store(palette, std::memory_order_relaxed);
    markDirty();
}

void CViewColors::setGradientPhase(double phase)
{
    // Equal up to the last bits of either value: no new colours.
    if (!CLayoutEngine::isChange(phase, gradientPhase_))
        return;
    gradientPhase_ = phase;
    markDirty();
}

void CViewColors::markDirty()
{
    releaseRetired();
    dirty_.store(true, std::memory_order_release);
}

void CViewColors::releaseRetired()
{
    for (const CResolved* old : retired_)
        delete old;
    retired_.clear();
}

// --- lookups (any thread)

int32_t CViewColors::stateIndex(const CString& state)
{
    // Search and insertion share one lock, so two workers that bring the same new state get the
    // same index. States are never removed, so an index stays valid.
    std::lock_guard<std::mutex> guard(lock_);
    int32_t at = stateNames_.indexOf(state);
    if (at < 0) {
        stateNames_.add(state);
        at = stateNames_.count() - 1;
        // The flag is set directly because markDirty would also free retired snapshots, which
        // other workers may still be reading.
        dirty_.store(true, std::memory_order_release);
    }
    return at;
}

int32_t CViewColors::selectColorState(const CString& state)
{
    const int32_t at = stateIndex(state);
    currentState_.store(at, std::memory_order_relaxed);
    return at;
}

void CViewColors::resolveChanged()
{
    CViewColors* root = rootColors_;
    if (root == nullptr) {
        logMessage("RootColors IS NULL");
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    const bool dirty = dirty_.load(std::memory_order_relaxed);
    // A change of palette alone leaves the time as it was.
    if (dirty)
        resolveTime_ = secondsSinceLoad();
    CDynamicPalette* palette = root->palette_.load(std::memory_order_relaxed);
    // Another thread rebuilt while this one waited.
    if (!dirty && palette_.load(std::memory_order_relaxed) == palette)
        return;
    if (palette_.load(std::memory_order_relaxed) != palette)
        palette_.store(palette, std::memory_order_relaxed);
    // Without a palette the previous tables stay published and the flag is still cleared. A
    // palette set on the root later differs from the null stored here, which leads back to this
    // method.
    if (palette == nullptr)
        logMessage("PALETTE IS NULL");
    else
        rebuild(palette);
    // Cleared after rebuild has published, so a reader that sees a changed record as clean also
    // finds its new tables. stateIndex sets the flag under the same lock, so a state listed
    // meanwhile cannot lose its rebuild.
    dirty_.store(false, std::memory_order_release);
}

const CColor* CViewColors::resolveName(CDynamicPalette* palette, const CString& name, const CString& state,
                                       int32_t rawIndex, bool rawAllowed)
{
    if (rawAllowed && name == kRawColorName) {
        if (rawIndex < rawColors_.count() && rawColors_[rawIndex] != nullptr)
            return rawColors_[rawIndex];
        return nullptr; // the caller logs once and uses the fallback
    }
    // With prefix "Panel" and state "hover", "Text" becomes "PanelText_hover", "/Text" becomes
    // "Text_hover" and the empty name becomes "Panel_hover". The emptiness test must come before
    // at(0).
    CString full = !name.isEmpty() && name.at(0) == '/' ? name.substring(1) : CString::concat(colorPrefix_, name);
    if (!state.isEmpty()) {
        full.append("_");
        full.append(state);
    }
    return palette->findColor(full, gradientPhase_);
}

void CViewColors::rebuild(CDynamicPalette* palette)
{
    auto* next = new CResolved();
    const int32_t states = stateNames_.count();
    next->colorCount = colorNames_.count();
    next->slotCount = slotColorNames_.count();
    // Three names and two states give six entries, with name 1 of state 1 at 1 x 3 + 1 = 4.
    next->colors.resize(states * next->colorCount);
    next->slotColors.resize(states * next->slotCount);
    const CColor* fallbackColor = &palette->getFallbackColor();
    for (int32_t i = 0; i < next->colorCount; ++i) {
        for (int32_t s = 0; s < states; ++s) {
            const CColor* color = resolveName(palette, colorNames_[i], stateNames_[s], i, true);
            if (color == nullptr) {
                // A raw colour ignores the state, so a missing one is missing in every row;
                // logging at state 0 gives one line per name.
                if (s == 0)
                    logFormat("RAW COLOR %i NOT SUPPLIED // %s", i, ownerName_.toStdString().c_str());
                color = fallbackColor;
            }
            next->colors[s * next->colorCount + i] = color;
        }
    }
    for (int32_t s = 0; s < states; ++s)
        for (int32_t k = 0; k < next->slotCount; ++k)
            next->slotColors[s * next->slotCount + k] =
                resolveName(palette, slotColorNames_[k], stateNames_[s], k, false);
    // Disabled colours take neither prefix nor state and use a fixed phase of 0, so one pointer
    // each serves the whole record.
    next->disabledColor = palette->findColor(disabledColorName_, 0.0);
    next->disabledTextColor = palette->findColor(disabledTextColorName_, 0.0);
    // Readers may still hold the old tables: kept until the main thread's
    // next change.
    if (const CResolved* old = resolved_.exchange(next, std::memory_order_acq_rel))
        retired_.add(old);
}

const CColor* CViewColors::fallback() const
{
    CDynamicPalette* palette = palette_.load(std::memory_order_relaxed);
    return palette != nullptr ? &palette->getFallbackColor() : nullptr;
}

// Also reached with a valid index while no tables have been published, for instance when the
// record has no root.
const CColor* CViewColors::lookupFailed(Table table, int32_t i) const
{
    if (table == Table::Slots)
        logFormat("WRONG SLOT INDEX %i (state %i) // %p", i, currentState_.load(std::memory_order_relaxed),
                  static_cast<const void*>(this));
    else
        logFormat("WRONG COLOR INDEX %i", i);
    return fallback();
}

const CColor* CViewColors::getDisabledColor()
{
    resolve();
    const CResolved* tables = resolved_.load(std::memory_order_acquire);
    return tables != nullptr ? tables->disabledColor : nullptr;
}

const CColor* CViewColors::getDisabledTextColor()
{
    resolve();
    const CResolved* tables = resolved_.load(std::memory_order_acquire);
    return tables != nullptr ? tables->disabledTextColor : nullptr;
}

} // namespace zel
