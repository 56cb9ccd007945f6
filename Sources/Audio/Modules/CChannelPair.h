#pragma once
// Audio thread: called from a module's `process`; reads the terminal's run
// list, allocates nothing.
//
// A terminal runs one module per channel, one after the other. A module whose
// kernel can run two channels at once (one in each SSE2 lane, the bits of
// running each alone) claims the module of another channel of its group that
// runs later in the same block, runs both blocks and sets the partner's
// outputs; the partner's own `process` then only takes its flag down.
//
//   void CMyModule::process()
//   {
//       if (pairing_.takeRunByPartner())
//           return;                       // an earlier channel ran this block
//       CMyModule* other = CChannelPairing::laterPartner(*this, &CMyModule::pairing_);
//       if (other != nullptr && canPair(*other)) {
//           CChannelPairing::markRunByPartner(*this, *other, &CMyModule::pairing_);
//           ... both blocks ...
//       }
//   }
//
// No pairing while the terminal crossfades (the run list then holds old
// copies too) or outside a terminal (modules run by hand).

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

#include <cstdint>

namespace zel {

class CChannelPairing {
public:
    // True when an earlier module of the group has run this block; the mark
    // is taken down.
    bool takeRunByPartner()
    {
        const bool ran = runByPartner_ != 0;
        runByPartner_ = 0;
        return ran;
    }

    // The first module after `self` in its terminal's run list that serves
    // another channel of the same group, has an input and is not claimed yet;
    // null when there is none. `member` is the modules' pairing record.
    template<typename TModule> static TModule* laterPartner(const TModule& self, CChannelPairing TModule::*member)
    {
        const CAudioProcessTerminalBase* t = self.terminal;
        if (t == nullptr || self.channel < 0 || t->getCrossfadingCount() != 0)
            return nullptr;
        const int32_t n = t->getRunCount();
        int32_t i = 0;
        while (i < n && t->runAt(i) != &self)
            ++i;
        for (++i; i < n; ++i) {
            auto* m = dynamic_cast<TModule*>(t->runAt(i));
            if (m != nullptr && m->group == self.group && m->channel >= 0 && m->channel != self.channel &&
                m->inputCount > 0 && (m->*member).runByPartner_ == 0)
                return m;
        }
        return nullptr;
    }

    // `partner` will find its block run; its block length is this block's.
    template<typename TModule>
    static void markRunByPartner(const TModule& self, TModule& partner, CChannelPairing TModule::*member)
    {
        (partner.*member).runByPartner_ = 1;
        partner.blockLength = self.blockLength;
    }

private:
    uint8_t runByPartner_ = 0;
};

} // namespace zel
