// A key held down is one key press, however long the hand (or a loaded X
// server, between the press and the release it is sent) holds it: the
// journeys type each character and close each level once.

#include "Journey/PresetManagerJourney.h"

#include "Platform/PrivateKeyCodes.h"
#include "support/SharedBankFixture.h"

using namespace zel;
using namespace zel::test::journey;

namespace {

// Well past the X server's repeat delay (660 ms by default).
constexpr int kHeldMs = 1500;

class KeyRepeatJourney : public PresetManagerJourney {
public:
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }
};

TEST_F(KeyRepeatJourney, AKeyHeldPastTheRepeatDelayTypesOneCharacter)
{
    CError::logAndRelease(test::writeSharedBanks({}));
    const std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    editor().click(editor().centre(manager + ".c.banks.buttons.add"));
    editor().settle(20);
    ASSERT_NE(editor().find(manager + kBankList + ".temp-editbox"), nullptr) << "no rename box";
    editor().typeHeld('k', kHeldMs);
    editor().type("ey");
    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    EXPECT_EQ(selectedText(kBankList), "key");
    closeManager();
}

} // namespace
