# Run after a test program is built: lists its GoogleTest suites and writes
# one ctest entry per suite, "<area>.<suite>", running that suite's tests in one
# process. A sanitized test process costs a good part of a second to start, so
# one process per test spent more time starting than testing.
#   cmake -DPROGRAM=<test program> -DAREA=<area> -DOUT=<file> -DTIMEOUT=<s> -DSLOTS=<n>
#         -P RegisterSuites.cmake
# (SLOTS: ctest slots of a suite's entry, a whole core: cmake/ZelTestSlots.cmake)
# A program just linked can still be held open for writing by a process
# forked meanwhile for another build step ("Text file busy"): try again.
foreach(attempt RANGE 1 5)
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc MATCHES "busy")
    break()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${rc}):\n${errors}")
endif()

# Suite lines start in the first column and end with '.', possibly followed
# by a comment naming the type of a typed suite; test lines are indented.
string(REGEX MATCHALL "(^|\n)[^ \n]+\\." suite_lines "${listing}")
set(entries "")
foreach(line ${suite_lines})
  string(STRIP "${line}" line)
  string(REGEX REPLACE "\\.$" "" suite "${line}")
  if(suite MATCHES "(^|/)DISABLED_")
    continue() # opt-in suites run under their own labels
  endif()
  string(APPEND entries
    "add_test([==[${AREA}.${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${AREA}.${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT} SKIP_RETURN_CODE 77 PROCESSORS ${SLOTS})\n")
endforeach()
if(entries STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE ${OUT} "${entries}")
