set(VEYRA_FUZZ_DEPS veyra_graphics)
# The seed corpus comes from the DXBC writer: the game-shader fixtures and a few programs beside them.
#   fuzz_dxbc_container_seeds FOLDER
if(NOT TARGET fuzz_dxbc_container_seeds)
  add_executable(fuzz_dxbc_container_seeds ${CMAKE_CURRENT_LIST_DIR}/dxbc_container_seeds/main.cpp
                                           ${PROJECT_SOURCE_DIR}/tests/support/game_shader_fixtures.cpp)
  target_link_libraries(fuzz_dxbc_container_seeds PRIVATE veyra_dxbc_writer)
  target_include_directories(fuzz_dxbc_container_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(fuzz_dxbc_container_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
