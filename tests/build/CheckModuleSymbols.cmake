# The plug-in module links only what it runs: no test double, test helper or
# test framework may be inside it.
# Run as: cmake -DMODULE=<path of ZDR-330.so> -DNM=<nm> -P CheckModuleSymbols.cmake
execute_process(COMMAND ${NM} -C ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]*(CTestMainLoop|zel::test::|testing::)[^\n]*" hits "${symbols}")
if(hits)
  list(JOIN hits "\n" text)
  message(FATAL_ERROR "test code inside the module:\n${text}")
endif()
