/*
 * Each parameter update boils the two switches down to passMain_ and silence_, and process acts on
 * nothing else but these and dry_. It tests passMain_ first, then silence_, so dry_ is only used
 * when both are 0, and updateParams leaves that state only with a matching dry channel.
 */
#include "Audio/Modules/CModBypass.h"

#include "Audio/Params/CAudioParamStorage.h"

namespace zel {

namespace {
constexpr int32_t kDryPort = 1;
}

void CModBypassModule::registerParams()
{
    bindModuleParam(kEnable, enable_);
    bindModuleParam(kGroupSolo, groupSolo_);
}

void CModBypassModule::init()
{
    noise_.seedFromProcess();
}

// Whether the dry input is asked for; passMain_ follows.
bool CModBypassModule::readEnable()
{
    if (!holdsValues(enable_)) {
        passMain_ = 1;
        return false;
    }
    passMain_ = isOn(paramValue(enable_, 0.0)) ? 0 : 1;
    return passMain_ == 0;
}

// Some group's first element is on, and not the module's own group's.
bool CModBypassModule::isSilencedBySolo() const
{
    const CAudioParamStorage* s = groupSolo_.values;
    if (s == nullptr || !s->isLayoutValid())
        return false;
    bool anySolo = false;
    bool ownSolo = false;
    for (int32_t g = 0; g < s->groupCount(); ++g) {
        // The element count is tested first, since an empty group has no element 0 to read. With
        // groups 0 and 2 on, group 1 is silenced and group 2 is not.
        if (s->elementCount(g) < 1 || !isOn(s->groupValues(g)[0]))
            continue;
        anySolo = true;
        ownSolo = ownSolo || uint32_t(g) == group;
    }
    return anySolo && !ownSolo;
}

void CModBypassModule::updateParams()
{
    if (reconfigure != 0 && terminal != nullptr)
        terminal->findParamSlots(&dry_, inputs, 1, kDryPort);
    silence_ = 0;
    if (readEnable() && dry_ == nullptr) {
        silence_ = 1;
        return;
    }
    silence_ = isSilencedBySolo() ? 1 : 0;
    // Cleared because process would otherwise still pass the main input.
    if (silence_ != 0)
        passMain_ = 0;
}

void CModBypassModule::process()
{
    if (passMain_ != 0) {
        passInput(0, 0);
    } else if (silence_ != 0) {
        double* out = newOutputBlock();
        fillDenormNoise(noise_, out, blockLength);
        outputs[0].block = out;
    } else {
        passChannel(0, dry_);
    }
}

} // namespace zel
