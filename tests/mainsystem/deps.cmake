list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_mainsystem veyra_qcfasm)

# The tests' own module libraries, named as the engine loads them, in the plug-in folder; a fourth
# argument is the compile definition of a variant.
set(plugin_dir ${PROJECT_BINARY_DIR}/tests/plugins)
function(veyra_test_module target source output)
  add_library(${target} MODULE ${source})
  if(ARGC GREATER 3)
    target_compile_definitions(${target} PRIVATE ${ARGV3})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output}
                        LIBRARY_OUTPUT_DIRECTORY ${plugin_dir})
endfunction()

# Plug-in libraries for the loader's tests, with and without "SetComponentSupplier".
veyra_test_module(veyra_test_plugin ${dir}/plugin/test_plugin.c TestPlugin)
veyra_test_module(veyra_test_plugin_bare ${dir}/plugin/test_plugin.c BarePlugin VEYRA_PLUGIN_WITHOUT_SUPPLIER)

# Patch libraries for the entry's run, with and without "RunPatch".
veyra_test_module(veyra_test_patch ${dir}/plugin/patch_library.c PatchLibrary)
veyra_test_module(veyra_test_patch_bare ${dir}/plugin/patch_library.c BarePatchLibrary VEYRA_PATCH_WITHOUT_ENTRY)

# The end-to-end run needs the engine program and the assembled sample.
cmake_language(DEFER CALL add_dependencies test_mainsystem veyra_test_plugin veyra_test_plugin_bare veyra_test_patch
               veyra_test_patch_bare VeyraRun sample_hello)
cmake_language(DEFER CALL target_compile_definitions test_mainsystem PRIVATE
               "VEYRA_TEST_PLUGIN_DIR=\"${PROJECT_BINARY_DIR}/tests/plugins\"" "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES WindowRunTest)
