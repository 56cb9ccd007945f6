# The release tree's configuration, an initial cache (`cmake -C`): the one
# that ./scripts/run builds for users (scripts/release-build), that
# ./scripts/test builds too, and in which the checks that cannot run a
# sanitized build (the real-host checks, tests/host/ArdourHost.py, and the
# valgrind checks, tests/Platform/X11CheckValgrind.cmake) find the bundle and
# the tools. It compiles in batches of sources (a unity build: the shared
# headers, mostly the standard library's, are parsed once a batch, which
# halves the build); ./scripts/test compiles every source on its own as well,
# in its sanitized tree (cmake/ZelSourcesAlone.cmake). Of the tests it builds
# one small program only, the library's users at their own pace
# (tests/Pace), which the sanitized tree runs on it.
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(ZEL_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZEL_UNITY_BUILD ON CACHE BOOL "" FORCE)
set(ZEL_BUILD_PACE_TESTS ON CACHE BOOL "" FORCE)
