/*
 * Builds one plug-in instance from the product data, ties it to the host side and takes it down
 * again. `init` is a chain in which later steps use what earlier ones stored: the object tree, the
 * identity, the instance's objects, the process context, the host parameters and options, the two
 * processes and then the links of the host-exposed parameters. A failing step ends the chain with
 * an error record, and the destructor copes with whatever was built by then. Host automation
 * enters through `onParamChangeEvent`, which passes the value to the parameter with that host id.
 */
#include "Audio/Wrapper/CAudioWrapper.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioCCTable.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Audio/Wrapper/CAudioExtParamList.h"
#include "Audio/Wrapper/CAudioWrapperListeners.h"
#include "Core/CApplication.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"

#include <algorithm>

namespace zel {

namespace {

bool attrBool(CObject* object, const char* name)
{
    return object->getAttrBool(CString(name));
}

} // namespace

const uint32_t CAudioWrapper::kStateBlockId = blockId("aprs");

CAudioWrapper::CAudioWrapper()
{
    noise_.seedFromProcess();
}

CAudioWrapper::~CAudioWrapper()
{
    // The binding's part is gone by now: nothing of the tree may call back.
    programListener_.reset();
    windowListener_.reset();
    // A linked parameter reports through `setHostParam`, which only the binding implements, so the
    // bridge is taken away while the parameters still exist. After an `init` that failed before
    // the list was found, the count is 0 and the loop does nothing.
    for (uint32_t i = 0; i < getExtParamCount(); ++i)
        getExtParam(i)->linkHost(nullptr, i);
    if (registry_ != nullptr)
        registry_->setRoutingInfoProvider(nullptr);
    if (interfaceBase_ != nullptr)
        interfaceBase_->setDataProvider(nullptr);
    // The main process feeds the output process, so both are disconnected before either is
    // deleted.
    for (CAudioProcessBase* process : {main_, output_})
        if (process != nullptr)
            process->disconnect();
    // The processes go before the tree: their bindings live in its collector.
    delete main_;
    delete output_;
    main_ = nullptr;
    output_ = nullptr;
    input_ = nullptr;
    // Destroys the environment, collectors, registry, interface base and parameter list along with
    // the root. The member pointers to them are not cleared and must not be used after this.
    if (root_ != nullptr)
        CObject::destroy(root_);
    root_ = nullptr;
    editIndex_.clear();
    // Both processes were created with this pool, so it goes only after they are deleted.
    pool_.reset();
}

CError* CAudioWrapper::init()
{
    const uint64_t startNanos = monotonicNanos();
    if (CApplication::get() == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_NoApp No application object created.");
    if (CError* e = CApplication::initRootObject(&root_, CString()))
        return CError::add(e, ZEL_HERE);
    CObject* audio = nullptr;
    if (CError* e = root_->findObjectChecked(audio, CString("shared::audio")))
        return CError::add(e, ZEL_HERE);
    // The shared audio object supplies the tag of the class to create. The child is named
    // "plugin", and the "plugin." paths used by the following steps resolve through that name.
    CObject* made = nullptr;
    if (CError* e = root_->createChild(&made, audio->getAttrString(CString("plugin-tag")), CString("plugin"), false,
                                       nullptr, nullptr))
        return CError::add(e, ZEL_HERE);
    if (CError* e = root_->findObjectChecked(plugin_, CString("plugin")))
        return CError::add(e, ZEL_HERE);
    if (CError* e = readIdentity())
        return CError::add(e, ZEL_HERE);
    if (CError* e = findInstanceObjects())
        return CError::add(e, ZEL_HERE);
    pool_ = std::make_unique<CAudioBufferPool>();
    // Filled after `findInstanceObjects`, because it copies the pointers found there, and before
    // `createProcesses`, which hands its address to both processes.
    context_ = {};
    context_.env = env_;
    context_.collector = collector_;
    context_.vizCollector = vizCollector_;
    context_.pool0 = pool_.get();
    lookupHostParams();
    readOptions();
    if (CError* e = createProcesses())
        return CError::add(e, ZEL_HERE);
    host_.windowSize = collector_->getSharedParam(CString("plugin.modMain.main-window-size"));
    initWindowSize();
    // The first size is worked out before the listener exists, so nothing done by that call can
    // come back through it. The listener is keyed by the address of the window-size parameter, so
    // the lookup above has to come first.
    if (options_.useWindowResizing) {
        updateWindowSize();
        windowListener_ = std::make_unique<CWindowSizeListener>(this);
        CUpdateNotifier::addListener(windowListener_.get(), collector_, intptr_t(host_.windowSize));
    }
    // The registry keeps a plain pointer to this object from here on; the destructor takes it back
    // before the tree goes.
    registry_->setRoutingInfoProvider(this);
    input_ = main_->addConnection(0, 0);
    main_->connectOutput(output_, 0, 0);
    // Linked only once the processes exist and are connected, so changes made during the steps
    // above are not reported to the host.
    linkExtParams();
    {
        // One input, one output and no side-chain hold until the binding sets its own counts. The
        // flag is raised here because counts equal to these would not register as a change later.
        std::lock_guard<CSpinLock> hold(env_->lock());
        inputCount_ = 1;
        outputCount_ = 1;
        sideChainCount_ = 0;
        ioChanged_ = true;
    }
    // With 32 points per parameter, 10 parameters need 320 events and get the minimum of 512,
    // while 40 parameters get 1280. Reserving here is what lets the audio thread queue events
    // without allocating.
    eventRoom_ = std::max(kMinQueuedEvents, int32_t(getExtParamCount()) * kMaxPointsPerParam);
    events_.reserve(eventRoom_);
    int32_t level = 0;
    bool force = false;
    // Both results are dropped; the call is made so that the stored settings are already cached
    // when the audio thread asks for them.
    readOfflineSettings(level, force);
    // Needs the option and the mode parameter read above. No mode has been set yet, so this first
    // call counts as a change: an "auto-oversampling-rtmode" of 3 sets mode 2.
    updateOversamplingMode(false);
    logFormat("CAudioWrapper init time: %.4f s @ %.4f s", double(monotonicNanos() - startNanos) * 1e-9,
              secondsSinceLoad());
    return nullptr;
}

CError* CAudioWrapper::readIdentity()
{
    if (CError* e = root_->findObjectChecked(project_, CString("shared::project")))
        return CError::add(e, ZEL_HERE);
    productName_ = project_->getAttrString(CString("app-name"));
    vendorName_ = project_->getAttrString(CString("app-vendor"));
    if (productName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (vendorName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    const int32_t channels = project_->getAttrInt(CString("plugin-intchannel-count"));
    // Tested while still signed, since a negative count cast to unsigned would turn into a huge
    // one.
    if (channels < 1 || channels > int32_t(kMaxIntChannels))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' "
                           "attribute value.");
    const int32_t groups = project_->getAttrInt(CString("plugin-group-count"));
    if (groups < 1 || groups > int32_t(kMaxGroups))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute "
                           "value.");
    // Stored only when both counts are in range; until then the members keep their default of 1.
    intChannels_ = uint32_t(channels);
    groups_ = uint32_t(groups);
    if (CError* e = acquirePluginCode())
        return CError::add(e, ZEL_HERE);
    if (CError* e = parseVersion())
        return CError::add(e, ZEL_HERE);
    readTail();
    return nullptr;
}

CError* CAudioWrapper::acquirePluginCode()
{
    const CString& text = project_->getAttrString(CString("plugin-code"));
    if (text.length() != 4)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string "
                           "'%1'.",
                           text);
    // Packs the characters with the first in the highest byte, so "ABCD" gives 0x41424344. Only
    // the low 8 bits of a character are kept.
    pluginCode_ = 0;
    for (uint32_t i = 0; i < 4; ++i)
        pluginCode_ = (pluginCode_ << 8) | (text.at(i) & 0xFFu);
    return nullptr;
}

CError* CAudioWrapper::parseVersion()
{
    const CString& text = project_->getAttrString(CString("app-version"));
    CStringArray pieces;
    text.split('.', pieces, true, true);
    int32_t numbers[3] = {0, 0, 0};
    bool valid = pieces.count() == 2 || pieces.count() == 3;
    for (int32_t i = 0; valid && i < pieces.count(); ++i) {
        // The fallback of -1 makes a piece that is not a number fail the same test as a negative
        // one.
        numbers[i] = pieces[i].toInt(-1);
        valid = numbers[i] >= 0;
    }
    if (!valid)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string "
                           "'%1'.",
                           text);
    version_ = {numbers[0], numbers[1], numbers[2]};
    return nullptr;
}

