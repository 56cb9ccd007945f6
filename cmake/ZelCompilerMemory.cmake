# Transparent huge pages for the compilers and linkers of the build, on a
# Linux system that gives them (on request, or always): cmake/huge-pages.c,
# built at configure time and preloaded through a launcher, asks for them and
# reads precompiled headers into them. On a virtual machine a compile spends
# a fifth to a third of its time on 4 KiB pages; what it writes is
# unchanged. Sets ZEL_BUILD_TOOL_ENV, the launcher (a list, empty when off),
# and puts it before the compiler and linker launchers of the targets
# defined after it.
option(ZEL_BUILD_HUGE_PAGES "Preload a library asking for huge pages into the compilers and linkers" ON)
set(ZEL_BUILD_TOOL_ENV)
set(_zel_thp /sys/kernel/mm/transparent_hugepage/enabled)
if(ZEL_BUILD_HUGE_PAGES AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND EXISTS ${_zel_thp})
  file(READ ${_zel_thp} _zel_thp_mode)
  find_program(ZEL_ENV_PROGRAM env)
  if(_zel_thp_mode MATCHES "\\[(madvise|always)\\]" AND ZEL_ENV_PROGRAM)
    set(_zel_shim ${CMAKE_BINARY_DIR}/zel-huge-pages.so)
    set(_zel_shim_source ${CMAKE_CURRENT_LIST_DIR}/huge-pages.c)
    # Built when missing or older than its source (a change of the source
    # configures the tree again), not at every configure. The C++ compiler's
    # driver compiles it as C: a project of C++ alone (tests/tsan) includes
    # this file too.
    set(_zel_shim_failed 0)
    if(${_zel_shim_source} IS_NEWER_THAN ${_zel_shim})
      file(REMOVE ${_zel_shim})
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c -O2 -Wall -Wextra -Werror -shared -fPIC
                              -o ${_zel_shim} ${_zel_shim_source} -x none -ldl
                      RESULT_VARIABLE _zel_shim_failed OUTPUT_QUIET ERROR_VARIABLE _zel_shim_error)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zel_shim_source})
    if(_zel_shim_failed)
      message(WARNING "Huge pages for the build left out: ${_zel_shim_error}")
    else()
      # glibc's malloc asks for them on its own mappings when told to.
      set(ZEL_BUILD_TOOL_ENV ${ZEL_ENV_PROGRAM} LD_PRELOAD=${_zel_shim} GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
    endif()
  endif()
endif()
if(ZEL_BUILD_TOOL_ENV)
  foreach(launcher CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
                   CMAKE_C_LINKER_LAUNCHER CMAKE_CXX_LINKER_LAUNCHER)
    set(${launcher} ${ZEL_BUILD_TOOL_ENV} ${${launcher}})
  endforeach()
endif()
