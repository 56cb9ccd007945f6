#pragma once
// Main thread only.
//
// The mix-in through which a level-meter view owns its listeners
// (CLevelMeterListener, its children): it holds the combination modes and
// the single-band filter the listeners apply, and receives their
// notifications, each with the listener's index first.

#include "Core/CArray.h"
#include "Core/CError.h"

#include <cstdint>

namespace zel {

class CLevelMeterListener;
class CView;

// How several linear values become one.
enum class CLevelComboMode : uint32_t {
    sum = 0,
    max = 1,
    min = 2,
    avg = 3,
    rms = 4,
};

class CLevelMeterListenerOwner {
public:
    virtual ~CLevelMeterListenerOwner() = default;

    // --- notifications, in this order
    virtual CError* onListenerUpdateDone(int32_t /*listener*/) { return nullptr; }
    // band or channel -1: all of them.
    virtual void onBandLevelsChanged(int32_t /*listener*/, int32_t /*band*/, double /*time*/) {}
    virtual void onChannelLevelsChanged(int32_t /*listener*/, int32_t /*channel*/, double /*time*/) {}
    virtual void onRawLevels(int32_t /*listener*/, int32_t /*channel*/, double /*time*/, double /*level*/,
                             double /*peak*/)
    {
    }
    virtual bool isInverted() { return false; }
    virtual bool isMultibandDisplay() { return false; }
    // Listeners and sums keep linear values instead of dB.
    virtual bool isRawData() { return false; }
    virtual bool isShowingAllChannels() { return showAllChannels_; }
    virtual bool isZeroBase() { return false; }
    virtual void onChannelCountChanged(int32_t /*listener*/) {}
    virtual void onChannelGroupsChanged() {}

    // Reads "combo-mode" and "combo-mode-peak" of the view and attaches the
    // view's listener children in child order. Channel routing hands each
    // listener the view's lists "audio-channels-list" and
    // "audio-in-channel-labels".
    CError* initListeners(CView* view);

    // The mode named by exact lower-case text; false for any other text.
    static bool parseComboMode(const CString& text, CLevelComboMode& mode);

    int32_t getSingleBand() const { return singleBand_; }
    CLevelComboMode getLevelMode() const { return levelMode_; }
    CLevelComboMode getPeakMode() const { return peakMode_; }
    const CArray<CLevelMeterListener*, 2>& getListeners() const { return listeners_; }

protected:
    // 0 or more: only that band is taken, as band 0; -1 takes every band.
    int32_t singleBand_ = -1;
    bool showAllChannels_ = false;
    // Not owning: the view owns its children.
    CArray<CLevelMeterListener*, 2> listeners_;
    CLevelComboMode levelMode_ = CLevelComboMode::sum;
    CLevelComboMode peakMode_ = CLevelComboMode::max;
};

} // namespace zel
