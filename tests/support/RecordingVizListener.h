#pragma once
// A visualisation listener that records what the exchange tells it, in
// order: "<name> t=<time> s=<source>" per record, "inactive"; with hooks
// that run after a call is recorded (to add or remove listeners from
// inside a call).
//
//   RecordingVizListener meter;
//   exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
//   ... EXPECT_EQ(meter.calls, (std::vector<std::string>{"m t=0.5 s=0", "inactive"}));

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CString.h"
#include "UI/Viz/CVizListener.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zel::test {

class RecordingVizListener : public CVizListener {
public:
    std::vector<std::string> calls;
    // The kinds of the records, in order.
    std::vector<CAudioVizKind> kinds;
    // The export slots of the records, in order.
    std::vector<uint32_t> exportSlots;
    std::function<void()> onData;     // run after recording a record
    std::function<void()> onInactive; // run after recording "inactive"

    void onVizInactive() override
    {
        calls.push_back("inactive");
        if (onInactive)
            onInactive();
    }
    void onVizData(const CString& name, const CAudioVizData& record) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s t=%g s=%d", name.toStdString().c_str(), record.time,
                      int32_t(record.source));
        calls.push_back(text);
        kinds.push_back(record.kind());
        exportSlots.push_back(record.exportSlot);
        if (onData)
            onData();
    }
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

} // namespace zel::test
