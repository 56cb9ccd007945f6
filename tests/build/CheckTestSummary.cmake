# The summary of scripts/test on a fixture of ctest's JUnit results
# (data/ctest): it lists every skip, a single test's inside a passing entry
# and a whole entry's, with its reason; flags and fails on the skips the
# rules do not name; and lists the slowest entries.
#   cmake -DTOOL=<scripts/test-summary> -DDATA=<tests/data/ctest> -P CheckTestSummary.cmake
set(failures "")
function(summary rules expected_rc)
  execute_process(COMMAND ${TOOL} ${DATA}/results.xml ${DATA}/${rules} --slowest 3
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL expected_rc)
    string(APPEND failures "${rules}: exit status ${rc}, expected ${expected_rc}\n${out}${err}\n")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(expect_line rules line)
  string(FIND "${out}" "${line}\n" at)
  if(at EQUAL -1)
    string(APPEND failures "${rules}: no line \"${line}\" in\n${out}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

summary(expected.txt 1)
foreach(line
    "== skipped: 4"
    "  fft.LevelTest LevelTest.Avx: this processor lacks AVX (level 4)"
    "  UNEXPECTED fft.LevelTest LevelTest.Bus: No private bus: dbus-daemon is missing"
    "  UNEXPECTED host.Check: SKIPPED: the host is not installed"
    "  fft.qemu.Old: SKIPPED: a sanitized module does not run under qemu-user"
    "== slowest 3 of 5 ctest entries"
    "      40.0 s  ui.Slow (fail)"
    "      12.2 s  fft.LevelTest"
    "       3.0 s  host.Check (notrun)")
  expect_line(expected.txt "${line}")
endforeach()

summary(expected-all.txt 0)
string(FIND "${out}" "UNEXPECTED" at)
if(NOT at EQUAL -1)
  string(APPEND failures "expected-all.txt: a skip its rules name is flagged\n${out}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
