#pragma once
// Audio thread (module and terminal, as every terminal process).
//
// "audio:modBypass": per channel, passes the main input (input port 0), the
// dry input (the matching channel of input port 1) or anti-denormal noise.
// "enable" (id 0) on routes the dry input, and gives noise when port 1 has
// no matching channel; "group-solo" (id 1, one element per group) on for
// some group silences, with noise, every channel of the groups that are not
// soloed. A switch is on at 0.5 or more, and a value that is not a number
// counts as on.

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace zel {

class CModBypassModule : public CAudioModule {
public:
    enum EParamId : int32_t {
        kEnable = 0,
        kGroupSolo = 1,
    };

    void init() override;
    void updateParams() override;
    void process() override;
    void registerParams() override;

    bool passesMain() const { return passMain_ != 0; }
    bool isSilent() const { return silence_ != 0; }

private:
    bool readEnable();
    bool isSilencedBySolo() const;

protected: // open to tests of the module

    CModuleParamSlot enable_;
    CModuleParamSlot groupSolo_;
    uint8_t passMain_ = 1;
    uint8_t silence_ = 0;
    CDenormNoise noise_;
    CAudioProcessChannel* const* dry_ = nullptr; // port 1's matching channel, or null
};

class CModBypass : public CAudioProcessTerminal<CModBypassModule> {};

// "audio:modBypass" in the product data: makes a `CModBypass`.
class CModBypassDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modBypass", &CModBypassDef::create, &CObject::bindClass}
    static CObject* create() { return new CModBypassDef(); }
    CAudioProcessBase* newProcess() const override { return new CModBypass(); }
};

} // namespace zel