void CAudioWrapper::readTail()
{
    const CString& text = project_->getAttrString(CString("plugin-tail"));
    bool ok = false;
    const double seconds = text.isEmpty() ? 0.0 : text.toDouble(&ok);
    // An empty attribute means no tail, a readable one such as "1.5" is taken as seconds, and text
    // that is not a number gives 0.4 seconds.
    tailSeconds_ = text.isEmpty() ? 0.0 : ok ? seconds : 0.4;
}

CError* CAudioWrapper::findInstanceObjects()
{
    // The first failure is kept and the remaining lookups are skipped, so their pointers stay
    // null. `getExtParamCount` relies on that for a partly built instance.
    CError* e = root_->findObjectChecked(env_, CString("plugin.audio-env"));
    if (e == nullptr)
        e = root_->findObjectChecked(collector_, CString("plugin.param-collector"));
    if (e == nullptr)
        e = root_->findObjectChecked(vizCollector_, CString("plugin.viz-collector"));
    if (e == nullptr)
        e = root_->findObjectChecked(interfaceBase_, CString("plugin.interface-base"));
    if (e == nullptr)
        e = root_->findObjectChecked(extParams_, CString("plugin.ext-param-list"));
    if (e == nullptr)
        e = root_->findObjectChecked(ccTable_, CString("plugin.cctable"));
    if (e == nullptr)
        e = root_->findObjectChecked(registry_, CString("plugin.param-registry"));
    return e != nullptr ? CError::add(e, ZEL_HERE) : nullptr;
}

