set(VEYRA_FUZZ_DEPS veyra_mainsystem)
# The seed corpus comes from the files' own writers:
#   fuzz_window_settings_seeds FOLDER
if(NOT TARGET fuzz_window_settings_seeds)
  add_executable(fuzz_window_settings_seeds ${CMAKE_CURRENT_LIST_DIR}/window_settings_seeds/main.cpp)
  target_link_libraries(fuzz_window_settings_seeds PRIVATE veyra_mainsystem)
  set_target_properties(fuzz_window_settings_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
