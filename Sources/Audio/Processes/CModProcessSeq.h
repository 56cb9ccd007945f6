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
//
// Chain crossfades: a sequence that grows or shrinks at one end can run the
// old and the new chain side by side for a while instead of switching at
// once. The stages added (or those about to go) form one path, a bridge
// (CModBridge) around them the other, both bridges meet where the changed
// end joins the rest, and the targets there add them up: the old path holds
// while the new stages warm up on the same input, then fades out as the new
// path fades in over kCrossfadeSeconds. Stages that go are removed at the
// end. The two bridges are made once (`prepareBridges`) and reused.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CBridgePair.h"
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
    // Ends a crossfade whose time is over.
    void update() override;
    void process() override;
    void disconnect() override;

    static constexpr double kCrossfadeSeconds = CBridgePair::kCrossfadeSeconds;

    // Where a crossfade's stages are: appended at the end or about to go
    // from it (output side), prepended at the start or about to go from it
    // (input side).
    enum class EJunction { kAppend, kDropEnd, kPrepend, kDropStart };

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
    bool isCrossfading() const { return junction_.active; }

protected:
    // Makes the two bridges (at set-up, so that a crossfade creates nothing).
    void prepareBridges();
    // Starts a crossfade over the stages [first, first + count): just added
    // (kAppend, kPrepend) or to be removed when it ends (kDropEnd,
    // kDropStart); the rate differs by `factor` across them. False (nothing
    // changed) without bridges or with a stage that has no process.
    bool beginJunction(EJunction kind, int32_t first, int32_t count, int32_t factor);
    // Restores the plain chain and removes the stages that were going.
    void endJunction();
    bool hasRun() const { return hasRun_; }
    // Set by the timed flag when the running crossfade is over.
    uint8_t junctionOver_ = 0;

private:
    struct CJunction {
        bool active = false;
        bool increase = false;
        bool oldAtStart = false; // the old bridge runs before the stages
        int32_t split = 0;       // the bridges run before stage `split`
        int32_t removeFirst = 0;
        int32_t removeCount = 0;
        // Links: the plain one cut during the crossfade, and each bridge's
        // source and target (null: the sequence's input or targets).
        CAudioProcessBase* cutFrom = nullptr;
        CAudioProcessBase* cutTo = nullptr;
        CAudioProcessBase* oldFrom = nullptr;
        CAudioProcessBase* oldTo = nullptr;
        CAudioProcessBase* newFrom = nullptr;
        CAudioProcessBase* newTo = nullptr;
        CAudioProcessBase* oldEnd = nullptr; // what brings the old path to the meeting point
    };

    void runJunction();
    int32_t latencyOf(const CAudioProcessBase* from) const;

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
    bool hasRun_ = false;
    CBridgePair bridges_;
    CJunction junction_;
};

} // namespace zel
