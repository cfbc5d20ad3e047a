set(VEYRA_FUZZ_DEPS veyra_debugtools veyra_vm veyra_base)
# Seeds: fuzz_debug_expression_seeds FOLDER writes one condition per file.
if(NOT TARGET fuzz_debug_expression_seeds)
  add_executable(fuzz_debug_expression_seeds ${CMAKE_CURRENT_LIST_DIR}/debug_expression_seeds/main.cpp)
  set_target_properties(fuzz_debug_expression_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
