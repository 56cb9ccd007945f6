#pragma once
// What a Linux VST3 host gives a plug-in, in the small: the module loader
// (dlopen, ModuleEntry, GetPluginFactory, ModuleExit), a host context, a
// component handler that records what the plug-in reports, parameter-change
// queues, a memory stream and a process-data builder for planar 32- or 64-bit
// buffers. The host objects live as long as the tool's run and are not
// reference-counted.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <string>
#include <utility>
#include <vector>

namespace zel::vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// UTF-16 <-> ASCII for the records' texts.
std::string toAscii(const char16* text);
void fromAscii(const std::string& text, String128 out);

// Interfaces of objects that the tool owns: no reference counting.
#define ZEL_HOST_UNCOUNTED                                                                                             \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                \
    uint32 PLUGIN_API release() override { return 1; }

class CModule {
public:
    ~CModule();
    // Loads <bundle>/Contents/x86_64-linux/<name>.so and calls ModuleEntry.
    bool load(const std::string& bundle, std::string& error);
    // A new reference to the module's factory, or null.
    IPluginFactory* factory();
    void unload();

private:
    void* handle_ = nullptr;
    bool entered_ = false;
};

class CHostApplication : public IHostApplication {
public:
    tresult PLUGIN_API getName(String128 name) override;
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED
};

class CComponentHandler : public IComponentHandler {
public:
    struct CEdit {
        char kind; // 'b'egin, 'p'erform, 'e'nd
        ParamID id;
        ParamValue value;
    };
    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED

    std::vector<CEdit> edits;
    std::vector<int32> restarts;
};

class CParamQueue : public IParamValueQueue {
public:
    explicit CParamQueue(ParamID id) : id_(id) {}
    virtual ~CParamQueue() = default;
    ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return int32(points_.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED

private:
    ParamID id_;
    std::vector<std::pair<int32, ParamValue>> points_;
};

class CParamChanges : public IParameterChanges {
public:
    ~CParamChanges();
    int32 PLUGIN_API getParameterCount() override { return int32(queues_.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED
    void clear();

private:
    std::vector<CParamQueue*> queues_;
};

// A string attribute list (for the channel context).
class CAttributes : public IAttributeList {
public:
    tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID id, const TChar* text) override;
    tresult PLUGIN_API getString(AttrID id, TChar* text, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED

private:
    std::vector<std::pair<std::string, std::u16string>> strings_;
};

// One stereo-in, stereo-out block of planar samples.
class CBlock {
public:
    CBlock(int32 channels, int32 frames, bool is64Bit);
    ProcessData& data() { return data_; }
    double in(int32 c, int32 i) const;
    void setIn(int32 c, int32 i, double v);
    double out(int32 c, int32 i) const;
    void setFrames(int32 frames) { data_.numSamples = frames; }
    bool is64Bit() const { return is64_; }

private:
    bool is64_;
    std::vector<std::vector<float>> in32_, out32_;
    std::vector<std::vector<double>> in64_, out64_;
    std::vector<void*> inPtrs_, outPtrs_;
    AudioBusBuffers inBus_{}, outBus_{};
    ProcessData data_{};
};

// One plug-in instance as a host holds it: component and controller views
// of the single object.
struct CInstance {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    ~CInstance();
    // Creates the first class of the factory and initialises it.
    bool create(IPluginFactory* factory, FUnknown* host, IComponentHandler* handler, std::string& error);
    void destroy();
    tresult setup(double rate, int32 maxBlock, bool is64Bit, bool offline = false);
};

} // namespace zel::vst3host
