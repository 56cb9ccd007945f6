# The release build of the bundle and tools that the checks a sanitized build
# cannot run build for themselves (the real-host checks, ArdourHost.py, and
# the valgrind check, Platform/X11CheckValgrind.cmake), in one folder they
# share: an initial cache, `cmake -C ReleaseTree.cmake`.
#
# These checks test behaviour, not speed: -O1 keeps a release build's
# semantics (NDEBUG, no debug-log sink, no sanitizer) and its compiles take
# about a quarter less processor time than -O3's (the most in the unity
# batches of the core, editor and audio libraries). Floating-point results
# keep their bits at any level (no contraction, no reassociation, no excess
# precision on x86-64).
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG" CACHE STRING "" FORCE)
set(ZEL_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZEL_UNITY_BUILD ON CACHE BOOL "" FORCE)
