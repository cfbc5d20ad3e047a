set(VEYRA_FUZZ_DEPS veyra_graphics)
# The seed corpus comes from the shader archive packer's writer:
#   fuzz_shader_archive_seeds FOLDER
if(NOT TARGET fuzz_shader_archive_seeds)
  add_executable(fuzz_shader_archive_seeds ${CMAKE_CURRENT_LIST_DIR}/shader_archive_seeds/main.cpp)
  target_link_libraries(fuzz_shader_archive_seeds PRIVATE veyra_slkpack)
  set_target_properties(fuzz_shader_archive_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
