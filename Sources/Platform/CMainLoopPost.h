#pragma once
// Any thread but the audio thread (it may wait for a short lock): posts
// `task` to the process-wide main loop of the moment (CMainLoop::instance).
// Once `CMainLoop::setInstance` has put another loop in place, no post
// reaches the loop it replaced, so that loop's owner may destroy it then;
// a plain `instance().post` from another thread could still be on its way
// into it.

#include "Platform/CLoopTask.h"

namespace zel {

void postToMainLoop(CLoopTask task);

} // namespace zel
