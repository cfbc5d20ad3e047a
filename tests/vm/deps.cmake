list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)

# A script library served by a shared object, named by its soname as a plug-in is,
# for the binder and library-call tests.
if(NOT TARGET veyra_test_hll)
  add_library(veyra_test_hll MODULE ${CMAKE_CURRENT_LIST_DIR}/test_hll_module.c)
  set_target_properties(veyra_test_hll PROPERTIES PREFIX "" OUTPUT_NAME VeyraTestHll SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(veyra_test_hll PRIVATE -Wl,-soname,VeyraTestHll.so)
  cmake_language(DEFER CALL add_dependencies test_vm veyra_test_hll)
  cmake_language(DEFER CALL target_compile_definitions test_vm PRIVATE
                 "VEYRA_TEST_HLL_MODULE=\"${CMAKE_CURRENT_BINARY_DIR}/VeyraTestHll.so\"")
endif()
