#pragma once
// Main thread: every change of names, lists, the palette and the raw
// colours, never while tiles are being drawn. Render workers: `resolve`,
// `getColor`, `getSlotColor`, `selectColorState` and the readers of the
// resolved tables, from any number of threads at once.
//
// The colour record of a view: the names from which the view's colours are
// resolved against the palette (prefix, colour names, slot-colour names,
// colour states, disabled colours) and the tables of resolved colours. A
// view owns its record, or shares another view's through "shared-color".
// Every change of a name or a list marks the record dirty; the tables are
// rebuilt on the next lookup. The colours themselves belong to the palette
// (raw colours to whoever supplies them).
//
// Threads: the resolved tables are published whole, as one immutable
// snapshot. A clean record is read with one acquire load of its dirty flag
// and the snapshot's table, without a lock; a rebuild (and the listing of a
// new colour state) runs under the record's own lock, so two workers
// drawing one view, or views sharing one record, never rebuild at once.
// Snapshots replaced by a rebuild stay valid for readers that still hold
// them and are freed by the next change on the main thread.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CColor;
class CDynamicPalette;

class CViewColors;

// The record and colour state a thread paints in (CViewColors::CPaintingState).
struct CViewPaintingState {
    const CViewColors* colors = nullptr;
    int32_t state = 0;
};

class CViewColors : public CZelMemAllocator {
public:
    static constexpr char kDefaultPrefix[] = "Panel";
    static constexpr char kDisabledColorName[] = "Disabled";
    static constexpr char kDisabledTextColorName[] = "DisabledText";
    // A colour name that takes the raw colour of the same index.
    static constexpr char kRawColorName[] = "RAW";

    // The resolved colours, laid out state by state: entry (state s, name i)
    // at s x names + i. Never changed once published.
    struct CResolved : public CZelMemAllocator {
        int32_t colorCount = 0;
        int32_t slotCount = 0;
        CArray<const CColor*, 4> colors;
        CArray<const CColor*, 4> slotColors;
        const CColor* disabledColor = nullptr;
        const CColor* disabledTextColor = nullptr;
    };

    explicit CViewColors(const CString& ownerName);
    ~CViewColors();
    CViewColors(const CViewColors&) = delete;
    CViewColors& operator=(const CViewColors&) = delete;

    // --- lookups (any thread)
    // Brings the resolved tables up to date with the names and the root
    // record's palette; does nothing while both are unchanged.
    void resolve()
    {
        const CViewColors* root = rootColors_;
        if (root != nullptr && !dirty_.load(std::memory_order_acquire) &&
            palette_.load(std::memory_order_relaxed) == root->palette_.load(std::memory_order_relaxed))
            return;
        resolveChanged();
    }
    // Colour i of the current state; out of the table: a "WRONG COLOR INDEX"
    // log line and the palette's fallback colour (null without palette).
    const CColor* getColor(int32_t i) { return lookup(Table::Colors, i); }
    // The same for slot colour i ("WRONG SLOT INDEX" when outside).
    const CColor* getSlotColor(int32_t i) { return lookup(Table::Slots, i); }
    // Null before the first resolution with a palette.
    const CColor* getDisabledColor();
    const CColor* getDisabledTextColor();
    // Makes `state` the current colour state, listing it first when new
    // (dirty). Returns its index.
    int32_t selectColorState(const CString& state);
    int32_t getCurrentState() const { return currentState_.load(std::memory_order_relaxed); }
    // The index of `state`, listed first when new (dirty); the current
    // state stays.
    int32_t stateIndex(const CString& state);

    // While a view paints one look on this thread, the record's lookups on
    // this thread read the look's state instead of the current one: render
    // workers painting two looks of one record at once share no state.
    class CPaintingState {
    public:
        CPaintingState(const CViewColors* colors, int32_t state) : previous_(painting_)
        {
            painting_ = {colors, state};
        }
        ~CPaintingState() { painting_ = previous_; }
        CPaintingState(const CPaintingState&) = delete;
        CPaintingState& operator=(const CPaintingState&) = delete;

