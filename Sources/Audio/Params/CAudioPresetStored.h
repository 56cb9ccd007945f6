#pragma once
// Bank lists read where their stored bytes lie (the content of an "alst"
// record, CAudioPresetBankList's form). The bytes are checked whole, as
// CAudioPresetBankList::read takes them, all banks or none; but a preset
// keeps its values as stored until they are used (CAudioPresetValues), and a
// bank whose bytes equal those of a bank read earlier is that bank, shared,
// so that reading a changed list costs what changed, not the list's length.
//
// Any thread; the banks read share the content's bytes read-only.

#include "Core/CBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CAudioPresetBankList;
class CError;

class CAudioPresetStored {
public:
    // Where one bank's bytes lie in a list's content.
    struct CSpan {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    using CSpans = std::vector<CSpan>;

    // A list read earlier: its content, its banks, and where each lay in the
    // content (null: found again by a scan). Empty: nothing to share.
    struct CEarlier {
        const CBuffer* content = nullptr;
        const CSpans* spans = nullptr;
        const CAudioPresetBankList* banks = nullptr;
    };

    // Checks `size` bytes at `data` as CAudioPresetBankList::read takes
    // them: false where it refuses them; else `spans` holds each bank's
    // bytes, in list order.
    static bool scanList(const uint8_t* data, uint32_t size, CSpans& spans);

    // Replaces `banks` with the list `content` holds, all or none, as
    // CAudioPresetBankList::read does (with its error where the content is
    // damaged, the banks unchanged). A bank of `earlier` whose bytes are
    // those of a bank of `content` is taken shared, stamp and all
    // (CAudioPresetBankList::appendShared); the others are read with their
    // presets' values as stored. `spans` receives where the banks lie
    // (empty when unknown).
    static CError* readList(const std::shared_ptr<const CBuffer>& content, const CEarlier& earlier,
                            CAudioPresetBankList& banks, CSpans& spans);
};

} // namespace zel
