// The editor size and the host oversampling mode: settings the wrapper reads
// from the application data and the project object.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CAttrValue.h"
#include "Core/CObject.h"
#include "Core/UIScaleSetting.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Used while the window size parameter holds no numbers. They are unscaled: at a scale of 1.5 the
// editor opens at 600 by 450, unless the project's minimum is larger.
constexpr double kDefaultWidth = 400.0;
constexpr double kDefaultHeight = 300.0;
// Sample rates at which the offline oversampling level steps down.
constexpr double kRaiseBelowRate = 72000.0;
// From 72000 up to this rate the stored level is kept. A stored level of 1 becomes 2 at 44100,
// stays 1 at 96000 and becomes 0 at 192000.
constexpr double kLowerFromRate = 144000.0;
constexpr int32_t kMaxOversamplingLevel = 3;

// Held to the int32 range, NaN giving 0: a stored size or scale may be
// anything a preset or the settings file holds.
int32_t pixels(double value)
{
    return roundToInt32(value);
}

} // namespace

double CAudioWrapper::readUIScale()
{
    return readStoredUIScale();
}

void CAudioWrapper::initWindowSize()
{
    uiScale_ = readUIScale();
    computeWindowSize(windowWidth_, windowHeight_);
}

// Scales the stored size by `uiScale_`, which must be set before, then raises each side to the
// project's minimum. Both outputs are filled even on false, which means that they come from the
// defaults: `initWindowSize` takes them all the same, `updateWindowSize` drops them.
bool CAudioWrapper::computeWindowSize(int32_t& width, int32_t& height)
{
    CAudioParamLock guard;
    acquireParamLock(guard, host_.windowSize, nullptr);
    const CAudioParamStorage& values = host_.windowSize->currentValues();
    const bool holdsValues = values.groupCount() > 0 && !values.layout().holdsItems();
    const double w = holdsValues ? values.element(0, 0)[0] : kDefaultWidth;
    const double h = holdsValues ? values.element(0, 1)[0] : kDefaultHeight;
    releaseParamLock(guard);
    width = pixels(w * uiScale_);
    height = pixels(h * uiScale_);
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    if (getMinWindowSize(minWidth, minHeight)) {
        width = std::max(width, minWidth);
        height = std::max(height, minHeight);
    }
    return holdsValues;
}

// True also when nothing had to change. Before `started_` is set a new size is just recorded;
// after that the result is the one of the resize request.
bool CAudioWrapper::updateWindowSize()
{
    if (!options_.useWindowResizing)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!computeWindowSize(width, height))
        return false;
    if (width == windowWidth_ && height == windowHeight_)
        return true;
    windowWidth_ = width;
    windowHeight_ = height;
    return started_ ? requestWindowResize(width, height) : true;
}

void CAudioWrapper::setWindowSize(int32_t width, int32_t height)
{
    if (!options_.useWindowResizing || host_.windowSize == nullptr)
        return;
    const CAudioParamStorage& values = host_.windowSize->currentValues();
    if (values.groupCount() == 0 || values.layout().holdsItems())
        return;
    // The inverse of `computeWindowSize`: the parameter keeps the unscaled size, so 600 pixels at
    // a scale of 1.5 are stored as 400. Storing the scaled size would apply the scale again at the
    // next computation.
    const double size[2] = {double(pixels(width / uiScale_)), double(pixels(height / uiScale_))};
    CAudioParamChange change;
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 2;
    change.originator = this;
    change.layout = values.layout();
    change.values = size;
    if (change.layout.elementSize == 1)
        host_.windowSize->setValues(change, nullptr, {});
}

bool CAudioWrapper::getMinWindowSize(int32_t& width, int32_t& height)
{
    if (project_ == nullptr)
        return false;
    const double minWidth = project_->getAttrDouble(CString("min-window-width"));
    const double minHeight = project_->getAttrDouble(CString("min-window-height"));
    // Written as a negated test so that NaN fails it too. One side below 1 discards the whole
    // minimum, and the outputs stay untouched.
    if (!(minWidth >= 1.0 && minHeight >= 1.0))
        return false;
    width = pixels(minWidth * uiScale_);
    height = pixels(minHeight * uiScale_);
    return true;
}

void CAudioWrapper::readOfflineSettings(int32_t& level, bool& force)
{
    level = CAppData::readString(CAppData::group(), CString("oversampling-level"), CString("1")).toInt(1);
    force = CAppData::readString(CAppData::local(), CString("force-auto-oversampling"), CString("0")).toBool(false);
}

void CAudioWrapper::updateOversamplingMode(bool offline)
{
    // In real time the mode is the option less one, so an option of 1 gives mode 0.
    int32_t mode = options_.rtOversampling - 1;
    if (offline) {
        int32_t level = 1;
        bool force = false;
        readOfflineSettings(level, force);
        const double rate = env_->getSampleRate();
        if (rate < kRaiseBelowRate)
            ++level;
        else if (rate >= kLowerFromRate)
            --level;
        // Clamped after the rate step, which can leave the range: 3 at 44100 steps to 4 and is
        // held at 3, 0 at 192000 steps to -1 and is held at 0. A negative level would also upset
        // the sign used next.
        level = std::clamp(level, 0, kMaxOversamplingLevel);
        // The sign carries the force flag: level 2 gives -2 when forced. Level 0 is the same
        // either way.
        mode = force ? -level : level;
    }
    if (mode == hostOversamplingMode_)
        return;
    hostOversamplingMode_ = mode;
    setParamValue(host_.oversamplingMode, double(mode));
}

void CAudioWrapper::setParamValue(CAudioParam* param, double value)
{
    if (param != nullptr)
        param->setValue(0, value, this, nullptr);
}

} // namespace zel
