/*
 * Runs one copy of its own process definition per frequency band and builds the crossover parts
 * that feed them. init() binds the frequency and count parameters and finds the part definitions;
 * update() decides the number of bands and rebuilds all parts when that number or the set of ports
 * changes. The parts are linked by port forwards and direct connections, both made in wirePort().
 * process() then runs them in the order of runList_, which holds sources before their consumers.
 */
#include "Audio/Processes/CAudioProcessMB.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessNamedParam.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

namespace zel {

namespace {

// Returns null for a port outside the list instead of reading past it.
CAudioProcessBase* partAt(const CArray<CAudioProcessBase*, 8>& parts, int32_t port)
{
    return port >= 0 && port < parts.count() ? parts[port] : nullptr;
}

// The first components of the elements of `values` at a group (the fallback
// defaults when the group holds none), at most `capacity`.
int32_t readElements(const CAudioParamStorage* values, uint32_t group, double* out, int32_t capacity)
{
    if (values == nullptr || !values->isLayoutValid())
        return 0;
    const CAudioParamLayout& layout = values->layout();
    // A single-group layout keeps its values at group 0, whichever group this process belongs to.
    const int32_t g = layout.singleGroup ? 0 : int32_t(group);
    const int32_t held = values->elementCount(g);
    const int32_t n = held > 0 ? held : values->defaultVectorCount();
    int32_t count = 0;
    for (int32_t e = 0; e < n && count < capacity; ++e)
        out[count++] = values->value(g, e, 0);
    return count;
}

} // namespace

CAudioProcessMB::CAudioProcessMB()
{
    setHasOwnConnections(false);
}

CAudioProcessMB::~CAudioProcessMB()
{
    // Calls the base version directly, because destroyBands() disconnects the parts itself.
    CAudioProcessBase::disconnect();
    destroyBands();
}

CError* CAudioProcessMB::init()
{
    const CString& path = getPath() != nullptr ? *getPath() : CString::empty();
    // The definition must exist: it is used at once, without a null test.
    auto* definition = const_cast<CAudioProcessDefBase*>(getDefinition());
    if (definition->getMultibandFreqParam().isEmpty())
        return CError::add(nullptr, ZEL_HERE, path,
                           "@zelstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute "
                           "defined.");
    if (definition->getMultibandCountParam().isEmpty())
        return CError::add(nullptr, ZEL_HERE, path,
                           "@zelstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute "
                           "defined.");
    // Binds all elements, since the elements are the crossover frequencies; the count below needs
    // only this process's own.
    bindNamedParam(*this, CAudioProcessDefBase::resolvePath(definition->getMultibandFreqParam(), path),
                   {&freqValues_, &freqChanged_}, EParamReach::Own, EParamReach::All);
    bindNamedParam(*this, CAudioProcessDefBase::resolvePath(definition->getMultibandCountParam(), path),
                   {&countValues_, &countChanged_}, EParamReach::Own, EParamReach::Own);
    runList_.clear();
    CAudioProcessDefBase* found = nullptr;
    // The pre and high-pass parts are optional, so a failed search is released and leaves null.
    // The low-pass below is required.
    CError::release(definition->findObjectByAttr(found, CString("multiband-pre"), false));
    preDef_ = found;
    CAudioProcessDefBase* lowPass = nullptr;
    if (CError* err = definition->findObjectByAttr(lowPass, CString("multiband-lp"), true))
        return CError::add(err, ZEL_HERE, path);
    lowPassDef_ = lowPass;
    // Reset so that a failed high-pass search cannot leave the pre definition in highPassDef_.
    found = nullptr;
    CError::release(definition->findObjectByAttr(found, CString("multiband-hp"), false));
    highPassDef_ = found;
    lowPassName_ = CString::concat(path, ".lp");
    highPassName_ = CString::concat(path, ".hp");
    preName_ = CString::concat(path, ".pre");
    bandName_ = CString::concat(path, ".mod");
    CStringArray pieces;
    definition->getAttrString("multiband-pt-ports").split(',', pieces, true, true);
    for (int32_t i = 0; i < pieces.count(); ++i) {
        bool ok = false;
        const int32_t port = pieces[i].toInt(-1, &ok);
        if (ok && port >= 0)
            passThrough_.add(port);
    }
    return nullptr;
}

void CAudioProcessMB::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* part : runList_)
        part->reset();
}

