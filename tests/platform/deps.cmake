# A small shared object for the library-loading tests, written beside the test
# programs so the tests find it by an absolute path.
if(NOT TARGET veyra_test_module)
  add_library(veyra_test_module MODULE ${CMAKE_CURRENT_LIST_DIR}/test_module.c)
  set_target_properties(veyra_test_module PROPERTIES PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  cmake_language(DEFER CALL add_dependencies test_platform veyra_test_module)
endif()
