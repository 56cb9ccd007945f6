#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:window-shared-data", found at "ui.window-shared-data": what the
// windows and views of one editor share. So far: the views' clock (the
// current time in seconds, which the render tick advances and tests set),
// the input state record and the popup counter.

#include "Core/CObject.h"
#include "UI/Views/CHIDInfo.h"

#include <cstdint>

namespace zel {

class CWindowSharedData : public CObject {
public:
    static constexpr char kTag[] = "ui:window-shared-data";
    // Where views look it up.
    static constexpr char kPath[] = "ui.window-shared-data";

    CWindowSharedData() = default;
    ~CWindowSharedData() override = default;

    static CObject* create() { return new CWindowSharedData(); }

    // Seconds; 0 until first set.
    double getCurrentTime() const { return currentTime_; }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }
    CHIDInfo& getHIDInfo() { return hidInfo_; }
    uint32_t getPopupCounter() const { return popupCounter_; }
    // The new count.
    uint32_t nextPopup() { return ++popupCounter_; }

private:
    double currentTime_ = 0.0;
    CHIDInfo hidInfo_;
    uint32_t popupCounter_ = 0;
};

} // namespace zel
