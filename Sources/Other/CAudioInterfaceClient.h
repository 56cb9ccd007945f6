#pragma once
// Main thread only, like its base class: requests come from editor objects,
// the base's messages from the client connector's drain under the message
// mutex; the fields are read without locking.
//
// "audio:interface-client" (attributes "client-connector", required, and
// "group-names-param"): the editor's interface client. Beyond parameters,
// registries and undo (CParamInterfaceClient) it keeps the audio side's
// channel and group counts and sample rate, follows the channel-group names,
// and carries the visualisation traffic: listens to visualisation slots go
// out from here, and the visualisation messages that come back are handed
// to the visualisation processor (the editor's visualisation exchange),
// which attaches itself with `setVizProcessor`. Without a processor they
// are consumed without effect.
//
// `init` sends, after the base class's "request-undo-history", the requests
// for the internal channel count, the group count, the input/output channel
// counts and the sample rate, then listens to the group-names parameter
// (none when "group-names-param" is empty). Until the answers come the
// client reports 2 internal channels, 2 groups, 2 inputs, 2 outputs, no
// side-chain channels and 44100 Hz.
//
// Events raised after a value arrived: "update-internal-channel-count",
// "update-group-count", "update-io-channel-counts", "update-sample-rate".
// A payload that ends early changes nothing and raises nothing; a rate
// message whose serial is below the last one applied is dropped.
// "import-channel-labels" is also an event of the client: running it sends
// that message, bare, to the base.

#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/ClientMessageNames.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceVizProcessor;
class CAudioParamInfo;

class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    static constexpr char kTag[] = "audio:interface-client";
    // "listenViz" table slot of a slot of the own instance.
    static constexpr uint32_t kOwnSlot = 0xFFFFFFFFu;
    // The values until the base answers.
    static constexpr uint32_t kDefaultChannelCount = 2;
    static constexpr uint32_t kDefaultGroupCount = 2;
    static constexpr double kDefaultSampleRate = 44100.0;

    // The client's own listener of the group-names parameter: keeps its
    // description and values in the client.
    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        explicit CGroupNamesParamListener(CAudioInterfaceClient* owner) : owner_(owner) {}
        // [u32 has-description][description]: loads the description (a load
        // error drops it and is returned); without one, drops description
        // and values.
        CError* paramInfoReceived(CParamMessageReader& reader) override;
        // Applied to the values when the record's layout is the
        // description's.
        void paramChangeReceived(const CAudioParamChange& change) override;

    private:
        CAudioInterfaceClient* owner_;
    };

    CAudioInterfaceClient();
    // The group-names description and values, the viz listen records, then
    // the base part.
    ~CAudioInterfaceClient() override;

    // The base's init, the defaults, the four requests, then the group-names
    // listen.
    CError* init() override;
    // "unlisten-viz" for every viz listen, ascending ids (the records stay),
    // then the base's uninit.
    void uninit() override;

    // --- requests
    void requestInternalChannelCount();
    void requestGroupCount();
    void requestIOChannelCounts();
    void requestSampleRate();
    // `tableSlot` kOwnSlot for a slot of the own instance, else an export
    // table slot. The viz listen id (0 when the kind's ids are used up:
    // nothing sent).
    uint32_t listenViz(uint32_t tableSlot, const CString& slotName);
    // Nothing for an id without a record.
    void unlistenViz(uint32_t listenId);
    // `rate`: the requester's display rate in updates per second.
    void requestVizData(double rate);
    void requestExportSlotNames();

    // --- message handlers (base to client)
    virtual CError* onClearClient();
    virtual CError* onStartViz();
    virtual CError* onStopViz();
    virtual CError* onUpdateInternalChannelCount();
    virtual CError* onUpdateGroupCount();
    virtual CError* onUpdateIOChannelCounts();
    virtual CError* onUpdateSampleRate();
    virtual CError* onVizData();
    virtual CError* onExportSlotNames();
    // The editor's command: sends "import-channel-labels" to the base.
    virtual CError* onImportChannelLabels();

    // The display name of channel group `group`: the group-names value of
    // the group converted to text; the decimal group number + 1 while no
    // usable description is known.
    CString getGroupName(int32_t group) const;

    // --- read access
    uint32_t getIntChannelCount() const { return intChannelCount_; }
    uint32_t getGroupCount() const { return groupCount_; }
    uint32_t getInputChannelCount() const { return inputChannelCount_; }
    uint32_t getOutputChannelCount() const { return outputChannelCount_; }
    uint32_t getSideChainChannelCount() const { return sideChainChannelCount_; }
    double getSampleRate() const { return sampleRate_; }
    uint32_t vizListenCount() const { return vizListens_.count(); }
    const CAudioParamInfo* getGroupNamesInfo() const { return groupNamesInfo_; }
    const CAudioParamStorage& getGroupNamesValues() const { return groupNamesValues_; }

    // Written only by the processor: itself when it initialises, null when
    // it is torn down. Not owned.
    CAudioInterfaceVizProcessor* getVizProcessor() const { return vizProcessor_; }
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { vizProcessor_ = processor; }

    static CObject* create() { return new CAudioInterfaceClient(); }
    static void bindClass(CClassInfo& info);

private:
    struct CVizListen {
        uint32_t tableSlot = kOwnSlot;
        CString name;
    };

    // A request that carries only the client id.
    void sendClientRequest(const char* name);
    // Reads one u32 count into `field` and raises `event`; a failed read
    // changes nothing and raises nothing.
    CError* updateCount(uint32_t& field, const char* event);
    // The description and values forgotten.
    void dropGroupNames();

    CParamInterfaceIdCounter vizListenIds_{"viz listen"};
    CTreeMap<uint32_t, CVizListen> vizListens_;
    CAudioInterfaceVizProcessor* vizProcessor_ = nullptr; // not owned
    uint32_t intChannelCount_ = kDefaultChannelCount;
    uint32_t groupCount_ = kDefaultGroupCount;
    uint32_t inputChannelCount_ = kDefaultChannelCount;
    uint32_t outputChannelCount_ = kDefaultChannelCount;
    uint32_t sideChainChannelCount_ = 0;
    double sampleRate_ = kDefaultSampleRate;
    CAudioParamInfo* groupNamesInfo_ = nullptr; // owned; null until received
    CAudioParamStorage groupNamesValues_;
    CGroupNamesParamListener groupNamesListener_{this};
};

} // namespace zel
