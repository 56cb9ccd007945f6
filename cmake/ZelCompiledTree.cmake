# zel_compile_trees(<out-var> <output-dir> <source.xml>...): compiles each
# product-data source with zel-compile into <output-dir>/<source file name>
# and returns the compiled files in <out-var>. A compiled tree is embedded as
# a built-in resource under its file name ("SharedData.xml").
function(zel_compile_trees out_var output_dir)
  set(outputs)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(name ${src} NAME)
    set(out ${output_dir}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
      COMMAND zel-compile ${abs} ${out}
      DEPENDS ${abs} zel-compile
      COMMENT "Compiling product data ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
