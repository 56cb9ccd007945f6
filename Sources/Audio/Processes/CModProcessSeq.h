#pragma once
// Audio thread, inside the graph's block processing, like every process. A
// block costs the gathering and one `process` call per stage; inserting or
// removing a stage creates or destroys a process and its wiring there
// (pooled allocator, the stage's own set-up), as the graph's rebuilds do.
//
// A sequence of stage processes run in order: the sequence's input reaches
// the first stage, each stage feeds the next, and the last feeds the
// sequence's targets; an empty sequence passes its input straight on. Stages
// are named after the sequence ("<sequence>.<name>", followed by a running
// number when numbering is on; the number is never reused). A stage whose
// process cannot be created is logged and stays in the list without a
// process: its neighbours are linked to each other around it.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioProcessDefBase;
class CString;

class CModProcessSeq : public CAudioProcessBase {
public:
    static constexpr int32_t kOwnElement = -1;

    explicit CModProcessSeq(bool numbering = false);
    ~CModProcessSeq() override;

    void reset() override;
    void process() override;
    void disconnect() override;

    // Creates a stage from `definition` at `index` (0 to the count) and links
    // it between its neighbours; element kOwnElement gives the sequence's own.
    void insertStage(int32_t index, const char* name, const CAudioProcessDefBase* definition, int32_t element);
    // Unlinks, disconnects and destroys the stage at `index`, linking its
    // neighbours to each other.
    void removeStage(int32_t index);
    // Removes the stages from the last down to index `keep`.
    void deleteStages(int32_t keep);

    // --- inspection
    int32_t getStageCount() const { return stages_.count(); }
    const CString& stageName(int32_t i) const { return *stages_[i].name; }
    // Null for a stage whose process could not be created.
    CAudioProcessBase* stageAt(int32_t i) const { return stages_[i].process; }
    int32_t getStageCounter() const { return counter_; }

private:
    struct CStage {
        CString* name;               // owned; the stage process keeps a pointer to it
        CAudioProcessBase* process;  // owned; null when creation failed
    };

    // The nearest stage with a process below `index` (searching down), or
    // null for the sequence's input.
    CAudioProcessBase* liveBefore(int32_t index) const;
    // The nearest stage with a process from `index` on, or null for the
    // sequence's targets.
    CAudioProcessBase* liveFrom(int32_t index) const;
    // `from` (null: the sequence's input) feeds `to` (null: its targets).
    void link(CAudioProcessBase* from, CAudioProcessBase* to);
    void unlink(CAudioProcessBase* from, CAudioProcessBase* to);

    CArray<CStage, 8> stages_;
    bool numbering_;
    int32_t counter_ = 0;
};

} // namespace zel
