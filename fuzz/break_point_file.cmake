set(VEYRA_FUZZ_DEPS veyra_debugtools veyra_data veyra_vm veyra_platform veyra_base)
# Seeds: fuzz_break_point_file_seeds FOLDER writes breakpoint files with the engine's writer.
if(NOT TARGET fuzz_break_point_file_seeds)
  add_executable(fuzz_break_point_file_seeds ${CMAKE_CURRENT_LIST_DIR}/break_point_file_seeds/main.cpp)
  target_link_libraries(fuzz_break_point_file_seeds PRIVATE veyra_debugtools veyra_data veyra_vm veyra_platform
                                                            veyra_base)
  set_target_properties(fuzz_break_point_file_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
