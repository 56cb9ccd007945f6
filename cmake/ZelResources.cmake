# zel_embed_resources(<target> <symbol> [DIRECTORY <dir> [PREFIX <text>]]
#                     [ENTRIES <name> <file> ...])
# Builds the built-in resource directory `extern const zel::CResourceEntry
# <symbol>[]` (Core/CResourceDirectory.h) into <target>: zel-embed generates
# <build>/resources/<symbol>.cpp at build time. DIRECTORY embeds every file
# below <dir>, named by its path relative to <dir> (with PREFIX in front), in
# sorted order; ENTRIES adds named files, such as compiled trees.
function(zel_embed_resources target symbol)
  cmake_parse_arguments(ARG "" "DIRECTORY;PREFIX" "ENTRIES" ${ARGN})
  set(pairs ${ARG_ENTRIES})
  if(ARG_DIRECTORY)
    file(GLOB_RECURSE rel CONFIGURE_DEPENDS RELATIVE ${ARG_DIRECTORY} ${ARG_DIRECTORY}/*)
    list(SORT rel)
    foreach(f ${rel})
      list(APPEND pairs "${ARG_PREFIX}${f}" "${ARG_DIRECTORY}/${f}")
    endforeach()
  endif()
  set(files)
  set(i 1)
  list(LENGTH pairs n)
  while(i LESS n)
    list(GET pairs ${i} f)
    list(APPEND files ${f})
    math(EXPR i "${i} + 2")
  endwhile()
  set(out ${CMAKE_BINARY_DIR}/resources/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND zel-embed ${out} ${symbol} ${pairs}
    DEPENDS zel-embed ${files}
    COMMENT "Embedding resources ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # Data tables, each with its file-local names: compiled on their own.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
