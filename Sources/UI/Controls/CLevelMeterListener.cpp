/*
 * Receives meter records from the exchange, keeps the latest peak and level per channel and band,
 * and passes combined values on to its owner. init finds the owner and registers for the records;
 * attachToOwner then supplies the index that goes with the reports. processVizData filters a
 * record, maps it to a channel and band, stores it and reports first the channel, then the bands
 * marked dirty, then the finished update. Only channels and bands flagged active are combined; the
 * timer, a change of groups and a reset clear these flags.
 */
#include "UI/Controls/CLevelMeterListener.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CAttrValue.h"
#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "UI/CIntervalTimer.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueList.h"
#include "UI/Viz/CVizExchange.h"

#include <cmath>

namespace zel {

namespace {

// 20 / ln(10), so that the natural logarithm gives 20 * log10.
constexpr double kDbPerNeper = 8.685889638065037;
// Keeps the logarithm finite at zero: silence comes out as -300 dB.
constexpr double kTiny = 1e-15;
constexpr double kMaxStart = -1e15;
constexpr double kMinStart = 1e15;

// A channel's code in the channel lists: one character, 49 + its index;
// empty (matching no entry) where that is no 8-bit character.
CString channelCode(uint32_t channel)
{
    CString code;
    // 49 is the character "1": channel 0 has the code "1", channel 8 the code "9", channel 9 the
    // next character, ":". The last that fits is 206, since 49 + 206 = 255.
    if (channel <= 255 - 49)
        code.appendChar(uint8_t(49 + channel));
    return code;
}

} // namespace

double levelToDb(double linear)
{
    // The sign is dropped, so -0.5 and 0.5 both give about -6.02 dB; 1.0 gives 0.
    return kDbPerNeper * std::log(std::fabs(linear) + kTiny);
}

CLevelMeterListener::CLevelMeterListener() = default;

CLevelMeterListener::~CLevelMeterListener() = default;

CError* CLevelMeterListener::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(owner_, CString("^")))
        return CError::add(err, ZEL_HERE, getFullName());
    groupSelector_.set(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector_.required = true;
    floor_ = 0.0;
    bandsFixed_ = false;
    vizName_ = getAttrString(CString("viz-name"));
    ignoreOtherGroups_ = getAttrBool(CString("is-ignore-all-channel-meters"));
    rawMode_ = getAttrBool(CString("is-raw-mode"));
    initBandCount_ = getAttrInt(CString("init-band-count"));
    inactiveTimeout_ = getAttrDouble(CString("inactive-timeout"));
    if (vizName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    exchange_.set(this, CString(kExchangePath), CString(), nullptr, CString());
    exchange_.required = true;
    if (CVizExchange* exchange = exchange_.resolve()) {
        exchange->addListener(this, vizName_, CVizExchange::kAny, CVizExchange::kAny, CVizExchange::kAny);
        // Lets detachFromParent unregister once, and only if the registration took place.
        registered_ = true;
    }
    if (inactiveTimeout_ > kMinTimeout) {
        CAttrMap attrs;
        attrs.get("interval").setDouble(inactiveTimeout_);
        CObject* timer = nullptr;
        // Over the template's own interval.
        if (CError* err = createChild(&timer, getAttrString(CString("interval-timer-tag")), CString(kTimerName), false,
                                      &attrs, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        listenObject(timer->getFullName(), CString(CIntervalTimer::kTickEvent), CString("update-timer"));
    }
    return nullptr;
}

CError* CLevelMeterListener::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    groupPerChannel_.set(this, CString(".group-per-channel-values"), CString("group-per-channel-list-update"), nullptr,
                         CString());
    groupPerChannel_.listen(CString("values-changed"), CString("group-per-channel-list-update"));
    return nullptr;
}

void CLevelMeterListener::detachFromParent()
{
    if (registered_) {
        if (CVizExchange* exchange = exchange_.resolve())
            exchange->removeListener(this, vizName_);
        registered_ = false;
    }
    CObject::detachFromParent();
}

void CLevelMeterListener::attachToOwner(int32_t index, CValueList* channelList, CValueList* inputLabelList)
{
    index_ = index;
    channelList_ = channelList;
    inputLabelList_ = inputLabelList;
    for (CValueList* list : {channelList, inputLabelList}) {
        if (list != nullptr)
            listenObject(list->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    // With a list or a starting band count there is already something to show, so the owner gets
    // its empty state now rather than with the first record.
    if (channelList != nullptr || inputLabelList != nullptr || initBandCount_ >= 1)
        resetLevels();
}

void CLevelMeterListener::setFrozen(bool frozen)
{
    if (frozen == frozen_)
        return;
    // Stored before the reset, because resetLevels does nothing while frozen. Thawing starts from
    // empty levels, as those held date from before the freeze.
    frozen_ = frozen;
    if (!frozen)
        resetLevels();
}

int32_t CLevelMeterListener::selectedGroup()
{
    CParamGroupSelector* selector = groupSelector_.resolve();
    return selector != nullptr ? selector->getGroupIndex() : 0;
}

bool CLevelMeterListener::indexesFit(uint32_t channel, uint32_t band)
{
    // Both numbers come from the record and set the sizes of arrays, so a huge one must not get
    // through. The log line appears once per listener, not once per record.
    if (channel < kMaxIndex && band < kMaxIndex)
        return true;
    if (!loggedLargeIndex_) {
        loggedLargeIndex_ = true;
        logWithName("Level meter record dropped: channel or band index out of range");
    }
    return false;
}

void CLevelMeterListener::processVizData(const CString& name, const CAudioVizData& record)
{
    if (frozen_ || name != vizName_ || record.kind() != CAudioVizKind::meter || owner_ == nullptr)
        return;
    const auto& meter = static_cast<const CAudioVizDataMeter&>(record);
    // Records of other groups pass only if the owner shows all channels and this listener does not
    // ignore them.
    if (int32_t(meter.group) != selectedGroup() && (ignoreOtherGroups_ || !owner_->isShowingAllChannels()))
        return;
    uint32_t band = meter.element;
    const int32_t singleBand = owner_->getSingleBand();
    // With a single band of 2, a record for element 2 is stored as band 0 and the rest are
    // dropped; a negative value takes all bands.
    if (singleBand >= 0) {
        if (band != uint32_t(singleBand))
            return;
        band = 0;
    }
    if (!indexesFit(meter.source, band))
        return;

    int32_t channel = int32_t(meter.source);
    // With a channel list the position of the channel's code decides: for the entries "2", "1"
    // source 0 lands in channel 1, and a source not listed is dropped. Without one the source is
    // the channel and the count only grows here, source 5 making it at least 6.
    if (channelList_ != nullptr) {
        setChannelCount(channelList_->getCount());
        const CString code = channelCode(meter.source);
        channel = -1;
        for (int32_t i = 0; i < channelList_->getCount(); ++i) {
            if (!code.isEmpty() && channelList_->getShownItem(i) == code) {
                channel = i;
                break;
            }
        }
    } else {
        setChannelCount(std::max(channel + 1, getChannelCount()));
    }
    if (channel < 0 || channel >= getChannelCount())
        return;
    const double now = secondsSinceLoad();

    // Raw levels go straight to the owner; nothing is stored or combined here, and
    // onListenerUpdateDone is not called.
    if (rawMode_) {
        owner_->onRawLevels(index_, channel, meter.time, meter.level, meter.peak);
        return;
    }
    // Taken after setChannelCount, since a resize may move the entries.
    CChannel& ch = channels_[size_t(channel)];
    const int32_t b = int32_t(band);
    for (int32_t i = ch.peaks.count(); i <= b; ++i) {
        ch.peaks.add(0.0);
        ch.levels.add(0.0);
    }
    if (b >= bands_.count()) {
        // A fixed layout drops records beyond its last band.
        if (bandsFixed_)
            return;
        setBandCount(b + 1, false);
    }
    ch.peaks[b] = meter.peak;
    ch.levels[b] = meter.level;
    // Marks the band for the loop below, which combines across channels only where something
    // changed.
    bands_[b].dirty = true;
    ch.active = true;
    ch.lastTime = now;
    bands_[b].active = true;
    bands_[b].lastTime = now;

    double peak = 0.0;
    double level = 0.0;
    if (combineChannel(channel, peak, level)) {
        const bool raw = owner_->isRawData();
        // Despite the names these hold raw values when the owner shows raw data.
        ch.peakDb = raw ? peak : levelToDb(peak);
        ch.levelDb = raw ? level : levelToDb(level);
        if (index_ >= 0)
            owner_->onChannelLevelsChanged(index_, channel, meter.time);
    }
    if (index_ < 0)
        return;
    // Bands added by setBandCount are dirty too, but combineBand refuses them until a record makes
    // them active.
    for (int32_t i = 0; i < bands_.count(); ++i) {
        CBand& entry = bands_[i];
        if (!entry.dirty || !combineBand(i, peak, level))
            continue;
        entry.peak = peak;
        entry.level = level;
        entry.dirty = false;
        owner_->onBandLevelsChanged(index_, i, meter.time);
    }
    notifyDone();
}

void CLevelMeterListener::notifyDone()
{
    if (CError* err = owner_->onListenerUpdateDone(index_))
        CError::logAndRelease(err);
}

// For 3 and 4: sum 7, max 4, min 3, avg 3.5, rms sqrt(25 / 2), about 3.54. No values at all is a
// failure, which also keeps the divisions away from 0.
bool CLevelMeterListener::combineValues(const double* values, int32_t count, CLevelComboMode mode, double& result)
{
    result = 0.0;
    if (count <= 0)
        return false;
    switch (mode) {
    case CLevelComboMode::sum:
        for (int32_t i = 0; i < count; ++i)
            result += values[i];
        break;
    case CLevelComboMode::max:
        result = kMaxStart;
        for (int32_t i = 0; i < count; ++i)
            result = std::max(result, values[i]);
        break;
    case CLevelComboMode::min:
        result = kMinStart;
        for (int32_t i = 0; i < count; ++i)
            result = std::min(result, values[i]);
        break;
    case CLevelComboMode::avg:
        for (int32_t i = 0; i < count; ++i)
            result += values[i];
        result /= count;
        break;
    case CLevelComboMode::rms:
        for (int32_t i = 0; i < count; ++i)
            result += values[i] * values[i];
        result = std::sqrt(result / count);
        break;
    }
    return true;
}

// Combines the bands of one channel; combineBand does the same across the channels of one band.
// False means that nothing active was found, and the outputs are then no measurement.
bool CLevelMeterListener::combineChannel(int32_t c, double& peak, double& level) const
{
    peak = level = floor_;
    if (c < 0 || c >= getChannelCount() || !channels_[size_t(c)].active || owner_ == nullptr)
        return false;
    const CChannel& ch = channels_[size_t(c)];
    CArray<double, 8> peaks;
    CArray<double, 8> levels;
    // The two counts can differ: the channel's arrays grow with its own records, bands_ with those
    // of all channels.
    for (int32_t b = 0; b < ch.peaks.count() && b < bands_.count(); ++b) {
        if (!bands_[b].active)
            continue;
        peaks.add(ch.peaks[b]);
        levels.add(ch.levels[b]);
    }
    if (!combineValues(peaks.data(), peaks.count(), owner_->getPeakMode(), peak))
        return false;
    return combineValues(levels.data(), levels.count(), owner_->getLevelMode(), level);
}

bool CLevelMeterListener::combineBand(int32_t b, double& peak, double& level) const
{
    peak = level = floor_;
    if (b < 0 || b >= bands_.count() || !bands_[b].active || owner_ == nullptr)
        return false;
    CArray<double, 8> peaks;
    CArray<double, 8> levels;
    for (const CChannel& ch : channels_) {
        if (!ch.active || ch.peaks.count() <= b)
            continue;
        peaks.add(ch.peaks[b]);
        levels.add(ch.levels[b]);
    }
    if (!combineValues(peaks.data(), peaks.count(), owner_->getPeakMode(), peak))
        return false;
    return combineValues(levels.data(), levels.count(), owner_->getLevelMode(), level);
}

// For a channel in range the value is filled in even when it is inactive, with its last one; the
// result tells whether it is current.
bool CLevelMeterListener::getChannelValue(int32_t c, bool peak, double& value) const
{
    value = kFloorDb;
    if (c < 0 || c >= getChannelCount())
        return false;
    const CChannel& ch = channels_[size_t(c)];
    value = peak ? ch.peakDb : ch.levelDb;
    return ch.active;
}

bool CLevelMeterListener::setChannelCount(int32_t n)
{
    n = std::max(n, 0);
    if (n == getChannelCount())
        return false;
    channels_.resize(size_t(n));
    // Told after the resize, so that the owner already sees the new count; an unchanged count is
    // not reported.
    if (owner_ != nullptr)
        owner_->onChannelCountChanged(index_);
    return true;
}

void CLevelMeterListener::setBandCount(int32_t n, bool fix)
{
    n = std::max(n, 0);
    const int32_t before = bands_.count();
    bands_.resize(n);
    for (int32_t b = before; b < n; ++b)
        bands_[b] = CBand{false, 0.0, floor_, floor_, true};
    if (fix) {
        // Also the count that resetLevels goes back to.
        initBandCount_ = n;
        bandsFixed_ = true;
    }
}

void CLevelMeterListener::resetLevels()
{
    if (frozen_)
        return;
    // The order matters. The flags fall first, so that an owner called from setChannelCount finds
    // no old channel active. The band count returns to initBandCount_ but is open to growth again.
    // The stored values go last, and then the owner is told.
    bandsFixed_ = false;
    for (CBand& band : bands_)
        band.active = false;
    for (CChannel& ch : channels_)
        ch.active = false;
    if (channelList_ != nullptr)
        setChannelCount(channelList_->getCount());
    setBandCount(initBandCount_, false);
    for (CBand& band : bands_) {
        band.peak = band.level = floor_;
        band.dirty = false;
    }
    for (CChannel& ch : channels_) {
        ch.peaks.clear();
        ch.levels.clear();
    }
    if (index_ < 0 || owner_ == nullptr)
        return;
    if (rawMode_) {
        // -1 as channel or band stands for no single one: all of them have changed.
        owner_->onRawLevels(index_, -1, 0.0, 0.0, 0.0);
        return;
    }
    owner_->onChannelLevelsChanged(index_, -1, 0.0);
    owner_->onBandLevelsChanged(index_, -1, -1.0);
    notifyDone();
}

void CLevelMeterListener::resetViz()
{
    resetLevels();
}

CError* CLevelMeterListener::handleAudioChannelsListUpdate()
{
    resetLevels();
    return nullptr;
}

CError* CLevelMeterListener::handleUpdateTimer()
{
    CVizExchange* exchange = exchange_.resolve();
    if (inactiveTimeout_ < kMinTimeout || exchange == nullptr || !exchange->isActive())
        return nullptr;
    const double now = secondsSinceLoad();
    bool anyActive = false;
    bool cleared = false;
    for (CBand& band : bands_) {
        if (band.active && now - band.lastTime >= inactiveTimeout_) {
            band.active = false;
            cleared = true;
        }
        anyActive = anyActive || band.active;
    }
    // Reported once, when the last active band has timed out; bands that end earlier drop out of
    // later combinations silently.
    if (!anyActive && cleared && index_ >= 0 && owner_ != nullptr) {
        owner_->onBandLevelsChanged(index_, -1, -1.0);
        if (CError* err = owner_->onListenerUpdateDone(index_))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    anyActive = false;
    cleared = false;
    for (CChannel& ch : channels_) {
        if (ch.active && now - ch.lastTime >= inactiveTimeout_) {
            ch.active = false;
            cleared = true;
        }
        anyActive = anyActive || ch.active;
    }
    // Only when the last active channel has ended is everything reset, so one silent channel does
    // not clear the others.
    if (!anyActive && cleared)
        resetLevels();
    return nullptr;
}

CError* CLevelMeterListener::handleGroupPerChannelListUpdate()
{
    CValueList* list = groupPerChannel_.resolve();
    if (list == nullptr || owner_ == nullptr)
        return nullptr;
    channelGroups_.clear();
    for (int32_t i = 0; i < list->getCount(); ++i) {
        const int32_t group = list->getShownItem(i).toInt(-1, nullptr);
        if (group >= 0)
            channelGroups_.add(group);
    }
    // Told before the early return below: the owner needs the new groups for its thresholds even
    // when all channels are shown.
    owner_->onChannelGroupsChanged();
    if (!ignoreOtherGroups_ && owner_->isShowingAllChannels())
        return nullptr;
    const int32_t selected = selectedGroup();
    bool differed = false;
    for (int32_t j = 0; j < channelGroups_.count(); ++j) {
        if (channelGroups_[j] == selected)
            continue;
        differed = true;
        // Channels of other groups are switched off at once instead of waiting for the timeout.
        // There may be more groups than channels, hence the check.
        if (j < getChannelCount())
            channels_[size_t(j)].active = false;
    }
    if (differed && index_ >= 0)
        owner_->onBandLevelsChanged(index_, -1, 0.0);
    return nullptr;
}

} // namespace zel
