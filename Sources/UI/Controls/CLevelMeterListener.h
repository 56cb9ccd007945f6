#pragma once
// Main thread only: records arrive from the visualisation exchange, which the
// interface client feeds on the main loop, and the update timer rides on the
// window's render ticks.
//
// "ui:level-meter-listener": the receiver of one meter module's records for
// a level-meter view, its parent (a CLevelMeterListenerOwner). It registers
// with "ui.viz-exchange" under "viz-name", keeps the latest linear level and
// peak of every channel and band (no smoothing: the module's ballistics come
// with the records), combines bands per channel and channels per band with
// the owner's modes, keeps each channel's result in dB and tells the owner
// what changed. With "inactive-timeout" above 0.01 s a child timer
// ("update-timer" from "interval-timer-tag") expires bands and channels that
// stopped receiving data while the audio side runs its visualisation.
//
// A record's channel is its source index, its band its element index.
// Channel and band indexes of kMaxIndex or more are dropped: tables are
// sized from them.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Controls/CLevelMeterListenerOwner.h"
#include "UI/Viz/CVizListener.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioVizData;
class CParamGroupSelector;
class CValueList;
class CVizExchange;

// dB of a linear value: silence gives -300 dB, never minus infinity.
double levelToDb(double linear);

class CLevelMeterListener : public CObject, public CVizListener {
public:
    static constexpr char kTag[] = "ui:level-meter-listener";
    static constexpr char kExchangePath[] = "ui.viz-exchange";
    static constexpr char kTimerName[] = "update-timer";
    static constexpr double kFloorDb = -300.0;
    static constexpr uint32_t kMaxIndex = 256;
    // Timeouts at or below this make no timer.
    static constexpr double kMinTimeout = 0.01;

    struct CBand {
        bool active;
        double lastTime;
        double peak; // combined over the channels, linear
        double level;
        bool dirty;
    };
    struct CChannel {
        bool active = false;
        double lastTime = 0.0;
        CArray<double, 8> peaks; // by band, linear
        CArray<double, 8> levels;
        double peakDb = kFloorDb; // combined over the bands (linear with raw data)
        double levelDb = kFloorDb;
    };

    CLevelMeterListener();
    ~CLevelMeterListener() override;

    static CObject* create() { return new CLevelMeterListener(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CLevelMeterListener, "audio-channels-list-update", handleAudioChannelsListUpdate);
        ZEL_BIND_EVENT(info, CLevelMeterListener, "group-per-channel-list-update", handleGroupPerChannelListUpdate);
        ZEL_BIND_EVENT(info, CLevelMeterListener, "update-timer", handleUpdateTimer);
    }

    CError* init() override;
    CError* initChilds() override;
    // Leaves the exchange first.
    void detachFromParent() override;

    // --- virtual operations after those of CObject, in this order
    virtual void resetViz();
    virtual void processVizData(const CString& name, const CAudioVizData& record);
    virtual CError* handleAudioChannelsListUpdate();
    virtual CError* handleGroupPerChannelListUpdate();
    virtual CError* handleUpdateTimer();

    // --- CVizListener: the exchange's calls
    void onVizInactive() override { resetViz(); }
    void onVizData(const CString& name, const CAudioVizData& record) override { processVizData(name, record); }

    // --- the owner's operations
    void attachToOwner(int32_t index, CValueList* channelList, CValueList* inputLabelList);
    void setFrozen(bool frozen);
    // True when the count changed.
    bool setChannelCount(int32_t n);
    // With `fix` the count becomes the initial one and records of higher
    // bands are dropped.
    void setBandCount(int32_t n, bool fix);
    // The channel's bands combined (linear); false, with the floor, for a
    // channel that is not there or not active.
    bool combineChannel(int32_t c, double& peak, double& level) const;
    bool combineBand(int32_t b, double& peak, double& level) const;
    // The stored peak or level dB of channel c; whether c is active.
    bool getChannelValue(int32_t c, bool peak, double& value) const;
    // Forgets every value (nothing while frozen).
    void resetLevels();

    // A list of values combined; false (with 0.0) for an empty list.
    static bool combineValues(const double* values, int32_t count, CLevelComboMode mode, double& result);

    int32_t getChannelCount() const { return int32_t(channels_.size()); }
    int32_t getBandCount() const { return bands_.count(); }
    const CChannel& getChannel(int32_t c) const { return channels_[size_t(c)]; }
    const CBand& getBand(int32_t b) const { return bands_[b]; }
    const CArray<int32_t, 8>& getChannelGroups() const { return channelGroups_; }
    int32_t getIndex() const { return index_; }
    bool isFrozen() const { return frozen_; }
    bool areBandsFixed() const { return bandsFixed_; }
    CObject* getTimer() const { return findChild(CString(kTimerName)); }

private:
    int32_t selectedGroup();
    void notifyDone();
    // Drops the record (and logs once) when an index is too large.
    bool indexesFit(uint32_t channel, uint32_t band);

    CLevelMeterListenerOwner* owner_ = nullptr;
    int32_t index_ = -1;
    CString vizName_;
    CTarget<CVizExchange*> exchange_;
    CTarget<CParamGroupSelector*> groupSelector_;
    CTarget<CValueList*> groupPerChannel_;
    CValueList* channelList_ = nullptr;
    CValueList* inputLabelList_ = nullptr;
    bool frozen_ = false;
    bool ignoreOtherGroups_ = false;
    bool rawMode_ = false;
    bool bandsFixed_ = false;
    bool registered_ = false;
    bool loggedLargeIndex_ = false;
    double inactiveTimeout_ = 0.0;
    int32_t initBandCount_ = 0;
    double floor_ = 0.0;
    CArray<CBand, 8> bands_;
    std::vector<CChannel> channels_;
    CArray<int32_t, 8> channelGroups_;
};

} // namespace zel
