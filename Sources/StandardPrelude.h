// The standard headers that the module's sources use most, included ahead of
// every source of the areas that take them (zel_area_library's PRELUDE) in
// every build: the plug-in's, the tests', the ThreadSanitizer programs' and
// the fuzz targets'. A debug build compiles them once a target, as a
// precompiled header: parsing them was most of the compile of a source. So a
// source of such an area that leaves one of these out compiles everywhere;
// any other header it uses it includes itself.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
