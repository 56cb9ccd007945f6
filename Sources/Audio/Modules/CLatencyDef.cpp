/*
 * Reads the latency table from text and searches it in written order; text that gives no number
 * becomes -1, which fails the range tests.
 */
#include "Audio/Modules/CLatencyDef.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

void CLatencyDef::parseLatencies(const CString& text)
{
    table_.clear();
    CStringArray pairs;
    text.split(';', pairs, true, true);
    for (int32_t i = 0; i < pairs.count(); ++i) {
        CStringArray parts;
        pairs[i].split('=', parts, true, true);
        if (parts.count() < 2)
            continue;
        const CEntry entry{parts[0].toInt(-1), parts[1].toInt(-1)};
        if (entry.rate > 0 && entry.latency >= 0)
            table_.add(entry);
    }
}

const CLatencyDef::CEntry* CLatencyDef::findLatency(int32_t rate) const
{
    // With "44100=10;176400=20", 48000 finds 20 and 192000 finds null. The pointer goes into the
    // table, so it is good only until the next parse.
    for (const CEntry& entry : table_)
        if (entry.rate >= rate)
            return &entry;
    return nullptr;
}

} // namespace zel
