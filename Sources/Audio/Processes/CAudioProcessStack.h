#pragma once
// Runs on the thread that runs the graph; no lock. A block without a change
// of the input format or the stack parameter costs the gathering, one block
// reference per distributed channel and one `process` call per copy; `update`
// (after such a change) creates, wires and destroys copies there, with their
// parameter bindings.
//
// A stacked process ("is-stacked"): per channel group of its input port 0
// (or, with "is-channel-stack", per channel of a group) a chain of copies of
// its definition, as many as the "stack-param" parameter says for that group
// (one without the parameter). The copy of layer k in group g is made with
// group g and index k, so it reads element k (+ "stack-index-shift") of its
// parameters. The copies of the last layer feed the stack's targets; with no
// layer anywhere the input passes straight through.
//
// Channel ids 16 and above are refused (logged); a copy that cannot be
// created is logged and its column left without its connections.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxLayers = 64;

    struct CPortEntry {
        int32_t portId = 0;
        CInputPort* port = nullptr;
        int32_t channels[kAudioPortChannels] = {};
        int32_t channelCount = 0;
        bool seen = false;
    };
    struct CInstance {
        CArray<CConnection*, 8> connections; // first layer: per port entry, null while it has no channel
        CAudioProcessBase* process = nullptr; // owned; null when it could not be created
    };
    using CLayer = CArray<CInstance*, 8>;
    struct CGroupRecord {
        uint32_t group = 0;
        CArray<CPortEntry*, 8> ports; // owned
        int32_t columnOfChannel[kAudioPortChannels] = {};
        int32_t channelRefs = 0;
        int32_t refsPerChannel[kAudioPortChannels] = {};
        int32_t channelOfColumn[kAudioPortChannels] = {};
        int32_t columnCount = 0;
        CArray<CLayer*, 8> layers; // owned
    };

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;

    int32_t getGroupCount() const { return groups_.count(); }
    const CGroupRecord* groupAt(int32_t i) const { return groups_[i]; }
    int32_t getRunCount() const { return runList_.count(); }
    CAudioProcessBase* runAt(int32_t i) const { return runList_[i]; }

private:
    struct CDistribution {
        CConnection* connection;
        CChannel* const* ref; // the input port's reference of the channel
        int32_t channel;
    };

    void syncGroups();
    void destroyGroup(CGroupRecord* record);
    void syncPorts(CGroupRecord& record);
    void addChannel(CGroupRecord& record, int32_t channel);
    void dropChannel(CGroupRecord& record, int32_t channel);
    void syncLayers(CGroupRecord& record);
    int32_t wantedLayers(const CGroupRecord& record) const;
    CInstance* newCopy(CGroupRecord& record, int32_t layer, int32_t column);
    void destroyCopy(CInstance* copy);
    void openConnection(CInstance& copy, int32_t entry, int32_t portId);
    void closeConnection(CInstance& copy, int32_t entry, int32_t portId);
    void setLastLayerOutput(CGroupRecord& record, bool output);
    void rebuildLists();

    const CAudioParamStorage* stackValues_ = nullptr;
    uint32_t stackChanged_ = 0;
    bool hasStackParam_ = false;
    CArray<CGroupRecord*, 8> groups_; // owned
    CArray<CAudioProcessBase*, 8> runList_;
    CArray<CDistribution, 4> distribution_;
};

} // namespace zel
