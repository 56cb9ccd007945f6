# Writes the seed corpus and runs the fuzz target over it for a few seconds.
# Arguments: FUZZER, SEEDER, WORK, and optionally OPTIONS (further libFuzzer
# options, separated by blanks) and SECONDS (the length of the run, 5 unless
# given).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/found ${WORK}/artifacts)
execute_process(COMMAND ${SEEDER} ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing the seed corpus failed (${rc})")
endif()
set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=1")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
separate_arguments(extra_options UNIX_COMMAND "${OPTIONS}")
if(NOT SECONDS)
  set(SECONDS 5)
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${extra_options}
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/found ${WORK}/seeds
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzz target failed (${rc}); the input is in ${WORK}/artifacts")
endif()
