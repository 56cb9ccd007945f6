# Builds the host-state fuzz target in a clang build of its own (the whole
# product, instrumented for libFuzzer) and runs it over the seeds that
# zel-fuzz-state-seeds writes:
#   cmake -DSOURCE=<project> -DBUILD=<folder> -DGENERATOR=<generator> -DCXX=<clang++> -DCC=<clang>
#         -DSEEDER=<zel-fuzz-state-seeds> -DWORK=<folder> -P RunStateFuzz.cmake
# The build is kept between runs, so only the first run compiles everything.
foreach(var SOURCE BUILD GENERATOR CXX CC SEEDER WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunStateFuzz.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Debug
          -DZEL_SANITIZE=ON -DZEL_WERROR=OFF -DZEL_BUILD_BENCH=OFF -DZEL_FUZZ_STATE_TARGET=ON
          "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=fuzzer-no-link"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz build failed (${rc})")
endif()

# Two jobs: the machine is shared with the rest of the test run.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target zel-fuzz-state --parallel 2 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the host-state fuzz target failed (${rc})")
endif()

# Memory stays bounded: a state block unpacks to 16 MiB at most.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DFUZZER=${BUILD}/tests/fuzz/zel-fuzz-state -DSEEDER=${SEEDER} -DWORK=${WORK}
          -DOPTIONS=-malloc_limit_mb=64 -P ${CMAKE_CURRENT_LIST_DIR}/RunFuzz.cmake
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host-state fuzz target failed (${rc})")
endif()
