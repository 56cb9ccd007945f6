# Configures, builds and runs one program of the ThreadSanitizer build of
# tests/tsan:
#   cmake -DSOURCE=<tests/tsan> -DBUILD=<folder> -DGENERATOR=<generator> -DCXX=<compiler>
#         -DPROGRAM=<param_threads|filter_threads|registry_threads> [-DARGUMENTS=<arguments>]
#         -P RunTsan.cmake
# Fails when the build fails, when ThreadSanitizer reports anything the
# suppressions file does not name, or when a check of the program fails.
# The programs share one build folder: their ctest entries must not run at
# the same time (a resource lock in tests/CMakeLists.txt).
foreach(var SOURCE BUILD GENERATOR CXX PROGRAM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunTsan.cmake needs -D${var}=...")
  endif()
endforeach()

separate_arguments(ARGUMENTS UNIX_COMMAND "${ARGUMENTS}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the ThreadSanitizer build failed (${rc})")
endif()

# Two jobs: the machine is shared with the rest of the test run.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${PROGRAM} --parallel 2 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the ThreadSanitizer test failed (${rc})")
endif()

# ThreadSanitizer needs its fixed memory layout: on kernels that randomise
# mappings with more bits than this runtime expects it stops at start, so the
# program runs without address randomisation where setarch can switch it off.
set(launcher)
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} x86_64 -R true RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(launcher ${SETARCH} x86_64 -R)
  endif()
endif()
# The largest access history: a suppression matches a frame of either access,
# and with the default history a busy run loses the earlier access's stack
# ("failed to restore the stack"), so the allocator's suppressed pop went
# unrecognised and the run failed at random under load.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=${SOURCE}/tsan.supp"
          ${launcher} ${BUILD}/${PROGRAM} ${ARGUMENTS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed under ThreadSanitizer (${rc})")
endif()
