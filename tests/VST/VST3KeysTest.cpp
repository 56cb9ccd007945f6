// The keys a host hands to the editor's view, as the editor's key events.
#include "Audio/VST/VST3Keys.h"
#include "Platform/PrivateKeyCodes.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::VST3Keys;

namespace {

TEST(VST3Keys, HostKeysBecomeTheEditorsKeyEvents)
{
    struct Row {
        char16_t key;
        int16_t code;
        int16_t modifiers;
        bool known;
        char32_t character;
        int32_t privateCode;
        uint32_t modifierKeys;
    } rows[] = {
        {u'a', 0, 0, true, U'a', 0, 0},
        {u'\u00e9', 0, 0, true, U'\u00e9', 0, 0},
        // A known code wins over the character sent with it.
        {u'\r', kReturn, 0, true, 0, PrivateKey::kEnter, 0},
        {0, kEnter, 0, true, 0, PrivateKey::kEnter, 0},
        {0, kEscape, 0, true, 0, PrivateKey::kEscape, 0},
        {0, kBack, 0, true, 0, PrivateKey::kBackspace, 0},
        {0, kDelete, 0, true, 0, PrivateKey::kForwardDelete, 0},
        {0, kLeft, 0, true, 0, PrivateKey::kLeft, 0},
        {0, kSpace, 0, true, U' ', 0, 0},
        // The keypad types its characters.
        {0, kNumpad0, 0, true, U'0', 0, 0},
        {0, int16_t(kNumpad0 + 9), 0, true, U'9', 0, 0},
        {0, kDecimal, 0, true, U'.', 0, 0},
        {0, kSubtract, 0, true, U'-', 0, 0},
        // Modifiers: the "command" key is Ctrl here, "control" the system key.
        {u'A', 0, kShiftBit, true, U'A', 0, ModifierKey::kShift},
        {u'c', 0, kCommandBit, true, U'c', 0, ModifierKey::kControl},
        {u'c', 0, kControlBit, true, U'c', 0, ModifierKey::kSuper},
        {u'x', 0, kAlternateBit | kShiftBit, true, U'x', 0, ModifierKey::kAlt | ModifierKey::kShift},
        // Nothing the editor knows: no character, a control character
        // without a code, half a surrogate pair, an unknown code.
        {0, 0, 0, false, 0, 0, 0},
        {u'\b', 0, 0, false, 0, 0, 0},
        {u'\x7f', 0, 0, false, 0, 0, 0},
        {char16_t(0xD83D), 0, 0, false, 0, 0, 0},
        {0, 99, 0, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << int(r.key) << " code " << r.code << " modifiers " << r.modifiers);
        CKeyEvent event;
        ASSERT_EQ(toKeyEvent(r.key, r.code, r.modifiers, CKeyEvent::Action::Up, event), r.known);
        if (!r.known)
            continue;
        EXPECT_EQ(event.action, CKeyEvent::Action::Up);
        EXPECT_EQ(uint32_t(event.character), uint32_t(r.character));
        EXPECT_EQ(event.privateCode, uint32_t(r.privateCode));
        EXPECT_EQ(event.modifiers, r.modifierKeys);
    }
}

} // namespace
