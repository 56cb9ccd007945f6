#include "Core/CConsole.h"

namespace zel {

CConsole::~CConsole() = default;

} // namespace zel
