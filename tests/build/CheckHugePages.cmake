# The library that asks for huge pages for the compilers
# (cmake/ZelCompilerMemory.cmake) changes nothing they write: a source that
# uses a precompiled header (which the library reads into memory instead of
# mapping it from the file) compiles to the same object with it and without
# it, and the header is used, not rebuilt or refused.
# Run as: cmake -DCXX=<compiler> -DLAUNCHER=<launcher list> -DWORK=<folder> -P CheckHugePages.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Standard headers enough for a precompiled header of tens of megabytes.
file(WRITE ${WORK}/common.h "#include <map>\n#include <string>\n#include <vector>\n")
file(WRITE ${WORK}/use.cpp [=[
#include "common.h"
int countWords(const std::string& text) {
  std::map<std::string, int> seen;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      ++seen[word];
      word.clear();
    }
  }
  return static_cast<int>(seen.size());
}
]=])
set(flags -std=c++20 -Winvalid-pch -Werror)
execute_process(COMMAND ${LAUNCHER} ${CXX} ${flags} -x c++-header common.h -o common.h.gch
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the precompiled header did not build: ${err}")
endif()
file(SIZE ${WORK}/common.h.gch size)
if(size LESS 4194304)
  message(FATAL_ERROR "the precompiled header is ${size} bytes: too small to take the library's read path")
endif()
foreach(run plain preloaded)
  set(prefix)
  if(run STREQUAL "preloaded")
    set(prefix ${LAUNCHER})
  endif()
  # -H lists the headers; "! <file>.gch" says the precompiled one was used.
  execute_process(COMMAND ${prefix} ${CXX} ${flags} -H -c use.cpp -o use-${run}.o
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${run} compile failed: ${err}")
  endif()
  if(NOT err MATCHES "! [^\n]*common\\.h\\.gch")
    message(FATAL_ERROR "${run} compile did not use the precompiled header:\n${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/use-plain.o ${WORK}/use-preloaded.o
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the object compiled with the huge-pages library differs from the plain one")
endif()
message(STATUS "same object with and without the library (precompiled header ${size} bytes)")
