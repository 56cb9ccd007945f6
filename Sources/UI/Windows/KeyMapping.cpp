#include "UI/Windows/KeyMapping.h"

#include "Platform/PrivateKeyCodes.h"

namespace zel {

namespace {

// With Ctrl held: the shortcuts, the navigation keys that keep their
// meaning, and 0 for everything else.
int32_t mapCtrlKey(int32_t code, bool shift)
{
    using namespace PrivateKey;
    const int32_t lower = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    switch (lower) {
    case 'a':
        return kSelectAll;
    case 'x':
        return kCut;
    case 'c':
        return kCopy;
    case 'v':
        return kPaste;
    case 'y':
        return kRedo;
    case 'z':
        return shift ? kRedo : kUndo;
    default:
        break;
    }
    // Letters and the signs between "Z" and "a".
    if (code >= 'A' && code <= 'z')
        return 0;
    switch (code) {
    case kInsert:
        return kCopy;
    case kForwardDelete:
    case kBackspace:
    case kHome:
    case kEnd:
    case kLeft:
    case kRight:
        return code;
    default:
        return 0;
    }
}

} // namespace

int32_t mapKeyCode(int32_t code, bool ctrl, bool shift)
{
    using namespace PrivateKey;
    if (ctrl)
        code = mapCtrlKey(code, shift);
    if (code == 0 || code == kReserved1 || code == kReserved2)
        return 0;
    if (shift && code == kUndo)
        return kRedo;
    if (shift && code == kInsert)
        return kPaste;
    return code;
}

} // namespace zel
