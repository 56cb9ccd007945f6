# The target types that compile sources.
set(_zel_compiled_types "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")

# A unity batch compiles its sources as one file: a source that uses a class
# without including its header compiles there, with the header a source
# before it included, and fails in a build without batches (a plain
# `cmake -S . -B build`). A unity build with the sources-alone check compiles
# every source of the project on its own at least once:
# - the targets of the folders named batch their sources and compile each
#   source that a batch holds once more on its own, as a syntax check
#   (cmake/syntax-only: no code generated), with its target's include
#   folders, definitions, options and precompiled header, except the first
#   source of each batch, which the batch compiles as alone. For test code,
#   whose objects are mostly the test framework's and the standard library's
#   templates, a batch and its check take less time than one compile a source;
# - every other target (the module, the tools, the product data) compiles
#   without batches: for that code, one compile a source costs about what a
#   batch and its check would.
# The build fails on the first source that does not compile alone.
#   zel_check_sources_alone(folder...)
# The folders are absolute. Call it once every target is defined (the end of
# the top CMakeLists.txt); a target whose batchable sources are a single file
# needs no check (its batch holds that file alone).
function(zel_check_sources_alone)
  get_property(added DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(checked)
  foreach(folder ${ARGN})
    if(NOT folder IN_LIST added)
      continue() # not part of this build (the benchmarks when they are off)
    endif()
    _zel_targets_below(${folder} targets)
    foreach(target ${targets})
      _zel_check_target_alone(${target})
    endforeach()
    list(APPEND checked ${targets})
  endforeach()
  _zel_targets_below(${CMAKE_SOURCE_DIR} every_target)
  foreach(target ${every_target})
    get_target_property(type ${target} TYPE)
    if(NOT target IN_LIST checked AND type MATCHES "${_zel_compiled_types}")
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()

function(_zel_targets_below folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subfolders})
    _zel_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_zel_check_target_alone target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "${_zel_compiled_types}")
    return()
  endif()
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  # What CMake puts in a batch: the target's C++ sources without options of
  # their own; here only the project's own (not generated, not the SDK's).
  set(batched)
  foreach(source ${sources})
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE in_source)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build)
    if(NOT in_source OR in_build)
      continue()
    endif()
    set(own_settings)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION GENERATED)
      get_source_file_property(value ${path} DIRECTORY ${folder} ${property})
      if(value)
        list(APPEND own_settings ${property})
      endif()
    endforeach()
    if(NOT own_settings)
      list(APPEND batched ${path})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()

  set(check ${target}_alone)
  add_library(${check} OBJECT ${batched})
  # The launcher leaves out the source that opens each of the target's
  # batches (its batch is its check).
  get_target_property(binary_folder ${target} BINARY_DIR)
  set(unity_folder ${binary_folder}/CMakeFiles/${target}.dir/Unity)
  set(launcher ${ZEL_BUILD_TOOL_ENV} ${CMAKE_SOURCE_DIR}/cmake/syntax-only ${unity_folder})
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "${launcher}")
  # The target's own settings and those its libraries pass on (the
  # expression takes them from the target's whole link closure).
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${check} PROPERTY ${property} "$<TARGET_PROPERTY:${target},${property}>")
  endforeach()
  get_target_property(checks ${target} ZEL_SANITIZE_CHECKS)
  if(checks)
    set_target_properties(${check} PROPERTIES ZEL_SANITIZE_CHECKS ${checks})
  endif()
  # The project's libraries once more, so that the folders they name system
  # folders (the SDK's) stay system folders, whose warnings are not ours;
  # what the target's sources include is built first (generated headers).
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library ${libraries})
    if(TARGET ${library})
      get_target_property(imported ${library} IMPORTED)
      if(NOT imported)
        target_link_libraries(${check} PRIVATE ${library})
      endif()
    endif()
  endforeach()
  get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(dependencies)
    add_dependencies(${check} ${dependencies})
  endif()
  # The precompiled header of the target, or of the target it takes its own
  # from (a header cannot be taken at second hand).
  get_target_property(holder ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(NOT holder)
    set(holder ${target})
  endif()
  get_target_property(headers ${holder} PRECOMPILE_HEADERS)
  if(headers)
    target_precompile_headers(${check} REUSE_FROM ${holder})
    # The header takes only the code model it was made with: an executable's.
    get_target_property(type ${holder} TYPE)
    get_target_property(pic ${holder} POSITION_INDEPENDENT_CODE)
    if(type STREQUAL "EXECUTABLE" AND pic)
      set_target_properties(${check} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${check} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
  endif()
endfunction()
