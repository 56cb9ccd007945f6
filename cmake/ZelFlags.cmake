# Compiler flags shared by every target of the project.
add_library(zel_flags INTERFACE)
target_compile_options(zel_flags INTERFACE -Wall -Wextra -mcx16)
if(ZEL_WERROR)
  target_compile_options(zel_flags INTERFACE -Werror)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(zel_flags INTERFACE ZEL_DEBUG=1)
endif()
if(ZEL_SANITIZE)
  target_compile_options(zel_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
  target_link_options(zel_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(zel_flags INTERFACE ZEL_SANITIZE=1)
endif()

# DSP and FFT sources: results must not depend on the compiler's choice to fuse.
function(zel_dsp_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endfunction()

# One static library per source area; every .cpp below the folder belongs to it.
function(zel_area_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE) # an area that has no sources yet
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/Sources)
  target_link_libraries(${name} ${scope} zel_flags)
endfunction()
