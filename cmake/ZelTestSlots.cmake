# ctest's slots are half cores: ./scripts/test runs `ctest -j <2 x cores + 1>`.
# An entry that keeps a core busy (a compile, a test program) takes two
# slots; the entries that spend most of their run waiting for an X server,
# a window manager or a host (under half a core) take one, so that they run
# beside the busy ones instead of holding a core each. The slot beyond the
# cores' takes one of them beside as many busy entries as there are cores.
#   zel_test_slots()
# At the end of a folder's CMakeLists.txt: every entry of the folder without
# a PROCESSORS of its own takes a whole core. Entries written when a test
# program is built (tests/RegisterSuites.cmake) set theirs there.
set(ZEL_SLOTS_PER_CORE 2)

function(zel_test_slots)
  get_property(entries DIRECTORY PROPERTY TESTS)
  foreach(entry ${entries})
    get_test_property(${entry} PROCESSORS slots)
    if(NOT slots)
      set_tests_properties(${entry} PROPERTIES PROCESSORS ${ZEL_SLOTS_PER_CORE})
    endif()
  endforeach()
endfunction()
