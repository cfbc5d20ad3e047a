set(VEYRA_FUZZ_DEPS veyra_mainsystem veyra_vmlib veyra_vm veyra_base veyra_platform)
# The seed corpus comes from the cursor settings writer:
#   fuzz_mouse_cursor_setting_seeds FOLDER
if(NOT TARGET fuzz_mouse_cursor_setting_seeds)
  add_executable(fuzz_mouse_cursor_setting_seeds ${CMAKE_CURRENT_LIST_DIR}/mouse_cursor_setting_seeds/main.cpp)
  target_link_libraries(fuzz_mouse_cursor_setting_seeds PRIVATE veyra_mainsystem)
  set_target_properties(fuzz_mouse_cursor_setting_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                                    ${PROJECT_BINARY_DIR}/fuzz)
endif()
