# Fails when the project's libraries link each other in a cycle.
#
# The target graph is the one CMake itself computes: the source tree ROOT is
# configured again, with the tests and benchmarks (every target there is),
# into WORK with --graphviz, and the
# link edges between the project's own libraries (the zel_* targets) are read
# from the written graph. A library that is a sink (it links no other project
# library still in the graph) or a source (no library still in the graph
# links it) cannot lie on a cycle; both kinds are taken away until none is
# left. What remains lies on a cycle, or between two cycles, and is printed.
#
#   cmake -DROOT=<source> -DWORK=<folder> -DGENERATOR=<generator> [-DDOT=<graph>]
#         -P CheckLibraryGraph.cmake
# With DOT the given graph is read and nothing is configured.

if(NOT DOT)
  file(MAKE_DIRECTORY ${WORK})
  # One graph file only, without the external libraries.
  file(WRITE ${WORK}/CMakeGraphVizOptions.cmake
    "set(GRAPHVIZ_EXTERNAL_LIBS FALSE)\n"
    "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\n"
    "set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
  set(DOT ${WORK}/libraries.dot)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${ROOT} -B ${WORK} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
            -DZEL_BUILD_TESTS=ON -DZEL_BUILD_BENCH=ON --graphviz=${DOT}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Configuring ${ROOT} for its target graph failed:\n${out}")
  endif()
endif()

file(STRINGS ${DOT} lines)
set(libraries)
set(edges)
foreach(line IN LISTS lines)
  # "node3" [ label = "zel_core", shape = octagon ];
  if(line MATCHES "^ *\"(node[0-9]+)\" \\[ label = \"([^\"]+)\", shape = ([a-z]+)")
    set(node ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(shape ${CMAKE_MATCH_3})
    if(name MATCHES "^zel_" AND NOT shape STREQUAL "egg") # eggs are executables
      set(label_${node} ${name})
      list(APPEND libraries ${name})
    endif()
  # "node1" -> "node0" [ style = dotted ] // b -> a
  elseif(line MATCHES "^ *\"(node[0-9]+)\" -> \"(node[0-9]+)\"")
    set(from "${label_${CMAKE_MATCH_1}}")
    set(to "${label_${CMAKE_MATCH_2}}")
    if(from AND to AND NOT from STREQUAL to)
      list(APPEND edges "${from}>${to}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES edges)
list(LENGTH libraries library_count)
if(library_count EQUAL 0)
  message(FATAL_ERROR "No project library found in the target graph ${DOT}")
endif()

# Takes away the libraries with no edge of the given end (1: outgoing,
# 2: incoming) among the remaining ones; sets `removed` when one went.
macro(take_away side)
  set(kept)
  foreach(library IN LISTS libraries)
    set(linked FALSE)
    foreach(edge IN LISTS edges)
      string(REPLACE ">" ";" ends "${edge}")
      list(GET ends 0 from)
      list(GET ends 1 to)
      if((${side} EQUAL 1 AND from STREQUAL library) OR (${side} EQUAL 2 AND to STREQUAL library))
        set(linked TRUE)
        break()
      endif()
    endforeach()
    if(linked)
      list(APPEND kept ${library})
    else()
      set(removed TRUE)
      list(FILTER edges EXCLUDE REGEX "(^|>)${library}(>|$)")
    endif()
  endforeach()
  set(libraries ${kept})
endmacro()

set(removed TRUE)
while(removed)
  set(removed FALSE)
  take_away(1)
  take_away(2)
endwhile()

if(libraries)
  list(JOIN edges "\n  " edge_text)
  string(REPLACE ">" " links " edge_text "${edge_text}")
  message(FATAL_ERROR "The project's libraries link each other in a cycle; these links take part in it:\n  ${edge_text}")
endif()
message(STATUS "${library_count} project libraries, no cycle between them")