void CAudioProcessMB::disconnect()
{
    for (CAudioProcessBase* part : runList_)
        part->disconnect();
    CAudioProcessBase::disconnect();
}

void CAudioProcessMB::process()
{
    // May call update() and so replace the parts and runList_; the loop below must therefore start
    // only afterwards.
    gatherInputs();
    // The parts already hold references to the forwarded blocks, so this process can give up its
    // own before they run.
    releaseBuffers();
    for (CAudioProcessBase* part : runList_)
        part->process();
}

// One band, plus one for each usable frequency up to the requested number. With 4 requested,
// frequencies 200, 2000 and 30000 at 48000 Hz give 3 bands, as 30000 is not below 24000.
int32_t CAudioProcessMB::countBands(int32_t requested, const double* frequencies, int32_t count, double sampleRate)
{
    int32_t bands = 1;
    double previous = 0.0;
    for (int32_t i = 0; i < count && bands < requested; ++i) {
        const double f = frequencies[i];
        // The negated comparison also stops at a value that is not a number. Equal neighbours are
        // accepted, a falling one ends the list.
        if (!(f < sampleRate * 0.5) || f < previous)
            break;
        previous = f;
        ++bands;
    }
    return bands;
}

int32_t CAudioProcessMB::requestedBands() const
{
    if (countValues_ == nullptr || !countValues_->isLayoutValid())
        return 1;
    const int32_t group = countValues_->layout().singleGroup ? 0 : int32_t(getGroupIndex());
    return nearestInt(countValues_->value(group, 0, 0));
}

void CAudioProcessMB::update()
{
    if (!isFormatChanged() && freqChanged_ == 0 && countChanged_ == 0)
        return;
    double frequencies[kMaxBands];
    const int32_t count = readElements(freqValues_, getGroupIndex(), frequencies, kMaxBands);
    const int32_t bands = countBands(requestedBands(), frequencies, count, getInputSampleRate());
    CArray<uint8_t, 64> map;
    // The map is indexed by port id and holds 1 where a port exists: ids 0 and 2 give 1, 0, 1.
    for (int32_t p = 0; p < getPortCount(); ++p) {
        const int32_t id = portAt(p)->id;
        while (map.count() <= id)
            map.add(0);
        map[id] = 1;
    }
    bool samePorts = map.count() == portMap_.count();
    for (int32_t i = 0; samePorts && i < map.count(); ++i)
        samePorts = map[i] == portMap_[i];
    if (samePorts && bands == bands_.count())
        return; // the crossovers re-read their own frequencies
    // buildBands() sizes and wires the bands from this map, so it is stored first.
    portMap_ = map;
    destroyBands();
    buildBands(bands);
    rebuildRunList();
}

// --- bands

CAudioProcessBase* CAudioProcessMB::createPart(const CAudioProcessDefBase* definition, const CString& name,
                                               int32_t band)
{
    // An optional part without a definition simply stays null; forward() and feed() accept that.
    if (definition == nullptr)
        return nullptr;
    CAudioProcessBase* part = nullptr;
    // A band is made from the same definition as this object, so noMultiband keeps it from being
    // split into bands again.
    if (CError* err = definition->createProcess(part, name, getContext(), getGroupIndex(), uint32_t(band), getPool(),
                                                {.noStack = true, .noMultiband = true})) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, name));
        delete part;
        return nullptr;
    }
    return part;
}

void CAudioProcessMB::buildBands(int32_t count)
{
    for (int32_t b = 0; b < count; ++b) {
        auto* band = new CBand();
        bands_.add(band);
        band->process = createPart(getDefinition(), bandName_, b);
        // The lists get a null for every port id before the process is checked, so wirePort() can
        // index the previous band's lists even when that band has no process.
        for (int32_t p = 0; p < portMap_.count(); ++p) {
            band->lowPass.add(nullptr);
            band->highPass.add(nullptr);
            band->pre.add(nullptr);
        }
        if (band->process == nullptr)
            continue; // nothing to feed: the band stays silent
        for (int32_t p = 0; p < portMap_.count(); ++p)
            if (portMap_[p] != 0)
                wirePort(b, p, b == count - 1);
        addOutputChild(band->process);
    }
}

