set(VEYRA_FUZZ_DEPS veyra_debugtools veyra_vmlib veyra_vm veyra_platform veyra_base)
# Seeds: fuzz_debug_message_seeds FOLDER writes streams of the tools' frames.
if(NOT TARGET fuzz_debug_message_seeds)
  add_executable(fuzz_debug_message_seeds ${CMAKE_CURRENT_LIST_DIR}/debug_message_seeds/main.cpp)
  target_link_libraries(fuzz_debug_message_seeds PRIVATE veyra_platform veyra_base)
  set_target_properties(fuzz_debug_message_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