    private:
        using CThreadState = CViewPaintingState;
        friend class CViewColors;
        static inline thread_local CThreadState painting_;
        CThreadState previous_;
    };

    // --- names (main thread)
    // Dirty only when the prefix changes.
    void setColorPrefix(const CString& prefix);
    const CString& getColorPrefix() const { return colorPrefix_; }
    const CStringArray& getStateNames() const { return stateNames_; }
    // Sets colour name i, growing the list with empty names as needed;
    // dirty when the entry changes.
    void setColorName(int32_t i, const CString& name);
    const CStringArray& getColorNames() const { return colorNames_; }
    // Sets slot-colour name i, growing the list with empty names as needed;
    // dirty when the entry changes.
    void setSlotColorName(int32_t i, const CString& name);
    const CStringArray& getSlotColorNames() const { return slotColorNames_; }
    // Both disabled colour names.
    void setDisabledColorNames(const CString& name);
    const CString& getDisabledColorName() const { return disabledColorName_; }
    const CString& getDisabledTextColorName() const { return disabledTextColorName_; }
    // The colour a "RAW" name at index i resolves to (not owned); dirty.
    void setRawColor(int32_t i, const CColor* color);
    // Dirty when the palette changes.
    void setPalette(CDynamicPalette* palette);
    CDynamicPalette* getPalette() const { return palette_.load(std::memory_order_relaxed); }
    void setRootColors(CViewColors* root) { rootColors_ = root; }
    CViewColors* getRootColors() const { return rootColors_; }
    const CString& getOwnerName() const { return ownerName_; }
    // The position gradient colours are resolved at (0..1); dirty when it
    // changes by more than rounding noise.
    void setGradientPhase(double phase);
    double getGradientPhase() const { return gradientPhase_; }

    bool isDirty() const { return dirty_.load(std::memory_order_acquire); }
    void markDirty();
    // Seconds since the module was loaded, taken when a dirty record was
    // last resolved.
    double getResolveTime() const { return resolveTime_; }
    // The tables last published; null before the first resolution.
    const CResolved* getResolved() const { return resolved_.load(std::memory_order_acquire); }

private:
    enum class Table { Colors, Slots };
    const CColor* lookup(Table table, int32_t i)
    {
        resolve();
        const CResolved* tables = resolved_.load(std::memory_order_acquire);
        if (tables != nullptr) {
            const bool slots = table == Table::Slots;
            const CArray<const CColor*, 4>& entries = slots ? tables->slotColors : tables->colors;
            const CPaintingState::CThreadState& painting = CPaintingState::painting_;
            const int32_t state =
                painting.colors == this ? painting.state : currentState_.load(std::memory_order_relaxed);
            const int64_t at = int64_t(state) *
                    (slots ? tables->slotCount : tables->colorCount) +
                i;
            if (at >= 0 && at < entries.count())
                return entries[int32_t(at)];
        }
        return lookupFailed(table, i);
    }
    // Logs the index and answers the fallback colour.
    const CColor* lookupFailed(Table table, int32_t i) const;
    // The record is dirty or the palette changed (or there is no root).
    void resolveChanged();
    // Under lock_: the new tables, published.
    void rebuild(CDynamicPalette* palette);
    const CColor* resolveName(CDynamicPalette* palette, const CString& name, const CString& state, int32_t rawIndex,
                              bool rawAllowed);
    // Main thread: frees the snapshots replaced by rebuilds.
    void releaseRetired();
    const CColor* fallback() const;

    CString colorPrefix_;
    CStringArray colorNames_;
    CStringArray slotColorNames_;
    CStringArray stateNames_;
    std::atomic<int32_t> currentState_{0};
    CString disabledColorName_;
    CString disabledTextColorName_;
    std::atomic<CDynamicPalette*> palette_{nullptr};
    double gradientPhase_ = 0.0;
    double resolveTime_ = 0.0;
    std::atomic<bool> dirty_{true};
    CArray<const CColor*, 1> rawColors_;
    CViewColors* rootColors_ = nullptr;
    CString ownerName_;
    std::atomic<const CResolved*> resolved_{nullptr};
    CArray<const CResolved*, 2> retired_;
    std::mutex lock_;
};

} // namespace zel
