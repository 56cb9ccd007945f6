/*
 * Reads the attributes common to process definitions and builds processes from them. createProcess
 * picks the kind through constructProcess, configures the new process, lets registerParamObjects
 * attach names, parameters and filters when it is the outermost one, and then puts it in the
 * caller's slot and initialises it. Names in remappings go through resolvePath, while parameter,
 * storage and filter paths are appended directly to the process path.
 */
#include "Audio/Processes/CAudioProcessDefBase.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamSharedStorage.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Processes/CAudioProcessMB.h"
#include "Audio/Processes/CAudioProcessStack.h"

namespace zel {

CAudioProcessDefBase::CAudioProcessDefBase() = default;

CError* CAudioProcessDefBase::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    multibandFreqParam_ = getAttrString("multiband-freq-param");
    multibandCountParam_ = getAttrString("multiband-count-param");
    stackParam_ = getAttrString("stack-param");
    stacked_ = getAttrBool("is-stacked");
    smoothUpdate_ = getAttrBool("is-smooth-update");
    stackIndexShift_ = getAttrInt("stack-index-shift");
    multiband_ = getAttrBool("is-multiband");
    terminalWhole_ = getAttrBool("is-terminal-whole");
    channelStack_ = getAttrBool("is-channel-stack");
    prototype_ = getAttrBool("is-prototype");
    outOfOrder_ = getAttrBool("is-outoforder");
    bypassStateId_ = getAttrInt("bypass-state-id");
    compInput_ = getAttrBool("is-comp-input");
    // Any text other than "avg" or "max", including an empty or misspelt one, selects the sum.
    const CString& combine = getAttrString("input-combo-mode");
    combineMode_ = combine == "avg" ? ECombineMode::Average
                   : combine == "max" ? ECombineMode::Maximum
                                      : ECombineMode::Sum;
    // createProcess converts the shift to unsigned before adding it, so a negative value would
    // rely on wraparound for its element index.
    if (stackIndexShift_ < 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift "
                           "value '%1' specified.",
                           CString::fromInt(stackIndexShift_));
    return nullptr;
}

// With base "a.b.c", the name "x" gives "a.b.c.x", "^x" gives "a.b.x", "^^x" gives "a.x" and "/x"
// gives "x".
CString CAudioProcessDefBase::resolvePath(const CString& name, const CString& base)
{
    if (name.length() > 0 && name[0] == '/')
        return name.substring(1);
    CString current = base;
    uint32_t i = 0;
    for (; i < name.length() && name[i] == '^'; ++i) {
        // Without a dot left, the next step up yields an empty path, and further carets keep it
        // empty.
        const int32_t dot = current.findLast(CString("."));
        current = dot >= 0 ? current.substring(0, uint32_t(dot)) : CString();
    }
    // Nothing follows the carets, so the result is the ancestor itself; an empty name gives the
    // base unchanged.
    if (i == name.length())
        return current;
    // The name brings its own dot, so "^.x" resolves just like "^x" and no second dot is added.
    if (name[i] == '.')
        return CString::concat(current, name.substring(int32_t(i)));
    current.append(".");
    current.append(name.substring(int32_t(i)));
    return current;
}

void CAudioProcessDefBase::bindParams(const CAudioProcessDefBase& definition, const CString& path,
                                      CAudioParamCollector* collector)
{
    if (collector == nullptr)
        return;
    for (const CParamEntry* entry : definition.params()) {
        const CAudioParamInfo& info = entry->param->getInfo();
        if (!info.global)
            continue;
        const CString fullName = CString::concat(path, entry->path);
        if (collector->isRemapped(fullName))
            continue; // its user reaches the replacement
        CAudioParam* param = collector->getSharedParam(fullName);
        // The definition is changed while the parameter's lock is held, and the same guard is
        // handed to setDefinition. It is released before the next parameter is taken.
        CAudioParamLock guard;
        acquireParamLock(guard, param, nullptr);
        param->setDefinition(info, &guard, {});
        releaseParamLock(guard);
    }
    // Storages are added without the global and remapping checks that parameters go through.
    for (const CStorageEntry* entry : definition.storages())
        collector->addSharedParam(CString::concat(path, entry->path), entry->storage->getStore(),
                                  entry->storage->getDataName());
}

// Multiband is tested first, so a definition that is both multiband and stacked yields a multiband
// process with no flags set, a stacked one with noMultiband alone, and its own kind with both
// flags.
CAudioProcessBase* CAudioProcessDefBase::constructProcess(const CCreateFlags& flags) const
{
    if (multiband_ && !flags.noMultiband)
        return new CAudioProcessMB();
    if (stacked_ && !flags.noStack)
        return new CAudioProcessStack();
    return newProcess();
}

CError* CAudioProcessDefBase::registerParamObjects(CAudioProcessBase& process, const CString& path) const
{
    // Remappings are registered before bindParams runs, because that function skips the names that
    // are remapped.
    for (const CAudioParamRemapDef* remap : remaps())
        for (const CAudioParamRemapRule* pair : remap->getPairs())
            process.registerNameRemap(resolvePath(pair->from, path), resolvePath(pair->to, path));
    CAudioProcessContext* context = process.getContext();
    bindParams(*this, path, context != nullptr ? context->collector : nullptr);
    // The first failing filter ends the loop; createProcess then deletes the process.
    for (const CFilterEntry* entry : filters())
        if (CError* err = process.createParamFilter(entry->filter, CString::concat(path, entry->prefix)))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioProcessDefBase::createProcess(CAudioProcessBase*& slot, const CString& path,
                                            CAudioProcessContext* context, uint32_t groupIndex,
                                            uint32_t elementIndex, CAudioBufferPool* pool,
                                            const CCreateFlags& flags) const
{
    CAudioProcessBase* process = constructProcess(flags);
    CAudioProcessBase::CSetup setup;
    setup.path = &path;
    setup.definition = this;
    setup.context = context;
    // A null context is accepted here: the pool set and collector become null too, and bindParams
    // then returns at once.
    setup.poolSet = context != nullptr ? context->poolSet : nullptr;
    setup.collector = context != nullptr ? context->collector : nullptr;
    setup.pool = pool;
    setup.groupIndex = groupIndex;
    // Element 2 with a shift of 3 is configured as element 5.
    setup.elementIndex = elementIndex + uint32_t(stackIndexShift_);
    setup.stackElement = flags.noStack;
    process->configure(setup);
    process->setInputOptions({combineMode_, compInput_ ? CDSPModDelay::EFill::FirstSample : CDSPModDelay::EFill::Zero});
    // Either flag marks a part of a stacked or multiband process, which must not register the
    // definition's objects again.
    if (!flags.noStack && !flags.noMultiband) {
        if (CError* err = registerParamObjects(*process, path)) {
            delete process;
            return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    // The previous process in the slot stays alive until the new one has been configured and
    // pre-initialised. Deleting an empty slot does nothing.
    process->preInit();
    delete slot;
    slot = process;
    // By now the slot holds the new process, so on failure it is not deleted here and remains the
    // caller's to destroy.
    if (CError* err = process->init())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
