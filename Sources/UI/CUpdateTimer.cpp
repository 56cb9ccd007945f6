#include "UI/CUpdateTimer.h"

namespace zel {

CUpdateTimer::~CUpdateTimer() = default;

} // namespace zel
