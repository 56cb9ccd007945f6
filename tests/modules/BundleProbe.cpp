// A module built into a VST3-style bundle by the test tree: it reports the
// paths that the system services find for it.
#include "Core/CSystem.h"

#include <cstring>
#include <string>

namespace {

void copyOut(const zel::CString& text, char* out, size_t size)
{
    std::string utf8 = text.toStdString();
    std::strncpy(out, utf8.c_str(), size - 1);
    out[size - 1] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void zelProbeBundlePaths(char* appPath, char* appFolder, size_t size)
{
    zel::CSystem::getBundlePath();
    copyOut(zel::CSystem::appPath(), appPath, size);
    copyOut(zel::CSystem::appFolder(), appFolder, size);
}
