# Runs checks of zel-ui-x11-check (or another X tool of the build) under
# valgrind's memcheck on a server of its own (support/x11/run-on-own-server.sh); fails on any error valgrind
# reports that the suppressions file (system libraries only) does not name,
# and on a failed check.
#   cmake -DXVFB_RUN=<support/x11/run-on-own-server.sh> -DVALGRIND=<valgrind> -DSUPPRESSIONS=<file> -DCHECKS=<name|name>
#         (-DTOOL=<zel-ui-x11-check> | -DSOURCE=<repository> -DBUILD=<folder>) -P X11CheckValgrind.cmake
# With SOURCE and BUILD the tool comes from a release build in BUILD (the
# sanitizers' runtime and valgrind do not mix), configured as the real-host
# checks configure theirs (cmake/ReleaseTree.cmake), so that they share it.
# Another tool: -DTARGET=<its target> (its program under BUILD/tools) with
# -DARGS=<argument|argument> in place of CHECKS, -DTARGETS=<target;...> what
# else it needs built, and -DSCREEN=<W>x<H>; "%BUILD%" in an argument is
# BUILD.
foreach(var XVFB_RUN VALGRIND SUPPRESSIONS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "X11CheckValgrind.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED TARGET)
  set(TARGET zel-ui-x11-check)
endif()
if(NOT DEFINED SCREEN)
  set(SCREEN 1280x1024)
endif()

if(NOT DEFINED TOOL)
  if(NOT DEFINED SOURCE OR NOT DEFINED BUILD)
    message(FATAL_ERROR "X11CheckValgrind.cmake needs -DTOOL=... or -DSOURCE=... -DBUILD=...")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -C ${SOURCE}/cmake/ReleaseTree.cmake -S ${SOURCE} -B ${BUILD} -G Ninja
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the release build failed (${rc}):\n${out}")
  endif()
  # Two jobs: the machine is shared with the rest of the test run.
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET} ${TARGETS} --parallel 2
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building ${TARGET} failed (${rc}):\n${out}")
  endif()
  set(TOOL ${BUILD}/tools/${TARGET})
endif()

if(DEFINED ARGS)
  string(REPLACE "|" ";" only "${ARGS}")
  string(REPLACE "%BUILD%" "${BUILD}" only "${only}")
elseif(DEFINED CHECKS)
  string(REPLACE "|" ";" checks "${CHECKS}")
  set(only)
  foreach(check ${checks})
    list(APPEND only --only ${check})
  endforeach()
else()
  message(FATAL_ERROR "X11CheckValgrind.cmake needs -DCHECKS=... or -DARGS=...")
endif()

# Errors only: the sanitized run checks for leaks. Without valgrind's own
# suppressions, which hide every uninitialised byte libxcb writes (our
# events' among them): SUPPRESSIONS names the system libraries' noise.
set(kValgrindErrors 99)
execute_process(
  COMMAND ${XVFB_RUN} -s "-screen 0 ${SCREEN}x24"
          ${VALGRIND} --tool=memcheck --leak-check=no --error-exitcode=${kValgrindErrors} --num-callers=30
          --default-suppressions=no --suppressions=${SUPPRESSIONS} --gen-suppressions=all
          ${TOOL} ${only}
  RESULT_VARIABLE rc)
if(rc EQUAL kValgrindErrors)
  message(FATAL_ERROR "valgrind reported errors in ${TARGET} (above)")
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed under valgrind (${rc})")
endif()