void CAudioWrapper::lookupHostParams()
{
    auto param = [this](const char* name) { return collector_->getSharedParam(CString(name)); };
    host_.oversamplingMode = param("plugin.modMain.host-oversampling-mode");
    host_.offline = param("plugin.modMain.host-offline");
    host_.latencyChange = param("plugin.modMain.host-latency-change");
    host_.trackName = param("plugin.modMain.host-track-name");
    host_.bypass = param("plugin.modMain.bypass-enable");
}

// Parameters that belong to an option are looked up only when the option is on; otherwise their
// pointers in `host_` stay null, so code that uses them has to test the option or the pointer.
void CAudioWrapper::readOptions()
{
    auto param = [this](const char* name) { return collector_->getSharedParam(CString(name)); };
    options_.rtOversampling = project_->getAttrInt(CString("auto-oversampling-rtmode"));
    options_.vizAlwaysActive = attrBool(project_, "is-viz-always-active");
    options_.symmetricIO = attrBool(project_, "is-symmetric-io");
    options_.useHostTempo = attrBool(project_, "use-host-bpm");
    if (options_.useHostTempo) {
        hostTempo_ = -1.0;
        host_.tempo = param("plugin.modMain.host-bpm");
    }
    options_.useHostRecording = attrBool(project_, "use-host-recording");
    if (options_.useHostRecording) {
        hostRecording_ = false;
        host_.recording = param("plugin.modMain.host-rec");
    }
    options_.useWindowResizing = attrBool(project_, "use-window-resizing");
    options_.useSideChain = attrBool(project_, "use-sidechain");
    if (options_.useSideChain) {
        host_.sideChain = param("plugin.modMain.io-params.sidechain");
        host_.sideChainMute = param("plugin.modMain.io-params.sidechain-mute");
    }
    options_.useRouting = attrBool(project_, "use-routing");
    // Mid-side depends on routing: with "use-routing" off, "use-mid-side" has no effect and
    // `msPairs` stays null.
    options_.useMidSide = options_.useRouting && attrBool(project_, "use-mid-side");
    if (options_.useRouting) {
        host_.inChannelNames = param("plugin.modMain.io-params.in-channel-names");
        host_.groupNames = param("plugin.modMain.io-params.group-names");
        host_.inRouting = param("plugin.modMain.io-params.in-routing");
        host_.grouping = param("plugin.modMain.io-params.grouping");
        host_.outRouting = param("plugin.modMain.io-params.out-routing");
        if (options_.useMidSide)
            host_.msPairs = param("plugin.modMain.io-params.ms-pairs");
    }
    options_.useDenorm = attrBool(project_, "use-denorm");
}

