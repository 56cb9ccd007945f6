// Record ids: (client << 16) + n + 1, answers routed by the upper 16 bits,
// and the end of one kind's range.

#include "Other/CParamInterfaceIds.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace interfaceid;

// For client 2 and n 65534 the sum is 0x20000 + 65534 + 1 = 0x2FFFF, the last id before the next
// client's range. The added 1 keeps 0 from being a valid id.
TEST(InterfaceIds, RecordIdsCarryTheirClientInTheUpperHalf)
{
    struct Case {
        uint32_t client, n, id;
    } cases[] = {
        {0, 0, 1}, {0, 1, 2}, {1, 0, 65537}, {1, 9, 65546}, {2, 65534, 0x0002FFFF}, {0x7FFF, 0, 0x7FFF0001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeRecordId(c.client, c.n), c.id) << c.client << "/" << c.n;
        EXPECT_EQ(clientOfRecord(c.id), c.client) << c.id;
    }
}

// The upper half is sign-extended: 0xFFFF becomes 0xFFFFFFFF, which addresses every client, and
// 0x8000 becomes 0xFFFF8000. The lower half has no influence, so 0x0000FFFF still belongs to
// client 0.
TEST(InterfaceIds, AnUpperHalfIsReadAsASigned16BitClient)
{
    struct Case {
        uint32_t id, client;
    } cases[] = {
        {0xFFFF0001, kAllClients}, // every client
        {0xFFFFFFFF, kAllClients},
        {0x80000001, 0xFFFF8000}, // negative: no client has that number
        {0x0000FFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientOfRecord(c.id), c.client) << std::hex << c.id;
}

// Each counter runs on its own, so ids of different kinds may be equal and only mean something
// together with their kind. Client 1 starts at (1 << 16) + 0 + 1 = 65537.
TEST(InterfaceIds, EachKindCountsFromOnePerClient)
{
    for (uint32_t client : {0u, 1u}) {
        CParamInterfaceIdCounter listens("parameter listen"), registries("registry listen"), undo("undo");
        uint32_t a = 0, b = 0, c = 0;
        ASSERT_OK(listens.allocate(client, a));
        ASSERT_OK(registries.allocate(client, b));
        ASSERT_OK(undo.allocate(client, c));
        const uint32_t first = client == 0 ? 1u : 65537u;
        EXPECT_EQ(a, first);
        EXPECT_EQ(b, first);
        EXPECT_EQ(c, first);
        ASSERT_OK(listens.allocate(client, a));
        EXPECT_EQ(a, first + 1);
    }
}

TEST(InterfaceIds, The65536thIdOfAKindIsRefusedInsteadOfEnteringTheNextClientsRange)
{
    CParamInterfaceIdCounter counter("parameter listen");
    uint32_t id = 0;
    for (uint32_t n = 0; n < kIdsPerKind; ++n)
        ASSERT_OK(counter.allocate(1, id));
    EXPECT_EQ(id, 0x0001FFFFu); // the last id of client 1
    EXPECT_EQ(clientOfRecord(id), 1u);

    // One more id would be 0x00020000, whose upper half names client 2, so its answers would go to
    // the wrong queue.
    EXPECT_ERROR(counter.allocate(1, id), "Client 1 has used all 65535 parameter listen ids.");
    // A refusal sets the output to 0, which is no record's id, and leaves the count where it was.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(counter.count(), kIdsPerKind);
    EXPECT_ANY_ERROR(counter.allocate(1, id)); // and stays refused
}

} // namespace
} // namespace zel
