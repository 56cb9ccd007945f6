#pragma once
// The numbers of the interface. A base connector numbers its clients from 0
// in registration order; the destination kAllClients reaches every client. A
// client numbers its own records (parameter listens, registry listens, undo
// groups: one counter per kind) as (client << 16) + n + 1, so the upper 16
// bits of a record id name the client that the base's answers for it go to.

#include <cstdint>

namespace zel {

class CError;

namespace interfaceid {

// The destination of a message for every registered client.
inline constexpr uint32_t kAllClients = 0xFFFFFFFFu;
// Ids a client can allocate of one kind: n runs from 0 to 65534, since one
// more would give (client + 1) << 16, an id of the next client's range.
inline constexpr uint32_t kIdsPerKind = 0xFFFFu;

// The n-th id (from 0) of one kind of client `clientId`.
constexpr uint32_t makeRecordId(uint32_t clientId, uint32_t n)
{
    return (clientId << 16) + n + 1u;
}

// The client that answers for a record id go to: the id's upper 16 bits read
// as a signed 16-bit number, so an upper half of 0xFFFF reaches every client.
constexpr uint32_t clientOfRecord(uint32_t recordId)
{
    return uint32_t(int32_t(int16_t(uint16_t(recordId >> 16))));
}

} // namespace interfaceid

// The counter of one kind of record id of a client. Main thread only, like
// the client that owns it.
class CParamInterfaceIdCounter {
public:
    // `kind` names the kind in the refusal ("parameter listen").
    explicit CParamInterfaceIdCounter(const char* kind) : kind_(kind) {}

    // The next id of client `clientId`. When the kind's 65535 ids are used
    // up the id is refused with an error record, `id` is 0 and the counter
    // stays where it is: the caller sends nothing for it.
    CError* allocate(uint32_t clientId, uint32_t& id);

    // Ids handed out so far.
    uint32_t count() const { return next_; }

private:
    const char* kind_;
    uint32_t next_ = 0;
};

} // namespace zel
