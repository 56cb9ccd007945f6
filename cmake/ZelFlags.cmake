# Compiler flags shared by every target of the project.

# Every compile hands its assembly to the assembler through a pipe instead of
# a temporary file (the SDK's sources too).
add_compile_options(-pipe)
add_library(zel_flags INTERFACE)
target_compile_options(zel_flags INTERFACE -Wall -Wextra -mcx16)
if(ZEL_WERROR)
  target_compile_options(zel_flags INTERFACE -Werror)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(zel_flags INTERFACE ZEL_DEBUG=1)
endif()
# What the sanitizers check in a target's own sources: its property
# ZEL_SANITIZE_CHECKS, one of
#   (unset) every check of AddressSanitizer and UndefinedBehaviorSanitizer;
#   tests   the same less the null-pointer and alignment checks on every
#           member access, which take a quarter of a test file's compile
#           time (a null dereference still stops the test: AddressSanitizer
#           reports it), and less the use-after-scope check of the test's
#           own locals; each memory access is checked through a call to the
#           runtime instead of inline code (the same checks, a fifth less
#           compile time); for test code only: the module's sources keep
#           every check, inline;
#   none    no instrumentation (programs the sanitized build compiles and
#           never runs).
# The options go last among the target's own, after the libraries' own.
#   zel_sanitize_checks(<tests|none> target...)
function(zel_sanitize_checks checks)
  if(NOT checks MATCHES "^(tests|none)$")
    message(FATAL_ERROR "zel_sanitize_checks: unknown checks '${checks}'")
  endif()
  set_target_properties(${ARGN} PROPERTIES ZEL_SANITIZE_CHECKS ${checks})
endfunction()
if(ZEL_SANITIZE)
  set(checks "$<TARGET_PROPERTY:ZEL_SANITIZE_CHECKS>")
  target_compile_options(zel_flags INTERFACE
    "$<$<NOT:$<STREQUAL:${checks},none>>:-fsanitize=address$<COMMA>undefined;-fno-omit-frame-pointer;-fno-sanitize-recover=undefined>"
    "$<$<STREQUAL:${checks},tests>:-fno-sanitize=alignment$<COMMA>null;-fno-sanitize-address-use-after-scope;--param=asan-instrumentation-with-call-threshold=0>")
  target_link_options(zel_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(zel_flags INTERFACE ZEL_SANITIZE=1)
  # Sanitized programs link as fixed-address executables: a position-independent
  # one spends about half of its start-up applying millions of relative
  # relocations (the sanitizers' global descriptors), and ctest starts one
  # process per test.
  target_link_options(zel_flags INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# A unity build includes the sources into one file, so the compiler takes
# them for headers: a test fixture in a file's anonymous namespace would read
# as a type without linkage in a header.
if(ZEL_UNITY_BUILD)
  target_compile_options(zel_flags INTERFACE -Wno-subobject-linkage)
endif()

# DSP and FFT sources: results must not depend on the compiler's choice to
# fuse a multiplication and an addition.
set(ZEL_DSP_OPTIONS -ffp-contract=off)
# In the sanitized debug build (scripts/test) the DSP and FFT sources are
# optimised a little all the same: the sanitizers check them as closely at
# -O1, and the large transforms and oversampling filters that the tests run
# take several times less time than at -O0. The results keep their bits
# (no contraction, no excess precision on x86-64).
set(ZEL_DSP_BUILD_OPTIONS)
if(ZEL_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(ZEL_DSP_BUILD_OPTIONS -O1)
endif()
function(zel_dsp_sources)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${ZEL_DSP_OPTIONS} ${ZEL_DSP_BUILD_OPTIONS})
endfunction()

# The standard prelude (Sources/StandardPrelude.h): the standard headers most
# of the module's sources use, included ahead of each source of an area that
# takes it. Every build that compiles such a source includes it (tests/tsan,
# tests/fuzz too), so a source never compiles in one build and fails in
# another for want of one of these headers. Debug builds take it as the
# target's precompiled header: there a compile is mostly parsing. Optimised
# builds include the text, because GCC 12 reports false array-bounds
# warnings inside the standard headers when they come from a precompiled
# header.
set(ZEL_STANDARD_PRELUDE ${CMAKE_SOURCE_DIR}/Sources/StandardPrelude.h)
function(zel_standard_prelude target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_precompile_headers(${target} PRIVATE ${ZEL_STANDARD_PRELUDE})
  else()
    target_compile_options(${target} PRIVATE -include ${ZEL_STANDARD_PRELUDE})
  endif()
endfunction()

# One static library per source area; every .cpp below the folder belongs to
# it, except the instruction-set folders, which build as libraries of their own.
#   zel_area_library(name dir [DSP] [PRELUDE] [DSP_FOLDERS sub...]
#                    [OPTIONS opt...] [EXCLUDE_FOLDERS sub...] [LINK lib...])
# DSP: every source of the area is DSP code; DSP_FOLDERS: the subfolders that
# are. DSP code compiles with ZEL_DSP_OPTIONS, whoever adds a file there.
# PRELUDE: the area's sources see the standard prelude (above); not for DSP
# code, whose per-source options a precompiled header can't share.
# OPTIONS: compile options of the whole area. LINK: what the area uses.
function(zel_area_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "DSP;PRELUDE" "" "DSP_FOLDERS;OPTIONS;EXCLUDE_FOLDERS;LINK")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(sub ${arg_EXCLUDE_FOLDERS})
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE) # an area that has no sources yet
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/Sources)
  target_link_libraries(${name} ${scope} zel_flags ${arg_LINK})
  if(srcs AND arg_OPTIONS)
    target_compile_options(${name} PRIVATE ${arg_OPTIONS})
  endif()
  if(arg_DSP)
    set(dsp ${srcs})
  else()
    set(dsp)
    foreach(sub ${arg_DSP_FOLDERS})
      set(found ${srcs})
      list(FILTER found INCLUDE REGEX "^${dir}/${sub}/")
      list(APPEND dsp ${found})
    endforeach()
  endif()
  if(dsp)
    zel_dsp_sources(${dsp})
  endif()
  if(srcs AND arg_PRELUDE)
    if(dsp)
      message(FATAL_ERROR "zel_area_library(${name}): DSP code takes no prelude")
    endif()
    zel_standard_prelude(${name})
  endif()
endfunction()

# Instruction-set code: one object library per level group, each with its own
# -m flags (never -march=native), so that the module runs on any x86-64 and
# picks its code at run time. Its sources are DSP code.
#   zel_isa_library(owner name dir flag...)
# Builds <dir>/*.cpp, when there are any, into the object library <name> and
# links its objects into <owner>.
function(zel_isa_library owner name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} OBJECT ${srcs})
  target_compile_options(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Sources ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE zel_flags)
  zel_dsp_sources(${srcs})
  target_sources(${owner} PRIVATE $<TARGET_OBJECTS:${name}>)
endfunction()
