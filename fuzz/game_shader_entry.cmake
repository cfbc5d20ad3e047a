set(VEYRA_FUZZ_DEPS veyra_graphics)
# The seed corpus is the game-shader fixtures' byte code, written by the DXBC writer:
#   fuzz_game_shader_entry_seeds FOLDER
if(NOT TARGET fuzz_game_shader_entry_seeds AND TARGET veyra_game_shader_fixtures)
  add_executable(fuzz_game_shader_entry_seeds ${CMAKE_CURRENT_LIST_DIR}/game_shader_entry_seeds/main.cpp)
  target_link_libraries(fuzz_game_shader_entry_seeds PRIVATE veyra_game_shader_fixtures)
  set_target_properties(fuzz_game_shader_entry_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
