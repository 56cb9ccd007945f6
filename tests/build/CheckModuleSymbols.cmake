# The plug-in module links only what it runs: no test double, test helper or
# test framework may be inside it.
# Run as: cmake -DMODULE=<path of ZDR-330.so> -DNM=<nm> -P CheckModuleSymbols.cmake
# grep picks the lines (CMake's own matching takes a quarter of a minute on
# the sanitized module's symbol list).
execute_process(COMMAND ${NM} -C ${MODULE}
                COMMAND grep -E "CTestMainLoop|zel::test::|testing::"
                OUTPUT_VARIABLE hits RESULTS_VARIABLE results)
list(GET results 0 nm_result)
list(GET results 1 grep_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
if(grep_result GREATER 1)
  message(FATAL_ERROR "grep failed on the symbols of ${MODULE}")
endif()
if(hits)
  message(FATAL_ERROR "test code inside the module:\n${hits}")
endif()
