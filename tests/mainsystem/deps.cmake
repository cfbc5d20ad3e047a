list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_mainsystem veyra_qcfasm)

# Plug-in libraries for the loader's tests, with and without "SetComponentSupplier".
set(plugin_dir ${PROJECT_BINARY_DIR}/tests/plugins)
add_library(veyra_test_plugin MODULE ${dir}/plugin/test_plugin.c)
set_target_properties(veyra_test_plugin PROPERTIES PREFIX "" OUTPUT_NAME TestPlugin
                      LIBRARY_OUTPUT_DIRECTORY ${plugin_dir})
add_library(veyra_test_plugin_bare MODULE ${dir}/plugin/test_plugin.c)
target_compile_definitions(veyra_test_plugin_bare PRIVATE VEYRA_PLUGIN_WITHOUT_SUPPLIER)
set_target_properties(veyra_test_plugin_bare PROPERTIES PREFIX "" OUTPUT_NAME BarePlugin
                      LIBRARY_OUTPUT_DIRECTORY ${plugin_dir})

# Patch libraries for the entry's run, with and without "RunPatch".
add_library(veyra_test_patch MODULE ${dir}/plugin/patch_library.c)
set_target_properties(veyra_test_patch PROPERTIES PREFIX "" OUTPUT_NAME PatchLibrary
                      LIBRARY_OUTPUT_DIRECTORY ${plugin_dir})
add_library(veyra_test_patch_bare MODULE ${dir}/plugin/patch_library.c)
target_compile_definitions(veyra_test_patch_bare PRIVATE VEYRA_PATCH_WITHOUT_ENTRY)
set_target_properties(veyra_test_patch_bare PROPERTIES PREFIX "" OUTPUT_NAME BarePatchLibrary
                      LIBRARY_OUTPUT_DIRECTORY ${plugin_dir})

# The end-to-end run needs the engine program and the assembled sample.
cmake_language(DEFER CALL add_dependencies test_mainsystem veyra_test_plugin veyra_test_plugin_bare veyra_test_patch
               veyra_test_patch_bare VeyraRun sample_hello)
cmake_language(DEFER CALL target_compile_definitions test_mainsystem PRIVATE
               "VEYRA_TEST_PLUGIN_DIR=\"${PROJECT_BINARY_DIR}/tests/plugins\"" "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES WindowRunTest)
