#pragma once
// Threads: `setNormalizedValue` runs on the host's audio thread (automation)
// or its main thread (host edits); `onParamChanged` on whichever thread
// changed the parameter; `init` and `uninit` on the main thread. Every access
// to the instance parameter takes the collector's update section and then the
// parameter's mutex; host reports are queued with the collector and reach the
// host bridge when the outermost section closes, never under the mutex.
//
// "audio:ext-param": one host-exposed parameter. It maps element
// "element-index" of group "group" of the instance parameter "param-name"
// (of the collector named by "param-collector") to one normalized host
// parameter in 0..1 named "ext-name" (1 to 7 characters). Host values go
// down through `setNormalizedValue`; changes of the element made by anyone
// else go up to the host bridge (the plug-in wrapper), which the wrapper sets
// together with the host id when it links the list.
//
// All conversions use the parameter definition's first converter; without a
// definition the default and every parsed value are 0.5 and texts are empty.

#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>

namespace zel {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
class CAudioParamInfo;
class CAudioParamLock;

class CAudioExtParam : public CObject, public CUpdateListener, public CAudioParamQueuedListener {
public:
    static constexpr int32_t kMaxNameLength = 7;

    CAudioExtParam();
    ~CAudioExtParam() override;

    // Creator-table record: {"audio:ext-param", &CAudioExtParam::create, &CObject::bindClass}
    static CObject* create() { return new CAudioExtParam(); }

    CError* init() override;
    void uninit() override;

    // The wrapper links the list: from then on changes reach the host.
    void linkHost(CAudioExtParamHostBridge* bridge, uint32_t hostId);

    // Clamps to 0..1, keeps it as the value the host is shown and writes the
    // plain value into the element (elements missing before it take their
    // defaults, in the same change record).
    void setNormalizedValue(double value);
    double getNormalizedValue() const { return normalized_; }
    double getDefaultNormalizedValue() const;
    CString getUnits() const;
    CString getValueText() const { return getValueText(normalized_); }
    CString getValueText(double normalized) const;
    double parseValueText(const CString& text) const;

    const CString& getExtName() const { return extName_; }
    int32_t getGroup() const { return group_; }
    int32_t getElement() const { return element_; }
    uint32_t getHostId() const { return hostId_; }
    CAudioParam* getParam() const { return param_; }

    // The change notification of the collector (key: the parameter).
    void update(const CUpdateRecord* record) override;
    void onQueuedNotification(uint32_t id, double value) override;

private:
    const CAudioParamInfo* definition() const;
    const CAudioParamConverter* converter() const;
    // The element's plain default (fallback default of the element).
    double defaultPlain(int32_t element) const;
    // Takes the element's current value as the normalized value and, once
    // linked, queues the host report; the caller holds the parameter.
    void refreshFromParam();

    int32_t group_ = 0;
    int32_t element_ = 0;
    CString extName_;
    CAudioParamCollector* collector_ = nullptr;
    CAudioParam* param_ = nullptr;
    uint32_t hostId_ = 0;
    CAudioExtParamHostBridge* bridge_ = nullptr;
    double normalized_ = 0.0;
};

} // namespace zel