// With a high-pass, bands form a chain. For three bands, the port feeds low-pass and high-pass 0,
// high-pass 0 feeds both filters of band 1, and high-pass 1 feeds the last band directly. Without
// one, every band has its own low-pass fed from the port.
void CAudioProcessMB::wirePort(int32_t b, int32_t port, bool last)
{
    CBand& band = *bands_[b];
    // A pass-through port reaches every band unfiltered, and a lone band has nothing to split.
    if (isPassThrough(port) || (last && b == 0)) {
        forward(port, band.process, port);
        return;
    }
    if (highPassDef_ != nullptr && last) {
        feed(bands_[b - 1]->highPass[port], band.process, port);
        return;
    }
    CAudioProcessBase* lowPass = band.lowPass[port] = createPart(lowPassDef_, lowPassName_, b);
    if (highPassDef_ != nullptr) {
        CAudioProcessBase* highPass = band.highPass[port] = createPart(highPassDef_, highPassName_, b);
        if (b == 0) {
            forward(port, lowPass, 0);
            forward(port, highPass, 0);
        } else {
            feed(bands_[b - 1]->highPass[port], lowPass, 0);
            feed(bands_[b - 1]->highPass[port], highPass, 0);
        }
    } else {
        forward(port, lowPass, 0);
    }
    if (preDef_ != nullptr && highPassDef_ != nullptr) {
        CAudioProcessBase* pre = band.pre[port] = createPart(preDef_, preName_, b);
        feed(lowPass, pre, 0);
        feed(pre, band.process, port);
    } else {
        feed(lowPass, band.process, port);
    }
}

bool CAudioProcessMB::isPassThrough(int32_t port) const
{
    return passThrough_.indexOf(port) >= 0;
}

void CAudioProcessMB::forward(int32_t port, CAudioProcessBase* target, int32_t targetPort)
{
    if (target == nullptr)
        return;
    addPortForward(port, target, targetPort);
    // Remembered so that destroyBands() can remove exactly the same forward later.
    forwards_.add({port, target, targetPort});
}

void CAudioProcessMB::feed(CAudioProcessBase* from, CAudioProcessBase* to, int32_t port)
{
    if (from != nullptr && to != nullptr)
        from->connectOutput(to, port, 0);
}

void CAudioProcessMB::destroyBands()
{
    // Forwards go first, then all parts are disconnected, and only then is anything deleted,
    // because parts of neighbouring bands are connected to each other.
    for (const CForward& f : forwards_)
        removePortForward(f.port, f.target, f.targetPort);
    forwards_.clear();
    for (CBand* band : bands_) {
        if (band->process != nullptr) {
            removeOutputChild(band->process);
            band->process->disconnect();
        }
        for (auto* list : {&band->lowPass, &band->highPass, &band->pre})
            for (CAudioProcessBase* part : *list)
                if (part != nullptr)
                    part->disconnect();
    }
    for (int32_t b = bands_.count() - 1; b >= 0; --b) {
        CBand* band = bands_[b];
        delete band->process;
        for (auto* list : {&band->highPass, &band->lowPass, &band->pre})
            for (CAudioProcessBase* part : *list)
                delete part;
        delete band;
    }
    bands_.clear();
    // The run list holds plain pointers to the parts just deleted.
    runList_.clear();
}

void CAudioProcessMB::rebuildRunList()
{
    runList_.clear();
    for (CBand* band : bands_) {
        // Filters come before the band's process, and the low-pass before the pre part it feeds.
        // Going band by band also puts a high-pass ahead of the next band that reads it.
        for (auto* list : {&band->lowPass, &band->pre, &band->highPass})
            for (CAudioProcessBase* part : *list)
                if (part != nullptr)
                    runList_.add(part);
        if (band->process != nullptr)
            runList_.add(band->process);
    }
}

// Only the port is range-checked; the band must be a valid index.
CAudioProcessBase* CAudioProcessMB::lowPassAt(int32_t band, int32_t port) const
{
    return partAt(bands_[band]->lowPass, port);
}

CAudioProcessBase* CAudioProcessMB::highPassAt(int32_t band, int32_t port) const
{
    return partAt(bands_[band]->highPass, port);
}

} // namespace zel
