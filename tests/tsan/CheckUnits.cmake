# Checks that the ThreadSanitizer tree compiles a unit new to its folders
# without being told: the tree is configured on a stand-in of the sources
# (every source file there, empty, and one unit more in a folder of the base
# units and one in a folder of the view units), and both new units must be
# among what it compiles. Configuring only: nothing is built.
#   cmake -DSOURCE=<tests/tsan> -DSOURCES=<repository root> -DBUILD=<scratch folder>
#         -DGENERATOR=<generator> -DCXX=<compiler> -P CheckUnits.cmake
foreach(var SOURCE SOURCES BUILD GENERATOR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckUnits.cmake needs -D${var}=...")
  endif()
endforeach()

set(new_units Core/CTsanCheckNewUnit UI/Views/CTsanCheckNewView)

file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD}/tests)
file(COPY ${SOURCE} DESTINATION ${BUILD}/tests)
# What the tree takes from the repository's cmake folder, and the standard
# prelude its units include.
file(COPY ${SOURCES}/cmake/ZelCompilerMemory.cmake ${SOURCES}/cmake/huge-pages.c DESTINATION ${BUILD}/cmake)
file(COPY ${SOURCES}/Sources/StandardPrelude.h DESTINATION ${BUILD}/Sources)
file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/Sources/*.cpp ${SOURCES}/fft/*.cpp)
foreach(unit ${new_units})
  list(APPEND files Sources/${unit}.cpp)
endforeach()
foreach(file ${files})
  get_filename_component(folder ${BUILD}/${file} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(TOUCH ${BUILD}/${file})
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${BUILD}/tests/tsan -B ${BUILD}/tree -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the ThreadSanitizer tree on the stand-in sources failed (${rc})")
endif()

# What the tree compiles: its build rules and its unity batches.
file(GLOB_RECURSE compiled ${BUILD}/tree/*.ninja ${BUILD}/tree/*.cxx ${BUILD}/tree/Makefile2)
set(text)
foreach(file ${compiled})
  file(READ ${file} content)
  string(APPEND text "${content}")
endforeach()
set(missed)
foreach(unit ${new_units})
  string(FIND "${text}" "Sources/${unit}.cpp" at)
  if(at EQUAL -1)
    list(APPEND missed ${unit})
  endif()
endforeach()
file(REMOVE_RECURSE ${BUILD})
if(missed)
  message(FATAL_ERROR "the ThreadSanitizer tree does not compile the new units: ${missed}")
endif()
message(STATUS "the ThreadSanitizer tree compiles the new units: ${new_units}")