CError* CAudioWrapper::createProcesses()
{
    const CAudioProcessDefBase* mainDef = nullptr;
    const CAudioProcessDefBase* outputDef = nullptr;
    // Both shared definitions are found before either process is created, so a missing one leaves
    // no process behind.
    CError* e = root_->findObjectChecked(mainDef, CString("shared::audio.modMain"));
    if (e == nullptr)
        e = root_->findObjectChecked(outputDef, CString("shared::audio.modOutput"));
    if (e != nullptr)
        return CError::add(e, ZEL_HERE);
    mainPath_ = CString("plugin.modMain");
    outputPath_ = CString("plugin.modOutput");
    if (CError* err = mainDef->createProcess(main_, mainPath_, &context_, 0, 0, pool_.get(), {}))
        return CError::add(err, ZEL_HERE);
    if (CError* err = outputDef->createProcess(output_, outputPath_, &context_, 0, 0, pool_.get(), {}))
        return CError::add(err, ZEL_HERE);
    // A typed view of the same object as `output_`, not a second owner. If the type is wrong,
    // `output_` remains set and the destructor deletes it.
    outputModule_ = dynamic_cast<CModOutput*>(output_);
    if (outputModule_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                           "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    return nullptr;
}

void CAudioWrapper::linkExtParams()
{
    for (int32_t i = 0; i < extParams_->count(); ++i) {
        CAudioExtParam* param = extParams_->at(i);
        // The host id is the list position, the same number `getExtParam` takes, so the order of
        // the list must not change after linking.
        param->linkHost(this, uint32_t(i));
        // The group fills the low 8 bits and the element the bits above: element 3 of group 2
        // gives 0x302. This stays unique because groups are far fewer than 256. If two entries
        // show the same element, the later one's id replaces the earlier.
        const uint32_t key = (uint32_t(param->getElement()) << 8) | uint32_t(param->getGroup());
        editIndex_[param->getParam()][key] = uint32_t(i);
    }
}

uint32_t CAudioWrapper::getExtParamCount() const
{
    return extParams_ != nullptr ? uint32_t(extParams_->count()) : 0;
}

CAudioExtParam* CAudioWrapper::getExtParam(uint32_t index) const
{
    return index < getExtParamCount() ? extParams_->at(int32_t(index)) : nullptr;
}

bool CAudioWrapper::requestWindowResize(int32_t, int32_t)
{
    return false;
}

void CAudioWrapper::onReservedEvent(const CEvent&) {}

void CAudioWrapper::onParamChangeEvent(const CEvent& event)
{
    // An id beyond the list gives null and the event is dropped. The value is passed on as it
    // came, because `setNormalizedValue` clamps it to 0..1.
    if (CAudioExtParam* param = getExtParam(event.index))
        param->setNormalizedValue(event.value);
}

} // namespace zel
