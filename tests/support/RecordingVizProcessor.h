#pragma once
// A visualisation processor for tests of the audio interface client: it
// records every call in order and reads the "viz-data" and
// "export-slot-names" payloads as the editor's visualisation exchange does,
// keeping what they held.
//
//   RecordingVizProcessor viz;
//   client->setVizProcessor(&viz);
//   ... drain ...
//   EXPECT_EQ(viz.calls, (std::vector<std::string>{"start", "viz-data"}));
//   viz.framesOf("plugin.modMain.modMeterOut") -> the records, oldest first

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Other/CAudioInterfaceVizProcessor.h"
#include "Other/CParamMessageReader.h"
#include "Other/VizDataPayload.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel::test {

// One record of a "viz-data" answer.
struct VizFrame {
    std::string slot;
    CAudioVizKind kind = CAudioVizKind::plain;
    uint32_t source = 0;
    uint32_t group = 0;
    uint32_t element = 0;
    double time = 0.0;
    uint32_t exportSlot = CAudioVizData::kOwnData;
};

class RecordingVizProcessor : public CAudioInterfaceVizProcessor {
public:
    // "start", "stop", "clear", "viz-data", "export-slot-names", in order.
    std::vector<std::string> calls;
    // Every record of every "viz-data" read, in answer order.
    std::vector<VizFrame> frames;
    // The block time of each "viz-data", in order.
    std::vector<double> blockTimes;
    // The slot names of the last "export-slot-names": table slot -> name.
    std::map<uint32_t, std::string> exportSlotNames;

    void vizStart() override { calls.push_back("start"); }
    void vizStop() override { calls.push_back("stop"); }
    void vizClear() override { calls.push_back("clear"); }

    CError* vizDataReceived(CParamMessageReader& payload) override
    {
        calls.push_back("viz-data");
        double blockTime = 0.0;
        if (CError* error = payload.readF64(blockTime))
            return CError::add(error, ZEL_HERE);
        blockTimes.push_back(blockTime);
        CError* error = readVizDataGroups(payload, [this](const CString& name, CVizRecordRead& read) {
            const CAudioVizData& record = read.record();
            frames.push_back({name.toStdString(), record.kind(), record.source, record.group, record.element,
                              record.time, record.exportSlot});
        });
        return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
    }

    CError* exportSlotNamesReceived(CParamMessageReader& payload) override
    {
        calls.push_back("export-slot-names");
        std::map<uint32_t, std::string> names;
        if (CError* error = readExportSlotNames(
                payload, [&names](uint32_t slot, const CString& name) { names[slot] = name.toStdString(); }))
            return CError::add(error, ZEL_HERE);
        exportSlotNames = names;
        return nullptr;
    }

    // The records of one slot, in answer order.
    std::vector<VizFrame> framesOf(const std::string& slot) const
    {
        std::vector<VizFrame> out;
        for (const VizFrame& f : frames)
            if (f.slot == slot)
                out.push_back(f);
        return out;
    }
};

} // namespace zel::test
