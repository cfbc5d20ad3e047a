set(VEYRA_FUZZ_DEPS veyra_debugtools)
# The seed corpus comes from the assembler's debug information (qcfasm -g):
#   fuzz_debug_info_seeds FOLDER [SOURCE.qasm...]
if(NOT TARGET fuzz_debug_info_seeds)
  add_executable(fuzz_debug_info_seeds ${CMAKE_CURRENT_LIST_DIR}/debug_info_seeds/main.cpp)
  target_link_libraries(fuzz_debug_info_seeds PRIVATE veyra_qcfasm)
  set_target_properties(fuzz_debug_info_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
