/*
 * Loads a plug-in module, makes an instance of its first class and supplies the host side it talks
 * to. The host objects mostly record or hold data: edits and restart flags pile up for the caller
 * to inspect, while parameter points, strings and samples are stored for the plug-in to read. A
 * run loads the module, creates the instance from its factory, sets up processing and passes
 * blocks. Teardown goes the other way: the instance must be destroyed before the module is
 * unloaded, because its code lives there.
 */
#include "Vst3Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace zel::vst3host {

namespace {

using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();
using FactoryFn = IPluginFactory* (*)();

// Shared by the host objects' queryInterface: each admits to FUnknown and to one interface of its
// own. No reference is added, as these objects are not counted, and a refusal also clears the
// caller's pointer.
template <typename Interface>
tresult answer(Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

std::string toAscii(const char16* text)
{
    std::string out;
    // Works by UTF-16 unit, so a character outside the basic plane, stored as two surrogates,
    // gives two question marks. Null text gives an empty string.
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

void fromAscii(const std::string& text, String128 out)
{
    // String128 holds 128 units; the last is kept for the terminator, so longer text is cut at
    // 127.
    size_t n = std::min<size_t>(text.size(), 127);
    for (size_t i = 0; i < n; ++i)
        out[i] = char16(uint8(text[i]));
    // Units beyond the terminator keep whatever they held.
    out[n] = 0;
}

// ---------------------------------------------------------------- module

CModule::~CModule()
{
    unload();
}

bool CModule::load(const std::string& bundlePath, std::string& error)
{
    std::string bundle = bundlePath;
    // Trailing slashes go first, or the name taken after the last slash would be empty:
    // "/p/Foo.vst3/" leads to "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
    const std::string module = bundle + "/Contents/x86_64-linux/" + name + ".so";
    handle_ = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error = "cannot load " + module + ": " + ::dlerror();
        return false;
    }
    auto entry = reinterpret_cast<EntryFn>(::dlsym(handle_, "ModuleEntry"));
    // On this failure handle_ stays set while entered_ stays false, so unload() closes the library
    // without calling ModuleExit.
    if (entry == nullptr || !entry(handle_)) {
        error = module + " has no working ModuleEntry";
        return false;
    }
    entered_ = true;
    return true;
}

IPluginFactory* CModule::factory()
{
    auto get = reinterpret_cast<FactoryFn>(handle_ != nullptr ? ::dlsym(handle_, "GetPluginFactory") : nullptr);
    return get != nullptr ? get() : nullptr;
}

// Does nothing when no library is held, so the destructor may follow an explicit call. ModuleExit
// has to run before dlclose, which can unmap its code.
void CModule::unload()
{
    if (handle_ == nullptr)
        return;
    if (entered_)
        if (auto exit = reinterpret_cast<ExitFn>(::dlsym(handle_, "ModuleExit")))
            exit();
    ::dlclose(handle_);
    handle_ = nullptr;
    entered_ = false;
}

// ---------------------------------------------------------------- host objects

tresult PLUGIN_API CHostApplication::getName(String128 name)
{
    fromAscii("zel-vst3-check", name);
    return kResultOk;
}

// Hands out no host-made objects: a plug-in asking for a message, say, gets null and kResultFalse.
tresult PLUGIN_API CHostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API CHostApplication::queryInterface(const TUID iid, void** obj)
{
    return answer<IHostApplication>(this, iid, obj);
}

// The three edit calls append to one list, which keeps their order across parameters; only
// performEdit carries a value, the others store 0.0.
tresult PLUGIN_API CComponentHandler::beginEdit(ParamID id)
{
    edits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API CComponentHandler::performEdit(ParamID id, ParamValue value)
{
    edits.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API CComponentHandler::endEdit(ParamID id)
{
    edits.push_back({'e', id, 0.0});
    return kResultOk;
}

// The flags are only recorded; acting on them is left to the caller.
tresult PLUGIN_API CComponentHandler::restartComponent(int32 flags)
{
    restarts.push_back(flags);
    return kResultOk;
}

tresult PLUGIN_API CComponentHandler::queryInterface(const TUID iid, void** obj)
{
    return answer<IComponentHandler>(this, iid, obj);
}

tresult PLUGIN_API CParamQueue::getPoint(int32 index, int32& offset, ParamValue& value)
{
    // An index out of range leaves offset and value untouched.
    if (index < 0 || index >= int32(points_.size()))
        return kResultFalse;
    offset = points_[size_t(index)].first;
    value = points_[size_t(index)].second;
    return kResultOk;
}

tresult PLUGIN_API CParamQueue::addPoint(int32 offset, ParamValue value, int32& index)
{
    // Points keep the order of the calls and are not sorted by offset, so the caller adds them in
    // ascending time.
    points_.emplace_back(offset, value);
    index = int32(points_.size()) - 1;
    return kResultOk;
}

tresult PLUGIN_API CParamQueue::queryInterface(const TUID iid, void** obj)
{
    return answer<IParamValueQueue>(this, iid, obj);
}

CParamChanges::~CParamChanges()
{
    clear();
}

// Queue pointers handed out earlier are dangling after this.
void CParamChanges::clear()
{
    for (CParamQueue* q : queues_)
        delete q;
    queues_.clear();
}

IParamValueQueue* PLUGIN_API CParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < int32(queues_.size()) ? queues_[size_t(index)] : nullptr;
}

// Keeps one queue per parameter: a second request for an id returns the first queue and its index.
// Each queue is allocated on its own, so its address holds while the list grows.
IParamValueQueue* PLUGIN_API CParamChanges::addParameterData(const ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->getParameterId() == id) {
            index = int32(i);
            return queues_[i];
        }
    queues_.push_back(new CParamQueue(id));
    index = int32(queues_.size()) - 1;
    return queues_.back();
}

tresult PLUGIN_API CParamChanges::queryInterface(const TUID iid, void** obj)
{
    return answer<IParameterChanges>(this, iid, obj);
}

tresult PLUGIN_API CAttributes::setString(AttrID id, const TChar* text)
{
    std::u16string value;
    for (; text != nullptr && *text != 0; ++text)
        value.push_back(char16_t(*text));
    // A repeated id is appended, not replaced; getString searches from the back, so the newest
    // value wins.
    strings_.emplace_back(id, value);
    return kResultOk;
}

tresult PLUGIN_API CAttributes::getString(AttrID id, TChar* text, uint32 sizeInBytes)
{
    for (auto it = strings_.rbegin(); it != strings_.rend(); ++it)
        if (it->first == id) {
            // The size comes in bytes: 256 bytes are 128 units, room for 127 and the terminator.
            // Longer text is cut and still reported as a success.
            const size_t units = sizeInBytes / sizeof(TChar);
            if (units == 0)
                return kResultFalse;
            const size_t n = std::min(units - 1, it->second.size());
            for (size_t i = 0; i < n; ++i)
                text[i] = TChar(it->second[i]);
            text[n] = 0;
            return kResultTrue;
        }
    return kResultFalse;
}

tresult PLUGIN_API CAttributes::queryInterface(const TUID iid, void** obj)
{
    return answer<IAttributeList>(this, iid, obj);
}

// ---------------------------------------------------------------- blocks

CBlock::CBlock(int32 channels, int32 frames, bool is64Bit) : is64_(is64Bit)
{
    for (int32 c = 0; c < channels; ++c) {
        if (is64Bit) {
            in64_.emplace_back(size_t(frames), 0.0);
            out64_.emplace_back(size_t(frames), 0.0);
        } else {
            in32_.emplace_back(size_t(frames), 0.0f);
            out32_.emplace_back(size_t(frames), 0.0f);
        }
    }
    // Only the buffers of the chosen sample size exist, so the untyped pointers are taken from
    // that set.
    for (int32 c = 0; c < channels; ++c) {
        inPtrs_.push_back(is64Bit ? static_cast<void*>(in64_[size_t(c)].data()) : in32_[size_t(c)].data());
        outPtrs_.push_back(is64Bit ? static_cast<void*>(out64_[size_t(c)].data()) : out32_[size_t(c)].data());
    }
    inBus_.numChannels = outBus_.numChannels = channels;
    // The pointer arrays must be complete here, since growing them could move their storage. The
    // 32- and 64-bit channel pointers share a union, so one assignment serves both, and
    // symbolicSampleSize tells the plug-in which applies.
    inBus_.channelBuffers32 = reinterpret_cast<Sample32**>(inPtrs_.data());
    outBus_.channelBuffers32 = reinterpret_cast<Sample32**>(outPtrs_.data());
    data_.processMode = kRealtime;
    data_.symbolicSampleSize = is64Bit ? kSample64 : kSample32;
    data_.numSamples = frames;
    data_.numInputs = 1;
    data_.numOutputs = 1;
    data_.inputs = &inBus_;
    data_.outputs = &outBus_;
}

double CBlock::in(int32 c, int32 i) const
{
    return is64_ ? in64_[size_t(c)][size_t(i)] : double(in32_[size_t(c)][size_t(i)]);
}

// In 32-bit mode the value is rounded to float, so in() may return slightly less or more than was
// set. Neither index is checked.
void CBlock::setIn(int32 c, int32 i, double v)
{
    if (is64_)
        in64_[size_t(c)][size_t(i)] = v;
    else
        in32_[size_t(c)][size_t(i)] = float(v);
}

double CBlock::out(int32 c, int32 i) const
{
    return is64_ ? out64_[size_t(c)][size_t(i)] : double(out32_[size_t(c)][size_t(i)]);
}

// ---------------------------------------------------------------- instances

CInstance::~CInstance()
{
    destroy();
}

// Once createInstance has succeeded, a later failure leaves the pointers set, and destroy() or the
// destructor releases them.
bool CInstance::create(IPluginFactory* factory, FUnknown* host, IComponentHandler* handler, std::string& error)
{
    PClassInfo info;
    if (factory == nullptr || factory->getClassInfo(0, &info) != kResultOk) {
        error = "the factory has no class";
        return false;
    }
    void* obj = nullptr;
    if (factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk || obj == nullptr) {
        error = "createInstance failed";
        return false;
    }
    component = static_cast<IComponent*>(obj);
    if (component->initialize(host) != kResultOk) {
        error = "initialize failed";
        return false;
    }
    // Each successful query adds a reference that destroy() gives back. The unit interface is
    // optional and may stay null.
    component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
    component->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units));
    if (processor == nullptr || controller == nullptr) {
        error = "the component is not also processor and controller";
        return false;
    }
    if (handler != nullptr)
        controller->setComponentHandler(handler);
    return true;
}

// Withdraws the handler and terminates while every interface is still held, then releases the
// queried interfaces and the component last. Clearing the pointers makes a second call harmless.
void CInstance::destroy()
{
    if (component == nullptr)
        return;
    if (controller != nullptr)
        controller->setComponentHandler(nullptr);
    component->terminate();
    for (FUnknown* view : {static_cast<FUnknown*>(units), static_cast<FUnknown*>(controller),
                           static_cast<FUnknown*>(processor)})
        if (view != nullptr)
            view->release();
    component->release();
    component = nullptr;
    processor = nullptr;
    controller = nullptr;
    units = nullptr;
}

// Needs a successful create(), as processor is used unchecked. is64Bit must match that of the
// blocks processed later, and maxBlock must cover their frames.
tresult CInstance::setup(double rate, int32 maxBlock, bool is64Bit, bool offline)
{
    ProcessSetup setup{offline ? kOffline : kRealtime, is64Bit ? kSample64 : kSample32, maxBlock, rate};
    return processor->setupProcessing(setup);
}

} // namespace zel::vst3host
