# The release tree's configuration, an initial cache (`cmake -C`): the one
# that ./scripts/run builds for users (scripts/release-build), that
# ./scripts/test builds too, and in which the checks that cannot run a
# sanitized build (the real-host checks, tests/host/ArdourHost.py, and the
# valgrind checks, tests/Platform/X11CheckValgrind.cmake) find the bundle and
# the tools. Every source compiles on its own (no unity batches), as a plain
# `cmake -S . -B build` compiles it.
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(ZEL_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZEL_UNITY_BUILD OFF CACHE BOOL "" FORCE)
