#pragma once
// Definition: configured once while the shared tree loads (main thread),
// read-only afterwards. Process: runs on the thread that runs the graph; no
// lock. A block with unchanged "index" and "count" costs two comparisons;
// a change destroys and creates the children there (pooled wiring, their
// own set-up), as the graph's rebuilds do.
//
// "audio:modProcessSwitch": stands for one of several process definitions,
// chosen by the parameter of allocation 0 ("index"). The definition's
// "process-list" names the entries, "index:path" or "index:path=child",
// separated by ";" (indexes decimal, or hexadecimal after 0x, # or $); an
// index without an entry uses "def-index". With "is-allpass-bank" the
// switch of element e builds count - e - 1 copies (allocation 1, "count"),
// elements e + 1 onwards. Every change of index or count rebuilds, even when
// the same entry is chosen again.
//
// A definition with "is-smooth-update" crossfades a rebuild over its
// "xfade-length": the new children are built and wired beside the old ones,
// both chains run and deliver to the same targets, where they add up, the
// old chain's output fading out and the new one's in along the terminal's
// raised cosine; when the crossfade is over (a timed flag) the old children
// are destroyed. A change during a crossfade waits for its end. Without
// children on one side (no entry), or with a chain that cannot fade, the
// switch rebuilds at once.
//
// A switch whose owner asks for bridged crossfades (`setBridgedCrossfade`,
// the oversampling filters, whose entries differ in latency) crossfades
// every rebuild through a pair of bridges (CBridgePair) instead: the new
// chain warms up on the same input while the old one is heard, both reach
// the targets with the larger latency, and the old one fades out as the new
// one fades in.
//
// Wiring: the switch's input reaches the last child, each child feeds the
// one created before it, and the first child feeds the switch's targets; the
// children run in that order of the data. A child that cannot be created is
// logged and the chain links around it.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CBridgePair.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CModProcessSwitchDef : public CAudioProcessDefBase {
public:
    struct CEntry {
        CString childName;
        const CAudioProcessDefBase* definition = nullptr;
    };

    // Creator-table record: {"audio:modProcessSwitch", &CModProcessSwitchDef::create, &CObject::bindClass}
    static CObject* create() { return new CModProcessSwitchDef(); }

    CError* initChilds() override;
    CAudioProcessBase* newProcess() const override;

    // The entry of `index`, else that of "def-index", else null.
    const CEntry* choose(int32_t index) const;
    int32_t getEntryCount() const { return int32_t(entries_.count()); }
    int32_t getDefIndex() const { return defIndex_; }
    bool isAllpassBank() const { return allpassBank_; }
    double getCrossfadeSeconds() const { return crossfadeSeconds_; }

private:
    CError* parseItem(const CString& item, int32_t i);

    CString defChildName_;
    int32_t defIndex_ = 0;
    bool allpassBank_ = false;
    double crossfadeSeconds_ = 0.0; // "xfade-length"
    CTreeMap<int32_t, CEntry> entries_;
};

class CModProcessSwitch : public CAudioProcessBase {
public:
    static constexpr int32_t kUnset = -99999;

    CModProcessSwitch();
    ~CModProcessSwitch() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // --- inspection
    int32_t getChildCount() const { return children_.count(); }
    // Null for a child that could not be created.
    CAudioProcessBase* childAt(int32_t i) const { return children_[i]; }
    const CString& getChildName() const { return childName_; }
    int32_t getCurrentIndex() const { return currentIndex_; }
    int32_t getCurrentCount() const { return currentCount_; }
    bool isCrossfading() const { return !fadingChain_.isEmpty(); }
    // Every rebuild while audio runs crossfades through bridges (made here,
    // where the switch is set up).
    void setBridgedCrossfade();

private:
    using CChildren = CArray<CAudioProcessBase*, 4>;

    void destroyChildren(CChildren& children, CChildren& chain);
    void buildChildren(const CModProcessSwitchDef::CEntry& entry, int32_t n);
    void wireChildren();
    void unwireChildren(CChildren& chain);
    bool startCrossfade(const CModProcessSwitchDef& def);
    bool startBridgedCrossfade();
    void endCrossfade();
    double readValue(const CAudioParamStorage* values) const;

    const CAudioParamStorage* indexValues_ = nullptr;
    uint32_t indexChanged_ = 0;
    const CAudioParamStorage* countValues_ = nullptr;
    uint32_t countChanged_ = 0;
    int32_t currentIndex_ = kUnset;
    int32_t currentCount_ = -1;
    CString childName_;
    CChildren children_; // creation order; null where creation failed
    CChildren chain_;    // the created ones, in data order (last created first)
    // During a crossfade, the old children fading out.
    CChildren fadingChildren_;
    CChildren fadingChain_;
    uint8_t crossfadeOver_ = 0; // set by the timed flag
    bool changeWaiting_ = false; // a change that came during the crossfade
    bool bridged_ = false;       // rebuilds crossfade through the bridges
    bool bridging_ = false;      // the bridges carry the running crossfade
    bool hasRun_ = false;
    CBridgePair bridges_;
};

} // namespace zel
